/*
 * Turns the figures held by a TStatsEngine into a plain-text table, a JSON document and a folder
 * of CSV files, and formats the figures of a two-receiver comparison (TCompareFigures,
 * TDistanceFigures) as a table and as JSON. It also parses a reference typed as
 * "latitude,longitude,height". The writers only read the engine through its const getters, and
 * each one calls Positions() once and reuses the result. A figure that has no value yet (no fix,
 * no time to fix, no samples) becomes null in JSON and is left out of the table and the CSV. CSV
 * files are written through TCsv, which keeps the first write error of each file.
 */
#include "stats/stats_report.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tarvos::stats {

namespace {

// Indexed by the GGA fix quality 0 to 8, the same indices as TStatsEngine::QualityEpochs().
constexpr std::array<std::string_view, 9> QualityNames = {
    "invalid", "GPS", "DGPS", "PPS", "RTK fixed", "RTK float", "estimated", "manual", "simulation"};
// Indexed by the GSA fix type. Index 0 is empty because types run from 1 to 3, so every loop over
// fix types starts at 1.
constexpr std::array<std::string_view, 4> FixTypeNames = {"", "no fix", "2D", "3D"};
// The same as keys of the JSON and CSV output.
constexpr std::array<std::string_view, 9> QualityKeys = {
    "invalid", "gps", "dgps", "pps", "rtk_fixed", "rtk_float", "estimated", "manual", "simulation"};
// Index 0 is empty for the same reason as in FixTypeNames.
constexpr std::array<std::string_view, 4> FixTypeKeys = {"", "none", "2d", "3d"};
// The restart kinds reported, in the order they appear in every output. Restarts of any other kind
// are counted in no table row and no statistics block.
constexpr std::array<TRestartKind, 3> RestartKinds = {TRestartKind::Hot, TRestartKind::Cold, TRestartKind::Factory};

// printf-style formatting into a std::string. snprintf cuts anything beyond 255 characters, so
// each call formats one short line or field.
std::string Format(const char* format, auto... values)
{
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// Sums the counts in 64 bits. It includes index 0 even where the caller's loop skips it, as with
// the fix-type counts.
std::uint64_t Total(const auto& counts)
{
    std::uint64_t total = 0;
    for (auto c : counts)
        total += c;
    return total;
}

// Builds the constellation letter, then the number padded to two digits, then "/id" only when a
// signal ID is known. For example, PRN 5 with signal 0 gives the letter and "05", and with signal
// 7 the letter, "05/7".
std::string SignalName(const TSignalKey& k)
{
    return Format("%c%02u", GnssSystemLetter[static_cast<std::size_t>(k.System)], static_cast<unsigned>(k.Prn)) +
           (k.SignalId == 0 ? std::string() : Format("/%u", static_cast<unsigned>(k.SignalId)));
}

// One CSV file, written whole; the error names the file.
class TCsv {
public:
    // Opening failure is recorded at once. After that, Line does nothing and Close returns the
    // message, so callers never need a separate check after construction.
    TCsv(const std::string& folder, const char* name) : path_(folder + "/" + name)
    {
        // Binary mode, so each line ends with a bare '\n' on every platform.
        file_ = std::fopen(path_.c_str(), "wb");
        if (file_ == nullptr)
            error_ = "cannot write " + path_ + ": " + std::strerror(errno);
    }
    // Closes only a file that Close has not already closed, because Close sets file_ to null.
    ~TCsv()
    {
        if (file_)
            std::fclose(file_);
    }
    TCsv(const TCsv&) = delete;
    TCsv& operator=(const TCsv&) = delete;
    // Writes the text and a newline. The first failed write records an error, and later lines are
    // still attempted but cannot replace that error.
    void Line(const std::string& text)
    {
        if (file_ && (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fputc('\n', file_) == EOF))
            Fail();
    }
    // The fclose result counts as a write error because buffered data is flushed there. Returns an
    // empty string when every step succeeded.
    std::string Close()
    {
        if (file_ && std::fclose(file_) != 0)
            Fail();
        file_ = nullptr;
        return error_;
    }

private:
    // Keeps only the first error, with the errno text of that moment, so later failures do not
    // hide the cause.
    void Fail()
    {
        if (error_.empty())
            error_ = "cannot write " + path_ + ": " + std::strerror(errno);
    }
    std::string path_;
    std::FILE* file_ = nullptr;
    std::string error_;
};

} // namespace

// Out-of-range qualities give an empty name rather than reading past the table.
std::string_view QualityName(std::size_t quality) { return quality < QualityNames.size() ? QualityNames[quality] : ""; }
std::string_view FixTypeName(std::size_t type) { return type < FixTypeNames.size() ? FixTypeNames[type] : ""; }
// Accepts exactly three numbers separated by single commas, with no spaces. Each number may carry
// a leading '+'. For example, "+52.5,-13.25,34" gives {52.5, -13.25, 34}, while "52.5,13.25" fails
// on the missing third comma and "52.5, 13.25,34" fails because from_chars rejects the space.
std::optional<TGeodetic> ParseReference(std::string_view text)
{
    std::array<double, 3> v{};
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i > 0) {
            if (p == end || *p != ',')
                return std::nullopt;
            ++p;
        }
        if (p != end && *p == '+')   // from_chars takes no plus sign
            ++p;
        const auto result = std::from_chars(p, end, v[i]);
        // from_chars accepts "inf" and "nan", so the isfinite check is what rejects them.
        if (result.ec != std::errc() || !std::isfinite(v[i]))
            return std::nullopt;
        p = result.ptr;
    }
    // Trailing text after the height is refused. Latitude must be within ±90, longitude within
    // ±180 and height within ±100000 m, all inclusive.
    if (p != end || std::fabs(v[0]) > 90 || std::fabs(v[1]) > 180 || std::fabs(v[2]) > 100000)
        return std::nullopt;
    return TGeodetic{v[0], v[1], v[2]};
}

