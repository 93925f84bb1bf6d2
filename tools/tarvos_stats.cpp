// tarvos-stats: runs NMEA logs through the program's statistics engine and
// prints the position scatter (CEP50, CEP95, 2DRMS, vertical percentiles),
// the fix shares, the C/N0 figures and the times to fix of the restarts the
// logs recorded.
//
//   tarvos-stats [--json] [--reference LAT,LON,HEIGHT] [--csv DIR] LOG...
#include "stats/stats_engine.h"
#include "stats/stats_report.h"
#include "stats/stats_run.h"
#include "util/json_out.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace tarvos::stats;

constexpr std::size_t ChunkSize = 256 * 1024;

constexpr std::string_view Usage =
    "Usage: tarvos-stats [OPTIONS] LOG...\n"
    "Runs NMEA logs (\"-\" for standard input) through the statistics engine, as\n"
    "one session, and prints the figures as a table.\n"
    "  --json                      print one JSON object instead of the table\n"
    "  --reference LAT,LON,HEIGHT  the surveyed point (degrees, metres as GGA's\n"
    "                              altitude); without it the mean of the fixes\n"
    "  --csv DIR                   also write the series and the summary as CSV\n"
    "                              files into DIR (made when missing)\n"
    "Exit status: 0 done, 1 a log or a CSV file could not be read or written,\n"
    "2 bad usage.\n";

int UsageError(const char* what, const char* argument)
{
    std::fprintf(stderr, "tarvos-stats: %s%s\n", what, argument);
    std::fwrite(Usage.data(), 1, Usage.size(), stderr);
    return 2;
}

// Makes the folder when missing; an existing one must be a folder.
std::string MakeFolder(const std::string& path)
{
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
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (optionsEnd) {
            logs.emplace_back(arg);
        } else if (arg == "--") {
            optionsEnd = true;
        } else if (arg == "--json") {
            json = true;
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
                reference = ParseReference(value);
                if (!reference)
                    return UsageError("--reference wants LAT,LON,HEIGHT in degrees and metres, not ", value);
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            return UsageError("unknown option ", argv[i]);
        } else {
            logs.emplace_back(arg);
        }
    }
    if (logs.empty())
        return UsageError("no log given", "");

    TStatsEngine engine;
    engine.SetReference(reference);
    TStatsRun run(engine);
    std::vector<char> chunk(ChunkSize);
    int status = 0;
    for (const std::string& name : logs) {
        const bool standardInput = name == "-";
        std::FILE* in = standardInput ? stdin : std::fopen(name.c_str(), "rb");
        if (in == nullptr) {
            std::fprintf(stderr, "tarvos-stats: cannot read %s: %s\n", name.c_str(), std::strerror(errno));
            status = 1;
            continue;
        }
        run.BeginStream();
        std::size_t got = 0;
        while ((got = std::fread(chunk.data(), 1, chunk.size(), in)) > 0)
            run.Feed(std::string_view(chunk.data(), got));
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
        std::printf("%llu bytes, %llu sentences in %zu log%s\n", static_cast<unsigned long long>(run.Bytes()),
                    static_cast<unsigned long long>(run.Sentences()), logs.size(), logs.size() == 1 ? "" : "s");
        const std::string table = SummaryTable(engine);
        std::fwrite(table.data(), 1, table.size(), stdout);
        std::fflush(stdout);
    }
    if (!csvFolder.empty()) {
        std::string error = MakeFolder(csvFolder);
        if (error.empty())
            error = WriteCsvFiles(engine, csvFolder);
        if (!error.empty()) {
            std::fprintf(stderr, "tarvos-stats: %s\n", error.c_str());
            status = 1;
        }
    }
    return status;
}
