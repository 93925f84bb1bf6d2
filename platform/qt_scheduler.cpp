/*
 * Runs one-shot callbacks after a delay on top of Qt timers. A hidden QObject receives the timer
 * events and passes each timer id to fire. Two maps link the scheduler's own ids to Qt timer ids
 * and back, so that cancel and fire can each find an entry and remove both sides.
 */
#include "platform/qt_scheduler.h"

#include <QObject>
#include <QTimerEvent>

#include <algorithm>
#include <climits>

namespace tarvos {

// Receives the timer events of the scheduler's Qt timers.
class QtScheduler::TimerHost : public QObject {
public:
    explicit TimerHost(QtScheduler& owner) : owner_(owner) {}

protected:
    void timerEvent(QTimerEvent* event) override { owner_.fire(event->timerId()); }

private:
    QtScheduler& owner_;
};

namespace {
constexpr std::int64_t PreciseLimitMs = 5;
}

// The monotonic clock starts here, so nowMs counts from the scheduler's creation.
QtScheduler::QtScheduler() : host_(std::make_unique<TimerHost>(*this)) { clock_.start(); }

QtScheduler::~QtScheduler()
{
    for (const auto& [qtTimer, id] : byQtTimer_)
        host_->killTimer(qtTimer);
}

std::int64_t QtScheduler::nowMs() const { return clock_.elapsed(); }

TimerId QtScheduler::after(std::int64_t ms, std::function<void()> fn)
{
    // Negative delays become 0 and delays beyond the int range are capped, since startTimer takes
    // an int.
    const int delay = static_cast<int>(std::clamp<std::int64_t>(ms, 0, INT_MAX));
    const auto type = delay <= PreciseLimitMs ? Qt::PreciseTimer : Qt::CoarseTimer;
    const int qtTimer = host_->startTimer(delay, type);
    if (qtTimer == 0)
        return 0; // not on the scheduler's thread, or no event loop support
    // Ids come from a counter of the scheduler's own, starting at 1, so 0 stays free to mean
    // failure and ids are not reused the way Qt timer ids are.
    const TimerId id = ++nextId_;
    pending_.emplace(id, Pending{qtTimer, std::move(fn)});
    byQtTimer_.emplace(qtTimer, id);
    return id;
}

void QtScheduler::cancel(TimerId id)
{
    const auto it = pending_.find(id);
    if (it == pending_.end())
        return;
    host_->killTimer(it->second.qtTimer);
    byQtTimer_.erase(it->second.qtTimer);
    pending_.erase(it);
}

void QtScheduler::fire(int qtTimer)
{
    // Qt timers repeat: stop this one first; its id may be reused at once.
    host_->killTimer(qtTimer);
    const auto byQt = byQtTimer_.find(qtTimer);
    if (byQt == byQtTimer_.end())
        return;
    const auto it = pending_.find(byQt->second);
    byQtTimer_.erase(byQt);
    if (it == pending_.end())
        return;
    auto fn = std::move(it->second.fn);
    pending_.erase(it);
    // The entry is erased before fn runs, so fn may schedule or cancel freely, and cancelling its
    // own id does nothing.
    if (fn)
        fn();
}

} // namespace tarvos
