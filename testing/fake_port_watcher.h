// A port watcher for tests: the test says when the device tree changed.
#pragma once

#include "base/port_watcher.h"

namespace tarvos::testing {

class FakePortWatcher : public PortWatcher {
public:
    void start(std::function<void()> changed) override { changed_ = std::move(changed); }
    void stop() override { changed_ = {}; }
    bool started() const { return static_cast<bool>(changed_); }
    // The device tree changed.
    void fire()
    {
        if (changed_)
            changed_();
    }

private:
    std::function<void()> changed_;
};

} // namespace tarvos::testing
