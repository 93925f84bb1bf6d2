/*
 * Builds the production report from stored QC results. LoadReportData reads units, times to fix
 * and C/N0 values, filtered by date and station, into ReportData. The aggregators then derive
 * yield per day and station, failure kinds ranked by unit count, and time-to-fix distributions per
 * family and restart. ReportHtml renders all of this as one HTML page with inline SVG bar charts,
 * and ReportCsv writes the same tables as CSV text keyed by file name. All text placed in HTML
 * passes through HtmlText, and every CSV cell passes through CsvCell.
 */
#include "qc/qc_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace tarvos {

namespace {

// Formats with a fixed number of decimals, e.g. Fixed(3.14159, 2) gives "3.14"; output longer than
// 47 characters is cut off by snprintf.
std::string Fixed(double v, int decimals)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// The WHERE clause of the filter on units u joined to runs r, and its values.
std::string Where(const ReportFilter& f, std::vector<DbValue>& params)
{
    // "1 = 1" lets each filter append with AND, and the cn0 query appends its own AND clause, so a
    // WHERE is always emitted. Values are pushed in placeholder order, and the same params serve
    // all three queries.
    std::string where = " WHERE 1 = 1";
    if (f.since) {
        where += " AND u.finished_at >= ?";
        params.emplace_back(*f.since);
    }
    if (f.station) {
        where += " AND r.station = ?";
        params.emplace_back(*f.station);
    }
    return where;
}

std::string FamilyOf(const DbValue& v)
{
    // Units with no family text are grouped under "unknown" in every table and chart.
    const std::string f = DbText(v);
    return f.empty() ? "unknown" : f;
}

// --- SVG -----------------------------------------------------------------------------------

constexpr const char* BarColour = "#2f6fb3";
constexpr const char* PassColour = "#3a9a4a";
constexpr const char* FailColour = "#c8402f";

// One bar of SvgBars: label under it, value as its height, title as its hover text.
struct Bar {
    std::string label;
    double value = 0;
    std::string title;   // the tooltip
};

// A bar chart: bars from the base line up, value labels over them, the
// category labels under them; maxValue 0 scales to the largest bar.
std::string SvgBars(const std::vector<Bar>& bars, const char* colour, double maxValue, const std::string& caption)
{
    // Geometry in pixels: the plot area runs from y = 20 down to the base line at y = 180, a
    // height of 160. top_value is the larger of maxValue and the tallest bar, and becomes 1 when
    // everything is zero, so the division below never divides by zero. With 10 bars each slot is
    // (640 - 40 - 10) / 10 = 59 px wide.
    const int width = 640, height = 220, left = 40, bottom = 40, top = 20;
    double top_value = maxValue;
    for (const Bar& b : bars)
        top_value = std::max(top_value, b.value);
    if (top_value <= 0)
        top_value = 1;
    const double slot = bars.empty() ? 0 : static_cast<double>(width - left - 10) / static_cast<double>(bars.size());
    std::string svg = "<svg class=\"plot\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
                      "\" height=\"" + std::to_string(height) + "\" role=\"img\" aria-label=\"" + HtmlText(caption) +
                      "\">";
    const int base = height - bottom;
    svg += "<line x1=\"" + std::to_string(left) + "\" y1=\"" + std::to_string(base) + "\" x2=\"" +
           std::to_string(width - 5) + "\" y2=\"" + std::to_string(base) + "\" stroke=\"#444\"/>";
    // The scale label at the top shows no decimals for a whole top value (100) and one decimal
    // otherwise (12.5).
    svg += "<text x=\"2\" y=\"" + std::to_string(top + 4) + "\" font-size=\"10\">" + HtmlText(Fixed(top_value, top_value == std::floor(top_value) ? 0 : 1)) +
           "</text>";
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const Bar& b = bars[i];
        // Negative values are drawn with zero height. A bar equal to top_value reaches y = 20.
        const double h = (base - top) * std::max(0.0, b.value) / top_value;
        // Each bar leaves 10 % of its slot on either side; in a 59 px slot the bar is 47.2 px wide
        // and starts 5.9 px in.
        const double x = left + slot * static_cast<double>(i) + slot * 0.1;
        const double w = std::max(1.0, slot * 0.8);
        svg += "<rect class=\"bar\" x=\"" + Fixed(x, 1) + "\" y=\"" + Fixed(base - h, 1) + "\" width=\"" + Fixed(w, 1) +
               "\" height=\"" + Fixed(h, 1) + "\" fill=\"" + colour + "\"><title>" + HtmlText(b.title) +
               "</title></rect>";
        // Labels only where there is room for them.
        if (bars.size() <= 24) {
            svg += "<text x=\"" + Fixed(x + w / 2, 1) + "\" y=\"" + std::to_string(base + 14) +
                   "\" font-size=\"10\" text-anchor=\"middle\">" + HtmlText(b.label) + "</text>";
        }
    }
    svg += "<text x=\"" + std::to_string(left) + "\" y=\"" + std::to_string(height - 6) + "\" font-size=\"11\">" +
           HtmlText(caption) + "</text></svg>";
    return svg;
}

