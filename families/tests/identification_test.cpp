// Identification as the program runs it: the fake port, the fake clock, a
// scripted receiver that streams NMEA and answers the queries it hears.
#include "families/sirf.h"
#include "testing/core_access.h"
#include "testing/scripted_receiver.h"
#include "families/ublox.h"
#include "testing/sim_fixture.h"

#include <gtest/gtest.h>

using namespace tarvos;
using namespace tarvos::testing;

namespace {

const std::string Title = "KESTRIN Tarvos V:0.89x";

// Members are built before SetUp runs, so rx already exists when the port opens. Because the port
// is open from the start, a test's first call to connect() closes it and the next call opens it
// again.
class Identify : public ::testing::Test, public CoreFixture {
protected:
    void SetUp() override { connect(); }
    // The receiver is bound to the fixture's port and clock. Rules given to answer() stay in force
    // across reconnects within one test until clearRules() drops them.
    ScriptedReceiver rx{*this};
};

// --- each family from its reply -------------------------------------------

struct FamilyCase {
    // The generator below uses this as the test name suffix, so it must stay a valid identifier
    // and differ between cases.
    const char* name;
    std::string query;                  // what the receiver answers to ("" = nothing)
    std::vector<std::string> reply;     // its reply, in the parts it arrives in
    std::vector<std::string> stream;    // extra sentences in every epoch
    // The family the session must report. For Broadcom it comes from the streamed PGLOR sentence
    // alone, since no query is answered.
    TChipFamily family;
    // Expected both as FirmwareVersionText and inside the caption's parentheses. It is not always
    // the reply verbatim: the MTK body "AXN_...,5632,MC-GG1613,1.0" becomes
    // "MC-GG1613,5632,AXN_...", SiRF gains "SC-", and UNav's "UC-530M-1.2.0-20130521" becomes
    // "1.2.0-20130521,UC-530M".
    std::string version;
};

// Lets gtest print a failing parameter by its name instead of its bytes.
std::ostream& operator<<(std::ostream& os, const FamilyCase& c) { return os << c.name; }

// The split cases check reassembly across drains. "$PSRF195,01/12" is 14 characters, so substr(14)
// resumes the date line exactly where the second part stopped. In MtkSplitWithNoise the cut at 26
// falls inside the firmware token, after "AXN_3.8_3333_1608". An MTK body without "MC"
// ("GNSS3333") is kept in its reply order.
const FamilyCase Families[] = {
    {"Mtk", "$PMTK605", {Line("PMTK705,AXN_3.8_3333_16082200,5632,MC-GG1613,1.0")}, {}, TChipFamily::MTK,
     "MC-GG1613,5632,AXN_3.8_3333_16082200"},
    {"MtkOtherMaker", "$PMTK605", {Line("PMTK705,AXN_3.8_3333_16070500,0000,GNSS3333,1.0")}, {}, TChipFamily::MTK,
     "AXN_3.8_3333_16070500,0000,GNSS3333,1.0"},
    {"Sirf", "$PSRF125", {Line("PSRF195,GSW3.5.0_3.5.00.00-SDK-3EP2.01")}, {}, TChipFamily::SiRF,
     "SC-GSW3.5.0_3.5.00.00-SDK-3EP2.01"},
    {"SirfIv", "$PSRF125",
     {Line("PSRF195,GSD4e_4.0.4-P1_RPATCH.07-GS008-F-GPS-4R-1201128") + Line("PSRF195,01/12/2012 012")}, {},
     TChipFamily::SiRF4, "SiRF IV: GSD4e_4.0.4-P1_RPATCH.07-GS008-F-GPS-4R-1201128,01/12/2012 012"},
    // Its two reply lines in three drains: the date line is still read.
    {"SirfIvOverThreeDrains", "$PSRF125",
     {Line("PSRF195,GSD4e_4.0.4-P1_RPATCH.07-GS008-F-GPS-4R-1201128"), "$PSRF195,01/12",
      Line("PSRF195,01/12/2012 012").substr(14)},
     {}, TChipFamily::SiRF4, "SiRF IV: GSD4e_4.0.4-P1_RPATCH.07-GS008-F-GPS-4R-1201128,01/12/2012 012"},
    // The cut falls inside the date line's own name.
    {"SirfIvCutInTheDateLinesName", "$PSRF125",
     {Line("PSRF195,GSD4e_4.0.4-P1_RPATCH.07-GS008-F-GPS-4R-1201128") + "$PSR",
      Line("PSRF195,01/12/2012 012").substr(4)},
     {}, TChipFamily::SiRF4, "SiRF IV: GSD4e_4.0.4-P1_RPATCH.07-GS008-F-GPS-4R-1201128,01/12/2012 012"},
    {"Compass", "$PVZC,201", {Line("PVZC,201,GSW3.5.0_3.5.00.00-SDK-3EP2.01.CMS_1.02")}, {}, TChipFamily::CMS,
     "GSW3.5.0_3.5.00.00-SDK-3EP2.01.CMS_1.02"},
    {"Unav", "$PUNV,GETCONFIG", {Line("PUNV,CFG_R,09,UC-530M-1.2.0-20130521,2,1,ffff")}, {}, TChipFamily::UNav,
     "1.2.0-20130521,UC-530M"},
    {"Ah", "$PUNV,GETCONFIG", {"$PUNV,CFG_R,09,2,1,EPC.4.2.0-64_DBG_,ffff,UBP_3.0*61\r\n"}, {}, TChipFamily::AH,
     "AH:EPC.4.2.0-64_DBG_,ffff,UBP_3.0"},
    {"St", "$PVZTGETSWVER", {Line("PVZTVER,STGG.B1.0.5")}, {}, TChipFamily::ST, "STGG.B1.0.5"},
    {"Tmc", "$PLTCM,V", {Line("PLTCM,V,\"VZTMC_V2.10\",20120312")}, {}, TChipFamily::TMC, "VZTMC_V2.10"},
    {"Broadcom", "", {}, {Line("PGLOR,1,FIX,1.0,1.0")}, TChipFamily::BCM, "BCM47511"},
    // A binary reply inside the NMEA stream, spread over three drains.
    {"Ublox", std::string("\xB5\x62\x0A\x04", 4),
     {MonVerReply("7.03 (45969)", "00070000").substr(0, 20), MonVerReply("7.03 (45969)", "00070000").substr(20, 15),
      MonVerReply("7.03 (45969)", "00070000").substr(35) + Line("GPTXT,01,01,01,ANTENNA OK")},
     {}, TChipFamily::Ublox, "7.03 (45969),00070000"},
    // A reply split over three drains with noise around it.
    {"MtkSplitWithNoise", "$PMTK605",
     {"#noise", Line("PMTK705,AXN_3.8_3333_16082200,5632,MC-GG1613,1.0").substr(0, 26),
      Line("PMTK705,AXN_3.8_3333_16082200,5632,MC-GG1613,1.0").substr(26)},
     {}, TChipFamily::MTK, "MC-GG1613,5632,AXN_3.8_3333_16082200"},
};

// Unlike Identify, this fixture opens no port in SetUp, so each case sets up its rules before
// connecting.
class IdentifyFamily : public ::testing::TestWithParam<FamilyCase>, public CoreFixture {};

TEST_P(IdentifyFamily, CaptionColouredListingCommandLineAndALineEnd)
{
    const FamilyCase& c = GetParam();
    ScriptedReceiver rx(*this);
    rx.extraSentences = c.stream;
    // An empty query means the receiver answers nothing and must be named by its stream alone.
    if (!c.query.empty())
        rx.answer(c.query, c.reply);
    // Connecting after the rule is in place lets the very first burst be answered.
    connect();
    // Four seconds covers the 610 ms burst, checked below, several times over.
    rx.run(4000);

    EXPECT_EQ(core->session().family(), c.family);
    EXPECT_EQ(view.caption, Title + " (" + c.version + ")");
    EXPECT_EQ(core->session().identification().FirmwareVersionText, c.version);
    EXPECT_TRUE(core->session().identification().identified());
    EXPECT_TRUE(core->session().recognised());
    EXPECT_EQ(core->listing().style, ListingBuffer::Style::Coloured);
    EXPECT_TRUE(view.controls.sendEnabled);
    EXPECT_TRUE(view.controls.commandBoxEnabled);
    // Hot start stays disabled only for the TMC family.
    EXPECT_EQ(view.controls.hotStartEnabled, c.family != TChipFamily::TMC);
    // Only writes that are exactly "\r\n" count. The first burst query carries a line end on each
    // side and is not counted.
    int bareLineEnds = 0;
    for (const auto& w : rx.writes)
        bareLineEnds += w.bytes == "\r\n";
    EXPECT_EQ(bareLineEnds, 1) << "the receiver of a known family gets one bare line end";
    EXPECT_TRUE(view.controls.logEnabled) << "the log button is enabled";
    // Identification is finished, so no version reply is still awaited.
    EXPECT_FALSE(core->session().identification().AwaitingVersion);
}

// Names each instance after its case, e.g.
// Replies/IdentifyFamily.CaptionColouredListingCommandLineAndALineEnd/Mtk.
INSTANTIATE_TEST_SUITE_P(Replies, IdentifyFamily, ::testing::ValuesIn(Families),
                         [](const ::testing::TestParamInfo<FamilyCase>& info) { return std::string(info.param.name); });

// --- the query burst and its schedule ---------------------------------------

TEST_F(Identify, BurstGoesOutAsASequenceWhileDataKeepsFlowing)
{
    rx.run(150);   // first data: NMEA recognised and the first burst begun
    ASSERT_EQ(core->session().protocol(), TProtocolKind::NMEA);
    const auto first = rx.writesWith("$PVZC,201");
    // Exactly one such write within 150 ms means the burst began once.
    ASSERT_EQ(first.size(), 1u);
    // All later offsets are measured from this first query.
    const std::int64_t t0 = first[0].atMs;
    EXPECT_EQ(first[0].bytes, "\r\n" + Nmea("PVZC,201") + "\r\n");

    // A sentence that arrives in the middle of the burst is listed at once.
    const std::string vtg = Nmea("GPVTG,31.66,T,,M,0.02,N,0.04,K,A");
    // Sent while the burst is under way; it must be listed before the burst ends.
    rx.send(vtg + "\r\n");
    rx.run(150);
    ASSERT_FALSE(core->listing().lines().empty());
    EXPECT_EQ(core->listing().lines().back(), vtg);
    // The UNav query is due 540 ms after t0, later than the 300 ms run so far.
    EXPECT_TRUE(rx.writesWith("$PUNV,GETCONFIG").empty()) << "the burst is still running";

    // The run now totals 900 ms. Since t0 fell within the first 150 ms, that is past t0 + 610.
    rx.run(600);
    struct Step {
        std::string bytes;
        std::int64_t offset;
    };
    // The queries go out 70 ms apart, except for a 260 ms gap between the SiRF and UNav queries;
    // the binary query comes last at 610 ms. These offsets are checked exactly, so any change to
    // the burst schedule must update them.
    const Step steps[] = {
        {Nmea("PVZTGETSWVER,1") + "\r\n", 70},
        {"$PLTCM,V\r\n", 140},
        {"$PMTK605*31\r\n", 210},
        {"$PSRF125*21\r\n", 280},
        {"$PUNV,GETCONFIG,09*48\r\n", 540},
        {Hex("B5 62 0A 04 00 00 0E 34"), 610},
    };
    for (const Step& s : steps) {
        const auto found = rx.writesWith(s.bytes);
        // Each query is sent once; a second burst within 900 ms would fail here.
        ASSERT_EQ(found.size(), 1u) << s.bytes;
        EXPECT_EQ(found[0].atMs - t0, s.offset) << s.bytes;
    }
}

TEST_F(Identify, SilentReceiverGetsThreeBurstsAndTheProbeThenTheMarkAndStillTheCommandLine)
{
    // With the QC panel shown and the version check on, a timeout must record exactly one Fail
    // verdict.
    view.qcVisible = true;
    view.qc.checkVersion = true;
    // Twelve silent seconds are long enough for three bursts and the SiRF restart probe after
    // them.
    rx.run(12000);
    EXPECT_EQ(VersionBursts(port.written), 3);
    // The probe is sent once, not once per burst.
    EXPECT_EQ(rx.writesWith("$PSRF101,0,0,0,96000,0,0,12,1*1A\r\n").size(), 1u);
    EXPECT_TRUE(core->session().identification().SirfRestartProbeSent);
    EXPECT_EQ(view.caption, Title + " (?\?)");
    EXPECT_EQ(core->session().family(), TChipFamily::Unknow);
    EXPECT_EQ(core->session().identification().outcome(), Identification::Outcome::TimedOut);
    EXPECT_EQ(view.qcVerdicts, std::vector<QcVerdict>{QcVerdict::Fail});
    // The receiver is still usable: coloured listing and the command line,
    // but no line end to a family nobody knows.
    EXPECT_EQ(core->listing().style, ListingBuffer::Style::Coloured);
    EXPECT_TRUE(view.controls.sendEnabled);
    // An unknown family gets no bare line end, unlike any known one.
    for (const auto& w : rx.writes)
        EXPECT_NE(w.bytes, "\r\n");
    // A late reply changes nothing.
    rx.send(Line("PMTK705,AXN_3.8_3333_16082200,5632,MC-GG1613,1.0"));
    rx.run(2000);
    EXPECT_EQ(core->session().family(), TChipFamily::Unknow);
    EXPECT_EQ(VersionBursts(port.written), 3);
}

TEST_F(Identify, AReplyThatNoParserTakesIsOfferedAgainUntilAWholeOneComes)
{
    // First an MTK body without "MC" and without "*": not taken apart.
    rx.answer("$PMTK605", std::string("$PMTK705,AXN_1.30,0145\r\n"));
    // After 1.5 s the reply is still unused: nothing is recognised and the version is still
    // awaited.
    rx.run(1500);
    EXPECT_FALSE(core->session().recognised());
    EXPECT_TRUE(core->session().identification().AwaitingVersion);
    // Both replies arrive in one write, and each could be taken whole on its own.
    rx.send(Line("PSRF195,GSW3.5.0_3.5.00.00-SDK-3EP2.01") + Line("PMTK705,AXN_3.8_3333_16082200,5632,MC-GG1613,1.0"));
    rx.run(1000);
    EXPECT_EQ(core->session().family(), TChipFamily::SiRF) << "SiRF is tried before MTK";
}

// A receiver whose lines end in LF alone is never split: its unfinished text
// is cut back once a second. Whatever is kept must continue into the bytes
// that follow; kept up to a comma and joined to a later "GSV,..." it would
// read as a SiRF version reply (",GS") that no receiver sent.
TEST_F(Identify, TextCutBackIsNotJoinedToBytesThatDidNotFollowIt)
{
    // A GGA with a CR LF end first makes the protocol NMEA.
    port.inject(Line("GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,"));
    scheduler.advance(500);
    ASSERT_EQ(core->session().protocol(), TProtocolKind::NMEA);
    // The comma falls on the last character a cut that kept the start would keep.
    const std::string endless = "$GPGGA," + std::string(TarvosCore::PendingTextLimit - 8, '0') + ",";
    ASSERT_EQ(endless.size(), TarvosCore::PendingTextLimit);
    // The LF ends the long line, and "$GP" starts the next sentence, whose rest comes after the
    // cut.
    port.inject(endless + "\n$GP");
    scheduler.advance(1100);   // a supervisor second cuts the text back
    // Joined to the kept "$GP", these bytes read as a GSV sentence, followed by an MTK version
    // reply.
    port.inject("GSV,3,3,12,11,12,132,04*73\r\n" + Line("PMTK705,AXN_3.8_3333_16082200,5632,MC-GG1613,1.0"));
    scheduler.advance(1000);
    // The result is MTK, not SiRF, so the comma from the long line was not joined to the "GSV"
    // bytes.
    EXPECT_EQ(core->session().family(), TChipFamily::MTK);
    EXPECT_EQ(view.caption, Title + " (MC-GG1613,5632,AXN_3.8_3333_16082200)");
}

TEST_F(Identify, FirmwareOfTheSuspendingCustomerSuspendsTheWindow)
{
    // The reply's third field names the edition. Identification ends in a suspension with no
    // family set.
    rx.answer("$PMTK605", Line("PMTK705,AXN_3.8,Brisante Edition,MC-GG1613,1.0"));
    rx.run(3000);
    EXPECT_EQ(view.caption, Title + " (suspended)");
    // The window is suspended exactly once.
    EXPECT_EQ(view.suspended, 1);
    EXPECT_FALSE(view.statusBarVisible);
    EXPECT_EQ(core->session().edition(), TEdition::Brisante);
    EXPECT_FALSE(view.controls.logEnabled);
    EXPECT_FALSE(view.controls.commandPanelVisible);
    EXPECT_EQ(core->session().family(), TChipFamily::Unknow) << "no family is set";
    EXPECT_EQ(core->session().identification().outcome(), Identification::Outcome::Suspended);
    const std::string captionBefore = view.caption;
    rx.run(10000);
    EXPECT_EQ(view.caption, captionBefore) << "no timeout mark after a suspension";

    // Opening the port again leaves the suspension: the edition returns to User and the log button
    // comes back.
    core->TBOpenClick();
    scheduler.advance(100);
    EXPECT_EQ(core->session().edition(), TEdition::User);
    EXPECT_TRUE(view.controls.logEnabled);
}

TEST_F(Identify, QcCheckComparesTheVersionWithTheExpectedOne)
{
    struct QcCase {
        bool check;
        std::string expected;
        std::vector<QcVerdict> verdicts;
    };
    // An exact match passes and a version differing in its last digit fails. An empty expected
    // version, or the check turned off, gives no verdict.
    const QcCase cases[] = {
        {true, "MC-GG1613,5632,AXN_3.8_3333_16082200", {QcVerdict::Pass}},
        {true, "MC-GG1613,5632,AXN_3.8_3333_16082201", {QcVerdict::Fail}},
        {true, "", {}},
        {false, "MC-GG1613,5632,AXN_3.8_3333_16082200", {}},
    };
    // Registered once; the rule keeps answering after every reconnect in the loop.
    rx.answer("$PMTK605", Line("PMTK705,AXN_3.8_3333_16082200,5632,MC-GG1613,1.0"));
    view.qcVisible = true;
    for (const QcCase& c : cases) {
        view.qc.checkVersion = c.check;
        view.qc.expectedVersion = c.expected;
        connect();   // disconnect
        // Reopens the port for the next case.
        connect();
        EXPECT_TRUE(view.qcVersion.empty()) << "cleared at connect";
        rx.run(3000);
        // The version is shown whatever the check setting or verdict.
        EXPECT_EQ(view.qcVersion, "MC-GG1613,5632,AXN_3.8_3333_16082200");
        EXPECT_EQ(view.qcVerdicts, c.verdicts) << c.expected;
    }
}

TEST_F(Identify, QcCommandShowsTheVersionOnceIdentified)
{
    rx.answer("$PMTK605", Line("PMTK705,AXN_3.8_3333_16082200,5632,MC-GG1613,1.0"));
    // With "qc" in the command box, each Enter toggles the QC panel.
    core->commandBox().setText("qc");
    core->cbCOMMANDEnter();
    EXPECT_TRUE(view.qcVisible);
    // Shown before identification, the panel has no version yet.
    EXPECT_TRUE(view.qcVersion.empty());
    core->cbCOMMANDEnter();   // hidden again
    rx.run(3000);
    // Shown again after identification, the panel carries the version found meanwhile.
    core->cbCOMMANDEnter();
    EXPECT_TRUE(view.qcVisible);
    EXPECT_EQ(view.qcVersion, "MC-GG1613,5632,AXN_3.8_3333_16082200");
}

TEST_F(Identify, WhatSurvivesANewConnection)
{
    rx.answer("$PMTK605", Line("PMTK705,AXN_3.8_3333_16082200,5632,MC-GG1613,1.0"));
    rx.run(3000);
    ASSERT_EQ(core->session().family(), TChipFamily::MTK);
    // MTK identification brings EPO support and the AGPS button, so the click opens one dialog.
    ASSERT_TRUE(core->session().identification().EpoCapable);
    ASSERT_TRUE(view.layouts.back().agpsButtonVisible);
    core->TBTPClick();
    EXPECT_EQ(view.agpsDialogs, 1);

    connect();   // disconnect
    connect();
    // A reconnect resets the family, recognition, EPO support, query count, caption and listing
    // style.
    EXPECT_EQ(core->session().family(), TChipFamily::Unknow);
    EXPECT_FALSE(core->session().recognised());
    EXPECT_FALSE(core->session().identification().EpoCapable);
    EXPECT_EQ(core->session().identification().VersionQueryCount, 0);
    EXPECT_EQ(view.caption, Title);
    EXPECT_EQ(core->listing().style, ListingBuffer::Style::Plain);
    // The last firmware text and the 14 EPO days are kept across the reconnect.
    EXPECT_EQ(core->session().identification().FirmwareVersionText, "MC-GG1613,5632,AXN_3.8_3333_16082200");
    EXPECT_EQ(core->session().identification().EpoDays, 14);
    core->TBTPClick();
    // Without EPO support the click opens nothing, so the count stays at one.
    EXPECT_EQ(view.agpsDialogs, 1) << "not EPO-capable until identified again";
}

TEST_F(Identify, FamilyLayouts)
{
    struct LayoutCase {
        std::string query;
        std::string reply;
        FamilyLayout layout;
        std::string panel1;
    };
    // Each expected layout starts from a default FamilyLayout and changes only the fields its
    // family needs.
    FamilyLayout standard;
    FamilyLayout mtk = standard;
    mtk.agpsButtonVisible = true;
    FamilyLayout tmc = standard;
    tmc.instrumentsVisible = false;
    tmc.navigationPanelVisible = false;
    tmc.tmcPanelVisible = true;
    // A PVZC reply naming "VZTech_FM" gives its own layout, unlike the CMS reply to the same
    // query.
    FamilyLayout vztech = standard;
    vztech.navigationPanelVisible = false;
    vztech.tmcPanelVisible = true;
    vztech.tmcPanelHeight = 89;
    vztech.windowHeight = 650;
    FamilyLayout cms = standard;
    cms.compassVisible = true;
    // Panel 1 shows the baud rate; only TMC labels it "TMC".
    const LayoutCase cases[] = {
        {"$PMTK605", Line("PMTK705,AXN_3.8_3333_16082200,5632,MC-GG1613,1.0"), mtk, "GPS Baud Rate :9600"},
        {"$PSRF125", Line("PSRF195,GSW3.5.0_3.5.00.00-SDK-3EP2.01"), standard, "GPS Baud Rate :9600"},
        {"$PLTCM,V", Line("PLTCM,V,\"VZTMC_V2.10\",20120312"), tmc, "TMC Baud Rate :9600"},
        {"$PVZC,201", Line("PVZC,201,VZTech_FM,GSW3.5.0_3.5.00.00"), vztech, "GPS Baud Rate :9600"},
        {"$PVZC,201", Line("PVZC,201,GSW3.5.0_3.5.00.00-SDK-3EP2.01.CMS_1.02"), cms, "GPS Baud Rate :9600"},
    };
    for (const LayoutCase& c : cases) {
        // Clears the previous case's rule so that only this query is answered.
        rx.clearRules();
        rx.answer(c.query, c.reply);
        // The first connect closes the port left open; the second opens it with the new rule.
        connect();
        connect();
        rx.run(3000);
        ASSERT_FALSE(view.layouts.empty()) << c.reply;
        EXPECT_EQ(view.layouts.back(), c.layout) << c.reply;
        EXPECT_EQ(view.status[1], c.panel1) << c.reply;
        EXPECT_EQ(view.controls.tmcPanelVisible, c.layout.tmcPanelVisible) << c.reply;
    }
}

TEST_F(Identify, StFamilyTicksTheNoChecksumBoxAndItsUsbVariantHasNoFactoryReset)
{
    // Each case pairs a version with whether factory reset stays enabled; the ".USB" suffix
    // disables it.
    const std::pair<std::string, bool> cases[] = {{"STGG.B1.0.5", true}, {"STGG.B1.0.5.USB", false}};
    for (const auto& [version, factory] : cases) {
        rx.clearRules();
        rx.answer("$PVZTGETSWVER", Line("PVZTVER," + version));
        connect();   // disconnect
        connect();
        rx.run(3000);
        ASSERT_EQ(core->session().family(), TChipFamily::ST) << version;
        // ST ticks the no-checksum box and keeps hot start enabled in both variants.
        EXPECT_TRUE(view.controls.noChecksumChecked) << version;
        EXPECT_TRUE(view.controls.hotStartEnabled) << version;
        EXPECT_EQ(view.controls.factoryEnabled, factory) << version;
    }
}

TEST_F(Identify, SilentStReceiverGetsTheHotStartProbeOnceAfterASecond)
{
    // The receiver streams a GSA sentence but answers no version query, only the hot start probe.
    rx.extraSentences = {Line("GNGSA,A,3,01,02,03,,,,,,,,,,1.0,1.0,1.0")};
    // Its start-up line after the probe names it.
    rx.answer("$PSTMHOT", Line("GPTXT,ST-STGG.B1.0.5"), 300);
    rx.run(8000);
    // The probe goes out exactly once in eight seconds.
    const auto probes = rx.writesWith("$PSTMHOT\r\n");
    ASSERT_EQ(probes.size(), 1u);
    const auto bursts = rx.writesWith("$PVZC,201");
    ASSERT_FALSE(bursts.empty());
    // Finds the last burst query sent before the probe.
    std::int64_t lastBurstBefore = 0;
    for (const auto& b : bursts)
        if (b.atMs < probes[0].atMs)
            lastBurstBefore = b.atMs;
    // The probe follows that burst by more than one second.
    EXPECT_GT(probes[0].atMs - lastBurstBefore, 1000);
    EXPECT_EQ(core->session().family(), TChipFamily::ST);
    // The version is the text of the GPTXT line after "GPTXT,".
    EXPECT_EQ(core->session().identification().FirmwareVersionText, "ST-STGG.B1.0.5");
}

TEST_F(Identify, MtkEasyStatusIsReadTwoSecondsAfterIdentification)
{
    rx.answer("$PMTK605", Line("PMTK705,AXN_3.8_3333_16082200,5632,MC-GG1613,1.0"));
    // Two replies to the EASY query, differing only in their checksum.
    rx.answer("$PMTK869,0", {"$PMTK869,2,1*37\r\n", "$PMTK869,2,1*36\r\n"}, 100, 300);
    rx.run(6000);
    const auto query = rx.writesWith("$PMTK869,0*29\r\n");
    // The EASY query goes out once in six seconds; its reply shows in status panel 11.
    ASSERT_EQ(query.size(), 1u);
    EXPECT_EQ(view.status[11], "EASY:On") << "only the exact reply counts";
    // Once the reply is in, no EASY query is left pending.
    EXPECT_FALSE(CoreAccess(*core).EasyQueryPending());
}

} // namespace
