// The command line of tarvos-qc, the production check that runs without a
// window:
//
//   tarvos-qc [OPTIONS] PORT[=VERSION]...
//
// Every PORT is checked at once, each on its own connection. A VERSION after
// "=" is the version text expected of the receiver on that port; it overrides
// --expect-version for that port.
#pragma once

#include "families/restart_kind.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvos {

struct QcPort {
    std::string name;                          // "ttyUSB0" or a device path
    std::optional<std::string> expectVersion;  // this port's own expectation
};

struct QcOptions {
    std::vector<QcPort> ports;
    std::optional<int> baud = 9600;            // empty: find the rate ("--baud auto")
    std::optional<std::string> expectVersion;  // for every port without its own
    TRestartKind restart = TRestartKind::None;
    int repeat = 1;
    std::optional<double> maxTtffSeconds;      // the median time to fix may not exceed this
    bool epo = false;
    bool epoUpdate = false;
    std::string epoServer;
    double timeoutSeconds = 60;                // per step
    bool sirfToNmea = false;                   // switch a receiver found in SiRF binary to NMEA

    // The version expected of the receiver on port, if any.
    std::optional<std::string> expectedVersionOf(const QcPort& port) const
    {
        return port.expectVersion ? port.expectVersion : expectVersion;
    }
};

struct QcCommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    QcOptions options;
    std::string error;   // the reason when action is Error
};

// args: the arguments after the program name.
QcCommandLine ParseQcCommandLine(const std::vector<std::string>& args);
std::string QcHelpText(std::string_view programName);

// "hot", "cold", "factory".
std::string_view RestartName(TRestartKind kind);

} // namespace tarvos