std::string HistogramSvg(const std::vector<double>& values, double width, const std::string& unit,
                         const std::string& caption)
{
    // Each bar is labelled with its bin's lower edge, with one decimal only for bins narrower than
    // 1. With width 5, bin 2 is labelled "10" and its tooltip reads "10–15 dB-Hz: n".
    const Histogram h = MakeHistogram(values, width);
    std::vector<Bar> bars;
    for (std::size_t i = 0; i < h.counts.size(); ++i) {
        const double from = h.from + h.width * static_cast<double>(i);
        const std::string range = Fixed(from, h.width < 1 ? 1 : 0) + "–" + Fixed(from + h.width, h.width < 1 ? 1 : 0);
        bars.push_back({Fixed(from, h.width < 1 ? 1 : 0), static_cast<double>(h.counts[i]),
                        range + " " + unit + ": " + std::to_string(h.counts[i])});
    }
    return SvgBars(bars, BarColour, 0, caption);
}

// Builds one table row, escaping every cell; head selects th cells for a header row.
std::string Row(const std::vector<std::string>& cells, bool head = false)
{
    std::string row = "<tr>";
    for (const std::string& c : cells)
        row += (head ? "<th>" : "<td>") + HtmlText(c) + (head ? "</th>" : "</td>");
    return row + "</tr>\n";
}

// Joins the cells with commas and ends the line with CRLF.
std::string CsvLine(const std::vector<std::string>& cells)
{
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i)
        line += (i ? "," : "") + CsvCell(cells[i]);
    return line + "\r\n";
}

// Splits a unit's reason at each "; " and drops empty parts: "a; ; b" gives {"a", "b"}, and a
// trailing "; " adds nothing. The start <= size test lets text after the last separator be read.
std::vector<std::string> SplitReasons(const std::string& reason)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= reason.size()) {
        const std::size_t end = reason.find("; ", start);
        const std::string part = reason.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!part.empty())
            parts.push_back(part);
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    return parts;
}

} // namespace

