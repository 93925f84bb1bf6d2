// The tarvos-sim command: its first output line, the link, its ways to end,
// and its option errors.
#include "sim/sim_options.h"
#include "testing/sim_fixture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

namespace tarvos::sim {
namespace {

using namespace std::chrono_literals;
using testing::ChecksumOk;
using testing::NmeaLines;
using testing::SimPort;

// A running tarvos-sim with its standard output on a pipe.
class Command {
public:
    // Forks and runs TARVOS_SIM_EXE with args, with the child's standard output on the pipe's
    // write end. If pipe fails, pid_ and out_ stay -1.
    explicit Command(std::vector<std::string> args)
    {
        int out[2];
        if (pipe(out) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            // Standard output goes to the pipe before execv, so the parent can read the printed
            // path from out_.
            dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            std::vector<char*> argv;
            std::string exe = TARVOS_SIM_EXE;
            argv.push_back(exe.data());
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            // Reached only when execv fails. _exit keeps the child out of the test's code, and
            // waitExit then reports 127.
            _exit(127);
        }
        ::close(out[1]);
        out_ = out[0];
    }
    // A child still running is killed with SIGKILL and reaped. One already reaped by waitExit is
    // skipped, so its pid is never signalled again.
    ~Command()
    {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0)
            ::close(out_);
    }

