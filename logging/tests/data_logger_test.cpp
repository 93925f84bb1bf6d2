// The data log as the program drives it: the log button, the save dialog and
// its questions, received bytes through the drain and the router, the
// one-second hand-over, the stop and the quit, with the files in memory.
#include "testing/core_fixture.h"
#include "testing/same_bytes.h"

#include <gtest/gtest.h>

#include <chrono>

#include <cstdio>
#include <future>

using namespace tarvos;
using namespace tarvos::testing;

namespace {

// Sentence number n of a 10 Hz stream: GGA for even n, RMC for odd, the
// epoch's time (n / 2 tenths of a second into the day) in the time field.
std::string Line(long n)
{
    const long tenths = (n / 2) % 864000;
    char time[16];
    std::snprintf(time, sizeof time, "%02ld%02ld%02ld.%02ld", tenths / 36000, tenths / 600 % 60, tenths / 10 % 60,
                  tenths % 10 * 10);
    if (n % 2 == 0)
        return Nmea(std::string("GPGGA,") + time + ",2503.0000,N,12130.0000,E,1,08,1.0,50.0,M,15.0,M,,");
    return Nmea(std::string("GPRMC,") + time + ",A,2503.0000,N,12130.0000,E,10.5,90.0,050512,,,A");
}

// Lines first .. first + count - 1, each with CR LF, as received and logged.
std::string Lines(long first, long count)
{
    std::string text;
    for (long n = first; n < first + count; ++n)
        text += Line(n) + "\r\n";
    return text;
}

class DataLog : public ::testing::Test, public CoreFixture {
protected:
    void SetUp() override
    {
        connect();
        recogniseNmea();
        receive(Line(0) + "\r\n");   // the first split: the stream is NMEA now
        ASSERT_EQ(core->session().protocol(), TProtocolKind::NMEA);
    }
    // Lines arrive as a receiver sends them, a drain's worth at a time.
    void feed(long first, long count)
    {
        const std::string text = Lines(first, count);
        for (std::size_t at = 0; at < text.size(); at += 6000) {
            port.inject(std::string_view(text).substr(at, 6000));
            scheduler.advance(70);
        }
    }
    // The next one-second step of the supervisor.
    void nextSecond() { scheduler.advance(1000); }
    // Waits in real time for the writer thread (a few seconds at most).
    bool written(const std::function<bool()>& pred) { return waitFor(pred); }
};

TEST_F(DataLog, ProposesADatedNameInTheProgramFolderThenOpensWhereTheUserWentLast)
{
    core->TBStartLogClick(false);   // the dialog is cancelled
    ASSERT_EQ(prompter.saveRequests.size(), 1u);
    const SaveFileRequest& first = prompter.saveRequests[0];
    EXPECT_EQ(first.fileName, "NMEA_20120505-123456.txt");
    EXPECT_EQ(first.folder, "/opt/tarvos/");
    EXPECT_EQ(first.filter, "Text File (*.txt)|*.txt|NMEA log File (*.log)|*.log|Other type (*.* )|*.*");
    EXPECT_EQ(first.defaultExtension, "txt");
    EXPECT_FALSE(core->dataLog().LoggingOn);
    EXPECT_FALSE(view.controls.logDown) << "a cancelled dialog releases the button";
    EXPECT_TRUE(logFiles.names().empty());

    startLog("/home/user/logs/drive.txt");
    EXPECT_TRUE(core->dataLog().LoggingOn);
    EXPECT_TRUE(logFiles.exists("/home/user/logs/drive.tmp")) << "held open under the temporary name";
    EXPECT_EQ(view.status[8], "Start Log");
    EXPECT_TRUE(view.controls.logDown);
    EXPECT_EQ(view.controls.logImage, 18);
    EXPECT_EQ(view.controls.logHint, "Stop Log");

    ASSERT_TRUE(stopLog());
    EXPECT_EQ(view.status[8], "Stop Log");
    EXPECT_FALSE(view.controls.logDown);
    EXPECT_EQ(view.controls.logImage, 19);
    EXPECT_EQ(view.controls.logHint, "Start to Log data");
    ASSERT_FALSE(prompter.shown.empty());
    EXPECT_EQ(prompter.shown.back().text, "/home/user/logs/drive.txt was saved !");

    core->TBStartLogClick(false);
    EXPECT_EQ(prompter.saveRequests.back().folder, "/home/user/logs/");
}

TEST_F(DataLog, AnExistingFileIsReplacedOnlyWhenTheUserSaysYes)
{
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        logFiles.put("/logs/old.txt", "keep me\r\n");
        prompter.confirmAnswers = {yes};
        startLog("/logs/old.txt");
        EXPECT_TRUE(prompter.showedText("[/logs/old.txt] exists !  overwrite it ?"));
        EXPECT_EQ(core->dataLog().LoggingOn, yes);
        EXPECT_EQ(view.controls.logDown, yes);
        if (!yes) {
            EXPECT_TRUE(SameBytes(logFiles.content("/logs/old.txt"), "keep me\r\n"));
            EXPECT_FALSE(logFiles.exists("/logs/old.tmp"));
            continue;
        }
        EXPECT_FALSE(logFiles.exists("/logs/old.txt"));
        feed(1, 3);
        ASSERT_TRUE(stopLog());
        EXPECT_TRUE(SameBytes(logFiles.content("/logs/old.txt"), Lines(1, 3)));
    }
}