bool LoadReportData(DbConnection& db, const ReportFilter& filter, ReportData& data, std::string& error)
{
    // data is cleared first; when a later query fails, it holds whatever the earlier queries
    // already loaded.
    data = ReportData{};
    data.filter = filter;
    std::vector<DbValue> params;
    const std::string where = Where(filter, params);
    std::vector<DbRow> rows;
    // Units come back in finishing order, with id breaking ties, so RankedFailures takes the
    // earliest failure as each kind's example.
    if (!db.exec("SELECT r.station, u.finished_at, u.port, u.family, u.version, u.unit_identity, u.pass, u.reason"
                 " FROM units u JOIN runs r ON r.id = u.run_id" + where + " ORDER BY u.finished_at, u.id",
                 params, &rows, error))
        return false;
    for (const DbRow& r : rows)
        data.units.push_back({DbText(r[0]), DbText(r[1]), DbText(r[2]), FamilyOf(r[3]), DbText(r[4]), DbText(r[5]),
                              DbDouble(r[6]) != 0, DbText(r[7])});
    rows.clear();
    if (!db.exec("SELECT u.family, t.restart, t.seconds FROM ttff t JOIN units u ON u.id = t.unit_ref"
                 " JOIN runs r ON r.id = u.run_id" + where + " ORDER BY t.id",
                 params, &rows, error))
        return false;
    for (const DbRow& r : rows)
        data.ttff.push_back({FamilyOf(r[0]), DbText(r[1]), DbDouble(r[2])});
    rows.clear();
    // Zero C/N0 values are left out of every figure.
    if (!db.exec("SELECT u.family, c.cn0 FROM cn0 c JOIN units u ON u.id = c.unit_ref JOIN runs r ON r.id = u.run_id" +
                     where + " AND c.cn0 > 0 ORDER BY c.id",
                 params, &rows, error))
        return false;
    for (const DbRow& r : rows)
        data.cn0.push_back({FamilyOf(r[0]), static_cast<int>(DbDouble(r[1]))});
    return true;
}

std::vector<YieldRow> YieldByDayAndStation(const ReportData& data)
{
    // The map key (day, station) returns the rows sorted by day first, then by station.
    std::map<std::pair<std::string, std::string>, YieldRow> rows;
    for (const ReportUnit& u : data.units) {
        YieldRow& row = rows[{u.day(), u.station}];
        row.day = u.day();
        row.station = u.station;
        ++row.units;
        row.passed += u.pass ? 1 : 0;
    }
    std::vector<YieldRow> list;
    for (auto& [key, row] : rows)
        list.push_back(row);
    return list;
}

std::string ReasonKind(const std::string& reason)
{
    // Reduces a reason to a kind so that reasons differing only in values are counted together.
    // Quoted text becomes "…" and each number becomes #: `version "1.2", got 3.1.4 after 12.5 s`
    // gives `version "…", got # after # s`. A quote with no closing quote stays as it is. A point
    // is kept when no digit follows it, so "5." gives "#.", and "-3" gives "-#".
    std::string kind;
    for (std::size_t i = 0; i < reason.size(); ++i) {
        const char c = reason[i];
        if (c == '"') {
            const std::size_t close = reason.find('"', i + 1);
            if (close != std::string::npos) {
                kind += "\"…\"";
                i = close;
                continue;
            }
        }
        if (c >= '0' && c <= '9') {
            // A number: digits with points inside ("12.5", "3.1.4").
            while (i + 1 < reason.size() &&
                   ((reason[i + 1] >= '0' && reason[i + 1] <= '9') ||
                    (reason[i + 1] == '.' && i + 2 < reason.size() && reason[i + 2] >= '0' && reason[i + 2] <= '9')))
                ++i;
            kind += '#';
            continue;
        }
        kind += c;
    }
    return kind;
}

std::vector<ReasonRow> RankedFailures(const ReportData& data)
{
    // A kind is counted at most once per failed unit, even when that unit has several reasons of
    // the same kind. The example is the first matching reason in loading order.
    std::map<std::string, ReasonRow> byKind;
    for (const ReportUnit& u : data.units) {
        if (u.pass)
            continue;
        std::set<std::string> seen;
        for (const std::string& reason : SplitReasons(u.reason)) {
            const std::string kind = ReasonKind(reason);
            if (!seen.insert(kind).second)
                continue;
            ReasonRow& row = byKind[kind];
            row.kind = kind;
            if (row.example.empty())
                row.example = reason;
            ++row.units;
        }
    }
    std::vector<ReasonRow> list;
    for (auto& [kind, row] : byKind)
        list.push_back(row);
    // Sorted by unit count, highest first; stable_sort keeps kinds with equal counts in the map's
    // alphabetical order.
    std::stable_sort(list.begin(), list.end(), [](const ReasonRow& a, const ReasonRow& b) { return a.units > b.units; });
    return list;
}

