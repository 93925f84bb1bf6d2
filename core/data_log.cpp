// The data log as the window sees it: its button, the logging available or
// not, the capture's header and the program's exit.
#include "core/tarvos_core.h"

#include <cstdio>

namespace tarvos {

void TarvosCore::setLoggingAvailable(bool on) { window_.setLoggingAvailable(on); }

void TarvosCore::TBStartLogClick(bool ctrlHeld)
{
    // A log button that cannot log says why instead of doing nothing.
    if (!window_.loggingAvailable()) {
        prompter_.message(BoxIcon::Information, std::string(LoggingUnavailableText));
        return;
    }
    if (!window_.controls().logEnabled) {
        prompter_.message(BoxIcon::Information, "Logging is not available while the receiver is suspended.");
        return;
    }
    Log.TBStartLogClick(ctrlHeld);
}

std::optional<std::string> TarvosCore::CaptureHeader() const
{
    if (!session_.recognised())
        return std::nullopt;
    const std::string& caption = window_.caption();
    const std::string from9th = caption.size() > 8 ? caption.substr(8) : std::string();
    char header[512];
    std::snprintf(header, sizeof header, "[%s @ %d bps]==[%s]== ", Port.portName().c_str(), Port.baudRate(),
                  from9th.c_str());
    return std::string(header) + "\r\n\r\n";
}

} // namespace tarvos
