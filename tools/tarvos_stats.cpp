// tarvos-stats: runs NMEA logs through the program's statistics engine and
// prints the position scatter (CEP50, CEP95, 2DRMS, vertical percentiles),
// the fix shares, the C/N0 figures and the times to fix of the restarts the
// logs recorded.
//
//   tarvos-stats [--json] [--reference LAT,LON,HEIGHT] [--csv DIR] LOG...
//   tarvos-stats --compare [--json] [--span S] [--min-elevation DEG] A.log B.log
#include "stats/compare.h"
#include "stats/stats_engine.h"
#include "stats/stats_report.h"
#include "stats/stats_run.h"
#include "util/json_out.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace tarvos::stats;

// The size of each fread when the logs are read as one session.
constexpr std::size_t ChunkSize = 256 * 1024;

constexpr std::string_view Usage =
    "Usage: tarvos-stats [OPTIONS] LOG...\n"
    "       tarvos-stats --compare [--json] [--span S] [--min-elevation DEG] A.LOG B.LOG\n"
    "Runs NMEA logs (\"-\" for standard input) through the statistics engine, as\n"
    "one session, and prints the figures as a table.\n"
    "  --json                      print one JSON object instead of the table\n"
    "  --reference LAT,LON,HEIGHT  the surveyed point (degrees, metres as GGA's\n"
    "                              altitude); without it the mean of the fixes\n"
    "  --csv DIR                   also write the series and the summary as CSV\n"
    "                              files into DIR (made when missing)\n"
    "  --compare A.LOG B.LOG       two receivers' logs side by side, epochs paired\n"
    "                              by their UTC: per constellation and signal the\n"
    "                              satellites both track, their mean C/N0 and the\n"
    "                              mean difference B - A with its deviation, and\n"
    "                              the horizontal distance between the positions\n"
    "  --span S                    with --compare: only the last S seconds (1-3600)\n"
    "  --min-elevation DEG         with --compare: leave out satellites below DEG\n"
    "Exit status: 0 done, 1 a log or a CSV file could not be read or written,\n"
    "2 bad usage.\n";

// Prints the text with the argument appended ("" when there is none), then the usage, and returns
// 2 for main to return.
int UsageError(const char* what, const char* argument)
{
    std::fprintf(stderr, "tarvos-stats: %s%s\n", what, argument);
    std::fwrite(Usage.data(), 1, Usage.size(), stderr);
    return 2;
}

// A number and nothing else, within [low, high].
bool ParseNumber(const char* text, double low, double high, double& value)
{
    // strtod alone would accept "12s" as 12; the end check rejects it. errno catches overflow
    // (ERANGE), an empty text leaves end at text, and "nan" fails both bounds.
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && errno == 0 && value >= low && value <= high;
}

