// The FM/RDS-TMC monitor of the maker's traffic-message receivers: the tuner
// state they report in their "$PLT…" sentences turned into the monitor's
// read-outs and the spectrum of the stations seen. Nothing here draws; the
// window shows the values it is handed.
//
//   "$PLTTM,…"                 one TMC message (counted per "$PLTTQ" period)
//   "$PLTMT,cc,…"              the CC code
//   "$PLTCH,\"name\",…"        the channel name
//   "$PLTTQ,freq,rssi,Ind,State,Band*hh"   the tuner: frequency in 10 kHz, RSSI
//                              in dBuV, the seek indicator and its state
#pragma once

#include "base/colour.h"

#include <string>
#include <string_view>
#include <vector>

namespace tarvos {

// The tuning spin edit: frequencies in 10 kHz units.
inline constexpr int FmTuneMin = 8750;
inline constexpr int FmTuneMax = 10800;
inline constexpr int FmTuneStep = 10;

// The tuning commands, as handed to the TMC command routine (the text from an
// opening parenthesis on is a caption and is not sent).
inline constexpr std::string_view FmSearchDownCommand = "$PLTCM,- (Search Down)";
inline constexpr std::string_view FmStayCommand = "$PLTCM,A1";
inline constexpr std::string_view FmSearchUpCommand = "$PLTCM,+ (Search Up)";
inline constexpr std::string_view FmAutoCommand = "$PLTCM,A2";
// "$PLTCM,H2,<frequency>" tunes to a frequency.
std::string FmTuneCommand(int frequency);

// Colours of the monitor.
inline constexpr Rgb FmSeekingColour{0, 128, 128};   // lblSTC while the tuner seeks
inline constexpr Rgb FmStayColour{0, 0, 0};
inline constexpr Rgb FmPlotBackground{0, 0, 0};
inline constexpr Rgb FmPlotField{38, 38, 38};
inline constexpr Rgb FmAxisLine{0, 255, 0};
inline constexpr Rgb FmBottomGrid{0, 84, 168};
inline constexpr Rgb FmLeftGrid{0, 99, 198};
inline constexpr Rgb FmSpectrumLine{255, 128, 128};
inline constexpr Rgb FmMarker{0, 255, 0};

// One station line of the spectrum: its frequency in MHz and its RSSI.
struct FmPoint {
    float mhz = 0;
    float rssi = 0;
    friend bool operator==(const FmPoint&, const FmPoint&) = default;
};

// What the monitor shows.
struct FmMonitorValues {
    std::string lblFM2 = "FM:107.77 MHz";
    std::string lblRSSI2 = "RSSI:100 dBuV";
    std::string lblCC2 = "CC: ";
    std::string lblCHNLName2;
    bool channelNameEnabled = true;   // names keep arriving
    std::string lblRate2;             // TMC messages per "$PLTTQ" period
    std::string lblSTC;               // the seek indicator
    bool seeking = false;             // lblSTC teal (seeking) or black
    // The tuned station's marker: its frequency in MHz and its RSSI.
    float markerMHz = 0;
    float markerRssi = 0;
    // One line per frequency seen, in the order first seen.
    std::vector<FmPoint> spectrum;
    friend bool operator==(const FmMonitorValues&, const FmMonitorValues&) = default;
};

// The axes of the spectrum plot.
struct FmPlotAxes {
    double bottomMin = 87.3;
    double bottomMax = 108.2;
    int bottomTicks = 11;
    double leftMin = 0;
    double leftMax = 52;
    int leftTicks = 6;
    int fontSize = 8;
    friend bool operator==(const FmPlotAxes&, const FmPlotAxes&) = default;
};
// For a plot of the given width once the receiver is identified: 22 ticks on
// the frequency axis when it is wider than 350 pixels, else 11; the font 8
// points when it is wider than 600, else 7.
FmPlotAxes FmPlotAxesForWidth(int plotWidth);
// An axis label: at most two decimals, none when they are zero ("###0.##").
std::string FmAxisLabel(double value);

class TmcMonitor {
public:
    // One routed sentence. True when something the monitor shows changed.
    bool ProcessTmcSentence(std::string_view s);
    // The station of the current frequency and RSSI texts into the spectrum.
    void UpdateFmSpectrum();
    // The listing's "Clear": the spectrum and its frequency list empty; the
    // frequency and RSSI texts stay.
    void ClearSpectrum();

    std::string FmFreqText;      // at most 5 characters, 10 kHz units
    std::string FmRssiText;      // at most 5 characters, dBuV
    float FmMHz = 0;
    float FmRssi = 0;
    std::vector<std::string> FmFreqList;   // entry i belongs to spectrum point i
    int TmcMessageCount = 0;
    bool ChannelNameSeen = false;
    FmMonitorValues Values;
};

} // namespace tarvos