double Percentile(const std::vector<double>& sorted, double p)
{
    if (sorted.empty())
        return 0;
    const double rank = std::clamp(p, 0.0, 100.0) / 100.0 * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(rank));
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (sorted[above] - sorted[below]) * (rank - static_cast<double>(below));
}

double TtffRow::percentile(double p) const { return Percentile(seconds, p); }

// Each row holds at least one value and is sorted ascending, so Percentile works on it and front()
// and back() are the minimum and maximum.
std::vector<TtffRow> TtffByFamilyAndRestart(const ReportData& data)
{
    std::map<std::pair<std::string, std::string>, TtffRow> rows;
    for (const ReportTtff& t : data.ttff) {
        TtffRow& row = rows[{t.family, t.restart}];
        row.family = t.family;
        row.restart = t.restart;
        row.seconds.push_back(t.seconds);
    }
    std::vector<TtffRow> list;
    for (auto& [key, row] : rows) {
        std::sort(row.seconds.begin(), row.seconds.end());
        list.push_back(std::move(row));
    }
    return list;
}

// Builds bins starting at 0 with equal width; a width of 0 or less becomes 1. With top 12 and
// width 5 there are 3 bins: [0,5), [5,10) and [10,15). With top exactly 10 there are also 3, and
// 10 falls in the third. The count is capped at 1000 bins. Values past the cap land in the last
// bin, negative values land in bin 0, and empty input gives one empty bin.
Histogram MakeHistogram(const std::vector<double>& values, double width)
{
    Histogram h;
    h.width = width > 0 ? width : 1;
    double top = 0;
    for (double v : values)
        top = std::max(top, v);
    // A value on a bin's upper edge belongs to the next bin.
    const auto bins = static_cast<std::size_t>(std::floor(top / h.width)) + 1;
    h.counts.assign(std::min<std::size_t>(bins, 1000), 0);
    for (double v : values) {
        const auto bin = static_cast<std::size_t>(std::max(0.0, std::floor(v / h.width)));
        ++h.counts[std::min(bin, h.counts.size() - 1)];
    }
    return h;
}

// Picks the first step with top / w < 24, which means at most 24 bins, the limit up to which
// SvgBars still draws labels. A top of 100 gives 5 (100 / 5 = 20). Times of 14400 s or more get
// hourly bins.
double BinWidthFor(const std::vector<double>& values)
{
    double top = 0;
    for (double v : values)
        top = std::max(top, v);
    for (double w : {0.5, 1.0, 2.0, 5.0, 10.0, 20.0, 30.0, 60.0, 120.0, 300.0, 600.0})
        if (top / w < 24)
            return w;
    return 3600;
}

// Escapes the five characters that are special in HTML text and attributes. Control bytes other
// than newline and tab become '?', and bytes from 0x80 up, such as UTF-8 sequences, pass through
// unchanged.
std::string HtmlText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default:
            out += (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') ? '?' : c;
        }
    }
    return out;
}

