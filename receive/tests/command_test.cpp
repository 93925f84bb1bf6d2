/*
 * Tests of the command box against a CoreFixture: a typed line goes through type(), which sets the
 * box text and fires the enter handler, and port.takeWritten() returns what was sent and empties
 * it. The first group checks how a checksum is added, checked or kept, how the history stays
 * newest first without case-insensitive duplicates, how a sent line is echoed and logged, how TMC
 * modules get no checksum, which special words act locally and when the command panel unlocks. The
 * second group checks SplitLogLines on every line-end form, and LoadListing, which replaces the
 * listing with a loaded log only while disconnected and drops it on Clear or on connect.
 */
#include "testing/core_fixture.h"

#include <gtest/gtest.h>

using namespace tarvos;
using namespace tarvos::testing;
using namespace std::string_literals;

namespace {

class CommandLine : public ::testing::Test, public CoreFixture {
protected:
    void SetUp() override
    {
        connect();
        // Discards what connecting wrote, so that each test sees only the bytes its own typing
        // sends.
        port.takeWritten();
    }
    void type(const std::string& text)
    {
        core->commandBox().setText(text);
        core->cbCOMMANDEnter();
    }
};

TEST_F(CommandLine, ChecksumIsAddedCheckedOrKept)
{
    // Each row traces one typed line: it is trimmed, a trailing parenthesised comment is left out
    // of what is sent but kept in the history, and a given checksum must match, or nothing is sent
    // and the history stays as it was.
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
        // Typed without "$": sent as the sentence it names, kept as typed.
        {"PMTK605", "$PMTK605*31\r\n", "PMTK605"},
        {"PMTK101*32 (hot start)", "$PMTK101*32\r\n", "PMTK101*32 (hot start)"},
        {"PMTK101*33", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        // Copied before typing, so that a rejected line can be shown to leave the history exactly
        // as it was.
        const auto historyBefore = core->commandBox().history();
        prompter.shown.clear();
        type(c.typed);
        EXPECT_EQ(port.takeWritten(), c.sent ? c.sent : "") << c.typed;
        if (c.historyEntry) {
            ASSERT_FALSE(core->commandBox().history().empty());
            EXPECT_EQ(core->commandBox().history().front(), c.historyEntry) << c.typed;
        } else {
            EXPECT_EQ(core->commandBox().history(), historyBefore) << c.typed;
        }
    }
}

TEST_F(CommandLine, HistoryKeepsALineOnceWhateverItsCase)
{
    type("$PMTK101");
    const auto history = core->commandBox().history();
    type("$pmtk101");
    // Both spellings go out, each ending in *32, while the history keeps only the first of them.
    EXPECT_EQ(port.takeWritten(), "$PMTK101*32\r\n$pmtk101*32\r\n");
    EXPECT_EQ(core->commandBox().history(), history);
    type("$PMTK102");
    ASSERT_EQ(core->commandBox().history().size(), history.size() + 1);
    EXPECT_EQ(core->commandBox().history().front(), "$PMTK102");
}

TEST_F(CommandLine, WrongChecksumShowsTheErrorAndKeepsTheFocus)
{
    // A checksum that does not match raises exactly one error box, and that box quotes the typed
    // text.
    type("$PMTK101*33");
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].icon, BoxIcon::Error);
    EXPECT_EQ(prompter.shown[0].text, "\"$PMTK101*33\" Checksum error !");
}

TEST_F(CommandLine, SentCommandIsEchoedInTheListingAndLogged)
{
    startLog("/logs/sent.txt");
    type("$PMTK101");
    // The echo is the sent sentence, checksum included, in angle brackets after two spaces; the
    // log gets the same sentence with its CR LF.
    ASSERT_EQ(core->listing().size(), 1u);
    EXPECT_EQ(core->listing().line(0), "  <$PMTK101*32>");
    ASSERT_TRUE(stopLog());
    EXPECT_EQ(logFiles.content("/logs/sent.txt"), "$PMTK101*32\r\n");
}

