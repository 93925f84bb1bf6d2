// The instruments through the program's receive path: the FM/RDS-TMC monitor
// of a TMC receiver with its tuning commands, and the heading, motion panel
// and attitude of a compass receiver.
#include "testing/scripted_receiver.h"

#include <gtest/gtest.h>

using namespace tarvos;
using namespace tarvos::testing;

namespace {

const std::string TmcReply = Line("PLTCM,V,\"VZTMC_V2.10\",20120312");
const std::string CmsReply = Line("PVZC,201,GSW3.5.0_3.5.00.00-SDK-3EP2.01.CMS_1.02");

std::string Tq(int freq, int rssi, int state)
{
    return Line("PLTTQ," + std::to_string(freq) + "," + std::to_string(rssi) + ",STC," + std::to_string(state) + ",0");
}

class Instruments : public ::testing::Test, public CoreFixture {
protected:
    // Connects a receiver that names itself with reply and waits until it is known.
    void identify(const std::string& query, const std::string& reply)
    {
        rx.clearRules();
        rx.answer(query, reply);
        if (core->portConnected())
            connect();   // disconnect first
        connect();
        rx.run(3000);
        ASSERT_TRUE(core->session().recognised());
    }
    ScriptedReceiver rx{*this};
};

TEST_F(Instruments, TmcMonitorFollowsTheTunerOnceTheReceiverIsKnown)
{
    connect();
    rx.run(300);
    // Before identification the monitor is not shown and takes nothing.
    rx.send(Tq(9810, 30, 1));
    rx.run(100);
    EXPECT_EQ(view.fmShown, 0);
    connect();   // disconnect

    identify("$PLTCM,V", TmcReply);
    ASSERT_EQ(core->session().family(), TChipFamily::TMC);
    ASSERT_TRUE(view.controls.tmcPanelVisible);
    rx.send(Line("PLTTM,8123,4567,89AB") + Line("PLTMT,D,D311") + Line("PLTCH,\"RADIO 1\",D311") + Tq(9810, 30, 1));
    rx.run(100);
    EXPECT_EQ(view.fm.lblFM2, "FM: 98.10 MHz");
    EXPECT_EQ(view.fm.lblRSSI2, "RSSI: 30 dBuV");
    EXPECT_EQ(view.fm.lblCC2, "CC:D");
    EXPECT_EQ(view.fm.lblCHNLName2, "RADIO 1");
    EXPECT_EQ(view.fm.lblRate2, " 1");
    ASSERT_EQ(view.fm.spectrum.size(), 1U);

    // Paused: the display takes nothing.
    core->TBPauseClick(true);
    rx.send(Tq(10777, 45, 1));
    rx.run(100);
    EXPECT_EQ(view.fm.lblFM2, "FM: 98.10 MHz");
    core->TBPauseClick(false);
    rx.send(Tq(10777, 45, 1));
    rx.run(100);
    EXPECT_EQ(view.fm.lblFM2, "FM:107.77 MHz");
    EXPECT_EQ(view.fm.spectrum.size(), 2U);

    // The listing's Clear empties the spectrum too.
    core->popClearClick();
    EXPECT_TRUE(view.fm.spectrum.empty());
    EXPECT_TRUE(core->listing().lines().empty());
}

TEST_F(Instruments, TuningCommandsGoOutWithoutChecksum)
{
    identify("$PLTCM,V", TmcReply);
    EXPECT_TRUE(view.controls.fmTuningEnabled);
    EXPECT_TRUE(view.controls.fmTuningVisible);
    port.takeWritten();

    core->instruments().TBLClick();
    core->instruments().TBONClick();
    core->instruments().TBRClick();
    core->instruments().Button8Click();
    EXPECT_EQ(port.takeWritten(), "$PLTCM,-\r\n$PLTCM,A1\r\n$PLTCM,+\r\n$PLTCM,A2\r\n");

    // " Tune to " brings the value into the spin edit's range first.
    struct Case {
        std::int64_t typed;
        int sent;
    };
    for (const Case& c : {Case{9810, 9810}, Case{11000, 10800}, Case{100, 8750}, Case{-5, 8750},
                          Case{99999999999LL, 10800}}) {
        EXPECT_EQ(core->instruments().Button6Click(c.typed), c.sent) << c.typed;
        EXPECT_EQ(port.takeWritten(), "$PLTCM,H2," + std::to_string(c.sent) + "\r\n") << c.typed;
    }

    // With the port closed nothing is sent and the spin edit stays as it is.
    connect();
    ASSERT_FALSE(core->portConnected());
    EXPECT_FALSE(view.controls.fmTuningEnabled);
    EXPECT_FALSE(view.controls.fmTuningVisible);
    EXPECT_EQ(core->instruments().Button6Click(11000), std::nullopt);
    core->instruments().Button8Click();
    core->instruments().TBLClick();
    EXPECT_EQ(port.takeWritten(), "");
}

TEST_F(Instruments, CompassReceiverShowsHeadingMotionPanelAndAttitude)
{
    identify("$PVZC,201", CmsReply);
    ASSERT_EQ(core->session().family(), TChipFamily::CMS);
    EXPECT_TRUE(view.motionWindowVisible);
    EXPECT_TRUE(view.meter.compassVisible);

    rx.send(Line("PVZR,245,1,45,5,100,511,0,-512,0,0,1") + Line("PVZR,245,2,1000,0,0,0,1000,0,0,0,1000"));
    rx.run(100);
    EXPECT_EQ(view.meter.compassHeading, 45);
    EXPECT_EQ(view.navigation.lbMN, "MN: 45\xB0");
    EXPECT_EQ(view.motionInfo.axisText[0], " +2.000 G ");
    EXPECT_EQ(view.motionInfo.axisText[2], " -2.000 G ");
    EXPECT_EQ(view.motionInfo.intensityText, "400 mGs");
    EXPECT_EQ(view.motionInfo.leds, 5);
    ASSERT_EQ(view.charts.series[0].size(), 1U);
    // Level and heading north: the model's forward axis is the scene's north (-Z).
    EXPECT_EQ(view.attitudeShown, 1);
    EXPECT_FLOAT_EQ(view.attitude[0][2], -1.0F);

    // Configuration replies of the sensor and short sentences are not shown.
    rx.send(Line("PVZR,242,1,90,5,100,511,0,-512,0,0,1") + "$PVZR,245,1,9,0,0,0,0,0,0,0,1\r\n" +
            Line("PVZR,245,3,90,5,100,511,0,-512,0,0,1"));
    rx.run(100);
    EXPECT_EQ(view.meter.compassHeading, 45);

    // A new connection hides the window and empties its charts; the heading
    // still reaches the compass, the rest waits for the window.
    identify("$PVZC,201", Line("PSRF195,GSW3.5.0_3.5.00.00-SDK-3EP2.01"));
    ASSERT_EQ(core->session().family(), TChipFamily::SiRF);
    EXPECT_FALSE(view.motionWindowVisible);
    EXPECT_TRUE(view.charts.series[0].empty());
    const int infoShown = view.motionInfoShown;
    rx.send(Line("PVZR,245,1,90,1,100,0,0,0,0,0,1") + Line("PVZR,245,2,0,-1000,0,1000,0,0,0,0,1000"));
    rx.run(100);
    EXPECT_EQ(view.meter.compassHeading, 90);
    EXPECT_EQ(view.navigation.lbMN, "MN: 90\xB0");
    EXPECT_EQ(view.motionInfoShown, infoShown);
    EXPECT_EQ(view.attitudeShown, 1);

    // Headings outside one turn point the arrow the same way; the text shows them as sent.
    struct Case {
        const char* field;
        int arrow;
        const char* text;
    };
    for (const Case& c : {Case{"-90", 270, "MN:-90\xB0"}, Case{"720", 0, "MN:720\xB0"},
                          Case{"2147483647", 127, "MN:2147483647\xB0"}, Case{"-2147483648", 232, "MN:-2147483648\xB0"}}) {
        rx.send(Line(std::string("PVZR,245,1,") + c.field + ",1,100,0,0,0,0,0,1"));
        rx.run(100);
        EXPECT_EQ(view.meter.compassHeading, c.arrow) << c.field;
        EXPECT_EQ(view.navigation.lbMN, c.text) << c.field;
    }
}

TEST_F(Instruments, MakersWebSiteFromTheSettings)
{
    core->ImgLogoMouseDown(false);
    core->setMakerWebSite("https://gnss.example.org/about");
    core->ImgLogoMouseDown(false);
    // Only web addresses are handed to the desktop's opener.
    core->setMakerWebSite("file:///etc/passwd");
    core->ImgLogoMouseDown(false);
    EXPECT_EQ(view.urls, (std::vector<std::string>{std::string(MakerWebSite), "https://gnss.example.org/about",
                                                   std::string(MakerWebSite)}));
}

} // namespace