    // Standard output read until the first line end (or its end).
    std::string firstLine(std::chrono::milliseconds timeout)
    {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        char c = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{out_, POLLIN, 0};
            // Polls in 50 ms slices so the deadline is rechecked even when no byte comes.
            if (::poll(&p, 1, 50) <= 0)
                continue;
            // Reads one byte at a time so nothing past the newline is consumed. A failed read or
            // end of output also ends the line, and the newline itself is left out.
            if (::read(out_, &c, 1) != 1 || c == '\n')
                break;
            line += c;
        }
        return line;
    }
    std::string allOutput()
    {
        std::string text;
        char buffer[512];
        ssize_t n = 0;
        // Reads until end of output, which comes once the child has closed its standard output. It
        // blocks until then, so callers first wait for the exit.
        while ((n = ::read(out_, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }
    void signal(int sig) { kill(pid_, sig); }
    // Exit status, or -1 when it is still running at the timeout.
    int waitExit(std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                // A normal exit gives its status, and a signal gives 128 plus its number: SIGKILL
                // (9) gives 137.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool exited_ = false;
};

TEST(Command, PrintsThePathFirstLinksItAndEndsCleanlyOnASignal)
{
    for (int sig : {SIGTERM, SIGINT}) {
        // The process id in the name keeps concurrent test runs from sharing one link.
        const std::filesystem::path link =
            std::filesystem::temp_directory_path() / ("tarvos-sim-link-" + std::to_string(getpid()));
        Command sim({"--family", "sirf", "--link", link.string(), "--seed", "4"});
        const std::string path = sim.firstLine(3s);
        // rfind at position 0 returns 0 only when the path begins with the prefix.
        ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
        // The link exists by the time the path is printed.
        ASSERT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(std::filesystem::read_symlink(link).string(), path);

        SimPort port;
        ASSERT_TRUE(port.open(link.string(), 9600)) << port.error();
        // Reads 2.2 s at the default 9600 and counts only lines whose checksum holds.
        int valid = 0;
        for (const std::string& l : NmeaLines(port.read(2200ms)))
            valid += ChecksumOk(l);
        EXPECT_GE(valid, 3);

        sim.signal(sig);
        EXPECT_EQ(sim.waitExit(3s), 0);
        // symlink_status also sees a dangling link, so this checks that the link itself was
        // removed.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    }
}

TEST(Command, EndsByItselfWhenItsScenarioEnds)
{
    // The scenario ends by its own hang-up after 0.5 s, and the command must then exit with 0
    // unsignalled.
    Command sim({"--hangup-after", "0.5"});
    EXPECT_EQ(sim.firstLine(3s).rfind("/dev/pts/", 0), 0u);
    EXPECT_EQ(sim.waitExit(5s), 0);

    const char* dir = std::getenv("TARVOS_TESTDATA");
    // The capture is looked up under TARVOS_TESTDATA, or else a relative path. The replay part is
    // skipped when the file is absent.
    const std::filesystem::path file = std::filesystem::path(dir ? dir : "../shared/testdata") / "mtk-3329.log";
    if (std::filesystem::exists(file)) {
        Command replay({"--replay", file.string(), "--fast", "--baud", "921600"});
        EXPECT_EQ(replay.firstLine(3s).rfind("/dev/pts/", 0), 0u);
        EXPECT_EQ(replay.waitExit(8s), 0);
    }
}

TEST(Command, HelpAndOptionErrors)
{
    Command help({"--help"});
    EXPECT_EQ(help.waitExit(3s), 0);
    const std::string text = help.allOutput();
    for (const char* option : {"--family", "--baud", "--replay", "--hangup-after", "--epo-reject", "--link"})
        EXPECT_NE(text.find(option), std::string::npos) << option;

    // Each malformed or unknown option must end the command with status 2 and no standard output.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--family", "gps9000"}, {"--baud", "1234"}, {"--rate", "3"}, {"--bogus"},
          {"--replay"}, {"--start-time", "yesterday"}, {"--noise", "2"}, {"--nmea", "4.10"},
          {"--position-noise", "-1"}, {"--position-noise", "2,x"}, {"--position-noise", "nan"},
          {"--cn0-offset", "100"}, {"--cn0-offset", "-3dB"}, {"--cn0-offset"}}) {
        Command sim(bad);
        EXPECT_EQ(sim.waitExit(3s), 2) << bad[0];
        EXPECT_EQ(sim.allOutput(), "") << bad[0];
    }
    // A well-formed option naming an unreadable capture fails with 1, which sets it apart from the
    // option errors' 2.
    Command missing({"--replay", "/nonexistent/capture.log"});
    EXPECT_EQ(missing.waitExit(3s), 1);
}

TEST(Command, OptionsReachTheReceiver)
{
    // Parses in this process, so no child is started.
    CommandLine cl;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"--family", "st", "--baud", "115200", "--reset-baud", "38400", "--reset-trail", "200", "--rate", "5",
                                  "--start-time", "2024-03-01T12:00:00.5Z", "--ttff-cold", "12.5", "--epo-sets", "28",
                                  "--epo-reject", "7", "--easy", "off", "--seed", "99", "--speed-kmh", "0", "--nmea",
                                  "4.11", "--position-noise", "1.5,2.5", "--cn0-offset", "-3.5"},
                                 cl, error))
        << error;
    const SimOptions& o = cl.options;
    EXPECT_EQ(o.family, Family::St);
    EXPECT_EQ(o.baud, 115200);
    EXPECT_EQ(o.resetBaud, 38400);
    EXPECT_EQ(o.resetTrailMs, 200);
    EXPECT_EQ(o.rateHz, 5);
    // The fractional 0.5 s adds 500 ms to 1709294400 whole seconds.
    EXPECT_EQ(o.startTimeUtcMs, 1709294400500);
    EXPECT_DOUBLE_EQ(o.ttffColdSeconds, 12.5);
    EXPECT_EQ(o.epoSets, 28);
    EXPECT_EQ(o.epoRejectPacket, 7);
    EXPECT_FALSE(o.easyOn);
    EXPECT_EQ(o.seed, 99u);
    EXPECT_DOUBLE_EQ(o.speedKmh, 0);
    EXPECT_DOUBLE_EQ(o.cn0OffsetDb, -3.5);
    EXPECT_DOUBLE_EQ(o.positionNoiseHorizontal, 1.5);
    EXPECT_DOUBLE_EQ(o.positionNoiseVertical, 2.5);
    EXPECT_EQ(o.nmea, NmeaEdition::V411);
    CommandLine modern;
    ASSERT_TRUE(ParseCommandLine({"--nmea", "4.11"}, modern, error));
    // Without --baud, choosing NMEA 4.11 sets the rate to DefaultModernBaud.
    EXPECT_EQ(modern.options.baud, 115200) << "the rate of such receivers unless one is given";

    // A replay plays a plain receiver unless a family is named.
    CommandLine replay;
    ASSERT_TRUE(ParseCommandLine({"--replay", "x.log"}, replay, error));
    EXPECT_EQ(replay.options.family, Family::Generic);
    // Every family's name must parse back to the same family.
    for (Family f : AllFamilies())
        EXPECT_EQ(FamilyFromName(FamilyName(f)), f);
}

} // namespace
} // namespace tarvos::sim