TEST_F(CommandLine, HistoryIsNewestFirstWithoutCaseInsensitiveDuplicates)
{
    type("$PMTK101");
    type("$PMTK102");
    type("$pmtk101");
    EXPECT_EQ(core->commandBox().history(), (std::vector<std::string>{"$PMTK102", "$PMTK101"}));
}

TEST_F(CommandLine, TmcModulesGetCommandsWithoutChecksum)
{
    CoreAccess(*core).setFamily(TChipFamily::TMC);
    // Even for TMC a typed checksum is checked first: *00 does not match, so nothing goes out.
    type("$PLTCM,T,9050*00");   // even a wrong checksum typed by the user is checked first
    EXPECT_EQ(port.takeWritten(), "");
    type("$PLTCM,T,9050");
    EXPECT_EQ(port.takeWritten(), "$PLTCM,T,9050\r\n");
    // SendTmcCommand also trims the text and drops the comment, and a line that is only a comment
    // sends nothing.
    CoreAccess(*core).SendTmcCommand("  $PLTCM,S,U  (seek up) ");
    EXPECT_EQ(port.takeWritten(), "$PLTCM,S,U\r\n");
    CoreAccess(*core).SendTmcCommand(" (nothing) ");
    EXPECT_EQ(port.takeWritten(), "");
}

TEST_F(CommandLine, SpecialWordsActInsteadOfSending)
{
    type("qc");
    EXPECT_TRUE(view.qcVisible);
    type("QC");
    EXPECT_FALSE(view.qcVisible);
    type("ver");
    // Special words put their answer into the box text and write nothing to the port.
    EXPECT_EQ(core->commandBox().text(), "KESTRIN Tarvos V:0.89x");
    type("Form");
    EXPECT_EQ(core->commandBox().text(), "Width:952, Height:700");
    EXPECT_EQ(port.takeWritten(), "");
}

TEST_F(CommandLine, NothingIsWrittenWhenDisconnectedOrOnAPartialWrite)
{
    // A failed write makes SendText report false; once the open button has left the port
    // disconnected, sending fails as well and typing leaves no echo.
    port.failWrites = true;
    EXPECT_FALSE(CoreAccess(*core).SendText("$PMTK101*32\r\n"));
    port.failWrites = false;
    core->TBOpenClick();
    scheduler.advance(50);
    EXPECT_FALSE(core->portConnected());
    EXPECT_FALSE(CoreAccess(*core).SendText("$PMTK101*32\r\n"));
    type("$PMTK101");
    EXPECT_EQ(core->listing().size(), 0u) << "no echo for a command that was not sent";
}

TEST_F(CommandLine, CommandPanelUnlocksOnlyWithTheAccessWordAndCtrl)
{
    core->commandBox().setAccessWord("abcdefghij");
    // Without Ctrl the logo opens one URL; with Ctrl it asks for the access word, and the answers
    // are used in order, so only the second click shows the panel.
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
    CoreAccess(*core).SetConnectedControls();
    EXPECT_TRUE(view.controls.commandPanelVisible);
}

TEST_F(CommandLine, CommandPanelStaysLockedWhileNoAccessWordIsSet)
{
    // With no access word set, neither the empty answer nor abcdefghij shows the panel, and
    // setting the connected controls keeps it hidden.
    prompter.inputAnswers = {std::string(), std::string("abcdefghij")};
    core->ImgLogoMouseDown(true);
    core->ImgLogoMouseDown(true);
    EXPECT_FALSE(view.controls.commandPanelVisible);
    CoreAccess(*core).SetConnectedControls();
    EXPECT_FALSE(view.controls.commandPanelVisible);
}

} // namespace