// Both paths are checked with stat before opening, so a missing file gives its errno text and a
// folder is reported as a folder rather than as a failed read.
int Compare(const std::string& nameA, const std::string& nameB, bool json, std::optional<double> span,
            std::optional<int> minElevation)
{
    for (const std::string& name : {nameA, nameB}) {
        struct stat info{};
        if (::stat(name.c_str(), &info) != 0) {
            std::fprintf(stderr, "tarvos-stats: cannot read %s: %s\n", name.c_str(), std::strerror(errno));
            return 1;
        }
        if (S_ISDIR(info.st_mode)) {
            std::fprintf(stderr, "tarvos-stats: cannot read %s: it is a folder\n", name.c_str());
            return 1;
        }
    }
    // The streams are opened only after both stat checks have passed; a failed open is reported
    // with the errno left by the open.
    std::ifstream a(nameA, std::ios::binary), b(nameB, std::ios::binary);
    for (const auto& [name, in] : {std::pair<const std::string&, std::ifstream&>{nameA, a}, {nameB, b}}) {
        if (!in) {
            std::fprintf(stderr, "tarvos-stats: cannot read %s: %s\n", name.c_str(), std::strerror(errno));
            return 1;
        }
    }
    TCompareEngine engine;
    engine.SetMinElevation(minElevation);
    TCompareRun run(engine);
    // After the pairing only bad() counts as a read error; the end of file or fail() at the end of
    // a log is not one.
    CompareStreams(run, a, b);
    if (a.bad() || b.bad()) {
        std::fprintf(stderr, "tarvos-stats: cannot read %s\n", (a.bad() ? nameA : nameB).c_str());
        return 1;
    }
    // With --span only the last S seconds count; without it, the whole of both logs.
    const TCompareFigures figures = span ? engine.Figures(*span) : engine.Figures();
    if (json) {
        tarvos::TJsonOut out(stdout);
        {
            tarvos::TObject o(out);
            o.Key("a").String(nameA);
            o.Key("b").String(nameB);
            // span_s and min_elevation_deg are always written, as null when not given, so every
            // JSON object has the same keys.
            if (span)
                o.Key("span_s").Double(*span);
            else
                o.Key("span_s").Null();
            if (minElevation)
                o.Key("min_elevation_deg").Int(*minElevation);
            else
                o.Key("min_elevation_deg").Null();
            WriteCompareFiguresJson(o.Key("cn0"), figures);
            WriteDistanceJson(o.Key("distance"), engine.Distance());
        }
        out.EndLine();
        out.Flush();
    } else {
        // The per-side sentence counts show whether either log held anything the run recognised.
        std::printf("A: %s (%llu sentences)\nB: %s (%llu sentences)\n", nameA.c_str(),
                    static_cast<unsigned long long>(run.Sentences(TCompareSide::A)), nameB.c_str(),
                    static_cast<unsigned long long>(run.Sentences(TCompareSide::B)));
        if (span)
            std::printf("Over the last %g s\n", *span);
        const std::string table = CompareTable(figures, engine.Distance());
        std::fwrite(table.data(), 1, table.size(), stdout);
        std::fflush(stdout);
    }
    return 0;
}

