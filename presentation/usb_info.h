// The USB connection info window's list: one line per port that came or went
// since the window was last closed with OK, the latest last.
#pragma once

#include "base/colour.h"

#include <string>
#include <string_view>
#include <vector>

namespace tarvos {

inline constexpr std::string_view NoPortLine = "No any COM Port exist !";
std::string PortRemovedLine(std::string_view port);   // " (ttyUSB0) Remove !   "
std::string PortPluggedLine(std::string_view port);   // " (ttyUSB0) Plug In !   "

// The window's pictures by index.
enum class UsbPicture { RemovedLatest = 0, PluggedLatest = 1, RemovedOlder = 2, PluggedOlder = 3, NoPort = 4 };
inline constexpr int UsbPictureCount = 5;
// A line is told apart by its text: "exist" (no port left), "Remove" (a port
// went) or anything else (a port came). The latest line has the bright
// pictures and yellow text, older ones the grey.
UsbPicture UsbInfoPicture(std::string_view line, bool latest);
inline constexpr Rgb UsbLatestText{255, 255, 0};
inline constexpr Rgb UsbOlderText{128, 128, 128};
inline constexpr Rgb UsbInfoBackground{128, 0, 64};

class UsbConnectionInfo {
public:
    // A port event: a line for the list, and the latest event.
    void Add(std::string line);
    // OK: the list empties (the window closes).
    void Ok() { Lines.clear(); }
    // The window activates: an empty list shows the latest event alone.
    void Activate();

    std::vector<std::string> Lines;
    std::string LatestEvent;
};

} // namespace tarvos
