// What watching the serial ports costs while nothing changes, per second.
// Before, the watcher without udev listed every port once a second through
// the serial-port library, which walks /sys/class/tty; now it reads nothing
// while the device folder is quiet (inotify), or lists the device folder's
// entries where inotify is not to be had, and looks at each device path it
// was told about (one stat).
//
//   build/bench/port_watch_bench                     times of one second's work
//   build/bench/port_watch_bench --seconds WORK N    does N seconds' work and
//                                                    exits (for counting system
//                                                    calls: bench/port_watch_syscalls.sh)
// WORK is one of: full-listing, folder-listing, added-path.
#include "platform/qt_port_list.h"
#include "platform/system_port_watcher.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>

namespace {

// The added path looked at: a device every system has.
constexpr char AddedPath[] = "/dev/null";

// The work of one idle second.
void FullListing()
{
    tarvos::QtPortList list;
    benchmark::DoNotOptimize(list.ports());
}

void FolderListing() { benchmark::DoNotOptimize(tarvos::SerialDeviceEntries("/dev")); }

void AddedPathLook()
{
    struct stat st {};
    benchmark::DoNotOptimize(::stat(AddedPath, &st));
}

void BM_IdleSecond_Before_FullListing(benchmark::State& state)
{
    for (auto _ : state)
        FullListing();
}
BENCHMARK(BM_IdleSecond_Before_FullListing)->Unit(benchmark::kMicrosecond);

void BM_IdleSecond_Now_FolderListingAndOneAddedPath(benchmark::State& state)
{
    for (auto _ : state) {
        FolderListing();
        AddedPathLook();
    }
}
BENCHMARK(BM_IdleSecond_Now_FolderListingAndOneAddedPath)->Unit(benchmark::kMicrosecond);

void BM_IdleSecond_Now_InotifyOrUdevAndOneAddedPath(benchmark::State& state)
{
    for (auto _ : state)
        AddedPathLook();
}
BENCHMARK(BM_IdleSecond_Now_InotifyOrUdevAndOneAddedPath)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--seconds") == 0) {
        const std::string work = argv[2];
        const int n = std::atoi(argv[3]);
        void (*second)() = work == "full-listing"     ? FullListing
                           : work == "folder-listing" ? FolderListing
                           : work == "added-path"     ? AddedPathLook
                                                      : nullptr;
        if (!second || n <= 0) {
            std::fprintf(stderr, "usage: %s --seconds full-listing|folder-listing|added-path N\n", argv[0]);
            return 2;
        }
        for (int i = 0; i < n; ++i)
            second();
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
