// Time source and timers for everything that runs on the program's single
// event thread. Core code never reads the system clock or sleeps; it asks the
// scheduler. The GUI program uses a QTimer-backed scheduler, tests a fake one
// whose clock moves only when the test advances it.
#pragma once

#include <cstdint>
#include <functional>

namespace tarvos {

using TimerId = std::uint64_t;

class Scheduler {
public:
    virtual ~Scheduler() = default;
    // Monotonic milliseconds; the origin is arbitrary.
    virtual std::int64_t nowMs() const = 0;
    // Runs fn once, ms milliseconds from now, on the event thread. Never runs
    // fn from inside this call. Returns a handle for cancel().
    virtual TimerId after(std::int64_t ms, std::function<void()> fn) = 0;
    // Cancels a pending call; unknown or already fired ids are ignored.
    virtual void cancel(TimerId id) = 0;
};

// A repeating timer in the style of a GUI timer: an interval, a running flag
// and a free tag. Stopping it from inside its own handler is allowed, and so
// is restarting it (which restarts the interval).
class Timer {
public:
    Timer(Scheduler& scheduler, std::int64_t intervalMs, std::function<void()> onTick = {});
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void setHandler(std::function<void()> onTick) { onTick_ = std::move(onTick); }
    void setInterval(std::int64_t ms);
    std::int64_t interval() const { return intervalMs_; }
    void start();
    void stop();
    void setEnabled(bool on) { on ? start() : stop(); }
    bool running() const { return running_; }

    int tag = 0;

private:
    void arm();
    void fire(std::uint64_t generation);

    Scheduler& scheduler_;
    std::int64_t intervalMs_;
    std::function<void()> onTick_;
    bool running_ = false;
    TimerId pending_ = 0;
    std::uint64_t generation_ = 0;
};

// Runs fn after ms without blocking: the asynchronous form of a pause inside
// a command sequence. Received data keeps flowing and other timers keep
// firing while it waits.
inline void Wait(Scheduler& scheduler, std::int64_t ms, std::function<void()> then)
{
    scheduler.after(ms, std::move(then));
}

} // namespace tarvos
