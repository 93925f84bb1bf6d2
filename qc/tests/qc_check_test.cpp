// One receiver's production check against a scripted receiver behind the
// fake port, on the fake clock: what it reports for each way a receiver can
// answer, fail to answer or go away, and when each step gives up.
#include "qc/qc_check.h"

#include "families/mtk_binary.h"
#include "families/sirf.h"
#include "testing/fake_downloader.h"
#include "testing/scripted_receiver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace tarvos;
using namespace tarvos::testing;

namespace {

// The version the result reports for MtkReply: the reply's first three fields in reverse order,
// separated by commas.
const std::string MtkVersion = "MC-GG1613,5632,AXN_3.8_3333_16082200";
const std::string MtkReply = Line("PMTK705,AXN_3.8_3333_16082200,5632,MC-GG1613,1.0");
const std::string MtkBanner = Line("PMTK010,001");

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Fixture for every test: a fake scheduler and a fake port with a scripted receiver on them. Only
// ttyUSB0 exists, so any other port name fails to open.
class QcCheckTest : public ::testing::Test {
protected:
    QcCheckTest() { port.existingPorts = {"ttyUSB0"}; }

    void begin(QcPort p = {"ttyUSB0", std::nullopt})
    {
        // The check before gives the port back first.
        check.reset();
        check = std::make_unique<QcCheck>(scheduler, port, options, p);
        // finishedCalls counts the completion callback, so tests can assert that it fires once per
        // check.
        check->start([this] { ++finishedCalls; });
    }
    // The receiver goes on sending while time passes, until the check has
    // finished or limitMs have passed.
    bool runUntilFinished(std::int64_t limitMs)
    {
        // Advances the fake time in 100 ms steps, so a limit of 15000 allows at most 150 steps.
        for (std::int64_t t = 0; t < limitMs && !check->finished(); t += 100)
            rx.run(100);
        return check->finished();
    }
    // An MTK receiver that answers the version query.
    void mtkAnswers() { rx.answer("$PMTK605", MtkReply); }
    // The receiver restarts on each hot start it hears: it loses its fix,
    // sends its banner 100 ms later and has a fix again after the next of
    // the given times.
    void hotStartsTake(std::vector<int> ttffMs)
    {
        // The counter lives in a shared_ptr, so it survives the rule being copied and counts hot
        // starts across calls. Past the end of the list the last time repeats, so {2000} gives
        // every restart 2 s.
        rx.onHearing("$PMTK101", [this, ttffMs, n = std::make_shared<std::size_t>(0)] {
            const int ttff = ttffMs[std::min(*n, ttffMs.size() - 1)];
            ++*n;
            rx.fix = false;
            scheduler.after(100, [this] { rx.send(MtkBanner); });
            scheduler.after(ttff, [this] { rx.fix = true; });
        });
    }
    const QcResult& result() const { return check->result(); }

