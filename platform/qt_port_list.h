// The port list from QSerialPortInfo (names as it gives them: ttyUSB0,
// ttyACM0, ttyS0), plus device paths added at run time (a pseudo terminal
// named on the command line, the demo receiver's), which stay in the list
// whether or not the system lists them.
#pragma once

#include "core/port_list.h"

#include <string>
#include <vector>

namespace tarvos {

class QtPortList : public PortList {
public:
    std::vector<std::string> ports() override;

    void addExtraPort(const std::string& path);
    void removeExtraPort(const std::string& path);
    const std::vector<std::string>& extraPorts() const { return extras_; }

protected:
    // The system's list; a seam for tests.
    virtual std::vector<std::string> systemPorts();

private:
    std::vector<std::string> extras_;
};

} // namespace tarvos
