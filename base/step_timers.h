// Delayed steps that belong to one object: the waits of a command sequence.
// Whatever is still pending when the owner calls cancelAll() or goes away is
// dropped, so a sequence never runs on into a closed connection or a freed
// object.
#pragma once

#include "base/scheduler.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace tarvos {

class StepTimers {
public:
    explicit StepTimers(Scheduler& scheduler) : scheduler_(scheduler) {}
    ~StepTimers()
    {
        *alive_ = false;
        cancelAll();
    }
    StepTimers(const StepTimers&) = delete;
    StepTimers& operator=(const StepTimers&) = delete;

    // Runs fn after ms, like Wait(), unless cancelled first.
    void after(std::int64_t ms, std::function<void()> fn)
    {
        auto id = std::make_shared<TimerId>(0);
        *id = scheduler_.after(ms, [this, alive = alive_, id, fn = std::move(fn)] {
            if (!*alive)
                return;
            forget(*id);
            fn();
        });
        pending_.push_back(*id);
    }

    void cancelAll()
    {
        for (TimerId id : pending_)
            scheduler_.cancel(id);
        pending_.clear();
    }

    bool pending() const { return !pending_.empty(); }
    Scheduler& scheduler() { return scheduler_; }

private:
    void forget(TimerId id) { pending_.erase(std::remove(pending_.begin(), pending_.end(), id), pending_.end()); }

    Scheduler& scheduler_;
    std::vector<TimerId> pending_;
    // Guards against a call that was already on its way when the owner died.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tarvos