TEST_F(DataLog, LinesReachTheTmpFileWithinTwoSecondsAndPanel8CountsThemThenTheStopWritesTheRest)
{
    // A reader of the ".tmp" file (tail -f) sees every line within two
    // seconds of its arrival, a few lines as well as a full batch; status
    // panel 8 names the log and the lines on disk.
    for (const long count : {1L, 500L, 501L}) {
        SCOPED_TRACE(count);
        startLog("/logs/batch.txt");
        EXPECT_EQ(view.status[8], "Start Log");
        feed(1, count);
        for (int ms = 0; ms < 2000; ms += 100)
            scheduler.advance(100);
        ASSERT_TRUE(written([&] { return logFiles.content("/logs/batch.tmp") == Lines(1, count); }))
            << logFiles.content("/logs/batch.tmp").size() << " bytes";
        EXPECT_TRUE(written([&] {
            nextSecond();
            return view.status[8] == "Logging batch.txt: " + std::to_string(count) + " lines";
        })) << view.status[8];
        feed(count + 1, 2);
        ASSERT_TRUE(stopLog());
        EXPECT_TRUE(SameBytes(logFiles.content("/logs/batch.txt"), Lines(1, count + 2)));
        EXPECT_FALSE(logFiles.exists("/logs/batch.tmp")) << "moved to the chosen name";
        EXPECT_EQ(view.status[8], "Stop Log");
        std::string error;
        logFiles.remove("/logs/batch.txt", error);
    }
}

