// The program's scheduler: Qt timers on the thread that owns it (the GUI
// thread). Delays of 5 ms and less use precise timers, longer ones coarse
// timers; the clock is QElapsedTimer's monotonic clock.
#pragma once

#include "base/scheduler.h"

#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <unordered_map>

namespace tarvos {

class QtScheduler : public Scheduler {
public:
    QtScheduler();
    // Pending calls are dropped.
    ~QtScheduler() override;
    QtScheduler(const QtScheduler&) = delete;
    QtScheduler& operator=(const QtScheduler&) = delete;

    std::int64_t nowMs() const override;
    // Call from the thread that created the scheduler.
    TimerId after(std::int64_t ms, std::function<void()> fn) override;
    void cancel(TimerId id) override;

    // Calls waiting to run (for tests).
    std::size_t pendingCount() const { return pending_.size(); }

private:
    class TimerHost;
    struct Pending {
        int qtTimer = 0;
        std::function<void()> fn;
    };

    void fire(int qtTimer);

    QElapsedTimer clock_;
    std::unique_ptr<TimerHost> host_;
    std::unordered_map<TimerId, Pending> pending_;
    std::unordered_map<int, TimerId> byQtTimer_;
    TimerId nextId_ = 0;
};

} // namespace tarvos
