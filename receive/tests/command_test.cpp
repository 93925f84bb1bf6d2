#include "testing/core_fixture.h"

#include <gtest/gtest.h>

using namespace tarvos;
using namespace tarvos::testing;

namespace {

class CommandLine : public ::testing::Test, public CoreFixture {
protected:
    void SetUp() override
    {
        connect();
        port.takeWritten();
    }
    void type(const std::string& text)
    {
        core->setCommandText(text);
        core->cbCOMMANDEnter();
    }
};

TEST_F(CommandLine, ChecksumIsAddedCheckedOrKept)
{
    struct Case {
        const char* typed;
        const char* sent;            // nullptr: nothing is sent
        const char* historyEntry;    // nullptr: history unchanged
    } cases[] = {
        {"$PMTK101", "$PMTK101*32\r\n", "$PMTK101"},
        {"  $PMTK101*32 (hot start)  ", "$PMTK101*32\r\n", "$PMTK101*32 (hot start)"},
        {"$PMTK101*33", nullptr, nullptr},
        {"$PMTK101*3", nullptr, nullptr},
        {"$P*K1", "$P*K1*00\r\n", "$P*K1"},          // a "*" within the first five characters is text
        {"$PMTK220,1000 (one second)", "$PMTK220,1000*1F\r\n", "$PMTK220,1000 (one second)"},
        {"   ", nullptr, nullptr},
        {"(only a comment)", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const auto historyBefore = core->commandHistory();
        prompter.shown.clear();
        type(c.typed);
        EXPECT_EQ(port.takeWritten(), c.sent ? c.sent : "") << c.typed;
        if (c.historyEntry) {
            ASSERT_FALSE(core->commandHistory().empty());
            EXPECT_EQ(core->commandHistory().front(), c.historyEntry) << c.typed;
        } else {
            EXPECT_EQ(core->commandHistory(), historyBefore) << c.typed;
        }
    }
}

TEST_F(CommandLine, WrongChecksumShowsTheErrorAndKeepsTheFocus)
{
    type("$PMTK101*33");
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].icon, BoxIcon::Error);
    EXPECT_EQ(prompter.shown[0].text, "\"$PMTK101*33\" Checksum error !");
}

TEST_F(CommandLine, SentCommandIsEchoedInTheListingAndLogged)
{
    startLog("/logs/sent.txt");
    type("$PMTK101");
    ASSERT_EQ(core->Listing.size(), 1u);
    EXPECT_EQ(core->Listing.line(0), "  <$PMTK101*32>");
    ASSERT_TRUE(stopLog());
    EXPECT_EQ(logFiles.content("/logs/sent.txt"), "$PMTK101*32\r\n");
}

TEST_F(CommandLine, HistoryIsNewestFirstWithoutCaseInsensitiveDuplicates)
{
    type("$PMTK101");
    type("$PMTK102");
    type("$pmtk101");
    EXPECT_EQ(core->commandHistory(), (std::vector<std::string>{"$PMTK102", "$PMTK101"}));
}

TEST_F(CommandLine, TmcModulesGetCommandsWithoutChecksum)
{
    core->ChipFamily = TChipFamily::TMC;
    type("$PLTCM,T,9050*00");   // even a wrong checksum typed by the user is checked first
    EXPECT_EQ(port.takeWritten(), "");
    type("$PLTCM,T,9050");
    EXPECT_EQ(port.takeWritten(), "$PLTCM,T,9050\r\n");
    core->SendTmcCommand("  $PLTCM,S,U  (seek up) ");
    EXPECT_EQ(port.takeWritten(), "$PLTCM,S,U\r\n");
    core->SendTmcCommand(" (nothing) ");
    EXPECT_EQ(port.takeWritten(), "");
}

TEST_F(CommandLine, SpecialWordsActInsteadOfSending)
{
    type("qc");
    EXPECT_TRUE(view.qcVisible);
    type("QC");
    EXPECT_FALSE(view.qcVisible);
    type("ver");
    EXPECT_EQ(core->commandText(), "KESTRIN Tarvos V:0.89x");
    type("Form");
    EXPECT_EQ(core->commandText(), "Width:952, Height:700");
    EXPECT_EQ(port.takeWritten(), "");
}

TEST_F(CommandLine, NothingIsWrittenWhenDisconnectedOrOnAPartialWrite)
{
    port.failWrites = true;
    EXPECT_FALSE(core->SendText("$PMTK101*32\r\n"));
    port.failWrites = false;
    core->TBOpenClick();
    scheduler.advance(50);
    EXPECT_FALSE(core->PortConnected);
    EXPECT_FALSE(core->SendText("$PMTK101*32\r\n"));
    type("$PMTK101");
    EXPECT_EQ(core->Listing.size(), 0u) << "no echo for a command that was not sent";
}

TEST_F(CommandLine, CommandPanelUnlocksOnlyWithTheAccessWordAndCtrl)
{
    core->setAccessWord("abcdefghij");
    core->ImgLogoMouseDown(false);
    EXPECT_EQ(view.urls.size(), 1u);
    prompter.inputAnswers = {std::string("wrongwords"), std::string("abcdefghij")};
    core->ImgLogoMouseDown(true);
    EXPECT_FALSE(view.controls.commandPanelVisible);
    core->ImgLogoMouseDown(true);
    EXPECT_TRUE(view.controls.commandPanelVisible);
    // Stays unlocked across a reconnect.
    core->TBOpenClick();
    scheduler.advance(50);
    core->TBOpenClick();
    scheduler.advance(50);
    core->SetConnectedControls();
    EXPECT_TRUE(view.controls.commandPanelVisible);
}

} // namespace

namespace {

TEST(LoadListing, ReplacesTheListingWithTheFileAndItsPathOnlyWhileDisconnected)
{
    CoreFixture f;
    f.core->AddListingLine("old");
    ASSERT_TRUE(f.core->LoadListing("$GPGGA,1\r\n$GPRMC,2\nlast", "/logs/a.log"));
    EXPECT_EQ(f.core->Listing.lines(), (std::deque<std::string>{"$GPGGA,1", "$GPRMC,2", "last", "/logs/a.log"}));
    ASSERT_TRUE(f.core->LoadListing("one\r\n", "/logs/b.log"));
    EXPECT_EQ(f.core->Listing.lines(), (std::deque<std::string>{"one", "/logs/b.log"}));

    f.connect();
    f.core->AddListingLine("live");
    EXPECT_FALSE(f.core->LoadListing("x\n", "/logs/c.log"));
    EXPECT_EQ(f.core->Listing.lines(), (std::deque<std::string>{"live"}));
}

} // namespace