    FakeScheduler scheduler;
    FakeSerialPort port;
    ScriptedReceiver rx{scheduler, port};
    QcOptions options;
    std::unique_ptr<QcCheck> check;
    int finishedCalls = 0;
};

// --- identification and the version check -----------------------------------

struct VersionCase {
    // Used as the test name.
    const char* name;
    std::optional<std::string> everyPort;   // --expect-version
    std::optional<std::string> thisPort;    // PORT=VERSION
    // Whether the whole check should pass.
    bool pass;
};

std::ostream& operator<<(std::ostream& os, const VersionCase& c) { return os << c.name; }

class ExpectedVersion : public QcCheckTest, public ::testing::WithParamInterface<VersionCase> {};

// Identification at the default 9600 baud, then the version compared as exact text; a failing
// reason must quote the version read.
TEST_P(ExpectedVersion, IsComparedExactlyAsThePanelDoes)
{
    const VersionCase& c = GetParam();
    options.expectVersion = c.everyPort;
    mtkAnswers();
    begin({"ttyUSB0", c.thisPort});
    ASSERT_TRUE(runUntilFinished(15000));

    EXPECT_EQ(result().family, "MTK");
    EXPECT_EQ(result().version, MtkVersion);
    EXPECT_EQ(result().baud, 9600);
    EXPECT_EQ(result().pass(), c.pass) << result().reason();
    // versionPass is checked only when some expectation is set.
    if (c.everyPort || c.thisPort) {
        EXPECT_EQ(result().versionPass, c.pass);
    }
    if (!c.pass) {
        EXPECT_TRUE(Contains(result().reason(), MtkVersion)) << result().reason();
    }
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(finishedCalls, 1);
}

// Exact comparison: a prefix or a trailing blank fails, and a PORT=VERSION value replaces
// --expect-version for that port, whether it matches or not.
INSTANTIATE_TEST_SUITE_P(
    QcCheck, ExpectedVersion,
    ::testing::Values(VersionCase{"none", std::nullopt, std::nullopt, true},
                      VersionCase{"equal", MtkVersion, std::nullopt, true},
                      VersionCase{"a_prefix_is_not_equal", std::string("MC-GG1613"), std::nullopt, false},
                      VersionCase{"a_trailing_blank_is_not_equal", MtkVersion + " ", std::nullopt, false},
                      VersionCase{"the_port_s_own_wins", std::string("MC-1612A"), MtkVersion, true},
                      VersionCase{"the_port_s_own_fails", MtkVersion, std::string("MC-1612A"), false}),
    [](const auto& info) { return std::string(info.param.name); });

// No answer rule is set, so the receiver ignores the version query. The same fixture runs twice,
// and begin replaces the first check.
TEST_F(QcCheckTest, AReceiverThatAnswersNoQueryIsNotedAndFailsOnlyAVersionCheck)
{
    for (bool expect : {false, true}) {
        SCOPED_TRACE(expect ? "version expected" : "no version expected");
        options.expectVersion = expect ? std::optional<std::string>(MtkVersion) : std::nullopt;
        begin();
        ASSERT_TRUE(runUntilFinished(20000));
        EXPECT_FALSE(result().family);
        EXPECT_FALSE(result().version);
        ASSERT_EQ(result().notes.size(), 1u);
        EXPECT_TRUE(Contains(result().notes[0], "no version query"));
        // Without an expectation, the missing version is only a note and the check passes.
        EXPECT_EQ(result().pass(), !expect) << result().reason();
        if (expect) {
            EXPECT_TRUE(Contains(result().reason(), "no version read")) << result().reason();
        }
    }
}

// --- time to fix --------------------------------------------------------------

TEST_F(QcCheckTest, EachRestartIsTimedFromTheBannerToTheFirstFix)
{
    options.restart = TRestartKind::Hot;
    options.repeat = 3;
    mtkAnswers();
    // Each restart takes the next time in turn. The command goes out once per restart, with its
    // checksum and line end.
    const std::vector<int> ttffMs = {2000, 5000, 3000};
    hotStartsTake(ttffMs);
    begin();
    ASSERT_TRUE(runUntilFinished(60000));

    EXPECT_TRUE(result().pass()) << result().reason();
    ASSERT_EQ(result().ttffSeconds.size(), 3u);
    EXPECT_EQ(rx.writesWith("$PMTK101*32\r\n").size(), 3u);
    // The banner comes 100 ms after the command, the fix shows in the first
    // epoch (whole seconds) after the receiver has it, each seen within a
    // drain tick.
    for (std::size_t i = 0; i < 3; ++i) {
        // Example for the first restart: 2000 ms gives bounds of 2 - 0.1 - 0.07 = 1.83 s and 2 -
        // 0.1 + 1 + 0.07 = 2.97 s.
        const double expected = ttffMs[i] / 1000.0;
        EXPECT_GE(result().ttffSeconds[i], expected - 0.1 - 0.07) << i;
        EXPECT_LE(result().ttffSeconds[i], expected - 0.1 + 1.0 + 0.07) << i;
    }
}

TEST_F(QcCheckTest, TheMedianTimeToFixIsHeldAgainstTheLimit)
{
    // Times of 2, 5 and 3 s: the median is the 3 s one, read between 2.8
    // and 4 s; the slowest would exceed both limits.
    for (double limit : {4.5, 2.5}) {
        SCOPED_TRACE(limit);
        options.restart = TRestartKind::Hot;
        options.repeat = 3;
        options.maxTtffSeconds = limit;
        rx.clearRules();
        mtkAnswers();
        hotStartsTake({2000, 5000, 3000});
        begin();
        ASSERT_TRUE(runUntilFinished(60000));
        ASSERT_EQ(result().ttffSeconds.size(), 3u);
        // The median of about 3 s is within 4.5 s and beyond 2.5 s.
        const bool pass = limit > 4;
        EXPECT_EQ(result().ttffPass, pass);
        EXPECT_EQ(result().pass(), pass) << result().reason();
        if (!pass) {
            EXPECT_TRUE(Contains(result().reason(), "exceeds 2.5 s")) << result().reason();
        }
    }
}

TEST_F(QcCheckTest, ARestartWithoutAFixFailsAtTheStepTimeLimit)
{
    // After the cold start the receiver goes on without a fix, falls silent,
    // or talks at another rate; the reason says which.
    enum class After { NoFix, Silent, OtherRate };
    const struct {
        After after;
        std::string note;
    } cases[] = {
        {After::NoFix, ""},
        {After::Silent, " (the receiver has sent nothing for 20 s)"},
        {After::OtherRate, "only other data: the receiver may have changed its rate)"},
    };
    // Each case resets the receiver's fix, silence, rate, rules and written bytes, which the
    // previous case's rule changed.
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.after));
        options.restart = TRestartKind::Cold;
        options.repeat = 2;
        options.timeoutSeconds = 20;
        rx.clearRules();
        rx.fix = true;
        rx.silent = false;
        rx.baud = 9600;
        rx.writes.clear();
        mtkAnswers();
        // On hearing the cold start, the receiver loses its fix and, depending on the case, also
        // falls silent or moves to 115200 baud.
        rx.onHearing("$PMTK103", [this, after = c.after] {
            rx.fix = false;
            rx.silent = after == After::Silent;
            rx.baud = after == After::OtherRate ? 115200 : 9600;
        });
        begin();
        // Waits for the cold start to be written, with a bound 600 s past 1,000,000 ms on the fake
        // clock.
        while (rx.writesWith("$PMTK103").empty() && scheduler.nowMs() < 1'000'000 + 600000)
            rx.run(100);
        ASSERT_FALSE(rx.writesWith("$PMTK103").empty());
        const std::int64_t sentAt = rx.writesWith("$PMTK103").front().atMs;
        // Runs to 200 ms before the 20 s step limit, counted from the command, where the check
        // must still be waiting. It then allows 500 ms more for the check to give up.
        while (!check->finished() && scheduler.nowMs() < sentAt + 19800)
            rx.run(100);
        EXPECT_FALSE(check->finished()) << "gave up before the time limit";
        ASSERT_TRUE(runUntilFinished(500));
        const std::string reason = result().reason();
        // The reason names the limit and the restart number; only the silent and other-rate cases
        // add a suffix.
        EXPECT_TRUE(reason.starts_with("no fix within 20 s after cold start 1 of 2")) << reason;
        if (c.note.empty()) {
            EXPECT_EQ(reason, "no fix within 20 s after cold start 1 of 2");
        } else {
            EXPECT_TRUE(reason.ends_with(c.note)) << reason;
        }
        EXPECT_TRUE(result().ttffSeconds.empty());
        EXPECT_FALSE(port.isOpen());
    }
}

