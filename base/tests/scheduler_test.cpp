/*
 * Tests FakeScheduler and Timer. FakeScheduler is a clock moved by hand: advance(n) moves time on
 * by n ms and runs every call that falls due, including calls scheduled during that same advance.
 * Timer fires its handler again and again at a fixed interval through a Scheduler.
 */
#include "base/scheduler.h"
#include "testing/fake_scheduler.h"

#include <gtest/gtest.h>

#include <vector>

using tarvos::Timer;
using tarvos::testing::FakeScheduler;

// Two calls due at 10 ms run in the order they were scheduled, before the one at 20. The cancelled
// call never runs. After 19 ms only the first two have run, and one more ms runs the third.
TEST(FakeScheduler, RunsDueCallsInTimeThenSchedulingOrder)
{
    FakeScheduler s;
    std::vector<int> order;
    s.after(20, [&] { order.push_back(3); });
    s.after(10, [&] { order.push_back(1); });
    s.after(10, [&] { order.push_back(2); });
    const auto cancelled = s.after(15, [&] { order.push_back(99); });
    s.cancel(cancelled);
    s.advance(19);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    s.advance(1);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(FakeScheduler, CallScheduledFromACallbackRunsInTheSameAdvanceWhenDue)
{
    FakeScheduler s;
    const auto start = s.nowMs();
    std::vector<std::int64_t> at;
    // The inner call, scheduled at 10 ms for 5 ms later, falls due at 15 inside the same
    // advance(100) and runs then. The clock still ends at 100.
    s.after(10, [&] {
        at.push_back(s.nowMs() - start);
        s.after(5, [&] { at.push_back(s.nowMs() - start); });
    });
    s.advance(100);
    EXPECT_EQ(at, (std::vector<std::int64_t>{10, 15}));
    EXPECT_EQ(s.nowMs() - start, 100);
}

TEST(Timer, RepeatsUntilStoppedAndMayStopItselfFromItsHandler)
{
    FakeScheduler s;
    int ticks = 0;
    // A 70 ms interval ticks at 70, 140 and 210; the third tick stops the timer from inside its
    // own handler, so no tick follows within the 1000 ms.
    Timer t(s, 70);
    t.setHandler([&] {
        if (++ticks == 3)
            t.stop();
    });
    t.start();
    s.advance(1000);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(t.running());
}

TEST(Timer, RestartFromHandlerRestartsTheInterval)
{
    FakeScheduler s;
    std::vector<std::int64_t> at;
    const auto start = s.nowMs();
    Timer t(s, 100);
    // Stopping and starting in the handler counts the next interval from the tick's own time,
    // giving 100, 200 and 300 within 350 ms.
    t.setHandler([&] {
        at.push_back(s.nowMs() - start);
        t.stop();
        t.start();
    });
    t.start();
    s.advance(350);
    EXPECT_EQ(at, (std::vector<std::int64_t>{100, 200, 300}));
}

TEST(Timer, StopCancelsAPendingTickAndDestructionIsSafe)
{
    FakeScheduler s;
    int ticks = 0;
    {
        // One tick at 50 ms. stop at 60 cancels the next tick. The timer is then started again and
        // destroyed at the end of the scope, which must drop its pending tick, so the later
        // advance adds none.
        Timer t(s, 50, [&] { ++ticks; });
        t.start();
        s.advance(60);
        t.stop();
        s.advance(200);
        t.start();
    }
    s.advance(200);
    EXPECT_EQ(ticks, 1);
}
