// A scheduler whose clock moves only when a test calls advance(): due calls
// run in time order (ties in the order they were scheduled), with no event
// loop and no sleeping.
#pragma once

#include "base/scheduler.h"

#include <map>
#include <utility>

namespace tarvos::testing {

class FakeScheduler : public Scheduler {
public:
    std::int64_t nowMs() const override { return now_; }

    TimerId after(std::int64_t ms, std::function<void()> fn) override
    {
        const TimerId id = ++nextId_;
        queue_.emplace(std::make_pair(now_ + (ms < 0 ? 0 : ms), id), std::move(fn));
        return id;
    }

    void cancel(TimerId id) override
    {
        for (auto it = queue_.begin(); it != queue_.end(); ++it)
            if (it->first.second == id) {
                queue_.erase(it);
                return;
            }
    }

    // Moves the clock forward by ms, running every call that falls due.
    void advance(std::int64_t ms)
    {
        const std::int64_t end = now_ + ms;
        while (!queue_.empty() && queue_.begin()->first.first <= end) {
            auto node = queue_.extract(queue_.begin());
            now_ = node.key().first;
            node.mapped()();
        }
        now_ = end;
    }

    // Runs whatever is due now (zero-delay calls).
    void runDue() { advance(0); }

    std::size_t pending() const { return queue_.size(); }

private:
    std::int64_t now_ = 1'000'000;   // not 0: code must not treat 0 as "never"
    TimerId nextId_ = 0;
    std::map<std::pair<std::int64_t, TimerId>, std::function<void()>> queue_;
};

} // namespace tarvos::testing
