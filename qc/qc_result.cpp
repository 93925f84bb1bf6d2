#include "qc/qc_result.h"

#include "qc/qc_options.h"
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
    for (char c : s)
        out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    return out;
}

} // namespace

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

std::string QcResult::reason() const
{
    std::string text;
    for (const std::string& f : failures)
        text += (text.empty() ? "" : "; ") + f;
    return text;
}

std::string ResultJson(const QcResult& r)
{
    TJsonOut out;
    {
        TObject o(out);
        o.Key("port").String(r.port);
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
        if (r.restart != TRestartKind::None)
            o.Key("restart").String(RestartName(r.restart));
        else
            o.Key("restart").Null();
        o.Key("repeat").Int(r.restartsAsked);
        o.Key("ttff").Raw("[");
        for (std::size_t i = 0; i < r.ttffSeconds.size(); ++i) {
            if (i > 0)
                out.Raw(",");
            out.Double(Rounded(r.ttffSeconds[i]));
        }
        out.Raw("]");
        if (const auto s = StatisticsOf(r.ttffSeconds)) {
            TObject st(o.Key("ttff_stats"));
            st.Key("min").Double(Rounded(s->min));
            st.Key("median").Double(Rounded(s->median));
            st.Key("max").Double(Rounded(s->max));
        } else {
            o.Key("ttff_stats").Null();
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

std::string ResultTable(const std::vector<QcResult>& results)
{
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"PORT", "BAUD", "FAMILY", "VERSION", "TTFF min/median/max s", "RESULT", "REASON"});
    for (const QcResult& r : results) {
        std::string ttff = "-";
        if (const auto s = StatisticsOf(r.ttffSeconds))
            ttff = Seconds(s->min) + " / " + Seconds(s->median) + " / " + Seconds(s->max) + " (" +
                   std::to_string(r.ttffSeconds.size()) + ")";
        std::string reason = r.reason();
        for (const std::string& note : r.notes)
            reason += (reason.empty() ? "" : "; ") + note;
        rows.push_back({r.port, r.baud > 0 ? std::to_string(r.baud) : "-", r.family.value_or("-"),
                        r.version ? Printable(*r.version) : "-", ttff, r.pass() ? "PASS" : "FAIL",
                        Printable(reason)});
    }
    std::vector<std::size_t> width(rows.front().size(), 0);
    for (const auto& row : rows)
        for (std::size_t c = 0; c < row.size(); ++c)
            width[c] = std::max(width[c], row[c].size());
    std::string text;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            if (c + 1 < row.size())
                line += std::string(width[c] - row[c].size() + 2, ' ');
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        text += line + "\n";
    }
    return text;
}

} // namespace tarvos