TEST_F(DataLog, NoFileTheUserDidNotAgreeToReplaceIsEmptiedOrReplaced)
{
    const struct Case {
        const char* name;
        std::string chosen;
        bool ctrl;
        std::vector<std::pair<std::string, std::string>> before;   // files there before, kept as they are
        std::string text, capture;   // where the log and the capture end up
        bool saved;
    } cases[] = {
        {"log named like its capture", "/logs/run.bin", true, {}, "/logs/run.bin", "/logs/run-1.bin", true},
        {"an earlier run's unsaved .tmp", "/logs/drive.txt", false, {{"/logs/drive.tmp", "unsaved\r\n"}},
         "/logs/drive.txt", "", true},
        {"an earlier run's capture", "/logs/cap.txt", true, {{"/logs/cap.bin", "old capture"}}, "/logs/cap.txt",
         "/logs/cap-1.bin", true},
        {"the .tmp and its first free name taken", "/logs/two.txt", false,
         {{"/logs/two.tmp", "first"}, {"/logs/two-1.tmp", "second"}}, "/logs/two.txt", "", true},
    };
    long n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [path, bytes] : c.before)
            logFiles.put(path, bytes);
        prompter.shown.clear();
        startLog(c.chosen, c.ctrl);
        ASSERT_TRUE(core->dataLog().LoggingOn);
        const std::string bytes = Lines(n, 5);
        receive(bytes);
        ASSERT_TRUE(stopLog());
        for (const auto& [path, old] : c.before)
            EXPECT_EQ(logFiles.content(path), old) << path << " is kept";
        EXPECT_TRUE(SameBytes(logFiles.content(c.text), Lines(n, 5)));
        if (!c.capture.empty()) {
            EXPECT_TRUE(SameBytes(logFiles.content(c.capture), bytes));
            EXPECT_TRUE(prompter.showedText(c.chosen + " was saved !\r\nThe binary capture is in " + c.capture + "."));
        } else {
            EXPECT_TRUE(prompter.showedText(c.chosen + " was saved !"));
        }
        n += 5;
    }

    // A file that takes the chosen name while the log runs is not replaced:
    // the log stays in its ".tmp" file, and the box says so.
    startLog("/logs/late.txt");
    feed(n, 3);
    logFiles.put("/logs/late.txt", "written by someone else");
    ASSERT_TRUE(stopLog());
    EXPECT_EQ(logFiles.content("/logs/late.txt"), "written by someone else");
    EXPECT_TRUE(SameBytes(logFiles.content("/logs/late.tmp"), Lines(n, 3)));
    ASSERT_FALSE(prompter.shown.empty());
    EXPECT_EQ(prompter.shown.back().icon, BoxIcon::Error);
    EXPECT_EQ(prompter.shown.back().text,
              "Unable to create Log file.\r\n/logs/late.txt: File exists\r\nThe log is in /logs/late.tmp.");
}

TEST_F(DataLog, TheDialogOpensWhereFilesCanBeMade)
{
    CoreAccess(*core).Log().HomeFolder = "/home/user/";
    const struct {
        const char* name;
        std::vector<std::string> readOnly;
        std::string lastUsed;   // a folder chosen before; empty for none
        std::string opens;
    } cases[] = {
        {"the program's folder", {}, "", "/opt/tarvos/"},
        {"the program's folder takes no files", {"/opt/tarvos/"}, "", "/home/user/"},
        {"the last used folder", {"/opt/tarvos/"}, "/media/stick/", "/media/stick/"},
        {"the last used folder takes no files any more", {"/media/stick/"}, "/media/stick/", "/opt/tarvos/"},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logFiles.readOnlyFolders = {};
        if (!c.lastUsed.empty()) {
            startLog(c.lastUsed + std::to_string(++run) + ".txt");
            ASSERT_TRUE(stopLog());
        }
        logFiles.readOnlyFolders = c.readOnly;
        core->TBStartLogClick(false);   // the dialog is cancelled
        EXPECT_EQ(prompter.saveRequests.back().folder, c.opens);
    }
}

TEST_F(DataLog, VersionQueriesAndRepliesAreListedButNeverLogged)
{
    CoreAccess(*core).SecondsConnected() = 10;   // past the quiet start of the listing
    startLog("/logs/v.txt");
    const std::string replies[] = {
        Nmea("PVZC,201,1.0"),
        Nmea("PMTK705,AXN_5.1.6_3333_1,0003,KS-4530,1.0"),
        Nmea("PVZTGETSWVER,1.2"),
        Nmea("PLTCM,V,2.0"),
        Nmea("PSRF125,GSD4e_4.1.2"),
    };
    std::string stream = Line(1) + "\r\n";
    for (const std::string& r : replies)
        stream += r + "\r\n";
    stream += Line(2) + "\r\n";
    CoreAccess(*core).Listing().clear();
    receive(stream);
    ASSERT_EQ(core->listing().size(), 7u);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(core->listing().line(i + 1), replies[i]);
    ASSERT_TRUE(stopLog());
    EXPECT_TRUE(SameBytes(logFiles.content("/logs/v.txt"), Lines(1, 2)));
}