// Builds a multi-line text summary: the position block, the fix-quality and fix-type shares, the
// C/N0 tables and the time-to-fix table. Each block appears only when it has data.
std::string SummaryTable(const TStatsEngine& engine)
{
    std::string t;
    const TPositionSummary p = engine.Positions();
    t += Format("Position: %llu fixes", static_cast<unsigned long long>(p.Fixes));
    // With no fix and the running mean as reference, there is no reference to show. A typed
    // reference is shown even before the first fix.
    if (p.Fixes == 0 && p.ReferenceIsMean) {
        t += "\n";
    } else {
        t += Format(", reference %s %.8f, %.8f, %.3f m\n", p.ReferenceIsMean ? "(mean)" : "(typed)",
                    p.Reference.Latitude, p.Reference.Longitude, p.Reference.Height);
    }
    if (p.Fixes > 0) {
        t += Format("  CEP50          %10.3f m\n", p.Cep50);
        t += Format("  CEP95          %10.3f m\n", p.Cep95);
        t += Format("  2DRMS          %10.3f m\n", p.Drms2);
        t += Format("  vertical 50 %%  %10.3f m\n", p.Vertical50);
        t += Format("  vertical 95 %%  %10.3f m\n", p.Vertical95);
        t += "                     east      north         up\n";
        t += Format("  mean       %10.3f %10.3f %10.3f m\n", p.Mean.East, p.Mean.North, p.Mean.Up);
        t += Format("  std. dev.  %10.3f %10.3f %10.3f m\n", p.StdDev.East, p.StdDev.North, p.StdDev.Up);
        // Once the engine has moved to cells, the percentile figures are approximate, so the cell
        // size is stated.
        if (!p.Exact)
            t += Format("  (percentiles from cells of %.3f m)\n", p.Resolution);
    }

    const auto& quality = engine.QualityEpochs();
    if (const std::uint64_t total = Total(quality); total > 0) {
        t += Format("Fix quality (%llu GGA epochs):", static_cast<unsigned long long>(total));
        // Only qualities that occurred are listed. With 30 GPS and 70 DGPS epochs, the line reads
        // "Fix quality (100 GGA epochs): GPS 30.0 % DGPS 70.0 %".
        for (std::size_t q = 0; q < quality.size(); ++q)
            if (quality[q] > 0)
                t += Format(" %s %.1f %%", std::string(QualityName(q)).c_str(),
                            100.0 * static_cast<double>(quality[q]) / static_cast<double>(total));
        t += "\n";
    }
    const auto& types = engine.FixTypeEpochs();
    if (const std::uint64_t total = Total(types); total > 0) {
        t += Format("Fix type (%llu GSA epochs):", static_cast<unsigned long long>(total));
        for (std::size_t f = 1; f < types.size(); ++f)
            if (types[f] > 0)
                t += Format(" %s %.1f %%", std::string(FixTypeName(f)).c_str(),
                            100.0 * static_cast<double>(types[f]) / static_cast<double>(total));
        t += "\n";
    }

    if (!engine.TopFour().empty()) {
        t += "C/N0 of the four strongest (dB-Hz)   epochs    mean     min     max\n";
        for (const auto& [system, series] : engine.TopFour()) {
            const TRunning& s = series.Summary();
            // The system is indexed straight into GnssSystemText. The constellation column is
            // left-aligned and padded to 34 characters.
            t += Format("  %-34s %7llu %7.1f %7.1f %7.1f\n", std::string(GnssSystemText[static_cast<std::size_t>(system)]).c_str(),
                        static_cast<unsigned long long>(s.Count), s.Mean, s.Min, s.Max);
        }
    }
    if (!engine.Cn0().empty()) {
        t += "C/N0 per satellite signal (dB-Hz)   samples    mean     min     max  std.dev.\n";
        for (const auto& [key, series] : engine.Cn0()) {
            const TRunning& s = series.Summary();
            // Min and max are printed without decimals and the mean with one.
            t += Format("  %-34s %7llu %7.1f %7.0f %7.0f %8.2f\n", SignalName(key).c_str(),
                        static_cast<unsigned long long>(s.Count), s.Mean, s.Min, s.Max, s.StdDev());
        }
    }

    if (!engine.Restarts().empty()) {
        t += "Time to fix (s)   restarts  fixed      min   median      p90      max\n";
        // Counts the restarts sent of each kind by scanning the whole list. The "fixed" column is
        // the number that got a time to fix. For example, 5 restarts of which 4 fixed print 5 and
        // 4, followed by min, median, p90 and max. With no fix, the four figures are left off.
        for (TRestartKind kind : RestartKinds) {
            std::size_t sent = 0;
            for (const TRestart& r : engine.Restarts())
                sent += r.Kind == kind ? 1 : 0;
            if (sent == 0)
                continue;
            const TTtffSummary s = engine.TimeToFix(kind);
            t += Format("  %-15s %8zu %6zu", std::string(RestartName(kind)).c_str(), sent, s.Count);
            if (s.Count > 0)
                t += Format(" %8.1f %8.1f %8.1f %8.1f", s.Min, s.Median, s.P90, s.Max);
            t += "\n";
        }
    }
    return t;
}

