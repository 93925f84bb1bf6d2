// The production report: from the stored records, the yield per day and
// station, the failure reasons ranked, the times to fix per family and
// restart kind (histogram and percentiles), the C/N0 distribution and the
// failed units; as one self-contained HTML page (inline SVG, nothing
// fetched) and as CSV tables.
#pragma once

#include "qc/qc_db.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvos {

struct ReportFilter {
    std::optional<std::string> since;     // YYYY-MM-DD: units finished on that day (UTC) or later
    std::optional<std::string> station;
};

struct ReportUnit {
    std::string station;
    std::string finishedAt;
    std::string port;
    std::string family;                   // "unknown" when never identified
    std::string version;
    std::string identity;
    bool pass = false;
    std::string reason;
    std::string day() const { return finishedAt.substr(0, 10); }
};

struct ReportTtff {
    std::string family;
    std::string restart;
    double seconds = 0;
};

struct ReportCn0 {
    std::string family;
    int cn0 = 0;
};

struct ReportData {
    ReportFilter filter;
    std::vector<ReportUnit> units;        // in the order finished
    std::vector<ReportTtff> ttff;
    std::vector<ReportCn0> cn0;           // tracked satellites only
};

bool LoadReportData(DbConnection& db, const ReportFilter& filter, ReportData& data, std::string& error);

struct YieldRow {
    std::string day;
    std::string station;
    int units = 0;
    int passed = 0;
    double percent() const { return units ? 100.0 * passed / units : 0; }
};
// By day, then station.
std::vector<YieldRow> YieldByDayAndStation(const ReportData& data);

struct ReasonRow {
    std::string kind;       // the reason with its particulars ("…", "#") taken out
    int units = 0;          // failed units that gave it
    std::string example;    // one reason as written
};
// Most frequent first; a unit counts once per kind.
std::vector<ReasonRow> RankedFailures(const ReportData& data);
// A failure reason without its particulars: quoted texts become "…", numbers "#".
std::string ReasonKind(const std::string& reason);

struct TtffRow {
    std::string family;
    std::string restart;
    std::vector<double> seconds;   // sorted
    double percentile(double p) const;
};
std::vector<TtffRow> TtffByFamilyAndRestart(const ReportData& data);
// The p-th percentile (0..100) of sorted values, between the closest ranks
// (p = 50 is the median); 0 for no values.
double Percentile(const std::vector<double>& sorted, double p);

struct Histogram {
    double from = 0;
    double width = 1;
    std::vector<int> counts;
};
// Bins of the given width from 0 up to the largest value.
Histogram MakeHistogram(const std::vector<double>& values, double width);
// A round bin width that gives at most 24 bins up to the largest value.
double BinWidthFor(const std::vector<double>& values);

std::string ReportHtml(const ReportData& data, const std::string& generatedAt);
// File name -> contents: yield.csv, failures.csv, ttff.csv, cn0.csv, failed_units.csv.
std::map<std::string, std::string> ReportCsv(const ReportData& data);
// A CSV cell: quoted when it needs to be; a text a spreadsheet would take
// for a formula (=, +, -, @ first) is kept a text.
std::string CsvCell(const std::string& text);
// Text for HTML: & < > " ' escaped.
std::string HtmlText(const std::string& text);

} // namespace tarvos
