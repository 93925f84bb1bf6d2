// "Load NMEA Log" of a 200 MB log: the time to read the file and cut it into
// lines, the memory the listing then holds and the process's peak, and what
// is left after Clear. A plain program (one run is the measurement):
//   build/bench/load_log_bench [MEGABYTES]
#include "receive/listing.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// VmHWM (peak) or VmRSS (now) of this process in kB.
long StatusKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == key) {
            long kb = 0;
            status >> kb;
            return kb;
        }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    char name[] = "/tmp/tarvos-load-bench-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        return 1;
    ::close(fd);
    {
        // A GPS+GLONASS receiver's epoch, repeated.
        const std::string epoch =
            "$GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,*76\r\n"
            "$GPRMC,092750.000,A,5321.6802,N,00630.3372,W,0.02,31.66,280511,,,A*43\r\n"
            "$GPGSA,A,3,20,16,09,03,07,10,23,19,27,30,,,1.64,0.98,1.31*05\r\n"
            "$GPGSV,3,1,12,08,88,068,,07,59,081,24,28,41,187,,05,40,260,*7E\r\n"
            "$GLGSV,3,3,10,71,06,339,,81,03,117,27*65\r\n"
            "$GPVTG,0.0,T,,M,0.1,N,0.2,K,D*0B\r\n";
        std::ofstream out(name, std::ios::binary);
        for (std::size_t written = 0; written < megabytes << 20; written += epoch.size())
            out << epoch;
    }
    const long baseKb = StatusKb("VmRSS:");

    const auto start = std::chrono::steady_clock::now();
    std::ifstream in(name, std::ios::binary | std::ios::ate);
    const auto size = static_cast<std::size_t>(in.tellg());
    in.seekg(0);
    std::string bytes(size, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    tarvos::LoadedLog log;
    tarvos::SplitLogLines(std::move(bytes), log);
    tarvos::ListingBuffer listing;
    listing.replace(std::move(log), {name});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    const double fileMb = static_cast<double>(size) / (1 << 20);
    const double heldMb = static_cast<double>(listing.loadedBytes()) / (1 << 20);
    const double peakMb = static_cast<double>(StatusKb("VmHWM:") - baseKb) / 1024;
    const std::size_t lines = listing.size() - 1;
    listing.clear();
    const double afterClearMb = static_cast<double>(StatusKb("VmRSS:") - baseKb) / 1024;
    std::printf("file %.0f MB, %zu lines: loaded in %.2f s (%.0f MB/s)\n", fileMb, lines, seconds, fileMb / seconds);
    std::printf("held by the listing %.1f MB (%.3f x the file); peak growth of the process %.1f MB (%.3f x); "
                "after Clear %.1f MB\n",
                heldMb, heldMb / fileMb, peakMb, peakMb / fileMb, afterClearMb);
    ::unlink(name);
    return 0;
}