TEST_F(DataLog, CtrlClickAlsoCapturesTheReceivedBytesToTheBinFileAsTheyArrive)
{
    const struct Case {
        const char* name;
        bool identified;
        std::string header;
    } cases[] = {
        {"receiver not identified: no header", false, ""},
        {"identified: the header first", true, "[ttyUSB0 @ 9600 bps]==[Tarvos V:0.89x]== \r\n\r\n"},
    };
    long n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoreAccess(*core).StreamRecognised() = c.identified;
        if (c.identified)
            CoreAccess(*core).ReceiverIdentified();
        // A log of its own per case: an earlier run's capture is never replaced.
        const std::string name = "/logs/cap" + std::to_string(n);
        startLog(name + ".txt", true);
        ASSERT_TRUE(core->dataLog().CaptureOn);
        const std::string noise("\x00\xA0\xA2 \xFF", 5);
        const std::string split = Line(n + 4);
        const std::string first = noise + Lines(n, 4) + split.substr(0, 12);   // ends inside a sentence
        receive(first);
        nextSecond();
        // A second's hand-over skips rather than waits when the writer holds
        // the lock at that instant; the next second's takes it.
        auto lastSecond = std::chrono::steady_clock::now();
        ASSERT_TRUE(written([&] {
            if (logFiles.content(name + ".bin") == c.header + first)
                return true;
            if (std::chrono::steady_clock::now() - lastSecond > std::chrono::milliseconds(500)) {
                nextSecond();
                lastSecond = std::chrono::steady_clock::now();
            }
            return false;
        })) << "the capture is on disk within a second or two: " << logFiles.content(name + ".bin");
        const std::string second = split.substr(12) + "\r\n" + Lines(n + 5, 2);
        receive(second);
        ASSERT_TRUE(stopLog());
        EXPECT_TRUE(SameBytes(logFiles.content(name + ".bin"), c.header + first + second));
        EXPECT_TRUE(SameBytes(logFiles.content(name + ".txt"), Lines(n, 7)));
        EXPECT_FALSE(core->dataLog().CaptureOn);
        n += 7;
    }
}

TEST_F(DataLog, QuittingAsksAndSavesOrLeavesTheTmpFileWithTheBatchesWrittenSoFar)
{
    for (const bool save : {true, false}) {
        SCOPED_TRACE(save ? "Yes" : "No");
        prompter.shown.clear();
        const std::string name = save ? "/logs/quit-yes" : "/logs/quit-no";
        startLog(name + ".txt", true);
        feed(1, 501);
        nextSecond();
        ASSERT_TRUE(written([&] { return logFiles.content(name + ".tmp") == Lines(1, 501); }));
        feed(502, 10);
        const std::string capturedTail = Lines(502, 10);

        prompter.confirmAnswers = {save};
        bool done = false;
        core->QuitLogQuestion([&] { done = true; });
        EXPECT_TRUE(prompter.showedText("Do you want to save log data before quit ? "));
        ASSERT_TRUE(waitLogIdle());
        EXPECT_TRUE(done);
        const std::string bin = logFiles.content(name + ".bin");
        ASSERT_GE(bin.size(), capturedTail.size());
        EXPECT_EQ(bin.substr(bin.size() - capturedTail.size()), capturedTail) << "the capture is saved either way";
        if (save) {
            EXPECT_TRUE(SameBytes(logFiles.content(name + ".txt"), Lines(1, 511)));
            EXPECT_FALSE(logFiles.exists(name + ".tmp"));
            EXPECT_TRUE(prompter.showedText(name + ".txt was saved !"));
        } else {
            EXPECT_TRUE(SameBytes(logFiles.content(name + ".tmp"), Lines(1, 501)));
            EXPECT_FALSE(logFiles.exists(name + ".txt"));
            EXPECT_EQ(prompter.shown.size(), 1u) << "nothing but the question";
        }
    }
}

