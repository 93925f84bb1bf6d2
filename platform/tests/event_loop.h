// Turning Qt's event loop from a test (sleeping in the loop, not spinning).
#pragma once

#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace tarvos::testing {

// Runs the event loop for ms milliseconds.
inline void RunEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until done() holds (checked every few milliseconds) or
// limitMs pass; returns done().
inline bool RunEventsUntil(const std::function<bool()>& done, int limitMs = 5000)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(2);
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

} // namespace tarvos::testing
