// The FM/RDS-TMC monitor on the tuner's sentences.
#include "presentation/fm_monitor.h"

#include "testing/core_fixture.h"

#include <gtest/gtest.h>

namespace tarvos {
namespace {

using testing::Nmea;

std::string Tq(const std::string& freq, const std::string& rssi, const std::string& ind, const std::string& state)
{
    return Nmea("PLTTQ," + freq + "," + rssi + "," + ind + "," + state + ",0");
}

TEST(FmMonitor, TwoStationsGiveTwoLinesAndTheMarkerFollowsTheTunedOne)
{
    TmcMonitor fm;
    EXPECT_EQ(fm.Values.markerMHz, 0.0F) << "before the first report the marker stands at 0 MHz, off the plot";

    EXPECT_TRUE(fm.ProcessTmcSentence(Tq("9810", "30", "SEEK", "0")));
    EXPECT_EQ(fm.Values.lblFM2, "FM: 98.10 MHz");
    EXPECT_EQ(fm.Values.lblRSSI2, "RSSI: 30 dBuV");
    EXPECT_EQ(fm.Values.lblSTC, "SEEK");
    EXPECT_TRUE(fm.Values.seeking) << "state 0 is the seeking mode (teal)";

    EXPECT_TRUE(fm.ProcessTmcSentence(Tq("10777", "45", "STC", "1")));
    EXPECT_EQ(fm.Values.lblFM2, "FM:107.77 MHz");
    EXPECT_EQ(fm.Values.lblRSSI2, "RSSI: 45 dBuV");
    EXPECT_FALSE(fm.Values.seeking);
    ASSERT_EQ(fm.Values.spectrum.size(), 2U);
    EXPECT_FLOAT_EQ(fm.Values.spectrum[0].mhz, 98.10F);
    EXPECT_FLOAT_EQ(fm.Values.spectrum[0].rssi, 30.0F);
    EXPECT_FLOAT_EQ(fm.Values.spectrum[1].mhz, 107.77F);
    EXPECT_FLOAT_EQ(fm.Values.spectrum[1].rssi, 45.0F);
    EXPECT_FLOAT_EQ(fm.Values.markerMHz, 107.77F);
    EXPECT_FLOAT_EQ(fm.Values.markerRssi, 45.0F);

    // The same frequency with a new RSSI moves its line instead of adding one.
    fm.ProcessTmcSentence(Tq("9810", "30", "STC", "1"));
    fm.ProcessTmcSentence(Tq("9810", "38", "STC", "1"));
    ASSERT_EQ(fm.Values.spectrum.size(), 2U);
    EXPECT_FLOAT_EQ(fm.Values.spectrum[0].rssi, 38.0F);
    EXPECT_FLOAT_EQ(fm.Values.markerMHz, 98.10F);
}

TEST(FmMonitor, MessageRateAndChannelNameFollowEachTunerReport)
{
    TmcMonitor fm;
    fm.ProcessTmcSentence(Nmea("PLTTM,8123,4567,89AB"));
    fm.ProcessTmcSentence(Nmea("PLTTM,8124,4567,89AB"));
    fm.ProcessTmcSentence(Nmea("PLTCH,\"RADIO 1\",D311"));
    EXPECT_EQ(fm.Values.lblCHNLName2, "RADIO 1") << "the name without its quotes";
    fm.ProcessTmcSentence(Tq("9810", "30", "STC", "1"));
    EXPECT_EQ(fm.Values.lblRate2, " 2");
    EXPECT_TRUE(fm.Values.channelNameEnabled);

    // A period without messages and without a name.
    fm.ProcessTmcSentence(Tq("9810", "30", "STC", "1"));
    EXPECT_EQ(fm.Values.lblRate2, " 0");
    EXPECT_FALSE(fm.Values.channelNameEnabled) << "no name since the last report: shown disabled";
    EXPECT_EQ(fm.Values.lblCHNLName2, "RADIO 1");

    // The next name enables it again at the following report.
    fm.ProcessTmcSentence(Nmea("PLTCH,\"RADIO 1\",D311"));
    EXPECT_FALSE(fm.Values.channelNameEnabled);
    fm.ProcessTmcSentence(Tq("9810", "30", "STC", "1"));
    EXPECT_TRUE(fm.Values.channelNameEnabled);

    // Only the first id found counts: a sentence holding both is a message.
    fm.ProcessTmcSentence("$PLTTM,PLTTQ,10777,45,STC,1,0*00");
    EXPECT_EQ(fm.TmcMessageCount, 1);
    EXPECT_EQ(fm.Values.lblFM2, "FM: 98.10 MHz");
}

TEST(FmMonitor, CcCodeShowsTheCodeLastReceived)
{
    TmcMonitor fm;
    EXPECT_EQ(fm.Values.lblCC2, "CC: ");
    struct Case {
        const char* code;
        const char* shown;
    };
    // A longer code is shown whole; a shorter one after it replaces it.
    for (const Case& c : {Case{"D", "CC:D"}, Case{"D", "CC:D"}, Case{"AB", "CC:AB"}, Case{"AB", "CC:AB"},
                          Case{"A", "CC:A"}, Case{"", "CC:"}}) {
        fm.ProcessTmcSentence(Nmea(std::string("PLTMT,") + c.code + ",D311"));
        EXPECT_EQ(fm.Values.lblCC2, c.shown) << c.code;
    }
}

TEST(FmMonitor, ReportsThatCannotBePlotted)
{
    TmcMonitor fm;
    fm.ProcessTmcSentence(Tq("9810", "30", "STC", "1"));
    fm.ProcessTmcSentence(Nmea("PLTTM,1,2,3"));

    // Not six separators: only the rate and the name state are taken.
    fm.ProcessTmcSentence(Nmea("PLTTQ,10777,45,STC,1"));
    EXPECT_EQ(fm.Values.lblRate2, " 1");
    EXPECT_EQ(fm.Values.lblFM2, "FM: 98.10 MHz");
    EXPECT_EQ(fm.Values.lblSTC, "STC");

    // A frequency that is no number is shown, not plotted.
    fm.ProcessTmcSentence(Tq("98x0", "31", "STC", "1"));
    EXPECT_EQ(fm.Values.lblFM2, "FM: 98.x0 MHz");
    EXPECT_EQ(fm.Values.spectrum.size(), 1U);

    // 80 (0.8 MHz) or less: shown, never plotted.
    fm.ProcessTmcSentence(Tq("80", "31", "STC", "1"));
    EXPECT_EQ(fm.Values.lblFM2, "FM:   .80 MHz");
    EXPECT_EQ(fm.Values.spectrum.size(), 1U);

    // An RSSI that is no number: the marker moves to the frequency, no line.
    fm.ProcessTmcSentence(Tq("10000", "--", "STC", "1"));
    EXPECT_EQ(fm.Values.lblRSSI2, "RSSI: -- dBuV");
    EXPECT_FLOAT_EQ(fm.Values.markerMHz, 100.0F);
    EXPECT_EQ(fm.Values.spectrum.size(), 1U);

    // Beyond a single-precision number: not a frequency of this monitor.
    fm.ProcessTmcSentence(Tq("9e99", "30", "STC", "1"));
    EXPECT_FLOAT_EQ(fm.Values.markerMHz, 100.0F);
    EXPECT_EQ(fm.Values.spectrum.size(), 1U);

    // Texts are kept to their first five characters.
    fm.ProcessTmcSentence(Tq("1077700", "4512345", "STC", "1"));
    EXPECT_EQ(fm.FmFreqText, "10777");
    EXPECT_EQ(fm.FmRssiText, "45123");
    EXPECT_EQ(fm.Values.lblFM2, "FM:107.77 MHz");
    EXPECT_EQ(fm.Values.spectrum.size(), 2U);
}

TEST(FmMonitor, ClearedSpectrumGetsTheCurrentStationBackOnlyWhenItChanges)
{
    TmcMonitor fm;
    fm.ProcessTmcSentence(Tq("9810", "30", "STC", "1"));
    fm.ProcessTmcSentence(Tq("10777", "45", "STC", "1"));
    fm.ClearSpectrum();
    EXPECT_TRUE(fm.Values.spectrum.empty());
    fm.ProcessTmcSentence(Tq("10777", "45", "STC", "1"));
    EXPECT_TRUE(fm.Values.spectrum.empty()) << "the same texts: nothing to update";
    fm.ProcessTmcSentence(Tq("10777", "46", "STC", "1"));
    ASSERT_EQ(fm.Values.spectrum.size(), 1U);
    EXPECT_FLOAT_EQ(fm.Values.spectrum[0].mhz, 107.77F);
}

TEST(FmMonitor, PlotAxes)
{
    // "###0.##": up to two decimals, trailing zeros dropped.
    struct Case {
        double value;
        const char* text;
    };
    for (const Case& c : {Case{87.3, "87.3"}, Case{87.3 + 2.09, "89.39"}, Case{108.2, "108.2"}, Case{0, "0"},
                          Case{10.4, "10.4"}, Case{52, "52"}, Case{88.295238, "88.3"}, Case{-0.001, "0"}})
        EXPECT_EQ(FmAxisLabel(c.value), c.text) << c.value;

    struct Width {
        int width;
        int ticks;
        int font;
    };
    for (const Width& w : {Width{300, 11, 7}, Width{351, 22, 7}, Width{600, 22, 7}, Width{601, 22, 8}}) {
        const FmPlotAxes axes = FmPlotAxesForWidth(w.width);
        EXPECT_EQ(axes.bottomTicks, w.ticks) << w.width;
        EXPECT_EQ(axes.fontSize, w.font) << w.width;
        EXPECT_EQ(axes.leftMax, 52);
        EXPECT_EQ(axes.leftTicks, 6);
    }
}

} // namespace
} // namespace tarvos