// Makes the folder when missing; an existing one must be a folder.
std::string MakeFolder(const std::string& path)
{
    // Returns an empty string on success, otherwise the message. An existing path must be a
    // folder. mkdir makes one level only, so a missing parent fails with its errno text.
    struct stat info{};
    if (::stat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) ? std::string() : path + " is not a folder";
    if (::mkdir(path.c_str(), 0777) != 0)
        return "cannot make " + path + ": " + std::strerror(errno);
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    bool json = false;
    bool optionsEnd = false;
    std::optional<TGeodetic> reference;
    std::string csvFolder;
    std::vector<std::string> logs;
    bool compare = false;
    std::optional<double> span;
    std::optional<int> minElevation;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // After "--" every argument is a log, options included.
        if (optionsEnd) {
            logs.emplace_back(arg);
        } else if (arg == "--") {
            optionsEnd = true;
        } else if (arg == "--json") {
            json = true;
        } else if (arg == "--compare") {
            compare = true;
        } else if (arg == "--span" || arg == "--min-elevation") {
            // Both options are parsed here, but whether --compare was given is checked only after
            // the loop, so the options may come in any order.
            if (i + 1 >= argc)
                return UsageError("missing value after ", argv[i]);
            const char* value = argv[++i];
            double number = 0;
            if (arg == "--span") {
                // The upper bound comes from MaxSpanSeconds.
                if (!ParseNumber(value, 1, MaxSpanSeconds, number))
                    return UsageError("--span wants seconds from 1 to 3600, not ", value);
                span = number;
            } else {
                // Whole degrees only: "10.5" fails the floor test, while "10" and "10.0" both
                // become 10.
                if (!ParseNumber(value, 0, 90, number) || number != std::floor(number))
                    return UsageError("--min-elevation wants whole degrees from 0 to 90, not ", value);
                minElevation = static_cast<int>(number);
            }
        } else if (arg == "--help" || arg == "-h") {
            std::fwrite(Usage.data(), 1, Usage.size(), stdout);
            return 0;
        } else if (arg == "--reference" || arg == "--csv") {
            if (i + 1 >= argc)
                return UsageError("missing value after ", argv[i]);
            const char* value = argv[++i];
            if (arg == "--csv") {
                csvFolder = value;
                if (csvFolder.empty())
                    return UsageError("empty folder after ", "--csv");
            } else {
                // ParseReference gives no value for text it cannot read, which is reported as bad
                // usage.
                reference = ParseReference(value);
                if (!reference)
                    return UsageError("--reference wants LAT,LON,HEIGHT in degrees and metres, not ", value);
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" is not caught here; it falls through as the standard-input log.
            return UsageError("unknown option ", argv[i]);
        } else {
            logs.emplace_back(arg);
        }
    }
    if (logs.empty())
        return UsageError("no log given", "");
    if (compare) {
        // --compare needs exactly two logs, has no use for the reference or CSV options, and
        // refuses "-" because Compare stats and opens each name as a file.
        if (logs.size() != 2)
            return UsageError("--compare wants two logs", "");
        if (reference || !csvFolder.empty())
            return UsageError("--compare takes neither --reference nor --csv", "");
        if (logs[0] == "-" || logs[1] == "-")
            return UsageError("--compare reads files, not standard input", "");
        return Compare(logs[0], logs[1], json, span, minElevation);
    }
    // Without --compare these two options would be silently ignored, so they are refused.
    if (span || minElevation)
        return UsageError("--span and --min-elevation go with --compare", "");

    // One engine and one run serve all logs. BeginStream starts each log as a new stream, but the
    // figures cover the whole session.
    TStatsEngine engine;
    engine.SetReference(reference);
    TStatsRun run(engine);
    std::vector<char> chunk(ChunkSize);
    int status = 0;
    for (const std::string& name : logs) {
        const bool standardInput = name == "-";
        std::FILE* in = standardInput ? stdin : std::fopen(name.c_str(), "rb");
        // An unreadable log sets status 1 and is skipped; the remaining logs are still read and
        // the figures are still printed.
        if (in == nullptr) {
            std::fprintf(stderr, "tarvos-stats: cannot read %s: %s\n", name.c_str(), std::strerror(errno));
            status = 1;
            continue;
        }
        run.BeginStream();
        std::size_t got = 0;
        while ((got = std::fread(chunk.data(), 1, chunk.size(), in)) > 0)
            run.Feed(std::string_view(chunk.data(), got));
        // On a read error, whatever was already fed stays in the figures and only the exit status
        // records the failure.
        if (std::ferror(in)) {
            std::fprintf(stderr, "tarvos-stats: cannot read %s: %s\n", standardInput ? "standard input" : name.c_str(),
                         std::strerror(errno));
            status = 1;
        }
        if (!standardInput)
            std::fclose(in);
    }

    if (json) {
        tarvos::TJsonOut out(stdout);
        WriteSummaryJson(out, engine);
        out.EndLine();
        out.Flush();
    } else {
        // The byte and sentence counts cover every log read, including any part of a log read
        // before an error.
        std::printf("%llu bytes, %llu sentences in %zu log%s\n", static_cast<unsigned long long>(run.Bytes()),
                    static_cast<unsigned long long>(run.Sentences()), logs.size(), logs.size() == 1 ? "" : "s");
        const std::string table = SummaryTable(engine);
        std::fwrite(table.data(), 1, table.size(), stdout);
        std::fflush(stdout);
    }
    // The CSV files are written after the figures are printed, so a folder or write error still
    // leaves the table or JSON on standard output. WriteCsvFiles returns an empty string on
    // success.
    if (!csvFolder.empty()) {
        std::string error = MakeFolder(csvFolder);
        if (error.empty())
            error = WriteCsvFiles(engine, csvFolder);
        if (!error.empty()) {
            std::fprintf(stderr, "tarvos-stats: %s\n", error.c_str());
            status = 1;
        }
    }
    // 0, or 1 when any log or CSV file failed; bad usage has already returned 2.
    return status;
}
