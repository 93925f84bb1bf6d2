/*
 * Turns one port's QcResult into the two outputs, a single JSON object written through TJsonOut
 * and a column-aligned text table across ports. StatisticsOf supplies the min, median and max that
 * both use. JudgeAgainstGolden fills in the C/N0 comparison and adds to failures. Since pass() and
 * reason() come only from failures, it must run before either output is made. The
 * anonymous-namespace helpers write absent values as null or "-" and keep receiver text to one
 * line.
 */
#include "qc/qc_result.h"

#include "qc/qc_options.h"
#include "stats/stats_report.h"
#include "util/json_out.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tarvos {

namespace {

void OptionalString(TJsonOut& out, const std::optional<std::string>& s)
{
    if (s)
        out.String(*s);
    else
        out.Null();
}

// Times are measured in milliseconds; a median may add a half. Rounding to
// a tenth of a millisecond keeps the binary fraction's noise out of the text.
double Rounded(double s) { return std::round(s * 10000.0) / 10000.0; }

// One decimal for the table, e.g. 12.34 gives "12.3".
std::string Seconds(double s)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", s);
    return text;
}

// Blanks and control bytes of a receiver's text shown as they are would
// break the table's lines.
std::string Printable(const std::string& s)
{
    std::string out;
    // The cast to unsigned char keeps bytes of 0x80 and up, such as UTF-8 sequences, from reading
    // as negative and being replaced. Only bytes below 0x20 and DEL become '?'.
    for (char c : s)
        out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    return out;
}

// An absent status is written as null. A present one becomes an object with sets, week, tow and
// validity.
void EpoStatusJson(TJsonOut& out, const std::optional<QcEpoStatus>& s)
{
    if (!s) {
        out.Null();
        return;
    }
    TObject o(out);
    o.Key("sets").Int(s->sets);
    o.Key("week").Int(s->week);
    o.Key("tow").Int(s->timeOfWeek);
    o.Key("validity").String(s->validity);
}

void OptionalSeconds(TJsonOut& out, const std::optional<double>& s)
{
    if (s)
        out.Double(Rounded(*s));
    else
        out.Null();
}

// The table's EPO column: the validity last read, and the upload.
std::string EpoCell(const std::optional<QcEpoResult>& epo)
{
    if (!epo)
        return "-";
    // The status read back after the upload is preferred, and the one read before is the fallback.
    // With neither, the cell starts with "-".
    const auto& last = epo->after ? epo->after : epo->before;
    std::string text = last ? last->validity : "-";
    // An update with an upload time appends e.g. " (uploaded in 3.2 s)". If no update was asked,
    // updated is unset and nothing is appended.
    if (epo->updated && *epo->updated && epo->uploadSeconds)
        text += " (uploaded in " + Seconds(*epo->uploadSeconds) + " s)";
    else if (epo->updated && !*epo->updated)
        text += " (not updated: still fresh)";
    return text;
}

// The table's C/N0 column: the difference from the golden and the mean of
// the four strongest.
std::string Cn0Cell(const std::optional<QcCn0Result>& cn0)
{
    if (!cn0)
        return "-";
    std::string text;
    char number[64];
    // The golden part is shown only when at least one satellite matched, so a mean over nothing
    // never appears. %+ keeps the sign, e.g. a difference of -1.34 over 7 satellites reads "-1.3
    // dB vs golden (7 sat)".
    if (cn0->compare && cn0->compare->All.Samples > 0) {
        std::snprintf(number, sizeof number, "%+.1f dB vs golden (%zu sat)", cn0->compare->All.MeanDifference,
                      cn0->compare->All.Satellites);
        text += number;
    }
    if (cn0->topFourMean) {
        std::snprintf(number, sizeof number, "top 4: %.1f dB-Hz", *cn0->topFourMean);
        // Both parts are joined with ", ". If neither applies, the cell is "-".
        text += (text.empty() ? "" : ", ") + std::string(number);
    }
    return text.empty() ? "-" : text;
}

} // namespace

// The vector is taken by value, so sorting leaves the caller's times untouched. An empty vector
// gives nullopt. For {3, 1, 2, 4} the sorted middle pair is 2 and 3, so the median is 2.5. For {5,
// 1, 9} it is 5.
std::optional<TtffStatistics> StatisticsOf(std::vector<double> seconds)
{
    if (seconds.empty())
        return std::nullopt;
    std::sort(seconds.begin(), seconds.end());
    const std::size_t n = seconds.size();
    TtffStatistics s;
    s.min = seconds.front();
    s.max = seconds.back();
    s.median = n % 2 == 1 ? seconds[n / 2] : (seconds[n / 2 - 1] + seconds[n / 2]) / 2;
    return s;
}

