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
    // C/N0 on each frequency band (SignalBand), 0 where the receiver names no
    // signal of that band; all 0 when it names no signals at all.
    std::array<std::uint8_t, 3> BandCn0{};
    friend bool operator==(const SatelliteEntry&, const SatelliteEntry&) = default;
};

// The frequency bands a receiver's signals are grouped in for the chart:
// near 1575 MHz (GPS L1, GLONASS G1, Galileo E1, BeiDou B1), 1200-1280 MHz
// (L2, G2, E5b, E6, B2I, B3, L6) and near 1176 MHz (L5, E5a, B2a).
enum class SignalBand : std::uint8_t { L1 = 0, L2 = 1, L5 = 2 };
inline constexpr int SignalBandCount = 3;
inline constexpr std::array<const char*, SignalBandCount> SignalBandText = {"L1", "L2", "L5"};
// The legend's fuller names of the bands.
inline constexpr std::array<const char*, SignalBandCount> SignalBandLegend = {"L1 E1 B1", "L2 E5b E6", "L5 E5a B2a"};
// The band of an NMEA signal ID of a constellation; none for ID 0 (all
// signals) and for IDs the constellation does not define.
std::optional<SignalBand> BandOf(TGnssSystem system, int signalId);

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

// The chart's geometry: a field from x = 34 over 466 pixels, baseline at 135.
inline constexpr int ChartFieldLeft = 34;
inline constexpr int ChartFieldWidth = 466;
inline constexpr int ChartBaseline = 135;
inline constexpr int BarPictureHeight = 130;
inline constexpr Rgb SeparatorColour{255, 128, 128};

// Number of satellite columns of the chart and grid. More satellites than
// 28 get a column each, in steps of four.
inline constexpr std::array<int, 5> ChannelCounts = {12, 16, 20, 24, 28};
inline constexpr int MaxChannels = 28;
inline constexpr int MostChannels = 64;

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

// The chart's columns for a field width other than the default, or more
// columns than 28: equal slots of at least the readable width (three digits
// of the azimuth, or a bar per signal band), wider ones while they fit.
inline constexpr int MinSlotWidth = 24;
inline constexpr int MinSlotWidthPerBand = 9;
inline constexpr int WideSlotWidth = 44;
struct ChartColumns {
    int count = ChannelCounts[0];
    double slotWidth = static_cast<double>(ChartFieldWidth) / ChannelCounts[0];
    int fieldWidth = ChartFieldWidth;   // count * slotWidth, may exceed the room
    bool defaultGeometry = true;        // the fixed table of ColumnSpecFor
    friend bool operator==(const ChartColumns&, const ChartColumns&) = default;
};
// channelCount: the count rule's; room: the field's width on screen;
// bands: signal bands shown side by side in a slot.
ChartColumns ColumnsFor(int channelCount, int room, int bands);
// Left edge (from the field's left) and width of column c (1-based).
std::pair<int, int> ColumnSpan(const ChartColumns& columns, int c);
int FontSizeForSlot(double slotWidth);


struct SignalBar {
    int left = 0;
    int width = 0;
    int top = 0;   // the bar spans from top to the baseline
    int band = -1; // SignalBand of a satellite's signal; -1: the satellite's one bar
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
    std::vector<std::string> signalCn0; // C/N0 of each band shown, when more than one band is
    bool satellite = false;             // holds a satellite: rows 0 and 1 take its state colour
    Rgb stateColour{};
    friend bool operator==(const GridColumn&, const GridColumn&) = default;
};

// What the chart and the grid show.
struct SatelliteChartValues {
    int channelCount = ChannelCounts[0];
    ChartColumns layout;                  // the columns' geometry
    std::vector<SignalBar> bars;
    std::vector<ChartMark> marks;         // one per satellite shown
    std::vector<int> separators;          // x of each separator line
    std::vector<GridColumn> columns;      // 1..channelCount
    std::string cornerHeader = "CH";
    std::vector<ConstellationStyle> constellations;   // legend: those in view, when more than one
    std::vector<int> bands;                           // legend: the bands drawn side by side, when more than one
    bool greyed = false;                  // the connection has ended: the last values, greyed
    friend bool operator==(const SatelliteChartValues&, const SatelliteChartValues&) = default;
};

// The chart and grid values for a table. separators: the ST family with a
// valid fix; firstSatIndex: the decoder's first slots of each PRN range, and
// firstSystemIndex those of Galileo, BeiDou and NavIC; room: the width of
// the chart's field on screen.
SatelliteChartValues ChartValues(const SatelliteTable& table, int channelCount, bool separators,
                                 const std::array<int, 4>& firstSatIndex,
                                 const std::array<int, 3>& firstSystemIndex = {}, int room = ChartFieldWidth);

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
    int x = 0, y = 0;            // where the disc is drawn
    Rgb colour{};
    int prn = 0;
    std::string label;           // SatelliteLabel
    TGnssSystem system = TGnssSystem::Unknown;
    int trueX = 0, trueY = 0;    // the satellite's own place; differs from x, y when nudged aside
    friend bool operator==(const SkyDisc&, const SkyDisc&) = default;
};
struct SkyPlotValues {
    bool dgps = false;
    std::vector<SkyDisc> discs;
    bool greyed = false;   // the connection has ended: the last discs, greyed
    friend bool operator==(const SkyPlotValues&, const SkyPlotValues&) = default;
};
std::vector<SkyDisc> SkyDiscs(const SatelliteTable& table, TConstellationMode systems);
// The sky plot's discs of the satellite table, kept from one call to the
// next: the table is rebuilt every epoch, but the discs' places and colours
// change far less often (whole degrees of a satellite's path, a change of
// state), and moving crowded discs apart is the costly part. Gives what
// SkyDiscs gives for the same table and choice.
class SkyDiscPlacer {
public:
    const std::vector<SkyDisc>& Discs(const SatelliteTable& table, TConstellationMode systems);

private:
    std::vector<SkyDisc> atSatellites_;   // the last call's discs before they were moved apart
    std::vector<SkyDisc> placed_;
    std::vector<SkyDisc> scratch_;
    bool known_ = false;
};
// Moves discs closer than minDistance apart (their centres) so that no disc
// covers another's number; the same input always gives the same places.
void NudgeDiscs(std::vector<SkyDisc>& discs, int minDistance = 2 * SkyDiscRadius + 2);

} // namespace tarvos