// A cell starting with =, +, -, @, tab or CR gets a leading apostrophe so spreadsheets do not read
// it as a formula; "-3", for example, becomes '-3. A cell holding a comma, quote, CR or LF is then
// quoted with its quotes doubled: `say "hi", ok` becomes `"say ""hi"", ok"`.
std::string CsvCell(const std::string& text)
{
    std::string cell = text;
    if (!cell.empty() && (cell[0] == '=' || cell[0] == '+' || cell[0] == '-' || cell[0] == '@' || cell[0] == '\t' ||
                          cell[0] == '\r'))
        cell.insert(cell.begin(), '\'');
    if (cell.find_first_of(",\"\r\n") == std::string::npos)
        return cell;
    std::string quoted = "\"";
    for (char c : cell)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// Each aggregate is computed once per page. The Content-Security-Policy blocks every external load
// and allows only the inline style, so the page and its charts stand alone.
std::string ReportHtml(const ReportData& data, const std::string& generatedAt)
{
    const std::vector<YieldRow> yield = YieldByDayAndStation(data);
    const std::vector<ReasonRow> reasons = RankedFailures(data);
    const std::vector<TtffRow> ttff = TtffByFamilyAndRestart(data);
    int passed = 0;
    for (const ReportUnit& u : data.units)
        passed += u.pass ? 1 : 0;

    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">"
        "<title>Tarvos production report</title><style>"
        "body{font-family:sans-serif;margin:24px;color:#222}h1{font-size:22px}h2{font-size:17px;margin-top:28px}"
        "table{border-collapse:collapse;margin:8px 0}td,th{border:1px solid #bbb;padding:3px 8px;font-size:13px;"
        "text-align:left}th{background:#eee}.fail{color:" +
        std::string(FailColour) + "}.pass{color:" + PassColour +
        "}.plots{display:flex;flex-wrap:wrap;gap:12px}.muted{color:#777}"
        "</style></head><body>\n<h1>Production report</h1>\n<p>";
    std::string scope = "All stored results";
    if (data.filter.since)
        scope += " since " + *data.filter.since;
    if (data.filter.station)
        scope += ", station " + *data.filter.station;
    html += HtmlText(scope) + ". Generated " + HtmlText(generatedAt) + " (times in UTC).</p>\n";
    html += "<p><b>" + std::to_string(data.units.size()) + "</b> units, <b class=\"pass\">" + std::to_string(passed) +
            "</b> passed, <b class=\"fail\">" + std::to_string(data.units.size() - static_cast<std::size_t>(passed)) +
            "</b> failed";
    // Yield is shown only when there are units, which avoids dividing by zero.
    if (!data.units.empty())
        html += ": yield " + Fixed(100.0 * passed / static_cast<double>(data.units.size()), 1) + " %";
    html += ".</p>\n";

    html += "<h2 id=\"yield\">Yield per day and station</h2>\n";
    if (yield.empty()) {
        html += "<p class=\"muted\">No units.</p>\n";
    } else {
        std::vector<Bar> bars;
        for (const YieldRow& y : yield)
            bars.push_back({y.day.substr(5) + " " + y.station, y.percent(),
                            y.day + " " + y.station + ": " + Fixed(y.percent(), 1) + " % of " +
                                std::to_string(y.units)});
        // A fixed maximum of 100 keeps every yield chart on the same percentage scale.
        html += SvgBars(bars, PassColour, 100, "yield, % of units passed") + "\n<table>" +
                Row({"day", "station", "units", "passed", "yield %"}, true);
        for (const YieldRow& y : yield)
            html += Row({y.day, y.station, std::to_string(y.units), std::to_string(y.passed), Fixed(y.percent(), 1)});
        html += "</table>\n";
    }

    html += "<h2 id=\"failures\">Failure reasons</h2>\n";
    if (reasons.empty()) {
        html += "<p class=\"muted\">No failures.</p>\n";
    } else {
        html += "<table>" + Row({"units", "reason", "example"}, true);
        for (const ReasonRow& r : reasons)
            html += Row({std::to_string(r.units), r.kind, r.example});
        html += "</table>\n";
    }

    html += "<h2 id=\"ttff\">Time to fix per family and restart</h2>\n";
    if (ttff.empty()) {
        html += "<p class=\"muted\">No times to fix.</p>\n";
    } else {
        html += "<table>" + Row({"family", "restart", "fixes", "min s", "p50 s", "p90 s", "p95 s", "max s"}, true);
        for (const TtffRow& t : ttff)
            html += Row({t.family, t.restart, std::to_string(t.seconds.size()), Fixed(t.seconds.front(), 1),
                         Fixed(t.percentile(50), 1), Fixed(t.percentile(90), 1), Fixed(t.percentile(95), 1),
                         Fixed(t.seconds.back(), 1)});
        html += "</table>\n<div class=\"plots\">";
        for (const TtffRow& t : ttff)
            html += HistogramSvg(t.seconds, BinWidthFor(t.seconds), "s",
                                 t.family + ", " + t.restart + " start: time to fix, s");
        html += "</div>\n";
    }

    html += "<h2 id=\"cn0\">C/N0 of the satellites tracked</h2>\n";
    if (data.cn0.empty()) {
        html += "<p class=\"muted\">No C/N0 figures.</p>\n";
    } else {
        // The figures are grouped per family in alphabetical order and also pooled for the overall
        // histogram; each family's values are sorted before Percentile is called.
        std::map<std::string, std::vector<double>> byFamily;
        std::vector<double> all;
        for (const ReportCn0& c : data.cn0) {
            byFamily[c.family].push_back(c.cn0);
            all.push_back(c.cn0);
        }
        html += "<table>" + Row({"family", "satellites", "p10 dB-Hz", "p50 dB-Hz", "p90 dB-Hz"}, true);
        for (auto& [family, values] : byFamily) {
            std::sort(values.begin(), values.end());
            html += Row({family, std::to_string(values.size()), Fixed(Percentile(values, 10), 1),
                         Fixed(Percentile(values, 50), 1), Fixed(Percentile(values, 90), 1)});
        }
        html += "</table>\n<div class=\"plots\">" + HistogramSvg(all, 5, "dB-Hz", "C/N0 of all units, dB-Hz") +
                "</div>\n";
    }

    html += "<h2 id=\"failed\">Failed units</h2>\n";
    // Also shows "None." when there are no units at all, since 0 passed equals 0 units.
    if (passed == static_cast<int>(data.units.size())) {
        html += "<p class=\"muted\">None.</p>\n";
    } else {
        html += "<table>" + Row({"finished", "station", "unit", "port", "family", "version", "reason"}, true);
        for (const ReportUnit& u : data.units)
            if (!u.pass)
                html += Row({u.finishedAt, u.station, u.identity, u.port, u.family, u.version, u.reason});
        html += "</table>\n";
    }
    return html + "</body></html>\n";
}

// Returns five CSV files keyed by name, each with its header row even when it has no data rows.
// Times to fix get three decimals and yield gets two, more than the HTML shows.
std::map<std::string, std::string> ReportCsv(const ReportData& data)
{
    std::map<std::string, std::string> files;
    std::string& yield = files["yield.csv"];
    yield = CsvLine({"day", "station", "units", "passed", "yield_percent"});
    for (const YieldRow& y : YieldByDayAndStation(data))
        yield += CsvLine({y.day, y.station, std::to_string(y.units), std::to_string(y.passed), Fixed(y.percent(), 2)});

    std::string& failures = files["failures.csv"];
    failures = CsvLine({"units", "reason", "example"});
    for (const ReasonRow& r : RankedFailures(data))
        failures += CsvLine({std::to_string(r.units), r.kind, r.example});

    std::string& ttff = files["ttff.csv"];
    ttff = CsvLine({"family", "restart", "fixes", "min_s", "p50_s", "p90_s", "p95_s", "max_s"});
    for (const TtffRow& t : TtffByFamilyAndRestart(data))
        ttff += CsvLine({t.family, t.restart, std::to_string(t.seconds.size()), Fixed(t.seconds.front(), 3),
                         Fixed(t.percentile(50), 3), Fixed(t.percentile(90), 3), Fixed(t.percentile(95), 3),
                         Fixed(t.seconds.back(), 3)});

    std::string& cn0 = files["cn0.csv"];
    cn0 = CsvLine({"family", "cn0_dbhz", "satellites"});
    // C/N0 is written as a count of satellites per family and whole dB-Hz value rather than one
    // line per value, in family order and then by value.
    std::map<std::pair<std::string, int>, int> counts;
    for (const ReportCn0& c : data.cn0)
        ++counts[{c.family, c.cn0}];
    for (const auto& [key, n] : counts)
        cn0 += CsvLine({key.first, std::to_string(key.second), std::to_string(n)});

    std::string& failed = files["failed_units.csv"];
    failed = CsvLine({"finished", "station", "unit", "port", "family", "version", "reason"});
    for (const ReportUnit& u : data.units)
        if (!u.pass)
            failed += CsvLine({u.finishedAt, u.station, u.identity, u.port, u.family, u.version, u.reason});
    return files;
}

} // namespace tarvos