// Writes one JSON object with the sections position, fix_quality_epochs, fix_type_epochs,
// cn0_top4, cn0_signals, restarts and ttff_stats. Each brace block ends the section's TObject
// before the next key of the outer object is written.
void WriteSummaryJson(TJsonOut& out, const TStatsEngine& engine)
{
    TObject o(out);
    const TPositionSummary p = engine.Positions();
    {
        TObject position(o.Key("position"));
        position.Key("fixes").Int(static_cast<long long>(p.Fixes));
        TJsonOut& reference = position.Key("reference");
        // Null under the same condition that omits the reference in SummaryTable.
        if (p.Fixes == 0 && p.ReferenceIsMean) {
            reference.Null();
        } else {
            TObject r(reference);
            r.Key("latitude").Double(p.Reference.Latitude);
            r.Key("longitude").Double(p.Reference.Longitude);
            r.Key("height").Double(p.Reference.Height);
            r.Key("from").String(p.ReferenceIsMean ? "mean" : "typed");
        }
        // Every position figure is null until the first fix, so a reader can tell "no data" from a
        // true zero.
        auto number = [&position, &p](std::string_view key, double value) {
            if (p.Fixes == 0)
                position.Key(key).Null();
            else
                position.Key(key).Double(value);
        };
        number("cep50_m", p.Cep50);
        number("cep95_m", p.Cep95);
        number("drms2_m", p.Drms2);
        number("vertical50_m", p.Vertical50);
        number("vertical95_m", p.Vertical95);
        auto axes = [&position, &p](std::string_view key, const TEnu& e) {
            if (p.Fixes == 0) {
                position.Key(key).Null();
                return;
            }
            TObject a(position.Key(key));
            a.Key("east").Double(e.East);
            a.Key("north").Double(e.North);
            a.Key("up").Double(e.Up);
        };
        axes("mean_m", p.Mean);
        axes("stddev_m", p.StdDev);
        position.Key("exact").Bool(p.Exact);
        // The resolution only means something when the percentiles come from cells.
        if (p.Exact)
            position.Key("resolution_m").Null();
        else
            position.Key("resolution_m").Double(p.Resolution);
    }
    {
        // All nine qualities are written, zeros included, so the key set is fixed.
        TObject quality(o.Key("fix_quality_epochs"));
        for (std::size_t q = 0; q < engine.QualityEpochs().size(); ++q)
            quality.Key(QualityKeys[q]).Int(static_cast<long long>(engine.QualityEpochs()[q]));
    }
    {
        TObject types(o.Key("fix_type_epochs"));
        for (std::size_t f = 1; f < engine.FixTypeEpochs().size(); ++f)
            types.Key(FixTypeKeys[f]).Int(static_cast<long long>(engine.FixTypeEpochs()[f]));
    }
    {
        TObject top(o.Key("cn0_top4"));
        for (const auto& [system, series] : engine.TopFour()) {
            TObject s(top.Key(GnssSystemText[static_cast<std::size_t>(system)]));
            s.Key("epochs").Int(static_cast<long long>(series.Summary().Count));
            s.Key("mean").Double(series.Summary().Mean);
            s.Key("min").Double(series.Summary().Min);
            s.Key("max").Double(series.Summary().Max);
        }
    }
    {
        // The array brackets and separating commas are written raw, and each element is written as
        // an object directly into the same output.
        TJsonOut& signals = o.Key("cn0_signals");
        signals.Raw("[");
        bool first = true;
        for (const auto& [key, series] : engine.Cn0()) {
            if (!first)
                signals.Raw(",");
            first = false;
            TObject s(signals);
            s.Key("system").String(GnssSystemText[static_cast<std::size_t>(key.System)]);
            s.Key("prn").Int(key.Prn);
            s.Key("signal").Int(key.SignalId);
            s.Key("samples").Int(static_cast<long long>(series.Summary().Count));
            s.Key("mean").Double(series.Summary().Mean);
            s.Key("min").Double(series.Summary().Min);
            s.Key("max").Double(series.Summary().Max);
            s.Key("stddev").Double(series.Summary().StdDev());
        }
        signals.Raw("]");
    }
    {
        TJsonOut& restarts = o.Key("restarts");
        restarts.Raw("[");
        bool first = true;
        for (const TRestart& r : engine.Restarts()) {
            if (!first)
                restarts.Raw(",");
            first = false;
            TObject s(restarts);
            s.Key("kind").String(RestartName(r.Kind));
            s.Key("sent_at_s").Double(r.SentAt);
            // A restart still waiting for its fix gets ttff_s null.
            if (r.TimeToFix)
                s.Key("ttff_s").Double(*r.TimeToFix);
            else
                s.Key("ttff_s").Null();
        }
        restarts.Raw("]");
    }
    {
        TObject stats(o.Key("ttff_stats"));
        // Each of the three kinds always gets a key, which is null when no restart of that kind
        // has a time to fix.
        for (TRestartKind kind : RestartKinds) {
            const TTtffSummary s = engine.TimeToFix(kind);
            if (s.Count == 0) {
                stats.Key(RestartName(kind)).Null();
                continue;
            }
            TObject k(stats.Key(RestartName(kind)));
            k.Key("count").Int(static_cast<long long>(s.Count));
            k.Key("min").Double(s.Min);
            k.Key("median").Double(s.Median);
            k.Key("p90").Double(s.P90);
            k.Key("max").Double(s.Max);
        }
    }
}

