// tarvos-qc with many receivers at once: 32 simulated receivers (eight
// families, four of each) on 32 pseudo terminals, each identified and hot
// started once. First each family's receiver is checked alone; then all 32
// together. Prints the wall time of the 32 against the slowest single
// receiver, and the program's CPU time per receiver.
//
//   build/bench/qc_bench [RECEIVERS]      (default 32)
#include "sim/simulated_receiver.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// posix_spawn is handed this process's environment, so tarvos-qc runs with the same variables as
// the bench.
extern char** environ;

namespace {

using tarvos::sim::Family;

struct Kind {
    const char* name;
    Family family;
};
// Receivers take their family round-robin from this table (i % KindCount), so the default 32 gives
// four of each of the eight families, and receivers 0 to 7 are one of each in table order.
const Kind Kinds[] = {
    {"mtk", Family::Mtk},   {"mtk3337", Family::Mtk3337}, {"sirf", Family::Sirf}, {"sirf4", Family::Sirf4},
    {"cms", Family::Cms},   {"ublox", Family::Ublox},     {"unav", Family::Unav}, {"st", Family::St},
};
constexpr int KindCount = sizeof Kinds / sizeof Kinds[0];
// The simulated receivers' time to fix after a hot start; it is also printed in the header line.
constexpr double HotSeconds = 2.0;

// Left at its defaults when the temporary file or the spawn fails: ran false, status -1, no lines.
struct Outcome {
    bool ran = false;
    int status = -1;
    double wallSeconds = 0;
    double cpuSeconds = 0;   // user + system of the program
    int passed = 0;
    int lines = 0;
};

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// Runs tarvos-qc on ports; its JSON goes to a file that is read afterwards.
Outcome RunQc(const std::vector<std::string>& ports)
{
    Outcome o;
    char outPath[] = "/tmp/tarvos-qc-bench-XXXXXX";
    const int outFd = mkstemp(outPath);
    if (outFd < 0)
        return o;
    // argv holds pointers into the strings of args, so args must stay alive and unchanged until
    // posix_spawn returns.
    std::vector<std::string> args = {TARVOS_QC_EXE, "--restart", "hot", "--timeout", "60"};
    args.insert(args.end(), ports.begin(), ports.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output goes to the temporary file and its standard error to /dev/null,
    // so only the JSON lines are counted.
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, TARVOS_QC_EXE, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy is no longer needed; the child writes through its own duplicate.
    close(outFd);
    if (spawned == 0) {
        int status = 0;
        rusage usage{};
        // wait4 reports the child's own user and system time, so the simulated receivers running
        // in this process are not counted as the program's CPU.
        if (wait4(pid, &status, 0, &usage) == pid) {
            o.ran = true;
            o.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            o.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
            // A child ended by a signal is recorded with status -1.
            o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
    }
    // The file is read even when the spawn failed; it is then empty and both counts stay 0.
    std::ifstream in(outPath);
    for (std::string line; std::getline(in, line);) {
        ++o.lines;
        // A plain text search, not a JSON parse: each line holding "pass":true counts once.
        if (line.find("\"pass\":true") != std::string::npos)
            ++o.passed;
    }
    unlink(outPath);
    return o;
}

} // namespace

int main(int argc, char** argv)
{
    // A missing or non-numeric argument gives 0 from atoi, which is raised to 1.
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 32;
    std::vector<std::unique_ptr<tarvos::sim::SimulatedReceiver>> receivers;
    std::vector<std::string> ports;
    for (int i = 0; i < count; ++i) {
        tarvos::sim::SimOptions o;
        o.family = Kinds[i % KindCount].family;
        o.ttffHotSeconds = HotSeconds;
        // Seeds 1, 2, 3 and so on give every receiver its own seed.
        o.seed = static_cast<std::uint64_t>(i + 1);
        auto r = std::make_unique<tarvos::sim::SimulatedReceiver>();
        std::string error;
        if (!r->start(o, error)) {
            std::fprintf(stderr, "receiver %d did not start: %s\n", i, error.c_str());
            return 1;
        }
        ports.push_back(r->slavePath());
        receivers.push_back(std::move(r));
    }

    std::printf("tarvos-qc: identify and one hot start (receivers' time to fix %.1f s), 9600 baud, 1 Hz\n\n",
                HotSeconds);
    std::printf("%-10s %8s %8s %s\n", "alone", "wall s", "CPU ms", "result");
    double slowest = 0;
    double singleCpu = 0;
    int singles = 0;
    // Only the first min(8, count) receivers run alone, one per family, since they come first in
    // the table.
    for (int k = 0; k < std::min(KindCount, count); ++k) {
        const Outcome o = RunQc({ports[static_cast<std::size_t>(k)]});
        std::printf("%-10s %8.2f %8.1f %s\n", Kinds[k].name, o.wallSeconds, o.cpuSeconds * 1000,
                    o.passed == 1 ? "pass" : "FAIL");
        slowest = std::max(slowest, o.wallSeconds);
        singleCpu += o.cpuSeconds;
        ++singles;
    }

    const Outcome all = RunQc(ports);
    std::printf("\n%d receivers at once: wall %.2f s, %d of %d pass, exit status %d\n", count, all.wallSeconds,
                all.passed, all.lines, all.status);
    // For example, 2.4 s at once against a slowest single run of 2.0 s prints 1.20; the ratio is 0
    // when no single run took time.
    std::printf("slowest single receiver: %.2f s; at once / slowest = %.2f\n", slowest,
                slowest > 0 ? all.wallSeconds / slowest : 0.0);
    std::printf("program CPU: %.1f ms per receiver at once (%.1f ms in all), %.1f ms per receiver alone\n",
                all.cpuSeconds * 1000 / count, all.cpuSeconds * 1000, singles ? singleCpu * 1000 / singles : 0.0);

    for (auto& r : receivers)
        r->stop();
    // The exit status is 0 only when every receiver's line reported a pass.
    return all.passed == count ? 0 : 1;
}
