// What the core is handed at construction besides the scheduler, port,
// prompter, view and decoder: the clocks, the port list, the clock setter,
// the port watcher, the log's files and folders and the seams of the
// families and instruments. Every member may stay empty; the core then uses
// a harmless default (a zero clock, no ports, no watcher, the disk).
#pragma once

#include "base/clock_setter.h"
#include "base/port_watcher.h"
#include "util/helpers.h"

#include <functional>
#include <string>
#include <vector>

namespace tarvos {

class LogFileSystem;
class ReceiverHooks;

struct CoreEnvironment {
    // The computer's clock as UTC (for the GPS-to-computer time stamp).
    std::function<double()> utcNow;
    // The local clock, for the names the log's save dialog proposes.
    std::function<DateTime()> localNow;
    // Minutes the system's zone is ahead of UTC at that moment.
    std::function<int(DateTime utc)> timeZoneBias;
    // Lists the serial ports (at start, on hot-plug, after a failed open).
    std::function<std::vector<std::string>()> listPorts;
    ReceiverHooks* hooks = nullptr;
    ClockSetter* clockSetter = nullptr;
    // Watched from construction until the core goes.
    PortWatcher* portWatcher = nullptr;
    // The log's file system (null: the disk) and the save dialog's folders.
    LogFileSystem* logFiles = nullptr;
    std::string logFolder;
    std::string homeFolder;
};

} // namespace tarvos
