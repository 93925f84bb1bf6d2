/*
 * Builds the USB info window's port lines and picks each line's picture from its text and whether
 * it is the latest. UsbConnectionInfo keeps every line added since the last OK, plus the latest
 * event, which outlives an OK.
 */
#include "presentation/usb_info.h"

namespace tarvos {

std::string PortRemovedLine(std::string_view port) { return " (" + std::string(port) + ") Remove !   "; }
std::string PortPluggedLine(std::string_view port) { return " (" + std::string(port) + ") Plug In !   "; }

UsbPicture UsbInfoPicture(std::string_view line, bool latest)
{
    // The no-port line is tested first, so a line with "exist" gets the no-port picture even if it
    // also says "Remove".
    if (line.find("exist") != std::string_view::npos)
        return UsbPicture::NoPort;
    const bool removed = line.find("Remove") != std::string_view::npos;
    if (latest)
        return removed ? UsbPicture::RemovedLatest : UsbPicture::PluggedLatest;
    return removed ? UsbPicture::RemovedOlder : UsbPicture::PluggedOlder;
}

void UsbConnectionInfo::Add(std::string line)
{
    LatestEvent = line;
    Lines.push_back(std::move(line));
}

void UsbConnectionInfo::Activate()
{
    // After OK empties the list, a reopened window still shows the last event. A list that still
    // has lines gets no copy of it.
    if (Lines.empty() && !LatestEvent.empty())
        Lines.push_back(LatestEvent);
}

} // namespace tarvos
