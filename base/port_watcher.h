// Tells the program when serial devices may have come or gone (a USB-serial
// receiver plugged in or pulled). The program then lists the ports again and
// compares; a notice with nothing changed costs one listing.
#pragma once

#include <functional>

namespace tarvos {

class PortWatcher {
public:
    virtual ~PortWatcher() = default;
    // From now on, changed runs on the event thread after each change.
    virtual void start(std::function<void()> changed) = 0;
    virtual void stop() = 0;
};

} // namespace tarvos