// Writes cn0.csv, top4.csv, position.csv, restarts.csv and summary.csv into the folder. Every file
// is attempted even after one fails. Returns the first error in that order, or an empty string
// when all succeeded.
std::string WriteCsvFiles(const TStatsEngine& engine, const std::string& folder)
{
    std::string error;
    // Keeps the first non-empty error. Later ones are dropped.
    auto keep = [&error](std::string e) {
        if (error.empty())
            error = std::move(e);
    };
    {
        TCsv csv(folder, "cn0.csv");
        csv.Line("time_s,system,prn,signal,cn0_dbhz,samples");
        // One row per stored point. The last column is the series stride, that is, how many
        // samples that point averages.
        for (const auto& [key, series] : engine.Cn0())
            for (const auto& point : series.Points())
                csv.Line(Format("%.2f,%s,%u,%u,%.2f,%llu", point.T,
                                std::string(GnssSystemText[static_cast<std::size_t>(key.System)]).c_str(),
                                static_cast<unsigned>(key.Prn), static_cast<unsigned>(key.SignalId), point.V,
                                static_cast<unsigned long long>(series.Stride())));
        keep(csv.Close());
    }
    {
        TCsv csv(folder, "top4.csv");
        csv.Line("time_s,system,cn0_dbhz,samples");
        for (const auto& [system, series] : engine.TopFour())
            for (const auto& point : series.Points())
                csv.Line(Format("%.2f,%s,%.2f,%llu", point.T,
                                std::string(GnssSystemText[static_cast<std::size_t>(system)]).c_str(), point.V,
                                static_cast<unsigned long long>(series.Stride())));
        keep(csv.Close());
    }
    {
        // The three axes have the same samples, so the same points.
        TCsv csv(folder, "position.csv");
        csv.Line("time_s,east_m,north_m,up_m,samples");
        // The series are kept relative to the origin. Subtracting the reference position in the
        // same frame makes each row an offset from the reference, as in the summary.
        const TEnu r = engine.ReferenceEnu();
        const auto& e = engine.EastSeries().Points();
        const auto& n = engine.NorthSeries().Points();
        const auto& u = engine.UpSeries().Points();
        // Stops at the shortest of the three series, so a length mismatch cannot read past an end.
        for (std::size_t i = 0; i < e.size() && i < n.size() && i < u.size(); ++i)
            csv.Line(Format("%.2f,%.4f,%.4f,%.4f,%llu", e[i].T, e[i].V - r.East, n[i].V - r.North, u[i].V - r.Up,
                            static_cast<unsigned long long>(engine.EastSeries().Stride())));
        keep(csv.Close());
    }
    {
        TCsv csv(folder, "restarts.csv");
        csv.Line("kind,sent_at_s,ttff_s");
        for (const TRestart& r : engine.Restarts())
            csv.Line(Format("%s,%.2f,", std::string(RestartName(r.Kind)).c_str(), r.SentAt) +
                     (r.TimeToFix ? Format("%.2f", *r.TimeToFix) : std::string()));
        keep(csv.Close());
    }
    {
        TCsv csv(folder, "summary.csv");
        csv.Line("figure,value");
        const TPositionSummary p = engine.Positions();
        csv.Line(Format("fixes,%llu", static_cast<unsigned long long>(p.Fixes)));
        // The reference and scatter figures are written only after a fix. The epoch counts below
        // are always written, zeros included.
        if (p.Fixes > 0) {
            csv.Line(Format("reference_latitude,%.9f", p.Reference.Latitude));
            csv.Line(Format("reference_longitude,%.9f", p.Reference.Longitude));
            csv.Line(Format("reference_height_m,%.4f", p.Reference.Height));
            csv.Line(std::string("reference_from,") + (p.ReferenceIsMean ? "mean" : "typed"));
            csv.Line(Format("cep50_m,%.4f", p.Cep50));
            csv.Line(Format("cep95_m,%.4f", p.Cep95));
            csv.Line(Format("drms2_m,%.4f", p.Drms2));
            csv.Line(Format("vertical50_m,%.4f", p.Vertical50));
            csv.Line(Format("vertical95_m,%.4f", p.Vertical95));
            csv.Line(Format("mean_east_m,%.4f", p.Mean.East));
            csv.Line(Format("mean_north_m,%.4f", p.Mean.North));
            csv.Line(Format("mean_up_m,%.4f", p.Mean.Up));
            csv.Line(Format("stddev_east_m,%.4f", p.StdDev.East));
            csv.Line(Format("stddev_north_m,%.4f", p.StdDev.North));
            csv.Line(Format("stddev_up_m,%.4f", p.StdDev.Up));
        }
        for (std::size_t q = 0; q < engine.QualityEpochs().size(); ++q)
            csv.Line(Format("quality_epochs_%s,%llu", std::string(QualityKeys[q]).c_str(),
                            static_cast<unsigned long long>(engine.QualityEpochs()[q])));
        for (std::size_t f = 1; f < engine.FixTypeEpochs().size(); ++f)
            csv.Line(Format("fix_type_epochs_%s,%llu", std::string(FixTypeKeys[f]).c_str(),
                            static_cast<unsigned long long>(engine.FixTypeEpochs()[f])));
        // Only kinds with at least one time to fix get rows.
        for (TRestartKind kind : RestartKinds) {
            const TTtffSummary s = engine.TimeToFix(kind);
            if (s.Count == 0)
                continue;
            const std::string k(RestartName(kind));
            csv.Line(Format("ttff_%s_count,%zu", k.c_str(), s.Count));
            csv.Line(Format("ttff_%s_min_s,%.2f", k.c_str(), s.Min));
            csv.Line(Format("ttff_%s_median_s,%.2f", k.c_str(), s.Median));
            csv.Line(Format("ttff_%s_p90_s,%.2f", k.c_str(), s.P90));
            csv.Line(Format("ttff_%s_max_s,%.2f", k.c_str(), s.Max));
        }
        keep(csv.Close());
    }
    return error;
}

