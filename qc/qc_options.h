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
    std::optional<std::string> unitId = std::nullopt;   // the module's identity ("PORT@ID", "PORT=VERSION@ID")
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
    // Where the results are stored: absent without --db, empty for the
    // default SQLite file, else the URL given.
    std::optional<std::string> db;
    bool pushSpool = false;                    // only push the spool to the database
    std::string station;                       // empty: the host name
    std::string operatorName;                  // empty: the login name
    bool unitIdsFromInput = false;             // "--unit-id -": one line per port from standard input
    // C/N0 over a measuring time after identification: against a golden
    // receiver on the same antenna (the mean difference over the satellites
    // both track must stay within maxCn0Delta), and/or the mean of the four
    // strongest satellites at least minCn0.
    std::optional<std::string> golden;         // the golden receiver's port
    std::optional<double> maxCn0Delta;         // dB
    std::optional<int> minElevationDeg;        // satellites below are not compared
    std::optional<double> minCn0;              // dB-Hz
    std::optional<double> durationSeconds;     // the measuring time
    bool measuresCn0() const { return golden.has_value() || minCn0.has_value(); }

    // The version expected of the receiver on port, if any.
    std::optional<std::string> expectedVersionOf(const QcPort& port) const
    {
        return port.expectVersion ? port.expectVersion : expectVersion;
    }
};

// tarvos-qc report --db URL [--since DATE] [--station S] --out FILE [--csv DIR]
struct QcReportOptions {
    std::string db;                       // as for --db; empty: the default SQLite file
    std::optional<std::string> since;     // YYYY-MM-DD
    std::optional<std::string> station;
    std::string out;                      // the HTML page
    std::string csvFolder;                // empty: no CSV files
};

struct QcCommandLine {
    enum class Action { Run, Help, Version, Error, Report };
    Action action = Action::Run;
    QcOptions options;
    QcReportOptions report;
    std::string error;   // the reason when action is Error
};

// A unit identity as a barcode scanner types it: printable, at most 64
// characters, blanks at either end dropped. Empty when it cannot be one.
std::optional<std::string> ReadUnitId(std::string_view line);

// args: the arguments after the program name.
QcCommandLine ParseQcCommandLine(const std::vector<std::string>& args);
std::string QcHelpText(std::string_view programName);


} // namespace tarvos