// A receiver whose family has no restart command, or is never identified, must fail without any
// restart being sent.
struct NoRestartCase {
    const char* name;
    std::vector<std::string> stream;   // what the receiver adds to each epoch
    std::string reason;
};

std::ostream& operator<<(std::ostream& os, const NoRestartCase& c) { return os << c.name; }

class NoRestartCommand : public QcCheckTest, public ::testing::WithParamInterface<NoRestartCase> {};

// The hot start is asked for, but neither case answers a version query; the reason text says why
// no restart could go out.
TEST_P(NoRestartCommand, FailsWithoutSendingOne)
{
    options.restart = TRestartKind::Hot;
    rx.extraSentences = GetParam().stream;
    begin();
    ASSERT_TRUE(runUntilFinished(20000));
    EXPECT_FALSE(result().pass());
    EXPECT_TRUE(Contains(result().reason(), GetParam().reason)) << result().reason();
    EXPECT_TRUE(result().ttffSeconds.empty());
}

// The broadcom case adds a PGLOR sentence to each epoch, and the expected reason names the BCM
// family; the other case adds nothing.
INSTANTIATE_TEST_SUITE_P(QcCheck, NoRestartCommand,
                         ::testing::Values(NoRestartCase{"broadcom", {Line("PGLOR,1,FIX,1.0,1.0")},
                                                         "the BCM family has no restart command"},
                                           NoRestartCase{"unidentified", {}, "the receiver's family is not known"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- rates ----------------------------------------------------------------------

TEST_F(QcCheckTest, AWrongRateSaysSoAndTheAutomaticRateFindsTheReceiver)
{
    // First with the rate fixed at 9600 while the receiver talks at 38400: nothing is read within
    // 8 s, the result keeps baud 0 and the reason suggests a wrong rate.
    rx.baud = 38400;
    mtkAnswers();
    options.baud = 9600;
    options.timeoutSeconds = 8;
    begin();
    ASSERT_TRUE(runUntilFinished(10000));
    EXPECT_EQ(result().baud, 0);
    EXPECT_TRUE(Contains(result().reason(), "no NMEA within 8 s at 9600 baud")) << result().reason();
    EXPECT_TRUE(Contains(result().reason(), "wrong rate")) << result().reason();

    // Then, with no rate set, the check searches the rates and identifies the receiver at 38400.
    options.baud.reset();
    begin();
    ASSERT_TRUE(runUntilFinished(30000));
    EXPECT_TRUE(result().pass()) << result().reason();
    EXPECT_EQ(result().baud, 38400);
    EXPECT_EQ(result().version, MtkVersion);
}

// --- receivers that are not there or go away -------------------------------------

TEST_F(QcCheckTest, ASilentReceiverFailsWhenTheStepTimeIsUp)
{
    // With a 5 s limit, 4800 ms is not yet enough to fail, and the next 500 ms must be.
    rx.silent = true;
    options.timeoutSeconds = 5;
    begin();
    rx.run(4800);
    EXPECT_FALSE(check->finished());
    ASSERT_TRUE(runUntilFinished(500));
    EXPECT_EQ(result().reason(), "no data from the receiver within 5 s");
    EXPECT_FALSE(port.isOpen());
}

TEST_F(QcCheckTest, APortThatDoesNotOpenSaysWhy)
{
    // ttyUSB7 is not among the fixture's existing ports. The open error becomes the reason, and
    // the callback still fires once.
    begin({"ttyUSB7", std::nullopt});
    ASSERT_TRUE(runUntilFinished(1000));
    EXPECT_EQ(result().reason(), "No such device.");
    EXPECT_EQ(result().baud, 0);
    EXPECT_EQ(finishedCalls, 1);
}

TEST_F(QcCheckTest, APulledReceiverKeepsTheTimesTakenBeforeIt)
{
    options.restart = TRestartKind::Hot;
    options.repeat = 3;
    mtkAnswers();
    // Every hot start takes 2 s. After the first time is recorded, 1500 ms more send the second
    // command before the port vanishes.
    hotStartsTake({2000});
    begin();
    while (result().ttffSeconds.empty() && scheduler.nowMs() < 1'000'000 + 30000)
        rx.run(100);
    ASSERT_EQ(result().ttffSeconds.size(), 1u);
    rx.run(1500);   // the second hot start has gone out
    ASSERT_EQ(rx.writesWith("$PMTK101").size(), 2u);
    port.vanish("ttyUSB0: the port can no longer be read");
    ASSERT_TRUE(runUntilFinished(1000));
    // The reason names the restart number and carries the port's own message; the first time and
    // the version are kept.
    EXPECT_EQ(result().reason(), "port lost during hot start 2 of 3: ttyUSB0: the port can no longer be read");
    EXPECT_EQ(result().ttffSeconds.size(), 1u);
    EXPECT_EQ(result().version, MtkVersion);
}

TEST_F(QcCheckTest, StoppingClosesThePortAndKeepsWhatWasFound)
{
    mtkAnswers();
    options.restart = TRestartKind::Hot;
    // A 30 s fix keeps the check inside the first restart when it is stopped.
    hotStartsTake({30000});
    begin();
    while (!result().version && scheduler.nowMs() < 1'000'000 + 15000)
        rx.run(100);
    ASSERT_TRUE(result().version);
    rx.run(500);
    // Repeated stops, including one after finishing, add no second failure and no second callback.
    check->stop();
    check->stop();
    ASSERT_TRUE(runUntilFinished(1000));
    EXPECT_EQ(result().reason(), "stopped during a restart");
    EXPECT_EQ(result().version, MtkVersion);
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(finishedCalls, 1);
    check->stop();
    EXPECT_EQ(result().failures.size(), 1u);
}

TEST_F(QcCheckTest, AReceiverInSirfBinaryIsSwitchedOnlyWhenAllowed)
{
    // The receiver sends only a SiRF binary message and no NMEA. Without permission, the check
    // fails naming SiRF binary and never writes the factory reset frame.
    rx.nmeaOutput = false;
    rx.binaryOutput = std::string(SirfMessage9Start) + std::string(14, '\0') + "\xB0\xB3";
    options.timeoutSeconds = 10;
    begin();
    ASSERT_TRUE(runUntilFinished(10000));
    EXPECT_TRUE(Contains(result().reason(), "SiRF binary")) << result().reason();
    EXPECT_TRUE(rx.writesWith(std::string(SirfFactoryResetFrame)).empty());

    // Allowed: the factory frame goes out; the receiver comes back in NMEA.
    options.sirfToNmea = true;
    // Once allowed, hearing the factory frame turns NMEA back on and the PSRF125 query is
    // answered, so the check identifies SiRF and passes.
    rx.onHearing(std::string(SirfFactoryResetFrame), [this] { rx.nmeaOutput = true; });
    rx.answer("$PSRF125", Line("PSRF195,GSW3.5.0_3.5.00.00-SDK-3EP2.01"));
    begin();
    ASSERT_TRUE(runUntilFinished(30000));
    EXPECT_FALSE(rx.writesWith(std::string(SirfFactoryResetFrame)).empty());
    EXPECT_TRUE(result().pass()) << result().reason();
    EXPECT_EQ(result().family, "SiRF");
}

// --- the EPO step ----------------------------------------------------------------

// What happens while the EPO data goes to the receiver: it completes, the
// receiver is pulled, or the operator presses Ctrl+C.
struct UploadCase {
    const char* name;
    int pulledAtPacket;    // -1: never
    int stoppedAtPacket;   // -1: never
    std::string reason;    // empty: passes
};

std::ostream& operator<<(std::ostream& os, const UploadCase& c) { return os << c.name; }

class EpoUpload : public QcCheckTest, public ::testing::WithParamInterface<UploadCase> {
protected:
    EpoUpload()
    {
        // Every case asks for EPO with an update, on an MTK receiver that answers the version
        // query.
        options.epo = options.epoUpdate = true;
        mtkAnswers();
        // The status reply gives the sets the receiver holds.
        rx.onHearing("$PMTK607", [this] {
            // The status reply reports the sets now held, with the week field "0" while none are
            // held; replies come 60 ms after the query.
            const std::string week = sets == 0 ? "0" : "2449";
            scheduler.after(60, [this, week] {
                rx.send(Line("PMTK707," + std::to_string(sets) + "," + week + ",0,0,0,0,0,0,0"));
            });
        });
        // In binary mode at 115200 baud each EPO packet is acknowledged.
        const auto before = port.onWrite;
        // Wraps the port's previous write hook, which still runs first so the scripted receiver
        // hears everything. Only EPO data packets written at the binary rate are answered.
        port.onWrite = [this, before](std::string_view bytes) {
            before(bytes);
            if (port.baudRate() != MtkBinaryBaud || !IsValidMtkPacket(bytes) ||
                MtkPacketCommand(bytes) != MtkCommandEpoData)
                return;
            const std::string_view p = MtkPacketPayload(bytes);
            // The sequence is the payload's first two bytes, low byte first: bytes 0x63 0x00 give
            // 99.
            const int sequence = static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8);
            // The end packet makes the receiver hold 56 sets for the status read afterwards; only
            // data packets count in packetsHeard.
            if (sequence == EpoEndSequence)
                sets = 56;
            else
                ++packetsHeard;
            // Each packet is acknowledged 17 ms later, unless the port has been closed or has left
            // the binary rate in the meantime.
            scheduler.after(17, [this, sequence] {
                if (port.isOpen() && port.baudRate() == MtkBinaryBaud)
                    port.inject(EpoAck(sequence, true));
            });
        };
        // A failed upload leaves the receiver's reply in the current folder.
        std::filesystem::create_directories(folder);
        // The folder name carries the process id, so test processes running side by side use
        // separate folders. The destructor goes back to the starting folder and removes this one.
        std::filesystem::current_path(folder);
    }
    ~EpoUpload() override
    {
        std::filesystem::current_path(here);
        std::filesystem::remove_all(folder);
    }

    int sets = 0;
    int packetsHeard = 0;
    FakeDownloader http;
    const std::filesystem::path here = std::filesystem::current_path();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tarvos-qc-epo-" + std::to_string(getpid()));
};

TEST_P(EpoUpload, EndsAsTheDialogSays)
{
    const UploadCase& c = GetParam();
    EpoServerSettings server;
    server.server = "http://127.0.0.1:8080";
    begin();
    // The check gets the fake downloader before any fake time runs; the test then waits up to 20 s
    // for the download to start.
    check->useEpoServer(http, server);
    while (!http.running() && scheduler.nowMs() < 1'000'000 + 20000)
        rx.run(100);
    ASSERT_TRUE(http.running()) << result().reason();
    // The receiver keeps 14 days: the 14-day file from the server.
    EXPECT_EQ(http.requests.at(0).url, "http://127.0.0.1:8080/EPO/MTK14.EPO");
    ASSERT_TRUE(result().epo && result().epo->before);
    EXPECT_EQ(result().epo->before->validity, "AGPS data is empty !");
    // The download is answered 400 ms after it started, which is the downloadSeconds checked
    // below. The body is a 14-day file of 0x01 bytes.
    rx.run(400);
    http.answer(200, std::string(Epo14DaySize, '\x01'));

    // 10 ms steps let the pull or stop land when packetsHeard reaches the case's packet; -1 never
    // matches.
    for (std::int64_t t = 0; t < 120000 && !check->finished(); t += 10) {
        if (packetsHeard == c.pulledAtPacket)
            port.vanish("ttyUSB0: the port can no longer be read");
        if (packetsHeard == c.stoppedAtPacket)
            check->stop();
        rx.run(10);
    }
    ASSERT_TRUE(check->finished());
    EXPECT_EQ(result().reason(), c.reason);
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(finishedCalls, 1);
    const QcEpoResult& epo = *result().epo;
    EXPECT_EQ(epo.downloadSeconds, 0.4);
    // 1792 records, three to a packet.
    EXPECT_EQ(epo.packets, 598);
    // On success, all 598 data packets were heard and the status afterwards shows 56 sets. On a
    // pull or a stop there is no status afterwards and no upload time.
    if (c.reason.empty()) {
        EXPECT_EQ(packetsHeard, 598);
        EXPECT_EQ(epo.updated, true);
        ASSERT_TRUE(epo.after);
        EXPECT_EQ(epo.after->sets, 56);
        EXPECT_GT(epo.uploadSeconds.value_or(0), 0);
    } else {
        EXPECT_FALSE(epo.updated);
        EXPECT_FALSE(epo.after);
        EXPECT_FALSE(epo.uploadSeconds);
    }
}

INSTANTIATE_TEST_SUITE_P(
    QcCheck, EpoUpload,
    ::testing::Values(UploadCase{"completes", -1, -1, ""},
                      // The hundredth packet is number 99.
                      UploadCase{"receiver_pulled", 100, -1, "EPO update: ---- [EPO Port lost !] at EPO Pkt :099"},
                      UploadCase{"stopped", -1, 100, "stopped during the EPO upload"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
