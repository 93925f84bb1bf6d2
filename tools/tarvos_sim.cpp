// tarvos-sim: a simulated GNSS receiver on a pseudo terminal. Prints the
// terminal's path as its first line and runs until SIGINT/SIGTERM or the end
// of its scenario (replay done, --hangup-after).
#include "sim/simulated_receiver.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

} // namespace

int main(int argc, char** argv)
{
    using namespace tarvos::sim;
    std::vector<std::string> args(argv + 1, argv + argc);
    CommandLine cl;
    std::string error;
    if (!ParseCommandLine(args, cl, error)) {
        std::fprintf(stderr, "tarvos-sim: %s\n(try --help)\n", error.c_str());
        return 2;
    }
    if (cl.helpRequested) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }

    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    SimulatedReceiver receiver;
    if (!receiver.start(cl.options, error)) {
        std::fprintf(stderr, "tarvos-sim: %s\n", error.c_str());
        return 1;
    }
    const std::string path = receiver.slavePath();

    // The link first: whoever reads the path may use the link at once.
    bool linked = false;
    if (!cl.linkPath.empty()) {
        ::unlink(cl.linkPath.c_str()); // a link left by an earlier run
        if (::symlink(path.c_str(), cl.linkPath.c_str()) != 0) {
            std::perror(("tarvos-sim: " + cl.linkPath).c_str());
            receiver.stop();
            return 1;
        }
        linked = true;
    }
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "tarvos-sim: %s receiver at %d baud on %s\n", std::string(FamilyName(cl.options.family)).c_str(),
                 cl.options.baud, path.c_str());

    while (!g_stop && !receiver.waitFinished(std::chrono::milliseconds(100))) {
    }
    receiver.stop();
    if (linked)
        ::unlink(cl.linkPath.c_str());
    return 0;
}
