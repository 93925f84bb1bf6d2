#include "platform/qt_port_list.h"

#include "core/command_line.h"

#include <QSerialPortInfo>

#include <algorithm>

#include <sys/stat.h>

namespace tarvos {

std::vector<std::string> QtPortList::systemPorts()
{
    std::vector<std::string> names;
    for (const auto& info : QSerialPortInfo::availablePorts())
        names.push_back(info.portName().toStdString());
    return names;
}

bool QtPortList::pathExists(const std::string& path)
{
    // A link is followed to its device; a dangling one counts as gone.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::vector<std::string> QtPortList::ports()
{
    auto names = systemPorts();
    // A network source ("tcp://…", "udp://…") has no path: it stays listed.
    for (const auto& extra : extras_)
        if (std::find(names.begin(), names.end(), extra) == names.end() &&
            (IsNetworkSource(extra) || pathExists(extra)))
            names.push_back(extra);
    return names;
}

void QtPortList::addExtraPort(const std::string& path)
{
    if (!path.empty() && std::find(extras_.begin(), extras_.end(), path) == extras_.end())
        extras_.push_back(path);
}

void QtPortList::removeExtraPort(const std::string& path)
{
    extras_.erase(std::remove(extras_.begin(), extras_.end(), path), extras_.end());
}

} // namespace tarvos
