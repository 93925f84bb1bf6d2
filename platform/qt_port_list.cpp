#include "platform/qt_port_list.h"

#include <QSerialPortInfo>

#include <algorithm>

namespace tarvos {

std::vector<std::string> QtPortList::systemPorts()
{
    std::vector<std::string> names;
    for (const auto& info : QSerialPortInfo::availablePorts())
        names.push_back(info.portName().toStdString());
    return names;
}

std::vector<std::string> QtPortList::ports()
{
    auto names = systemPorts();
    for (const auto& extra : extras_)
        if (std::find(names.begin(), names.end(), extra) == names.end())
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
