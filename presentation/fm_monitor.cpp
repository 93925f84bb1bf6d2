/*
 * Turns the receiver's $PLT sentences into the monitor's read-outs and spectrum, and provides the
 * small helpers for tuning commands and plot axes. Between tuner reports, ProcessTmcSentence
 * counts TMC messages and notes channel names. A PLTTQ report publishes those, refreshes the
 * frequency and RSSI texts, and calls UpdateFmSpectrum when either changed. UpdateFmSpectrum
 * parses both texts and keeps FmFreqList and Values.spectrum parallel, one entry per frequency
 * text. A change is detected by comparing Values with a copy taken on entry.
 */
#include "presentation/fm_monitor.h"

#include "presentation/display_text.h"
#include "util/helpers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvos {

namespace {
bool Contains(std::string_view s, std::string_view sub) { return s.find(sub) != std::string_view::npos; }

std::string PadLeft(std::string_view s, std::size_t width)
{
    std::string out;
    if (s.size() < width)
        out.assign(width - s.size(), ' ');
    out += s;
    return out;
}

std::string FirstFive(std::string_view s) { return std::string(s.substr(0, 5)); }

// True when the magnitude fits in a finite float, so the later float conversions stay finite.
bool FitsFloat(double v) { return std::fabs(v) <= std::numeric_limits<float>::max(); }
} // namespace

std::string FmTuneCommand(int frequency) { return "$PLTCM,H2," + std::to_string(frequency); }

FmPlotAxes FmPlotAxesForWidth(int plotWidth)
{
    FmPlotAxes axes;
    axes.bottomTicks = plotWidth > 350 ? 22 : 11;
    axes.fontSize = plotWidth > 600 ? 8 : 7;
    return axes;
}

std::string FmAxisLabel(double value)
{
    // For example 87.30 becomes 87.3, 100.00 becomes 100, and -0.001 first prints as -0.00, trims
    // to -0 and is shown as 0.
    std::string text = Fixed(value, 2, 0, '.');
    // "###0.##": the decimals only as far as they are not zero.
    if (const auto dot = text.find('.'); dot != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    if (text == "-0")
        text = "0";
    return text;
}

bool TmcMonitor::ProcessTmcSentence(std::string_view s)
{
    // The copy lets every branch report a change by comparing the whole of Values afterwards.
    const FmMonitorValues before = Values;
    // A sentence is taken by the first of these ids it contains.
    if (Contains(s, "PLTTM")) {
        // The count is shown and reset at the next PLTTQ report.
        ++TmcMessageCount;
        return false;
    }
    if (Contains(s, "PLTMT")) {
        const std::string_view code = FieldByIndex(2, s, ",*");
        // The whole code shown is compared, so that a one-letter code after
        // a longer one that begins with it is shown too.
        const std::string_view shown = std::string_view(Values.lblCC2).substr(std::min<std::size_t>(3, Values.lblCC2.size()));
        if (shown != code)
            Values.lblCC2 = "CC:" + std::string(code);
        return Values != before;
    }
    if (Contains(s, "PLTCH")) {
        ChannelNameSeen = true;
        const std::string_view quoted = FieldByIndex(2, s, ",*");
        // The name without the quotes around it.
        const std::string_view name = quoted.size() >= 2 ? quoted.substr(1, quoted.size() - 2) : std::string_view();
        if (name != Values.lblCHNLName2)
            Values.lblCHNLName2 = std::string(name);
        return Values != before;
    }
    if (!Contains(s, "PLTTQ"))
        return false;

    // The name read-out is enabled only when a PLTCH arrived since the previous PLTTQ; the flag
    // then starts over.
    Values.channelNameEnabled = ChannelNameSeen;
    ChannelNameSeen = false;
    // For example, 7 messages show as " 7".
    Values.lblRate2 = IntText("%2d", TmcMessageCount);
    TmcMessageCount = 0;
    // freq, rssi, Ind, State and Band: five commas and the checksum's "*".
    if (CountDelimiters(s, ",*") != 6)
        return Values != before;

    // Reports with another field count still publish the rate and name state but leave the tuner
    // read-outs as they were.
    bool changed = false;
    const std::string_view freq = FieldByIndex(2, s, ",");
    if (freq != FmFreqText) {
        FmFreqText = FirstFive(freq);
        const std::string_view f = FmFreqText;
        // The last two digits are the decimals: "10777" shows as FM:107.77 MHz and "8750" as FM:
        // 87.50 MHz.
        const std::size_t split = f.size() > 2 ? f.size() - 2 : 0;
        Values.lblFM2 = "FM:" + PadLeft(f.substr(0, split), 3) + "." + PadLeft(f.substr(split), 2) + " MHz";
        changed = true;
    }
    const std::string_view rssi = FieldByIndex(3, s, ",");
    if (rssi != FmRssiText) {
        FmRssiText = FirstFive(rssi);
        Values.lblRSSI2 = "RSSI:" + PadLeft(FmRssiText, 3) + " dBuV";
        changed = true;
    }
    Values.lblSTC = std::string(FieldByIndex(4, s, ","));
    // lblSTC takes the fourth field as it stands, and a fifth field of "0" marks the tuner as
    // seeking.
    Values.seeking = FieldByIndex(5, s, ",") == "0";
    // The spectrum is only touched when the frequency or RSSI text changed.
    if (changed)
        UpdateFmSpectrum();
    return Values != before;
}

void TmcMonitor::UpdateFmSpectrum()
{
    // Numbers beyond a single-precision value (an exponent) are not numbers
    // of this monitor.
    double frequency = 0;
    // Texts are in 10 kHz units, so 10777 becomes 107.77 MHz; unparsable texts and values of 80 or
    // less leave marker and spectrum alone, and !(x > 80) also turns away NaN.
    if (!ReadFloat(FmFreqText, frequency) || !(frequency > 80) || !FitsFloat(frequency / 100))
        return;
    FmMHz = static_cast<float>(frequency / 100);
    Values.markerMHz = FmMHz;
    double rssi = 0;
    // When the RSSI fails to parse, the new frequency is already in the marker, but no spectrum
    // point is made.
    if (!ReadFloat(FmRssiText, rssi) || !FitsFloat(rssi))
        return;
    FmRssi = static_cast<float>(rssi);
    Values.markerRssi = FmRssi;
    const FmPoint point{FmMHz, FmRssi};
    // Stations are keyed by frequency text; a frequency seen before has its point replaced at the
    // same index, keeping the first-seen order.
    const auto at = std::find(FmFreqList.begin(), FmFreqList.end(), FmFreqText);
    if (at == FmFreqList.end()) {
        FmFreqList.push_back(FmFreqText);
        Values.spectrum.push_back(point);
    } else {
        Values.spectrum[static_cast<std::size_t>(at - FmFreqList.begin())] = point;
    }
}

void TmcMonitor::ClearSpectrum()
{
    // Both lists are emptied together so that entry i of FmFreqList still pairs with spectrum
    // point i.
    FmFreqList.clear();
    Values.spectrum.clear();
}

} // namespace tarvos