TEST_F(DataLog, AStopWhileTheDiskIsFullReportsTheLinesNotWrittenAndKeepsTheTmpFile)
{
    startLog("/logs/full.txt", true);
    feed(1, 600);
    nextSecond();
    ASSERT_TRUE(written([&] { return logFiles.content("/logs/full.tmp") == Lines(1, 600); }));
    logFiles.failWrites = true;
    feed(601, 520);
    nextSecond();
    ASSERT_TRUE(written([&] { return logFiles.failedWrites > 0; }));
    EXPECT_TRUE(written([&] {
        nextSecond();
        return view.status[8] == "Log failing";
    }));
    feed(1121, 9);
    ASSERT_TRUE(stopLog());

    EXPECT_TRUE(SameBytes(logFiles.content("/logs/full.tmp"), Lines(1, 600))) << "everything written so far stays";
    EXPECT_FALSE(logFiles.exists("/logs/full.txt"));
    ASSERT_FALSE(prompter.shown.empty());
    EXPECT_EQ(prompter.shown.back().icon, BoxIcon::Error);
    EXPECT_NE(prompter.shown.back().text.find("529 lines could not be written"), std::string::npos)
        << prompter.shown.back().text;
    EXPECT_NE(prompter.shown.back().text.find("/logs/full.tmp"), std::string::npos);
    EXPECT_NE(prompter.shown.back().text.find(" bytes of the binary capture could not be written to /logs/full.bin"),
              std::string::npos);
    EXPECT_FALSE(prompter.showedText("/logs/full.txt was saved !"));
}

TEST_F(DataLog, FilesThatCannotBeMadeAreReported)
{
    logFiles.failCreate = true;
    startLog("/cdrom/a.txt");
    EXPECT_FALSE(core->dataLog().LoggingOn);
    EXPECT_FALSE(view.controls.logDown);
    EXPECT_TRUE(prompter.showedText("Cannot create file \"/cdrom/a.tmp\". Read-only file system"));

    logFiles.failCreate = false;
    startLog("/logs/r.txt");
    feed(1, 5);
    logFiles.failRename = true;
    ASSERT_TRUE(stopLog());
    ASSERT_FALSE(prompter.shown.empty());
    EXPECT_EQ(prompter.shown.back().text.rfind("Unable to create Log file.\r\n", 0), 0u) << prompter.shown.back().text;
    EXPECT_NE(prompter.shown.back().text.find("The log is in /logs/r.tmp."), std::string::npos);
    EXPECT_TRUE(SameBytes(logFiles.content("/logs/r.tmp"), Lines(1, 5))) << "the data stay in the .tmp file";
}

TEST_F(DataLog, ALostPortLeavesEverythingReceivedUpToThatMomentInTheFile)
{
    // A few lines fit the receive ring; a burst of 1000 (about 75 KB) leaves
    // most of itself waiting in the port's buffer when the receiver is pulled.
    for (const long count : {40L, 1000L}) {
        SCOPED_TRACE(count);
        const std::string name = "/logs/lost" + std::to_string(count);
        startLog(name + ".txt", true);
        const std::string before = Lines(1, count) + "$GPGGA,12";
        port.inject(before); // arrives, but the receiver is pulled before the next drain
        port.vanish();
        EXPECT_FALSE(core->portConnected());
        ASSERT_TRUE(written([&] { return logFiles.content(name + ".tmp") == Lines(1, count); }))
            << "on disk without waiting for the stop";

        // The receiver comes back: the log and the capture go on.
        scheduler.advance(100);
        connect();
        receive(Lines(count + 1, 1)); // recognised as NMEA, split with the next data
        receive(Lines(count + 2, 2));
        ASSERT_TRUE(stopLog());
        EXPECT_TRUE(SameBytes(logFiles.content(name + ".txt"), Lines(1, count + 3)));
        EXPECT_TRUE(SameBytes(logFiles.content(name + ".bin"), before + Lines(count + 1, 3)));
    }
}

