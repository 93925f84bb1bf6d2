// The port list from QSerialPortInfo (names as it gives them: ttyUSB0,
// ttyACM0, ttyS0), plus device paths added at run time (a pseudo terminal
// named on the command line, the demo receiver's, a link such as /dev/gps0)
// while they exist: a path joins the list when its device appears and leaves
// it when the device goes.
#pragma once

#include "base/port_list.h"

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
    // The added path leads to a device now.
    virtual bool pathExists(const std::string& path);

private:
    std::vector<std::string> extras_;
};

} // namespace tarvos
