// tarvos-export: the track of NMEA logs as a GPX 1.1 file and/or a KML file.
//
//   tarvos-export [--gpx FILE] [--kml FILE] [--name NAME] LOG...
//
// The logs are read one after another as one drive, each as a new stream.
// Each output file is written beside its final name and renamed into place,
// so an earlier file of that name stays whole when the export fails.
#include "track/track.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Printed to standard output for --help and to standard error after every usage error.
constexpr std::string_view Usage =
    "Usage: tarvos-export [--gpx FILE] [--kml FILE] [--name NAME] LOG...\n"
    "Writes the track of NMEA logs (one point a second with a valid RMC, with\n"
    "the height, satellites used and HDOP of its GGA) as a GPX 1.1 track and/or\n"
    "a KML track. At least one of --gpx and --kml is needed; \"-\" reads a log\n"
    "from standard input.\n"
    "  --gpx FILE   the GPX track\n"
    "  --kml FILE   the KML track: a line and the points with their time\n"
    "  --name NAME  the track's name (the first log's file name by default)\n";

// Prints the message with the argument appended (callers pass "" when there is none), then the
// usage, and returns 2 so that main can return it as the exit status.
int UsageError(const char* message, const char* arg)
{
    std::fprintf(stderr, "tarvos-export: %s%s\n", message, arg);
    std::fwrite(Usage.data(), 1, Usage.size(), stderr);
    return 2;
}

// Feeds the whole log to the reader in 64 KiB chunks; "-" reads standard input, which is left
// open. Returns false after printing the cause when the log cannot be opened or a read fails. The
// caller still has to call Finish.
bool ReadLog(const std::string& path, tarvos::TTrackReader& reader)
{
    std::FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "tarvos-export: %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    std::vector<char> buffer(64 * 1024);
    std::size_t n = 0;
    // fread returns 0 at both end of file and error, so ferror below tells the two apart.
    while ((n = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
        reader.Feed(std::string_view(buffer.data(), n));
    const bool failed = std::ferror(file) != 0;
    if (failed)
        std::fprintf(stderr, "tarvos-export: %s: read error\n", path.c_str());
    if (file != stdin)
        std::fclose(file);
    return !failed;
}

} // namespace

int main(int argc, char** argv)
{
    std::string gpx;
    std::string kml;
    std::string name;
    std::vector<std::string> logs;
    bool optionsEnd = false;
    // After "--" every argument is a log, even one starting with '-'. A lone "-" is always a log
    // because an option needs more than one character.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!optionsEnd && arg == "--") {
            optionsEnd = true;
        } else if (!optionsEnd && (arg == "--help" || arg == "-h")) {
            std::fwrite(Usage.data(), 1, Usage.size(), stdout);
            return 0;
        } else if (!optionsEnd && (arg == "--gpx" || arg == "--kml" || arg == "--name")) {
            if (i + 1 >= argc)
                return UsageError("missing value after ", argv[i]);
            (arg == "--gpx" ? gpx : arg == "--kml" ? kml : name) = argv[++i];
        } else if (!optionsEnd && arg.size() > 1 && arg[0] == '-') {
            return UsageError("unknown option ", argv[i]);
        } else {
            logs.emplace_back(arg);
        }
    }
    if (gpx.empty() && kml.empty())
        return UsageError("nothing to write: give --gpx FILE or --kml FILE", "");
    if (logs.empty())
        return UsageError("no log given", "");
    // The default name is the first log's text after its last '/', so "logs/drive1.nmea" gives
    // "drive1.nmea" and "-" gives "-".
    if (name.empty()) {
        const std::size_t slash = logs.front().find_last_of('/');
        name = slash == std::string::npos ? logs.front() : logs.front().substr(slash + 1);
    }

    std::vector<tarvos::TTrackPoint> points;
    for (const std::string& log : logs) {
        // A fresh reader per log makes each log a new stream. Finish must run before the points
        // are taken, and the points of all logs are joined in the order the logs were named.
        tarvos::TTrackReader reader;
        if (!ReadLog(log, reader))
            return 1;
        reader.Finish();
        const auto& read = reader.Recorder().Points();
        points.insert(points.end(), read.begin(), read.end());
    }
    std::string error;
    // GPX is written before KML, so a KML failure leaves an already written GPX file in place.
    if (!gpx.empty() && !tarvos::WriteFileAtomically(gpx, tarvos::GpxDocument(points, name), error)) {
        std::fprintf(stderr, "tarvos-export: %s\n", error.c_str());
        return 1;
    }
    if (!kml.empty() && !tarvos::WriteFileAtomically(kml, tarvos::KmlDocument(points, name), error)) {
        std::fprintf(stderr, "tarvos-export: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(stderr, "tarvos-export: %zu points\n", points.size());
    return 0;
}