namespace {

// Index 0, and any index past the table, gives "other".
std::string_view SystemName(TGnssSystem system)
{
    const auto i = static_cast<std::size_t>(system);
    return i > 0 && i < GnssSystemText.size() ? GnssSystemText[i] : std::string_view("other");
}

// Writes one group's figures as an object. withKey adds the constellation and signal ID, and is
// false for the "all" group, which has no key. Means, difference and deviation are null when the
// group has no samples.
void WriteGroupJson(TJsonOut& out, const TGroupFigures& g, bool withKey)
{
    TObject o(out);
    if (withKey) {
        o.Key("constellation").String(SystemName(g.Key.System));
        o.Key("signal_id").Int(g.Key.SignalId);
    }
    o.Key("satellites").Int(static_cast<long long>(g.Satellites));
    o.Key("samples").Int(static_cast<long long>(g.Samples));
    auto number = [&o, &g](std::string_view key, double value) {
        if (g.Samples == 0)
            o.Key(key).Null();
        else
            o.Key(key).Double(value);
    };
    number("mean_a_dbhz", g.MeanA);
    number("mean_b_dbhz", g.MeanB);
    number("delta_db", g.MeanDifference);
    number("stddev_db", g.StdDev);
}

} // namespace

// Prints one row per group, then an "All" row when any sample was compared, and finally the
// horizontal-distance line.
std::string CompareTable(const TCompareFigures& figures, const TDistanceFigures& distance)
{
    std::string out = Format("Compared epochs: %llu\n", static_cast<unsigned long long>(figures.Epochs));
    out += "Constellation  Signal  Satellites  Samples  Mean A  Mean B  B-A (dB)  Std dev\n";
    auto row = [&out](std::string_view name, std::string signal, const TGroupFigures& g) {
        // "%-13.*s" prints exactly name.size() characters from the string_view, which has no
        // terminating null, padded to 13 columns.
        out += Format("%-13.*s  %6s  %10zu  %7llu  %6.1f  %6.1f  %8.2f  %7.2f\n", static_cast<int>(name.size()), name.data(),
                      signal.c_str(), g.Satellites, static_cast<unsigned long long>(g.Samples), g.MeanA, g.MeanB,
                      g.MeanDifference, g.StdDev);
    };
    for (const TGroupFigures& g : figures.Groups)
        row(SystemName(g.Key.System), std::to_string(g.Key.SignalId), g);
    // When All has no samples, a message replaces the "All" row, but the group rows above are
    // still printed.
    if (figures.All.Samples > 0)
        row("All", "", figures.All);
    else
        out += "No satellite tracked by both at the same UTC.\n";
    if (distance.Epochs > 0)
        out += Format("Horizontal distance: last %.2f m, mean %.2f m, max %.2f m over %llu epochs\n", distance.Last,
                      distance.Mean, distance.Max, static_cast<unsigned long long>(distance.Epochs));
    else
        out += "Horizontal distance: no fix of both at the same UTC\n";
    return out;
}