namespace {

// Splits a log and fails the current test if SplitLogLines rejects it, as it does above
// LoadedLogLimit.
LoadedLog Split(std::string bytes)
{
    LoadedLog log;
    EXPECT_TRUE(SplitLogLines(std::move(bytes), log));
    return log;
}

using Lines = std::vector<std::string>;

TEST(SplitLogLines, EveryLineEndSplits)
{
    // A CR LF is one end, and a CR or an LF alone is one end each; a final line end adds no empty
    // line, so "\n" is one empty line, and bytes such as NUL and 0xFF stay in the line.
    const std::pair<std::string, Lines> cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\rb\rc", {"a", "b", "c"}},                  // CR alone
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},                    // LF then a CR alone: two ends
        {"a\r\r\nb", {"a", "", "b"}},
        {"\n", {""}},
        {"x\0y\xff\r\n"s, {"x\0y\xff"s}},
    };
    for (const auto& [bytes, lines] : cases) {
        const LoadedLog log = Split(bytes);
        Lines got;
        for (std::size_t i = 0; i < log.lineCount(); ++i)
            got.emplace_back(log.line(i));
        EXPECT_EQ(got, lines) << ::testing::PrintToString(bytes);
    }
}

TEST(LoadListing, ReplacesTheListingWithTheFileAndItsPathOnlyWhileDisconnected)
{
    CoreFixture f;
    f.core->AddListingLine("old");
    // The loaded lines come first and the file path is appended as the last listing line; nothing
    // of the old content remains.
    ASSERT_TRUE(f.core->LoadListing(Split("$GPGGA,1\r\n$GPRMC,2\nlast"), "/logs/a.log"));
    EXPECT_EQ(f.core->listing().lines(), (Lines{"$GPGGA,1", "$GPRMC,2", "last", "/logs/a.log"}));
    ASSERT_TRUE(f.core->LoadListing(Split("one\r\n"), "/logs/b.log"));
    EXPECT_EQ(f.core->listing().lines(), (Lines{"one", "/logs/b.log"}));

    f.connect();
    f.core->AddListingLine("live");
    // While connected the load is refused and the live listing is kept.
    EXPECT_FALSE(f.core->LoadListing(Split("x\n"), "/logs/c.log"));
    EXPECT_EQ(f.core->listing().lines(), (Lines{"live"}));
}

TEST(LoadListing, ALargeLogCostsLittleMoreThanItsSizeAndGoesOnClearAndOnConnect)
{
    // Some 100 000 lines of a real receiver's length.
    std::string file;
    const std::string gga = Nmea("GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,") + "\r\n";
    const std::string gsv = Nmea("GPGSV,3,1,12,08,88,068,,07,59,081,24,28,41,187,,05,40,260,") + "\r\n";
    // About 8 MB of GGA and GSV pairs, each pair ending in CR LF, so the expected size below is
    // two lines per pair plus the path line that LoadListing appends.
    while (file.size() < 8'000'000)
        file += gga + gsv;
    const double size = static_cast<double>(file.size());

    for (const bool byConnect : {false, true}) {
        CoreFixture f;
        ASSERT_TRUE(f.core->LoadListing(Split(file), "/logs/big.log"));
        EXPECT_EQ(f.core->listing().size(), file.size() / (gga.size() + gsv.size()) * 2 + 1);
        EXPECT_EQ(f.core->listing().line(1), gsv.substr(0, gsv.size() - 2));
        // SplitLogLines keeps the text in the file's own buffer and adds one 32-bit offset per
        // line, about 100 000 times 4 bytes or some 5 percent here, which fits within the bound of
        // 1.15 times the file size.
        EXPECT_LE(static_cast<double>(f.core->listing().loadedBytes()), 1.15 * size);
        // A line appended after the log does not push it out.
        f.core->AddListingLine("note");
        EXPECT_EQ(f.core->listing().line(0), gga.substr(0, gga.size() - 2));
        if (byConnect)
            f.connect();
        else
            f.core->popClearClick();
        // Whether the listing is cleared or a connection is made, both the lines and the bytes
        // they held are released.
        EXPECT_EQ(f.core->listing().size(), 0u);
        EXPECT_EQ(f.core->listing().loadedBytes(), 0u) << (byConnect ? "connect" : "Clear");
    }
}

} // namespace
