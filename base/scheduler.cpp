#include "base/scheduler.h"

namespace tarvos {

Timer::Timer(Scheduler& scheduler, std::int64_t intervalMs, std::function<void()> onTick)
    : scheduler_(scheduler), intervalMs_(intervalMs), onTick_(std::move(onTick))
{
}

Timer::~Timer() { stop(); }

void Timer::setInterval(std::int64_t ms)
{
    intervalMs_ = ms;
    if (running_)
        arm();
}

void Timer::start()
{
    running_ = true;
    arm();
}

void Timer::stop()
{
    running_ = false;
    if (pending_ != 0) {
        scheduler_.cancel(pending_);
        pending_ = 0;
    }
    ++generation_;
}

void Timer::arm()
{
    if (pending_ != 0)
        scheduler_.cancel(pending_);
    const std::uint64_t generation = ++generation_;
    pending_ = scheduler_.after(intervalMs_, [this, generation] { fire(generation); });
}

void Timer::fire(std::uint64_t generation)
{
    if (!running_ || generation != generation_)
        return;
    pending_ = 0;
    // Re-arm before the handler so that a handler which stops or restarts the
    // timer has the last word.
    arm();
    if (onTick_)
        onTick_();
}

} // namespace tarvos