// Failures are kept in the order found, so the text is empty exactly when pass() is true.
std::string QcResult::reason() const
{
    std::string text;
    for (const std::string& f : failures)
        text += (text.empty() ? "" : "; ") + f;
    return text;
}

// Does nothing unless a C/N0 check with a maxDelta limit exists. The figures are stored before
// judging, so they are reported whether the port passes or fails.
void JudgeAgainstGolden(QcResult& result, const stats::TCompareFigures& figures)
{
    if (!result.cn0 || !result.cn0->maxDelta)
        return;
    QcCn0Result& cn0 = *result.cn0;
    cn0.compare = figures;
    const double limit = *cn0.maxDelta;
    // With no satellite tracked by both, MeanDifference is not consulted and the check fails.
    if (figures.All.Samples == 0) {
        cn0.deltaPass = false;
        result.failures.push_back("no satellite tracked by both this receiver and the golden at the same time");
        return;
    }
    const double delta = figures.All.MeanDifference;
    // With a limit of 2.0 and a mean difference of -2.5, fabs gives 2.5 > 2.0, so the port fails.
    // The message reads "mean C/N0 -2.5 dB from the golden's over N satellites, beyond 2.0 dB".
    cn0.deltaPass = std::fabs(delta) <= limit;
    if (!*cn0.deltaPass) {
        char text[160];
        std::snprintf(text, sizeof text, "mean C/N0 %+.1f dB from the golden's over %zu satellites, beyond %.1f dB",
                      delta, figures.All.Satellites, limit);
        result.failures.push_back(text);
    }
}

std::string ResultJson(const QcResult& r)
{
    TJsonOut out;
    {
        TObject o(out);
        o.Key("port").String(r.port);
        // The golden key is written only when true. Absent optional values elsewhere are written
        // as null, not left out.
        if (r.golden)
            o.Key("golden").Bool(true);
        o.Key("pass").Bool(r.pass());
        if (r.pass())
            o.Key("reason").Null();
        else
            o.Key("reason").String(r.reason());
        if (r.baud > 0)
            o.Key("baud").Int(r.baud);
        else
            o.Key("baud").Null();
        OptionalString(o.Key("family"), r.family);
        OptionalString(o.Key("version"), r.version);
        {
            TObject checks(o.Key("checks"));
            // A check appears under "checks" only when its expected value or limit was set. Its
            // pass is null until a verdict exists.
            if (r.expectedVersion) {
                TObject c(checks.Key("version"));
                c.Key("expected").String(*r.expectedVersion);
                if (r.versionPass)
                    c.Key("pass").Bool(*r.versionPass);
                else
                    c.Key("pass").Null();
            }
            if (r.maxTtffSeconds) {
                TObject c(checks.Key("max_ttff"));
                c.Key("limit").Double(*r.maxTtffSeconds);
                if (r.ttffPass)
                    c.Key("pass").Bool(*r.ttffPass);
                else
                    c.Key("pass").Null();
            }
        }
        if (r.cn0) {
            TObject c(o.Key("cn0"));
            c.Key("duration_s").Double(r.cn0->durationSeconds);
            if (r.cn0->golden) {
                TObject g(c.Key("golden"));
                g.Key("port").String(*r.cn0->golden);
                // maxDelta is read without a test, so it must be set whenever golden is.
                g.Key("max_delta_db").Double(*r.cn0->maxDelta);
                if (r.cn0->minElevation)
                    g.Key("min_elevation_deg").Int(*r.cn0->minElevation);
                else
                    g.Key("min_elevation_deg").Null();
                // This receiver is B, the golden A: delta_db is this one's minus the golden's.
                if (r.cn0->compare) {
                    const stats::TCompareFigures& f = *r.cn0->compare;
                    if (f.All.Samples > 0)
                        g.Key("delta_db").Double(Rounded(f.All.MeanDifference));
                    else
                        g.Key("delta_db").Null();
                    g.Key("matched_satellites").Int(static_cast<long long>(f.All.Satellites));
                    stats::WriteCompareFiguresJson(g.Key("figures"), f);
                } else {
                    g.Key("delta_db").Null();
                    g.Key("matched_satellites").Int(0);
                    g.Key("figures").Null();
                }
                if (r.cn0->deltaPass)
                    g.Key("pass").Bool(*r.cn0->deltaPass);
                else
                    g.Key("pass").Null();
            }
            if (r.cn0->minCn0) {
                TObject m(c.Key("min_cn0"));
                m.Key("limit_dbhz").Double(*r.cn0->minCn0);
                if (r.cn0->topFourMean)
                    m.Key("top4_mean_dbhz").Double(Rounded(*r.cn0->topFourMean));
                else
                    m.Key("top4_mean_dbhz").Null();
                if (r.cn0->minCn0Pass)
                    m.Key("pass").Bool(*r.cn0->minCn0Pass);
                else
                    m.Key("pass").Null();
            }
        }
        if (r.restart != TRestartKind::None)
            o.Key("restart").String(RestartName(r.restart));
        else
            o.Key("restart").Null();
        o.Key("repeat").Int(r.restartsAsked);
        // Arrays are built from raw brackets and commas around the values, so every element after
        // the first needs a separator written here.
        o.Key("ttff").Raw("[");
        for (std::size_t i = 0; i < r.ttffSeconds.size(); ++i) {
            if (i > 0)
                out.Raw(",");
            out.Double(Rounded(r.ttffSeconds[i]));
        }
        out.Raw("]");
        // ttff_stats is null when no restart produced a time.
        if (const auto s = StatisticsOf(r.ttffSeconds)) {
            TObject st(o.Key("ttff_stats"));
            st.Key("min").Double(Rounded(s->min));
            st.Key("median").Double(Rounded(s->median));
            st.Key("max").Double(Rounded(s->max));
        } else {
            o.Key("ttff_stats").Null();
        }
        if (r.epo) {
            TObject e(o.Key("epo"));
            EpoStatusJson(e.Key("before"), r.epo->before);
            if (r.epo->updated)
                e.Key("updated").Bool(*r.epo->updated);
            else
                e.Key("updated").Null();
            OptionalSeconds(e.Key("download_s"), r.epo->downloadSeconds);
            OptionalSeconds(e.Key("upload_s"), r.epo->uploadSeconds);
            e.Key("packets").Int(r.epo->packets);
            EpoStatusJson(e.Key("after"), r.epo->after);
        } else {
            o.Key("epo").Null();
        }
        o.Key("notes").Raw("[");
        for (std::size_t i = 0; i < r.notes.size(); ++i) {
            if (i > 0)
                out.Raw(",");
            out.String(r.notes[i]);
        }
        out.Raw("]");
    }
    return out.Text();
}

