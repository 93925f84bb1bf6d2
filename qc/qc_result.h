// What the production check found on one port, and how it is reported: one
// JSON object per port for scripts, a table for the operator.
#pragma once

#include "families/restart_kind.h"

#include <optional>
#include <string>
#include <vector>

namespace tarvos {

struct TtffStatistics {
    double min = 0;
    double median = 0;   // the middle time; the mean of the two middle ones for an even count
    double max = 0;
};
std::optional<TtffStatistics> StatisticsOf(std::vector<double> seconds);

struct QcResult {
    std::string port;
    int baud = 0;                              // the rate the receiver was heard at; 0 when never
    std::optional<std::string> family;         // the chip family's name once identified
    std::optional<std::string> version;        // the firmware version text once read
    // Expected version and the QC panel's verdict on it.
    std::optional<std::string> expectedVersion;
    std::optional<bool> versionPass;
    // Restarts asked for, their times to fix in seconds, and the limit on the median.
    TRestartKind restart = TRestartKind::None;
    int restartsAsked = 0;
    std::vector<double> ttffSeconds;
    std::optional<double> maxTtffSeconds;
    std::optional<bool> ttffPass;
    // Why the port fails, in the order found; empty when it passes.
    std::vector<std::string> failures;
    // Notes that do not fail the port (an unidentified receiver, say).
    std::vector<std::string> notes;

    bool pass() const { return failures.empty(); }
    // The failures joined with "; "; empty when the port passes.
    std::string reason() const;
};

// One line of JSON, without its line end.
std::string ResultJson(const QcResult& result);
// The readable table of all ports, one line each, with a heading.
std::string ResultTable(const std::vector<QcResult>& results);

} // namespace tarvos