TEST_F(DataLog, TheProgramGoesOnWhileTheDiskHangs)
{
    logFiles.holdWrites();
    startLog("/logs/slow.txt");
    feed(1, 501);
    nextSecond();
    ASSERT_TRUE(written([&] { return logFiles.writeWaiting(); }));

    // Ten more minutes of data with their hand-overs, and the stop, while
    // the first write has not come back.
    auto minutes = std::async(std::launch::async, [&] {
        for (int s = 0; s < 600; ++s) {
            feed(502 + 20L * s, 20);
            scheduler.advance(1000 - 70);
        }
        core->TBStartLogClick(false);
        for (int i = 0; i < 50; ++i)
            scheduler.advance(20);
    });
    const bool wentOn = minutes.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    EXPECT_TRUE(core->dataLog().Busy()) << "the stop waits for the writer without holding anything up";
    logFiles.releaseWrites();
    minutes.wait();
    EXPECT_TRUE(wentOn) << "the event thread waited for the disk";
    ASSERT_TRUE(waitLogIdle());
    EXPECT_TRUE(SameBytes(logFiles.content("/logs/slow.txt"), Lines(1, 501 + 12000)));
}

TEST_F(DataLog, LogButtonSaysWhyWhereLoggingIsUnavailable)
{
    // A suspended receiver turns the button off; read-only media, logging.
    receive(Nmea("PMTK705,AXN_3.8,Brisante Edition,MC-GG1613,1.0") + "\r\n", 500);
    ASSERT_FALSE(view.controls.logEnabled);
    startLog("/logs/no.txt");
    EXPECT_TRUE(prompter.showedText("Logging is not available while the receiver is suspended."));
    core->setLoggingAvailable(false);
    startLog("/logs/no.txt");
    EXPECT_TRUE(prompter.showedText("The Log function was disabled when run the utility from CD-ROM !"));
    EXPECT_TRUE(prompter.saveRequests.empty());
    EXPECT_FALSE(core->dataLog().LoggingOn);
}

// A day of a 10 Hz stream through the program: a hand-over every second,
// the disk full for ten minutes at noon, and the stop. Every line is in the
// file once, in the order it arrived.
TEST_F(DataLog, ADayOfA10HzStreamWithAFullDiskAtNoonIsInTheFileExactlyOnceInOrder)
{
    constexpr long Day = 86400;
    constexpr long FullFrom = Day / 2;
    constexpr long FullFor = 600;
    startLog("/logs/day.txt");
    long next = 1;
    int okBeforeRecovery = 0;
    for (long s = 0; s < Day; ++s) {
        std::string second;
        for (int i = 0; i < 20; ++i)
            second += Line(next++) + "\r\n";
        port.inject(second);
        scheduler.advance(1000);
        if (s == FullFrom) {
            logFiles.partialBytes = 37;
            logFiles.failWrites = true;
        } else if (s == FullFrom + 60) {
            // A hand-over has met the full disk: within a second or two
            // (the writer runs on its own) status panel 8 says so.
            ASSERT_TRUE(written([&] { return logFiles.failedWrites > 0; }));
            EXPECT_TRUE(written([&] {
                scheduler.advance(1000);
                return view.status[8] == "Log failing";
            }));
        } else if (s == FullFrom + FullFor) {
            okBeforeRecovery = logFiles.goodWrites();
            logFiles.failWrites = false;
        } else if (s == FullFrom + FullFor + 60) {
            ASSERT_TRUE(written([&] { return logFiles.goodWrites() > okBeforeRecovery; }));
            EXPECT_TRUE(written([&] {
                scheduler.advance(1000);
                return view.status[8].rfind("Logging day.txt: ", 0) == 0;
            })) << view.status[8];
        }
    }
    ASSERT_TRUE(stopLog());
    EXPECT_TRUE(prompter.showedText("/logs/day.txt was saved !"));

    const std::string file = logFiles.content("/logs/day.txt");
    std::size_t at = 0;
    for (long n = 1; n < next; ++n) {
        const std::string want = Line(n) + "\r\n";
        if (file.compare(at, want.size(), want) != 0) {
            ADD_FAILURE() << "line " << n << " is not where it belongs: "
                          << file.substr(at, want.size());
            return;
        }
        at += want.size();
    }
    EXPECT_EQ(at, file.size()) << "nothing after the last line";
}

} // namespace
