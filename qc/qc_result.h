// What the production check found on one port, and how it is reported: one
// JSON object per port for scripts, a table for the operator.
#pragma once

#include "families/restart_kind.h"
#include "stats/compare.h"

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

// The receiver's EPO assistance data as its status reply gives it, and how
// long it stays valid as the AGPS dialog words it.
struct QcEpoStatus {
    int sets = 0;          // six-hour sets held
    int week = 0;          // GPS week and second of the week the first set starts
    int timeOfWeek = 0;
    std::string validity;  // "AGPS data is valid for 6 day(s) 23 hour(s)", "AGPS data is empty !", ...
};

struct QcEpoResult {
    bool updateAsked = false;
    std::optional<QcEpoStatus> before;
    // Once an update was asked: true when the data was uploaded, false when
    // the receiver's data was still fresh and nothing was sent.
    std::optional<bool> updated;
    std::optional<double> downloadSeconds;
    std::optional<double> uploadSeconds;
    int packets = 0;                           // data packets uploaded
    std::optional<QcEpoStatus> after;          // the status read back after the upload
};

// A satellite as the last complete satellite table showed it.
struct QcSatellite {
    char system = 'G';     // the constellation's letter, as over the chart's bars
    int prn = 0;
    int cn0 = 0;           // dB-Hz; 0 when not tracked
    int elevation = 0;
    bool used = false;     // used in the fix
};

// C/N0 measured over the measuring time: against the golden receiver (this
// receiver minus the golden, over the satellites both track) and/or the mean
// of the four strongest satellites.
struct QcCn0Result {
    double durationSeconds = 0;
    std::optional<std::string> golden;             // the golden's port
    std::optional<double> maxDelta;                // dB
    std::optional<int> minElevation;               // degrees
    std::optional<stats::TCompareFigures> compare; // once measured against the golden
    std::optional<bool> deltaPass;
    std::optional<double> minCn0;                  // dB-Hz
    std::optional<double> topFourMean;             // dB-Hz, once an epoch had four satellites
    std::optional<bool> minCn0Pass;
};

struct QcResult {
    std::string port;
    bool golden = false;                       // the golden receiver's own check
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
    // The EPO step, when asked for.
    std::optional<QcEpoResult> epo;
    // The C/N0 checks, when asked for.
    std::optional<QcCn0Result> cn0;
    // The satellites of the last table in which one was tracked.
    std::vector<QcSatellite> satellites;
    // Why the port fails, in the order found; empty when it passes.
    std::vector<std::string> failures;
    // Notes that do not fail the port (an unidentified receiver, say).
    std::vector<std::string> notes;

    bool pass() const { return failures.empty(); }
    // The failures joined with "; "; empty when the port passes.
    std::string reason() const;
};

// The golden-sample verdict: figures are this receiver minus the golden
// over the satellites both tracked; it passes when there was at least one
// such satellite and the mean difference is within ±maxDelta.
void JudgeAgainstGolden(QcResult& result, const stats::TCompareFigures& figures);

// One line of JSON, without its line end.
std::string ResultJson(const QcResult& result);
// The readable table of all ports, one line each, with a heading.
std::string ResultTable(const std::vector<QcResult>& results);

} // namespace tarvos
