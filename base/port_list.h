// The serial ports present right now, by name as the system gives them
// ("ttyUSB0", "ttyS0"), plus any device paths the program was told about
// (a pseudo terminal named on the command line, the demo receiver's).
#pragma once

#include <string>
#include <vector>

namespace tarvos {

class PortList {
public:
    virtual ~PortList() = default;
    // In the order the system enumerates them (not sorted), added device
    // paths last. Asking again enumerates again.
    virtual std::vector<std::string> ports() = 0;
};

} // namespace tarvos
