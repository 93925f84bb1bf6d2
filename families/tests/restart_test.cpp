// Restart commands in each family's dialect and the time to fix they start,
// driven through the restart buttons against a scripted receiver.
#include "testing/scripted_receiver.h"
#include "families/ublox.h"
#include "testing/sim_fixture.h"

#include <gtest/gtest.h>

#include <regex>

using namespace tarvos;
using namespace tarvos::testing;

namespace {

// How a receiver of each family names itself.
struct Identity {
    std::string query;
    std::string reply;
    std::vector<std::string> stream;
};
const Identity Mtk{"$PMTK605", Line("PMTK705,AXN_3.8_3333_16082200,5632,MC-GG1613,1.0"), {}};
const Identity Sirf{"$PSRF125", Line("PSRF195,GSW3.5.0_3.5.00.00-SDK-3EP2.01"), {}};
const Identity SirfIv{"$PSRF125", Line("PSRF195,GSD4e_4.0.4-P1-GS008"), {}};
const Identity SirfIvRomPatch{"$PSRF125", Line("PSRF195,GSD4e_4.0.4-P1_RPATCH.07-GS008"), {}};
const Identity Compass{"$PVZC,201", Line("PVZC,201,GSW3.5.0_3.5.00.00-SDK-3EP2.01.CMS_1.02"), {}};
const Identity Ublox{std::string("\xB5\x62\x0A\x04", 4), MonVerReply("7.03 (45969)", "00070000"), {}};
const Identity Unav{"$PUNV,GETCONFIG", Line("PUNV,CFG_R,09,UC-530M-1.2.0-20130521,2,1,ffff"), {}};
const Identity Ah{"$PUNV,GETCONFIG", "$PUNV,CFG_R,09,2,1,EPC.4.2.0-64_DBG_,ffff,UBP_3.0*61\r\n", {}};
const Identity St{"$PVZTGETSWVER", Line("PVZTVER,STGG.B1.0.5"), {}};
const Identity Bcm{"", "", {Line("PGLOR,1,FIX,1.0,1.0")}};
const Identity Nobody{"", "", {}};

class Restart : public ::testing::Test, public CoreFixture {
protected:
    void identifyAs(const Identity& id, int ms = 12000)
    {
        rx.extraSentences = id.stream;
        if (!id.query.empty())
            rx.answer(id.query, id.reply);
        connect();
        rx.run(ms);
        ASSERT_TRUE(core->session().recognised());
    }
    // What one click sends at once.
    std::string click(TRestartKind kind)
    {
        port.takeWritten();
        core->SendRestart(kind);
        return port.takeWritten();
    }
    // The receiver restarts when it hears mark: it loses its fix, announces
    // the restart with its banner and has a fix again ttffMs later.
    void restartsOn(const std::string& mark, std::string banner, int ttffMs)
    {
        rx.onHearing(mark, [this, banner, ttffMs] {
            rx.fix = false;
            scheduler.after(100, [this, banner] { rx.send(banner); });
            scheduler.after(ttffMs, [this] { rx.fix = true; });
        });
    }
    std::string timeToFix() const { return view.status[5]; }

