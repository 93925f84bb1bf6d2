// The replay of a log: its time reader, its epochs, its pacing on the fake
// clock, pause, seek and end, and the core reading it as a receiver.
#include "receive/log_replay.h"

#include "testing/core_fixture.h"
#include "testing/fake_scheduler.h"
#include "testing/nmea_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace tarvos {
namespace {

using testing::FakeScheduler;
using testing::NmeaLine;

// Epoch n of a 1 Hz log from 12:00:00 on (or at the given time of day).
std::string Epoch(const std::string& hhmmss)
{
    return NmeaLine("GPRMC," + hhmmss + ",A,4807.038,N,01131.000,E,000.0,000.0,130526,,,A") +
           NmeaLine("GPGGA," + hhmmss + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,") +
           NmeaLine("GPGSA,A,3,04,05,09,12,,,,,,,,,2.5,1.3,2.1");
}

std::string Seconds(int second) { return "1200" + std::string(second < 10 ? "0" : "") + std::to_string(second); }

std::string Log(int epochs)
{
    std::string log;
    for (int i = 0; i < epochs; ++i)
        log += Epoch(Seconds(i));
    return log;
}

// The replay as the program uses it: an open port whose received event
// reads what arrived.
struct ReplayFixture {
    FakeScheduler scheduler;
    TLogReplay replay{scheduler};
    std::string received;
    int changes = 0;

    explicit ReplayFixture(std::string log)
    {
        replay.Load(std::move(log), "test.log");
        replay.setReceivedHandler([this](int count) { received += replay.read(count); });
        replay.Changed = [this] { ++changes; };
        std::string error;
        EXPECT_TRUE(replay.open(error)) << error;
    }
    // The received text since the last call.
    std::string take() { return std::exchange(received, {}); }
};

TEST(ReplayTime, SentencesThatCarryATime)
{
    struct Case {
        std::string sentence;
        std::optional<double> seconds;
    } cases[] = {
        {testing::Nmea("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W"), 12 * 3600 + 35 * 60 + 19},
        {testing::Nmea("GNGGA,235959.75,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), 86399.75},
        {testing::Nmea("GPGNS,000000.00,4807.038,N,01131.000,E,AN,08,0.9,545.4,46.9,,"), 0.0},
        {testing::Nmea("GPZDA,201530.00,04,07,2002,00,00"), 20 * 3600 + 15 * 60 + 30},
        {testing::Nmea("GPGLL,4916.45,N,12311.12,W,225444,A"), 22 * 3600 + 54 * 60 + 44},
        {"$GPRMC,123519,A,4807.038,N", 12 * 3600 + 35 * 60 + 19},   // no checksum is no fault
        {testing::Nmea("GPZDA,235960.5,04,07,2002,00,00"), 86400.5},  // a leap second
        // No time:
        {testing::Nmea("GPRMC,,V,,,,,,,,,,N"), std::nullopt},
        {testing::Nmea("GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00"), std::nullopt},
        {"$GPRMC,123519,A,4807.038,N*00", std::nullopt},   // wrong checksum
        {testing::Nmea("GPRMC,243519,A"), std::nullopt},
        {testing::Nmea("GPRMC,126019,A"), std::nullopt},
        {testing::Nmea("GPRMC,123561,A"), std::nullopt},
        {testing::Nmea("GPRMC,12351,A"), std::nullopt},
        {testing::Nmea("GPRMC,123519x,A"), std::nullopt},
        {testing::Nmea("GPRMC,1235-9.5,A"), std::nullopt},
        {testing::Nmea("GPRMC,123519.1e3,A"), std::nullopt},
        {testing::Nmea("GPGLL,4916.45,N,12311.12"), std::nullopt},
        {"$GPRMC", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto seconds = SentenceTimeOfDay(c.sentence);
        ASSERT_EQ(seconds.has_value(), c.seconds.has_value()) << c.sentence;
        if (seconds) {
            EXPECT_NEAR(*seconds, *c.seconds, 1e-9) << c.sentence;
        }
    }
}

TEST(ReplayIndex, EpochsFollowTheLogsTimes)
{
    // A header line before the first time, midnight, and an hour's gap.
    const std::string log = "Tarvos log\r\n" + Epoch("235958") + Epoch("235959") + Epoch("000000") + Epoch("010000");
    const TReplayIndex index = IndexLogEpochs(log);
    ASSERT_TRUE(index.timed);
    ASSERT_EQ(index.epochs.size(), 4u);
    EXPECT_EQ(index.epochs[0].offset, 0u);
    EXPECT_EQ(log.compare(index.epochs[1].offset, 13, "$GPRMC,235959"), 0);
    const double expected[] = {0, 1, 2, 3};   // midnight is one second on; the gap plays as one
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(index.epochs[i].playTime, expected[i]) << i;
    EXPECT_DOUBLE_EQ(index.epochs[3].logTime, 3600);
}

TEST(ReplayIndex, ALogWithoutTimesPlaysAnEpochASecond)
{
    const std::string epoch = NmeaLine("GPGSA,A,1,,,,,,,,,,,,,,,") +
                              NmeaLine("GPGSV,1,1,01,03,03,111,00") + NmeaLine("GPVTG,,T,,M,,N,,K,N");
    const TReplayIndex index = IndexLogEpochs(epoch + epoch + epoch);
    EXPECT_FALSE(index.timed);
    ASSERT_EQ(index.epochs.size(), 3u);
    EXPECT_EQ(index.epochs[1].offset, epoch.size());
    EXPECT_EQ(index.epochs[2].offset, 2 * epoch.size());
    EXPECT_DOUBLE_EQ(index.epochs[2].playTime, 2);
}

TEST(Replay, PacedByTheLogsTimesAtTheChosenSpeed)
{
    for (const double speed : {1.0, 10.0}) {
        SCOPED_TRACE(speed);
        ReplayFixture f(Log(4));
        f.replay.SetSpeed(speed);
        f.replay.Play();
        f.scheduler.runDue();
        EXPECT_EQ(f.take(), Epoch(Seconds(0)));
        const auto second = static_cast<std::int64_t>(std::lround(1000 / speed));
        for (int i = 1; i < 4; ++i) {
            f.scheduler.advance(second - 1);
            EXPECT_EQ(f.take(), "") << "epoch " << i << " came early";
            f.scheduler.advance(1);
            EXPECT_EQ(f.take(), Epoch(Seconds(i)));
            ASSERT_TRUE(f.replay.LogTime());
            EXPECT_DOUBLE_EQ(*f.replay.LogTime(), 12 * 3600 + i);
        }
    }
}

TEST(Replay, PauseHoldsTheLogAndPlayGoesOn)
{
    ReplayFixture f(Log(3));
    f.replay.Play();
    f.scheduler.advance(500);
    f.replay.Pause();
    EXPECT_FALSE(f.replay.Playing());
    f.scheduler.advance(10'000);
    EXPECT_EQ(f.take(), Epoch(Seconds(0)));
    f.replay.Play();
    f.scheduler.advance(999);
    EXPECT_EQ(f.take(), "");
    f.scheduler.advance(1);
    EXPECT_EQ(f.take(), Epoch(Seconds(1)));
}

TEST(Replay, SpeedChangesMidwayKeepThePlacesClock)
{
    ReplayFixture f(Log(3));
    f.replay.Play();
    f.scheduler.advance(500);   // half a second of log played at 1x
    f.take();
    f.replay.SetSpeed(10);      // the other half takes 50 ms
    f.scheduler.advance(49);
    EXPECT_EQ(f.take(), "");
    f.scheduler.advance(1);
    EXPECT_EQ(f.take(), Epoch(Seconds(1)));
}

TEST(Replay, SeekShowsThatEpochAtOnceAndGoesOnFromThere)
{
    ReplayFixture f(Log(5));
    f.replay.Play();
    f.scheduler.advance(1200);   // epochs 0 and 1, and a part of none
    f.take();
    f.replay.Seek(3);
    // At once, even before the clock moves, and ended off cleanly first.
    EXPECT_EQ(f.take(), "\r\n" + Epoch(Seconds(3)));
    EXPECT_EQ(f.replay.CurrentEpoch(), 3u);
    f.scheduler.advance(999);
    EXPECT_EQ(f.take(), "");
    f.scheduler.advance(1);
    EXPECT_EQ(f.take(), Epoch(Seconds(4)));

    // Back, while paused: shown, and no more until play.
    EXPECT_FALSE(f.replay.Playing());   // the end was reached
    f.replay.Seek(0);
    EXPECT_EQ(f.take(), "\r\n" + Epoch(Seconds(0)));
    f.scheduler.advance(5000);
    EXPECT_EQ(f.take(), "");
    // Beyond the end is the last epoch.
    f.replay.Seek(99);
    EXPECT_EQ(f.take(), "\r\n" + Epoch(Seconds(4)));
}

TEST(Replay, TheEndStopsAndPlayStartsOver)
{
    ReplayFixture f(Log(2));
    f.replay.Play();
    f.scheduler.advance(1000);
    EXPECT_TRUE(f.replay.AtEnd());
    EXPECT_FALSE(f.replay.Playing());
    EXPECT_EQ(f.scheduler.pending(), 0u);
    const int changes = f.changes;
    EXPECT_EQ(f.take(), Log(2));
    f.replay.Play();
    f.scheduler.runDue();
    EXPECT_EQ(f.take(), Epoch(Seconds(0)));
    EXPECT_GT(f.changes, changes);
}

TEST(Replay, GarbageAndBinaryBytesPassUnchanged)
{
    std::string binary;
    for (int i = 0; i < 70'000; ++i)   // longer than any sentence the reader keeps
        binary.push_back(static_cast<char>((i * 37) & 0xFF));
    const std::string log = Epoch(Seconds(0)) + binary + "\r\n$GPRMC,12\r\n\x00\xff\r\n" + Epoch(Seconds(1)) +
                            std::string("$GPGGA,120001.5,garbage*ZZ\r\n") + Epoch(Seconds(2));
    ReplayFixture f(log);
    EXPECT_EQ(f.replay.EpochCount(), 3u);
    f.replay.SetSpeed(TLogReplay::MaxSpeed);
    f.replay.Play();
    f.scheduler.advance(1000);
    EXPECT_EQ(f.take(), log);
    EXPECT_TRUE(f.replay.AtEnd());
}

TEST(Replay, AsFastAsPossibleKeepsOnlyAFewDrainsWaiting)
{
    std::string log;
    for (int i = 0; i < 2000; ++i)
        log += Epoch("12" + std::to_string(1000 + i / 60).substr(2) + (i % 60 < 10 ? "0" : "") + std::to_string(i % 60));
    FakeScheduler scheduler;
    TLogReplay replay(scheduler);
    replay.Load(log, "fast.log");
    std::string error;
    ASSERT_TRUE(replay.open(error));
    replay.SetSpeed(TLogReplay::MaxSpeed);
    replay.Play();
    std::string received;
    while (!replay.AtEnd() || replay.bytesAvailable() > 0) {
        scheduler.advance(70);   // a reader that drains every 70 ms
        EXPECT_LE(replay.bytesAvailable(), static_cast<int>(TLogReplay::MaxSpeedBacklog + 1024));
        received += replay.read(1 << 20);
        ASSERT_LT(scheduler.nowMs(), 1'000'000 + 600'000) << "stalled";
    }
    EXPECT_EQ(received, log);
}

TEST(Replay, NothingIsWrittenToALog)
{
    ReplayFixture f(Log(1));
    EXPECT_EQ(f.replay.write("$PSRF101,0,0,0,0,0,0,12,4*10\r\n"), 0);
    EXPECT_EQ(f.replay.lineErrors(), LineErrorNone);
}

// The core connected to a replay: the decoder follows the log's time, the
// identification's queries go nowhere and no error is shown.
TEST(Replay, TheCoreReadsItAsAReceiver)
{
    testing::FakeScheduler scheduler;
    TLogReplay replay(scheduler);
    testing::FakePrompter prompter;
    testing::FakeMainView view;
    TwsNMEA decoder;
    decoder.LocalTimeText = [] { return std::string("000000"); };
    TarvosCore core(scheduler, replay, prompter, view, decoder);
    replay.Load(Log(30), "test.log");
    core.portSelection().setPortList({"replay:test.log"}, 0);
    core.TBOpenClick();
    scheduler.advance(50);
    ASSERT_TRUE(core.portConnected());
    replay.Play();
    scheduler.advance(10'000);
    EXPECT_EQ(core.session().protocol(), TProtocolKind::NMEA);
    // 10 s in: the epoch of 12:00:09.
    EXPECT_NE(decoder.Rmc.RawText.find(",120009,"), std::string::npos) << decoder.Rmc.RawText;
    EXPECT_TRUE(prompter.shown.empty());
    scheduler.advance(25'000);
    EXPECT_TRUE(replay.AtEnd());
    EXPECT_TRUE(core.portConnected());
    EXPECT_TRUE(prompter.shown.empty());
}

} // namespace
} // namespace tarvos
