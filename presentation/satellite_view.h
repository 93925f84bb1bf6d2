// The satellites in view as the signal chart, the grid and the sky plot show
// them: the satellite table built after each complete GSV cycle, the chart's
// channel count with its grow-at-once / shrink-slowly rule, the bar and
// separator geometry, the grid's cells and the sky plot's discs. Plain values
// only; the widgets paint them.
#pragma once

#include "base/colour.h"
#include "base/vocabulary.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvos {

class TwsNMEA;

// State colours of a satellite.
inline constexpr Rgb SatUsedColour{187, 255, 119};      // used in the fix
inline constexpr Rgb SatTrackedColour{128, 191, 255};   // tracked, not used
inline constexpr Rgb SatInViewColour{255, 128, 192};    // in view only
inline constexpr Rgb SatellitePanelColour{72, 0, 72};   // chart field and grid columns

struct SatelliteEntry {
    std::uint16_t Prn = 0;
    std::uint8_t Elevation = 0;   // degrees
    std::uint16_t Azimuth = 0;    // degrees
    std::uint8_t Cn0 = 0;         // dB-Hz, 0 when not tracked; the strongest signal's
    Rgb Colour{};                 // state colour; black until coloured
    TGnssSystem System = TGnssSystem::Unknown;
    friend bool operator==(const SatelliteEntry&, const SatelliteEntry&) = default;
};

// How a satellite is named in the grid and the sky plot: its number, with
// the constellation's letter before it where the number alone does not tell
// (Galileo E11, BeiDou C13, NavIC I3, QZSS J2 by its own numbers); GPS, SBAS,
// GLONASS and QZSS 193-202 keep their plain numbers.
std::string SatelliteLabel(TGnssSystem system, int prn);
// The constellation's mark over a satellite's bar: its letter ("S" for SBAS,
// which NMEA counts under GPS) and colour.
struct ConstellationStyle {
    char letter = '?';
    Rgb colour{};
    friend bool operator==(const ConstellationStyle&, const ConstellationStyle&) = default;
};
ConstellationStyle StyleOf(TGnssSystem system, int prn);

// The snapshot of one complete GSV cycle.
struct SatelliteTable {
    int UsedCount = 0;     // satellite numbers in the GSA used list
    int InViewCount = 0;   // as the receiver reports it (may exceed Entries)
    std::vector<SatelliteEntry> Entries;   // the satellites received, in order
    // The satellites there are entries for, at most the reported count.
    int Shown() const { return std::min(InViewCount, static_cast<int>(Entries.size())); }
    friend bool operator==(const SatelliteTable&, const SatelliteTable&) = default;
};

SatelliteTable BuildSatelliteTable(const TwsNMEA& nmea);
// The same into an existing table, reusing its storage.
void BuildSatelliteTable(const TwsNMEA& nmea, SatelliteTable& table);

// Number of satellite columns of the chart and grid.
inline constexpr std::array<int, 5> ChannelCounts = {12, 16, 20, 24, 28};
inline constexpr int MaxChannels = 28;

class ChannelCountRule {
public:
    // One cycle with n satellites in view; true when the count changed.
    bool Update(int n);
    void Reset();
    int ChannelCount = ChannelCounts[0];
    std::array<int, 5> ClassCounters{};   // C12, C16, C20, C24, C28
};

// Font size and width of satellite column i (1-based) for N columns.
struct ColumnSpec {
    int fontSize = 9;
    int width = 38;
};
ColumnSpec ColumnSpecFor(int channelCount, int column);

// The chart's geometry: a field from x = 34 over 466 pixels, baseline at 135.
inline constexpr int ChartFieldLeft = 34;
inline constexpr int ChartFieldWidth = 466;
inline constexpr int ChartBaseline = 135;
inline constexpr int BarPictureHeight = 130;
inline constexpr Rgb SeparatorColour{255, 128, 128};

struct SignalBar {
    int left = 0;
    int width = 0;
    int top = 0;   // the bar spans from top to the baseline
    friend bool operator==(const SignalBar&, const SignalBar&) = default;
};
// The bar of entry index (from 0); none when the C/N0 gives no bar.
std::optional<SignalBar> BarFor(int index, int cn0, int channelCount);
// x of the line before slot b (1-based) of the ST constellation separators.
int SeparatorX(int slot, int channelCount);

// A constellation letter over a satellite's slot of the chart.
struct ChartMark {
    int x = 0;   // centre of the slot
    ConstellationStyle style;
    friend bool operator==(const ChartMark&, const ChartMark&) = default;
};

struct GridColumn {
    std::array<std::string, 4> cells;   // rows: C/No, SV, Az, El
    bool satellite = false;             // holds a satellite: rows 0 and 1 take its state colour
    Rgb stateColour{};
    friend bool operator==(const GridColumn&, const GridColumn&) = default;
};

// What the chart and the grid show.
struct SatelliteChartValues {
    int channelCount = ChannelCounts[0];
    std::vector<SignalBar> bars;
    std::vector<ChartMark> marks;         // one per satellite shown
    std::vector<int> separators;          // x of each separator line
    std::vector<GridColumn> columns;      // 1..channelCount
    std::string cornerHeader = "CH";      // "+N" when N satellites do not fit
    bool greyed = false;                  // the connection has ended: the last values, greyed
    friend bool operator==(const SatelliteChartValues&, const SatelliteChartValues&) = default;
};

// The chart and grid values for a table. separators: the ST family with a
// valid fix; firstSatIndex: the decoder's first slots of each PRN range, and
// firstSystemIndex those of Galileo, BeiDou and NavIC.
SatelliteChartValues ChartValues(const SatelliteTable& table, int channelCount, bool separators,
                                 const std::array<int, 4>& firstSatIndex,
                                 const std::array<int, 3>& firstSystemIndex = {});

// --- Sky plot --------------------------------------------------------------

inline constexpr int SkyLayerWidth = 213;
inline constexpr int SkyLayerHeight = 211;
inline constexpr int SkyDiscRadius = 7;
inline constexpr Rgb SkyPanelColour{0, 46, 91};

// Azimuth in degrees clockwise from north, radius in pixels.
std::pair<int, int> PolarToXY(double azimuth, int radius, int width, int height);
// Pixels from the centre for an elevation: 90 at the horizon, 0 at the zenith.
int SkyRadius(int elevation);
// Whether a satellite number is drawn under a constellation choice.
bool PassesSkyPlotSystems(int prn, TConstellationMode systems);
// The same for a satellite of a known constellation: GLONASS and BeiDou pass
// their choices whatever their numbers, Galileo, QZSS and NavIC only ALL;
// GPS satellites and those of no known constellation go by their numbers.
bool PassesSkyPlotSystems(const SatelliteEntry& satellite, TConstellationMode systems);

struct SkyDisc {
    int x = 0, y = 0;
    Rgb colour{};
    int prn = 0;
    std::string label;   // SatelliteLabel
    friend bool operator==(const SkyDisc&, const SkyDisc&) = default;
};
struct SkyPlotValues {
    bool dgps = false;
    std::vector<SkyDisc> discs;
    bool greyed = false;   // the connection has ended: the last discs, greyed
    friend bool operator==(const SkyPlotValues&, const SkyPlotValues&) = default;
};
std::vector<SkyDisc> SkyDiscs(const SatelliteTable& table, TConstellationMode systems);

} // namespace tarvos