    ScriptedReceiver rx{*this};
};

// --- the bytes of each family's restarts ------------------------------------

struct CommandCase {
    const char* name;
    const Identity* identity;
    std::string hot, cold, factory;
};

std::ostream& operator<<(std::ostream& os, const CommandCase& c) { return os << c.name; }

const CommandCase Commands[] = {
    {"Mtk", &Mtk, "$PMTK101*32\r\n", "$PMTK103*30\r\n", "$PMTK104*37\r\n"},
    {"Sirf", &Sirf, "$PSRF101,-2686700,-4304200,3851624,96000,497260,921,12,1*2D\r\n",
     "$PSRF101,-2686700,-4304200,3851624,96000,497260,921,12,4*28\r\n",
     "$PSRF101,-2686700,-4304200,3851624,96000,497260,921,12,8*24\r\n"},
    {"Compass", &Compass, "$PSRF101,-2686700,-4304200,3851624,96000,497260,921,12,1*2D\r\n",
     "$PSRF101,-2686700,-4304200,3851624,96000,497260,921,12,4*28\r\n",
     "$PSRF101,-2686700,-4304200,3851624,96000,497260,921,12,8*24\r\n"},
    {"SirfIv", &SirfIv, "$PSRF101,-2686700,-4304200,3851624,96000,497260,921,12,1*2D\r\n",
     "$PSRF101,-2686700,-4304200,3851624,96000,497260,921,12,4*28\r\n",
     "$PSRF101,-2686700,-4304200,3851624,96000,497260,921,12,8*24\r\n"},
    {"SirfIvRomPatch", &SirfIvRomPatch, "$PSRF101,-2686700,-4304200,3851624,96000,497260,921,12,1*2D\r\n",
     "$PSRF101,-2686700,-4304200,3851624,96000,497260,921,12,4*28\r\n",
     "$PSRF101,-2686700,-4304200,3851624,96000,497260,921,12,9*25\r\n"},
    {"Ublox", &Ublox, Hex("B5 62 06 04 04 00 00 00 02 00 10 68"), Hex("B5 62 06 04 04 00 FF 07 02 00 16 79"),
     Hex("B5 62 06 04 04 00 FF 07 02 00 16 79 B5 62 06 09 0C 00 FF FF FF FF 00 00 00 00 FF FF FF FF 13 5B")},
    {"Unav", &Unav, "$PUNV,START,HOT*0E\r\n", "$PUNV,START,COLD*59\r\n", "$PUNV,START,FACTORY*09\r\n"},
    {"Ah", &Ah, "$PUNV,START,HOT*0E\r\n", "$PUNV,START,COLD*59\r\n", "$PUNV,START,FACTORY*09\r\n"},
    {"St", &St, "$PSTMHOT\r\n", "$PSTMCOLD,15\r\n", "$PSTMRESTOREPAR\r\n"},
    {"Broadcom", &Bcm, "\r\n", "\r\n", "\r\n"},
    {"Unknown", &Nobody, "\r\n", "\r\n", "\r\n"},
};

class RestartCommands : public ::testing::TestWithParam<CommandCase>, public CoreFixture {};

TEST_P(RestartCommands, InTheFamilysDialect)
{
    const CommandCase& c = GetParam();
    ScriptedReceiver rx(*this);
    rx.extraSentences = c.identity->stream;
    if (!c.identity->query.empty())
        rx.answer(c.identity->query, c.identity->reply);
    connect();
    rx.run(12000);
    ASSERT_TRUE(core->session().recognised());
    ASSERT_TRUE(view.controls.hotStartEnabled);

    const std::pair<TRestartKind, std::string> clicks[] = {
        {TRestartKind::Hot, c.hot}, {TRestartKind::Cold, c.cold}, {TRestartKind::Factory, c.factory}};
    for (const auto& [kind, expected] : clicks) {
        port.takeWritten();
        switch (kind) {
        case TRestartKind::Hot:
            core->TBHotStartClick();
            break;
        case TRestartKind::Cold:
            core->TBColdStartClick();
            break;
        default:
            core->TBFactoryClick();
            break;
        }
        EXPECT_EQ(port.takeWritten(), expected) << LabelOf(kind);
        EXPECT_EQ(core->session().restartTiming().RestartKindLabel, LabelOf(kind));
        EXPECT_TRUE(core->session().restartTiming().AwaitingFix);
        EXPECT_TRUE(core->session().restartTiming().RestartPending);
        EXPECT_EQ(core->session().restartTiming().RestartWaitSeconds, kind == TRestartKind::Hot ? 3 : 15);
        rx.run(3000);
    }
}

INSTANTIATE_TEST_SUITE_P(Families, RestartCommands, ::testing::ValuesIn(Commands),
                         [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

TEST_F(Restart, NotConnectedOnlyWarns)
{
    ASSERT_FALSE(core->portConnected());
    core->TBColdStartClick();
    EXPECT_TRUE(prompter.showedText("Please Open GPS First !!"));
    EXPECT_TRUE(port.written.empty());
    EXPECT_FALSE(core->session().restartTiming().RestartTimerActive);
}

TEST_F(Restart, FactoryResetDropsTheLinkToRateDetectionForTheFamiliesThatMayChangeRate)
{
    const std::pair<const Identity*, bool> cases[] = {
        {&Mtk, true}, {&Sirf, true}, {&Compass, true}, {&SirfIv, true}, {&Ublox, false}, {&Unav, false},
        {&Bcm, false}};
    for (const auto& [identity, drops] : cases) {
        rx.clearRules();
        if (core->portConnected())
            connect();   // disconnect
        identifyAs(*identity);
        click(TRestartKind::Factory);
        EXPECT_EQ(core->session().baudDetection().BaudDetectRunning, drops) << identity->query;
        EXPECT_EQ(core->session().protocol() == TProtocolKind::Unknow, drops) << identity->query;
        if (drops) {
            EXPECT_EQ(view.status[3], "UNKNOW");
            EXPECT_EQ(view.status[1], "GPS Baud Rate Detection");
        }
    }
}

TEST_F(Restart, StFactoryResetIsASequenceOfMoreThanTwoSeconds)
{
    identifyAs(St);
    EXPECT_EQ(click(TRestartKind::Factory), "$PSTMRESTOREPAR\r\n");
    const std::int64_t t0 = scheduler.nowMs();
    const std::size_t decoded = view.decodedKinds.size();
    const std::size_t listed = core->listing().size();
    rx.run(2200);
    const auto srr = rx.writesWith("$PSTMSRR\r\n");
    const auto cold = rx.writesWith("$PSTMCOLD,15\r\n");
    ASSERT_EQ(srr.size(), 1u);
    ASSERT_EQ(cold.size(), 1u);
    EXPECT_EQ(srr[0].atMs - t0, 50);
    EXPECT_EQ(cold[0].atMs - t0, 2050);
    EXPECT_GT(view.decodedKinds.size(), decoded) << "data keeps being decoded meanwhile";
    EXPECT_EQ(core->listing().size(), listed) << "but not routed";
    EXPECT_TRUE(core->session().baudDetection().BaudDetectRunning);
    EXPECT_EQ(core->session().protocol(), TProtocolKind::Unknow);
    rx.run(4000);
    EXPECT_GT(core->listing().size(), listed) << "routed again once the reset has been sent";
}

TEST_F(Restart, StRestartClearsTheSatelliteViewsOnTheSecondTickAfterIt)
{
    Identity st = St;
    st.stream = {Line("GPGSV,1,1,01,05,40,083,46")};
    identifyAs(st);
    ASSERT_TRUE(view.satellites.columns.at(0).satellite);
    const int clears = view.satelliteClears;
    click(TRestartKind::Hot);
    rx.run(1000);
    EXPECT_EQ(view.satelliteClears, clears);
    rx.run(1000);
    EXPECT_EQ(view.satelliteClears, clears + 1);
}

TEST_F(Restart, MtkFactoryResetReadsTheEasyStatusAgainOnTheFourthTickAfterIt)
{
    identifyAs(Mtk, 5000);
    const std::size_t queries = rx.writesWith("$PMTK869,0*29").size();
    ASSERT_EQ(queries, 1u);
    click(TRestartKind::Factory);
    rx.run(3000);
    EXPECT_EQ(rx.writesWith("$PMTK869,0*29").size(), queries);
    rx.run(1000);
    EXPECT_EQ(rx.writesWith("$PMTK869,0*29").size(), queries + 1);
}

// --- time to fix ------------------------------------------------------------

struct BannerCase {
    const char* name;
    const Identity* identity;
    std::string command;   // what the receiver restarts on
    std::string banner;    // what it then says
};

std::ostream& operator<<(std::ostream& os, const BannerCase& c) { return os << c.name; }

// Each family's banner, as its receivers send it: some arrive as text
// messages or proprietary sentences that are neither listed nor logged.
const BannerCase Banners[] = {
    {"Mtk", &Mtk, "$PMTK101", Line("PMTK010,001")},
    {"Sirf", &Sirf, "$PSRF101", Line("PSRF150,1")},
    {"SirfIvText", &SirfIv, "$PSRF101", Line("PSRFTXT,Version:GSD4e_4.0.4-P1-GS008")},
    {"Compass", &Compass, "$PSRF101", Line("PVZR,OkToSend")},
    {"UbloxTextMessage", &Ublox, std::string("\xB5\x62\x06\x04", 4), Line("GPTXT,01,01,02,Resetting receiver")},
    {"UnavProprietary", &Unav, "$PUNV,START", Line("PUNV,START")},
    {"StTextMessage", &St, "$PSTMHOT", Line("GPTXT,ST-STGG.B1.0.5")},
    {"StLibraryVersion", &St, "$PSTMHOT", Line("PSTMVER,GNSSLIB_8.4.18.25_ARM")},
};

class RestartBanner : public ::testing::TestWithParam<BannerCase>, public CoreFixture {};

TEST_P(RestartBanner, TimeToFixRunsFromTheCommandThroughTheBanner)
{
    const BannerCase& c = GetParam();
    ScriptedReceiver rx(*this);
    rx.answer(c.identity->query, c.identity->reply);
    connect();
    rx.run(4000);
    ASSERT_TRUE(core->session().identification().identified());

    // Banner 100 ms after the command, the first sentences with a fix 2.5 s
    // after it: the time to fix is the 2.5 s from the command, the banner
    // only tells that the restart took effect.
    rx.onHearing(c.command, [&] {
        rx.fix = false;
        scheduler.after(100, [&] { rx.send(c.banner); });
        scheduler.after(2500, [&] {
            rx.fix = true;
            rx.send(rx.epoch());
        });
    });
    core->TBHotStartClick();
    rx.run(200);
    EXPECT_NE(core->session().restartTiming().RestartAckTick, 0) << "the banner was seen";
    EXPECT_FALSE(core->session().restartTiming().RestartPending);
    rx.run(5000);
    // The fix is read at the next drain tick: 2.5 s, give or take one tick
    // (70 ms); shown in tenths.
    EXPECT_TRUE(std::regex_match(view.status[5], std::regex(R"(Fix \(H\):\+00:00:02\.[456])"))) << view.status[5];
    ASSERT_TRUE(core->session().restartTiming().LastTimeToFixSeconds);
    EXPECT_NEAR(*core->session().restartTiming().LastTimeToFixSeconds, 2.5, 0.07);
    EXPECT_EQ(core->session().restartTiming().LastFixText, view.status[5]);
}

INSTANTIATE_TEST_SUITE_P(Families, RestartBanner, ::testing::ValuesIn(Banners),
                         [](const ::testing::TestParamInfo<BannerCase>& info) { return std::string(info.param.name); });

// A time to fix runs from the restart command to the first valid fix,
// whatever happens between: a banner or none, a fix lost at once or late, a
// rate search after a factory reset that loses the banner.
struct TimeToFixCase {
    const char* name;
    const Identity* identity;
    TRestartKind kind;
    std::string command;   // what the receiver restarts on
    int newBaud;           // the rate it comes back at (0: the same)
    std::string banner;    // sent 100 ms after the command ("": none)
    int fixAfterMs;        // its fix again, counted from the command
    double atLeast, atMost;   // the time to fix, in seconds
    const char* shown;     // status panel 5 at the fix
};

std::ostream& operator<<(std::ostream& os, const TimeToFixCase& c) { return os << c.name; }

const TimeToFixCase TimesToFix[] = {
    {"ColdStartWithoutBanner", &Ah, TRestartKind::Cold, "$PUNV,START,COLD", 0, "", 9000, 9.0, 10.1, R"(Fix \(C\):00:00:(09|10))"},
    // The fix is back while the old one is still ignored (five of the
    // supervisor's seconds): the loss was seen all the same, so the first
    // fix after that time counts.
    {"ColdStartWithoutBannerFixedWithinFiveSeconds", &Ah, TRestartKind::Cold, "$PUNV,START,COLD", 0, "", 3000, 4.0,
     6.1, R"(Fix \(C\):00:00:0[4-6])"},
    {"ColdStartWithBanner", &Mtk, TRestartKind::Cold, "$PMTK103", 0, Line("PMTK010,001"), 7000, 7.0,
     8.1, R"(Fix \(C\):\+00:00:0[7-8]\.\d)"},
    // The banner goes out at the new rate while the port still listens at
    // the old one; the rate search takes seconds.
    {"FactoryResetToAnotherRate", &Mtk, TRestartKind::Factory, "$PMTK104", 115200, Line("PMTK010,001"), 10000, 10.0,
     11.1, R"(Fix \(F\):00:00:1[01])"},
    {"FactoryResetKeepingTheRate", &Mtk, TRestartKind::Factory, "$PMTK104", 0, "", 8000, 8.0, 9.1, R"(Fix \(F\):00:00:0[89])"},
};

class TimeToFix : public ::testing::TestWithParam<TimeToFixCase>, public CoreFixture {};

TEST_P(TimeToFix, RunsFromTheCommandToTheFirstValidFix)
{
    const TimeToFixCase& c = GetParam();
    ScriptedReceiver rx(*this);
    rx.answer(c.identity->query, c.identity->reply);
    connect();
    rx.run(12000);
    ASSERT_TRUE(core->session().identification().identified());
    rx.run(300);   // the command goes out between two epochs

    rx.onHearing(c.command, [&] {
        rx.fix = false;
        if (c.newBaud)
            rx.baud = c.newBaud;
        if (!c.banner.empty())
            scheduler.after(100, [&] { rx.send(c.banner); });
        scheduler.after(c.fixAfterMs, [&] { rx.fix = true; });
    });
    const std::int64_t sent = scheduler.nowMs();
    core->SendRestart(c.kind);
    // While waiting, the running time counts from the command too.
    rx.run(c.fixAfterMs - 500);
    const std::string waiting = view.status[5];
    const std::int64_t elapsed = (scheduler.nowMs() - sent) / 1000;
    if (c.fixAfterMs > 6000 && c.newBaud == 0) {
        EXPECT_TRUE(waiting == "Timer:" + SecondsToClock(elapsed) || waiting == "Timer:" + SecondsToClock(elapsed - 1))
            << waiting << " after " << elapsed << " s";
    }
    for (int t = 0; t < 400 && !core->session().restartTiming().LastTimeToFixSeconds; ++t)
        rx.run(100);
    ASSERT_TRUE(core->session().restartTiming().LastTimeToFixSeconds) << view.status[5];
    // The receiver reports its fix at the next whole second after having it.
    EXPECT_GE(*core->session().restartTiming().LastTimeToFixSeconds, c.atLeast);
    EXPECT_LE(*core->session().restartTiming().LastTimeToFixSeconds, c.atMost);
    EXPECT_TRUE(std::regex_match(view.status[5], std::regex(c.shown))) << view.status[5];
    if (c.newBaud) {
        EXPECT_EQ(port.baudRate(), c.newBaud);
    }
}

INSTANTIATE_TEST_SUITE_P(Restarts, TimeToFix, ::testing::ValuesIn(TimesToFix),
                         [](const ::testing::TestParamInfo<TimeToFixCase>& info) { return std::string(info.param.name); });

TEST_F(Restart, AfterAColdStartTheOldFixIsIgnoredForFiveSeconds)
{
    identifyAs(Mtk, 4000);
    // This receiver announces its restart at once but keeps reporting its
    // old fix for two seconds; its new fix comes six seconds on.
    rx.onHearing("$PMTK103", [this] {
        scheduler.after(500, [this] { rx.send(Line("PMTK010,001")); });
        scheduler.after(2000, [this] { rx.fix = false; });
        scheduler.after(6000, [this] { rx.fix = true; });
    });
    core->TBColdStartClick();
    rx.run(4500);
    EXPECT_NE(core->session().restartTiming().RestartAckTick, 0);
    EXPECT_EQ(view.status[5].rfind("Fix", 0), std::string::npos) << view.status[5];
    rx.run(4000);
    EXPECT_TRUE(std::regex_match(view.status[5], std::regex(R"(Fix \(C\):\+00:00:0[5-7]\.\d)"))) << view.status[5];
}

TEST_F(Restart, ReceiverThatIgnoresTheRestartEndsAfterTheSettleTime)
{
    identifyAs(Bcm);
    core->TBHotStartClick();
    rx.run(2500);
    EXPECT_EQ(view.status[5], "") << "still within the three-second settle time";
    rx.run(3000);
    EXPECT_EQ(view.status[5], "Fix (H):00:00:01");
    EXPECT_FALSE(core->session().restartTiming().RestartTimerActive);
}

TEST_F(Restart, OnlyTheFirstBannerCounts)
{
    identifyAs(Mtk, 4000);
    rx.onHearing("$PMTK101", [this] {
        rx.fix = false;
        scheduler.after(100, [this] { rx.send(Line("PMTK010,001")); });
        scheduler.after(900, [this] { rx.send(Line("PMTK010,001")); });
        scheduler.after(3000, [this] { rx.fix = true; });
    });
    core->TBHotStartClick();
    rx.run(400);
    const std::int64_t ack = core->session().restartTiming().RestartAckTick;
    ASSERT_NE(ack, 0);
    rx.run(1000);
    EXPECT_EQ(core->session().restartTiming().RestartAckTick, ack);
}

TEST_F(Restart, ReconnectDisarmsTheMeasurement)
{
    identifyAs(Mtk, 4000);
    restartsOn("$PMTK103", Line("PMTK010,001"), 3000);
    core->TBColdStartClick();
    rx.run(500);
    connect();
    connect();
    EXPECT_FALSE(core->session().restartTiming().AwaitingFix);
    EXPECT_FALSE(core->session().restartTiming().RestartTimerActive);
    rx.run(8000);
    EXPECT_EQ(view.status[5].rfind("Fix", 0), std::string::npos) << view.status[5];
}

} // namespace
