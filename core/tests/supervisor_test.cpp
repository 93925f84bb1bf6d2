/*
 * Tests the core's once-a-second supervision on a CoreFixture, which provides the fake port,
 * scheduler, view and prompter. They cover the connected-time and receive-rate status panels,
 * silence handling with and without the no-data bypass, recognition of a SiRF binary stream and
 * the factory-reset question, version queries left unanswered, and the bounds on the listing and
 * on pending receive text while garbage streams in. Time moves only through scheduler.advance, so
 * every check depends on how many seconds were advanced after each injection.
 */
#include "testing/core_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

using namespace tarvos;
using namespace tarvos::testing;

namespace {

// A valid GGA sentence. Its length plus CR LF is the receive rate expected on status panel 4 when
// one is sent each second.
const std::string Gga = "$GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,*76";

// SetUp connects, so every test starts with the port open and the supervisor counting.
class Supervisor : public ::testing::Test, public CoreFixture {
protected:
    void SetUp() override { connect(); }
    // Keeps NMEA flowing for the given number of seconds.
    void stream(int seconds)
    {
        // One sentence per simulated second keeps the stream from ever looking silent.
        for (int i = 0; i < seconds; ++i) {
            port.inject(Gga + "\r\n");
            scheduler.advance(1000);
        }
    }
};

// Seconds of a "hh:mm:ss" text.
int ClockSeconds(const std::string& text)
{
    // The -1 starting values are never used in the result, because anything other than three
    // parsed numbers returns -1.
    int h = -1, m = -1, s = -1;
    if (std::sscanf(text.c_str(), "%d:%d:%d", &h, &m, &s) != 3)
        return -1;
    // For example, "01:00:03" gives 3603.
    return h * 3600 + m * 60 + s;
}

TEST_F(Supervisor, CountsSecondsAndShowsTheReceiveRate)
{
    stream(3);
    // Either 2 or 3 is accepted: the connected count may trail the three streamed seconds by one.
    const int shown = ClockSeconds(view.status[6]);
    EXPECT_GE(shown, 2);
    EXPECT_LE(shown, 3);
    EXPECT_EQ(view.status[4], " Rx(Bps):" + std::to_string(Gga.size() + 2));
    // The connected time shown moves with the clock: an hour later it shows
    // one hour more.
    stream(3600);
    // After 3600 more streamed seconds the count must be exactly one hour ahead, with no drift.
    EXPECT_EQ(ClockSeconds(view.status[6]), shown + 3600) << view.status[6];
    EXPECT_EQ(view.status[6].substr(0, 3), "01:");
}

// With the bypass on, 30 silent seconds only set the "*" mark on panel 9. The port stays open once
// (openCount 1), and 1.5 s of data clears the mark.
TEST_F(Supervisor, WithTheBypassCheckedSilenceOnlyShowsTheMark)
{
    stream(2);
    scheduler.advance(30'000);
    EXPECT_EQ(view.status[9], "*");
    EXPECT_TRUE(core->portConnected());
    EXPECT_EQ(port.openCount, 1);
    for (int i = 0; i < 15; ++i) {
        port.inject(Gga + "\r\n");
        scheduler.advance(100);
    }
    EXPECT_EQ(view.status[9], "");
}

// With the bypass off, each silent spell triggers a reconnect. After two reconnects (openCount 3)
// the core disconnects, stops the one-second timer, shows the warning and resets ReconnectCount to
// 0.
TEST_F(Supervisor, SilenceReconnectsTwiceThenGivesUpWithAWarning)
{
    core->setNoDataBypass(false);
    stream(2);
    // Each silent spell lasts six counted seconds before the reconnect.
    std::vector<int> opens;
    // 40 silent seconds are more than enough for the spells; opens is recorded per second to help
    // when debugging.
    for (int s = 0; s < 40; ++s) {
        scheduler.advance(1000);
        opens.push_back(port.openCount);
    }
    EXPECT_EQ(port.openCount, 3) << "the first connect and two reconnects";
    EXPECT_FALSE(core->portConnected());
    EXPECT_FALSE(CoreAccess(*core).tm1s().running());
    EXPECT_TRUE(prompter.showedText(
        "Can not receive data from ttyUSB0 !!\r\n\r\nPlease change another COM Port and try again !\r\n"));
    EXPECT_EQ(CoreAccess(*core).ReconnectCount(), 0);
    // Another 30 s with no reopen proves the give-up is final.
    scheduler.advance(30'000);
    EXPECT_EQ(port.openCount, 3) << "nothing more happens after the warning";
}

// Ten silent seconds cause one reconnect (openCount 2) while staying connected, and three seconds
// of data then bring ReconnectCount back to 0.
TEST_F(Supervisor, DataResetsTheReconnectCount)
{
    core->setNoDataBypass(false);
    stream(2);
    scheduler.advance(10'000);
    EXPECT_EQ(port.openCount, 2);
    EXPECT_TRUE(core->portConnected());
    stream(3);
    EXPECT_EQ(CoreAccess(*core).ReconnectCount(), 0);
}

// answerAtOnce is false, so the question stays pending and the test can check the state while it
// waits. About 1 s after the frame, the protocol is SiRF and panel 3 shows it. One more second
// brings the question, with the timers stopped.
TEST_F(Supervisor, SirfBinaryStreamAsksAndSendsTheFactoryResetOnYes)
{
    prompter.answerAtOnce = false;
    const std::string frame("\xA0\xA2\x00\x09\x09\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xB0\xB3", 17);
    port.inject(frame);
    // The 70 ms step lets the injected bytes be read in, as in the listing tests, before the
    // one-second tick classifies them.
    scheduler.advance(70);
    scheduler.advance(1000);
    EXPECT_EQ(core->session().protocol(), TProtocolKind::SiRF);
    EXPECT_EQ(view.status[3], "SiRF");
    scheduler.advance(1000);
    ASSERT_TRUE(prompter.pendingConfirm);
    EXPECT_TRUE(prompter.showedText(
        "GPS is in SiRF Binary mode.\r\n\r\nDo you want to switch to NMEA mode (Factory Default) ?"));
    EXPECT_TRUE(core->timersStopped());
    port.takeWritten();
    // The callback is moved out of the prompter before it is called, so it runs once.
    auto answer = std::move(prompter.pendingConfirm);
    answer(true);
    scheduler.advance(20);
    const std::string written = port.takeWritten();
    // The reply is checked only by its length (33), its first five bytes and its closing B0 B3.
    ASSERT_EQ(written.size(), 33u);
    EXPECT_EQ(written.substr(0, 5), std::string("\xA0\xA2\x00\x19\x80", 5));
    EXPECT_EQ(written.substr(31), std::string("\xB0\xB3"));
    // 300 ms later the receive buffer is empty and the port is still open: the answer resets the
    // receiver without disconnecting.
    scheduler.advance(300);
    EXPECT_TRUE(CoreAccess(*core).ReceiveText().empty());
    EXPECT_TRUE(core->portConnected());
}

// confirmAnswers answers "no" at once. 2.1 s covers the ticks needed to recognise the frame and
// ask the question.
TEST_F(Supervisor, SirfBinaryStreamDisconnectsOnNo)
{
    prompter.confirmAnswers = {false};
    port.inject(std::string("\xA0\xA2\x00\x09\x09\x01\x02", 7));
    scheduler.advance(2100);
    EXPECT_FALSE(core->portConnected());
}

// 300 bytes a second with no line end. Each second the pending text must stay within 128 bytes
// kept plus one second's 300 arrivals, and the stream stays Unknow.
TEST_F(Supervisor, UnknownStreamWithoutLineEndsStaysShort)
{
    for (int i = 0; i < 30; ++i) {
        port.inject(std::string(300, 'k'));
        scheduler.advance(1000);
        EXPECT_LE(CoreAccess(*core).ReceiveText().size(), 128u + 300u);
    }
    EXPECT_EQ(core->session().protocol(), TProtocolKind::Unknow);
}

TEST_F(Supervisor, ValidSentenceAfterALineEndIsFoundInTheUnknownState)
{
    // No "$GP"-style talker, so only the supervisor's search recognises it.
    port.inject("garbage\r\n" + Nmea("PSRF150,1") + "\r\n");
    // 1.1 s lets one tick search the text and start exactly one version burst.
    scheduler.advance(1100);
    EXPECT_EQ(core->session().protocol(), TProtocolKind::NMEA);
    EXPECT_EQ(VersionBursts(port.written), 1);
}

TEST_F(Supervisor, UnansweredVersionQueriesMarkTheCaptionAfterSevenCounts)
{
    view.qcVisible = true;
    view.qc.checkVersion = true;
    stream(1);
    ASSERT_EQ(core->session().protocol(), TProtocolKind::NMEA);
    stream(10);
    const std::string written = port.takeWritten();
    EXPECT_EQ(VersionBursts(written), 3) << "at recognition and at counts 1 and 3";
    EXPECT_NE(written.find("$PSRF101,0,0,0,96000,0,0,12,1*1A\r\n"), std::string::npos);
    EXPECT_EQ(view.caption, "KESTRIN Tarvos V:0.89x (?\?)");
    EXPECT_EQ(view.qcVerdicts, std::vector<QcVerdict>{QcVerdict::Fail});
    EXPECT_FALSE(core->session().identification().AwaitingVersion) << "replies are no longer read";
    EXPECT_EQ(core->session().identification().outcome(), Identification::Outcome::TimedOut);
}

TEST_F(Supervisor, ListingIsTrimmedOnTheNextSecondAfterLine2401)
{
    stream(2);   // recognised, then split from the next data on
    CoreAccess(*core).Listing().clear();
    // 2399 lines here plus the one from stream(1) make 2400, which the next check shows is not yet
    // trimmed.
    for (int i = 0; i < 2399; ++i)
        CoreAccess(*core).Listing().append("line");
    stream(1);
    EXPECT_EQ(core->listing().size(), 2400u);
    port.inject(Gga + "\r\n");
    scheduler.advance(70);
    EXPECT_EQ(core->listing().size(), 2401u);
    // The 2401st line triggers a cut at the next tick, down to 1919 lines, with the newest line
    // kept last.
    scheduler.advance(1000);
    EXPECT_EQ(core->listing().size(), 1919u);
    EXPECT_EQ(core->listing().line(1918), Gga);
}

// Streams that list lines but decode nothing, the kinds of garbage a wrong
// rate or a broken receiver produces. Each call gives the next ~6 KB chunk.
struct GarbageCase {
    const char* name;
    std::string (*chunk)(std::mt19937& rng);
};

std::string NoiseAtAWrongRate(std::mt19937& rng)
{
    // Random bytes in which "$" and line ends occur now and then.
    std::string s;
    // A pick of 0 (1 in 64) adds "$", a pick of 1 adds CR LF, and every other pick adds a random
    // byte.
    std::uniform_int_distribution<int> byte(0, 255), pick(0, 63);
    while (s.size() < 6400) {
        const int p = pick(rng);
        s += p == 0 ? std::string("$") : p == 1 ? std::string("\r\n") : std::string(1, static_cast<char>(byte(rng)));
    }
    return s;
}

std::string BadChecksums(std::mt19937&)
{
    std::string s;
    // The *00 checksum does not match, so each line is listed but never decoded.
    while (s.size() < 6400)
        s += "$GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,*00\r\n";
    return s;
}

std::string LongLinesOfAnUnknownKind(std::mt19937&)
{
    // One line of more than 6000 bytes whose sentence type matches nothing.
    return Nmea("PXYZQ," + std::string(6000, 'Q')) + "\r\n";
}

TEST_F(Supervisor, ListingStaysBoundedByLinesAndBytesWhenNothingDecodes)
{
    // The listing's bounds as the program states them: 2400 lines, 640 kB.
    constexpr std::size_t ListingLineBound = 2400;
    constexpr std::size_t ListingByteBound = 640 * 1024;
    const GarbageCase cases[] = {
        {"noise at a wrong rate", NoiseAtAWrongRate},
        {"bad checksums", BadChecksums},
        {"long lines of an unknown kind", LongLinesOfAnUnknownKind},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        connect();
        connect();
        stream(2);
        ASSERT_EQ(core->session().protocol(), TProtocolKind::NMEA);
        std::mt19937 rng(7);
        // Per-second tallies. Their maxima give the slack allowed above each bound, since the cut
        // happens only once a second.
        std::size_t linesThisSecond = 0, bytesThisSecond = 0, maxLinesPerSecond = 0, maxBytesPerSecond = 0;
        // A minute of a 921600-baud line (about 90 KB a second).
        for (int drain = 0; drain < 60 * 14; ++drain) {
            const std::uint64_t appended = core->listing().appendedCount();
            const int seconds = core->session().seconds();
            const std::string chunk = c.chunk(rng);
            port.inject(chunk);
            scheduler.advance(70);
            // A change in the session's seconds means a tick has passed (and may have cut the
            // listing), so the tallies start again.
            if (core->session().seconds() != seconds)
                linesThisSecond = bytesThisSecond = 0;
            linesThisSecond += core->listing().appendedCount() - appended;
            bytesThisSecond += chunk.size();
            maxLinesPerSecond = std::max(maxLinesPerSecond, linesThisSecond);
            maxBytesPerSecond = std::max(maxBytesPerSecond, bytesThisSecond);
            // Cut back once a second: never more than the bound plus what one
            // second brings.
            ASSERT_LE(core->listing().size(), ListingLineBound + maxLinesPerSecond) << drain;
            ASSERT_LE(core->listing().bytes(), ListingByteBound + maxBytesPerSecond) << drain;
        }
        // At most a handful of sentence kinds may slip through the noise as decoded.
        EXPECT_TRUE(view.decodedKinds.empty() || view.decodedKinds.size() < 10u);
        // More than 800 lines must have been listed, so the bounds were actually exercised.
        EXPECT_GT(core->listing().appendedCount(), 800u) << "the lines were listed";
    }
}

// Runs once running and once paused: the endless line must be cut back either way.
TEST_F(Supervisor, UnfinishedLineIsCutBackEverySecondPausedOrNot)
{
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "running");
        connect();
        connect();
        stream(2);
        core->TBPauseClick(paused);
        // A sentence decodes in the same second as the endless line begins.
        port.inject(Gga + "\r\n$GPGGA,");
        scheduler.advance(70);
        const std::string more(6400, 'Q');
        for (int drain = 0; drain < 5 * 14; ++drain) {
            port.inject(more);
            scheduler.advance(70);
            // The slack of 15 chunks covers one second's 14 drains plus one.
            ASSERT_LE(CoreAccess(*core).ReceiveText().size(), TarvosCore::PendingTextLimit + 15 * more.size()) << drain;
        }
        // Unpauses so the next pass starts from a running core.
        core->TBPauseClick(false);
    }
}

} // namespace
