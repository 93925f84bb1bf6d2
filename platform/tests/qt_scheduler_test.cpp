/*
 * Tests QtScheduler and Timer against a real Qt event loop, driven by RunEventsUntil and
 * RunEventsFor from the test helper. The cases check several behaviours. One-shot calls from
 * after() run in order of their due time and not early. cancel works on pending, already-cancelled
 * and never-issued ids, and also from inside a callback. A repeating Timer can stop itself. A
 * destroyed scheduler runs nothing. nowMs never goes back.
 */
#include "platform/qt_scheduler.h"

#include "platform/tests/event_loop.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using tarvos::QtScheduler;
using tarvos::Timer;
using tarvos::TimerId;
using tarvos::testing::RunEventsFor;
using tarvos::testing::RunEventsUntil;

namespace {

TEST(QtScheduler, RunsCallsInDueOrderNotBeforeTheirTime)
{
    QtScheduler s;
    const auto start = s.nowMs();
    struct Fired {
        int delay;
        std::int64_t at;
    };
    std::vector<Fired> fired;
    // Delays are scheduled out of order, so the recorded order proves sorting by due time rather
    // than by call order.
    for (const int delay : {30, 2, 12, 0, 5})
        s.after(delay, [&, delay] { fired.push_back({delay, s.nowMs() - start}); });
    EXPECT_TRUE(fired.empty()) << "a call ran inside after()";

    ASSERT_TRUE(RunEventsUntil([&] { return fired.size() == 5; }));
    std::vector<int> order;
    for (const auto& f : fired) {
        order.push_back(f.delay);
        // Precise timers (5 ms and less) never fire early; coarse ones may, by
        // up to 5 %.
        const auto earliest = f.delay <= 5 ? f.delay : f.delay * 95 / 100 - 1;
        EXPECT_GE(f.at, earliest) << "delay " << f.delay;
    }
    EXPECT_EQ(order, (std::vector<int>{0, 2, 5, 12, 30}));
    EXPECT_EQ(s.pendingCount(), 0u);
}

TEST(QtScheduler, CancelAndReentrantUse)
{
    QtScheduler s;
    std::vector<std::string> log;
    // The 10 ms callback captures victim by reference, and victim is assigned long before that
    // callback runs, so the cancel inside sees the real id.
    TimerId victim = 0;
    const TimerId cancelled = s.after(5, [&] { log.push_back("cancelled"); });
    s.after(10, [&] {
        log.push_back("first");
        s.cancel(victim);                                  // another pending call
        s.after(0, [&] { log.push_back("from inside"); }); // scheduling from a callback
    });
    victim = s.after(40, [&] { log.push_back("victim"); });
    s.cancel(cancelled);
    s.cancel(cancelled); // twice
    s.cancel(987654);    // never issued

    RunEventsFor(80);
    // Only the 10 ms call and the 0 ms call it scheduled run; 80 ms leaves time for the 40 ms call
    // had it not been cancelled.
    EXPECT_EQ(log, (std::vector<std::string>{"first", "from inside"}));
    EXPECT_EQ(s.pendingCount(), 0u);
}

TEST(QtScheduler, RepeatingTimerStopsFromItsOwnHandler)
{
    QtScheduler s;
    int ticks = 0;
    Timer t(s, 3);
    t.setHandler([&] {
        if (++ticks == 4)
            t.stop();
    });
    t.start();
    ASSERT_TRUE(RunEventsUntil([&] { return ticks >= 4; }));
    // A further 30 ms, ten 3 ms periods, shows that no tick arrives after stop().
    RunEventsFor(30);
    EXPECT_EQ(ticks, 4);
    EXPECT_FALSE(t.running());
}

TEST(QtScheduler, NothingRunsAfterTheSchedulerIsGone)
{
    int calls = 0;
    {
        QtScheduler s;
        s.after(1, [&] { ++calls; });
        s.after(0, [&] { ++calls; });
    }
    RunEventsFor(20);
    EXPECT_EQ(calls, 0);
}

TEST(QtScheduler, ClockIsMonotonic)
{
    QtScheduler s;
    auto last = s.nowMs();
    int checks = 0;
    Timer t(s, 1, [&] {
        const auto now = s.nowMs();
        EXPECT_GE(now, last);
        last = now;
        ++checks;
    });
    t.start();
    ASSERT_TRUE(RunEventsUntil([&] { return checks >= 10; }));
}

} // namespace