void WriteCompareFiguresJson(TJsonOut& out, const TCompareFigures& figures)
{
    TObject o(out);
    o.Key("epochs").Int(static_cast<long long>(figures.Epochs));
    // The groups array is built by hand like the arrays in WriteSummaryJson, with a comma before
    // every element but the first.
    TJsonOut& groups = o.Key("groups");
    groups.Raw("[");
    bool first = true;
    for (const TGroupFigures& g : figures.Groups) {
        if (!first)
            groups.Raw(",");
        first = false;
        WriteGroupJson(groups, g, true);
    }
    groups.Raw("]");
    WriteGroupJson(o.Key("all"), figures.All, false);
}

// Writes the epoch count and the last, mean and maximum horizontal distance. The distances are
// null while no epoch had a fix from both receivers.
void WriteDistanceJson(TJsonOut& out, const TDistanceFigures& distance)
{
    TObject o(out);
    o.Key("epochs").Int(static_cast<long long>(distance.Epochs));
    auto number = [&o, &distance](std::string_view key, double value) {
        if (distance.Epochs == 0)
            o.Key(key).Null();
        else
            o.Key(key).Double(value);
    };
    number("last_m", distance.Last);
    number("mean_m", distance.Mean);
    number("max_m", distance.Max);
}

} // namespace tarvos::stats