// Columns are added only when needed: EPO when any result has an EPO step, C/N0 when any has a
// C/N0 check. Both go before RESULT and REASON, with EPO first. Each row repeats the same two
// inserts in the same order, so its cells stay under their headings.
std::string ResultTable(const std::vector<QcResult>& results)
{
    const bool anyEpo =
        std::any_of(results.begin(), results.end(), [](const QcResult& r) { return r.epo.has_value(); });
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"PORT", "BAUD", "FAMILY", "VERSION", "TTFF min/median/max s", "RESULT", "REASON"});
    if (anyEpo)
        rows.back().insert(rows.back().begin() + 5, "EPO");
    const bool anyCn0 =
        std::any_of(results.begin(), results.end(), [](const QcResult& r) { return r.cn0.has_value(); });
    if (anyCn0)
        rows.back().insert(rows.back().end() - 2, "C/N0");
    for (const QcResult& r : results) {
        std::string ttff = "-";
        if (const auto s = StatisticsOf(r.ttffSeconds))
            ttff = Seconds(s->min) + " / " + Seconds(s->median) + " / " + Seconds(s->max) + " (" +
                   std::to_string(r.ttffSeconds.size()) + ")";
        // Notes are appended to the failure reasons in the REASON column. RESULT still follows
        // failures alone, so a noted port can show PASS with text beside it.
        std::string reason = r.reason();
        for (const std::string& note : r.notes)
            reason += (reason.empty() ? "" : "; ") + note;
        // A golden receiver's port is marked in the PORT cell. The version and reason come from
        // the receiver and are passed through Printable.
        rows.push_back({r.golden ? r.port + " (golden)" : r.port, r.baud > 0 ? std::to_string(r.baud) : "-", r.family.value_or("-"),
                        r.version ? Printable(*r.version) : "-", ttff, r.pass() ? "PASS" : "FAIL",
                        Printable(reason)});
        if (anyEpo)
            rows.back().insert(rows.back().begin() + 5, EpoCell(r.epo));
        if (anyCn0)
            rows.back().insert(rows.back().end() - 2, Cn0Cell(r.cn0));
    }
    // Each column's width is its longest cell, heading included.
    std::vector<std::size_t> width(rows.front().size(), 0);
    for (const auto& row : rows)
        for (std::size_t c = 0; c < row.size(); ++c)
            width[c] = std::max(width[c], row[c].size());
    std::string text;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            // Each cell but the last is padded to its column's width plus two spaces. If "PORT"
            // sits above "COM12", it gets three spaces.
            if (c + 1 < row.size())
                line += std::string(width[c] - row[c].size() + 2, ' ');
        }
        // When the last cell is empty or ends in blanks, the line would end in spaces; they are
        // stripped.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        text += line + "\n";
    }
    return text;
}

} // namespace tarvos
