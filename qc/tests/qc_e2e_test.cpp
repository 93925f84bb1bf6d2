// tarvos-qc end to end: the built program checks simulated receivers of
// different families, each on its own pseudo terminal, all at once, and a
// script reads its JSON lines. Faults on one port (a wrong expected version,
// a receiver pulled out, a wrong rate, a silent or busy or missing port, an
// EPO upload the receiver rejects) fail that port only.
#include "qc/tests/qc_child.h"
#include "testing/sim_fixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

// The process environment, passed on by posix_spawn so the EPO server runs with the test's own
// environment.
extern char** environ;

namespace {

using namespace std::chrono_literals;
using tarvos::testing::SimFixture;

// Each simulated receiver's time to fix after a hot restart; the checks expect every measured time
// within one second of it.
constexpr double HotSeconds = 1.5;
constexpr double ColdSeconds = 7.0;   // beyond the five seconds in which an old fix is ignored

using tarvos::testing::Child;
using tarvos::testing::QcRun;
using tarvos::testing::RunQc;

// --- reading its JSON (the few fields the tests need) -----------------------------

// The text of a string field after its first occurrence; empty when null or absent.
std::optional<std::string> Text(const std::string& json, const std::string& key, std::size_t from = 0)
{
    // Only the first match at or after from counts, so a key that also appears in a nested object
    // must be reached by passing a later from.
    const std::size_t at = json.find("\"" + key + "\":", from);
    if (at == std::string::npos)
        return std::nullopt;
    // Skips the key's two quotes and the colon: for "port":"x" with key port, at + 4 + 3 lands on
    // the opening quote of the value.
    std::size_t i = at + key.size() + 3;
    if (json.compare(i, 4, "null") == 0 || i >= json.size() || json[i] != '"')
        return std::nullopt;
    // A backslash is dropped and the character after it kept as is, so \" yields a quote and \n
    // yields the letter n; the tests compare only plain names and paths.
    std::string value;
    for (++i; i < json.size() && json[i] != '"'; ++i) {
        if (json[i] == '\\' && i + 1 < json.size())
            ++i;
        value += json[i];
    }
    return value;
}

// The number after the first "key": at or after from; nullopt when the key is absent or its value
// does not start as a number, as with null.
std::optional<double> Number(const std::string& json, const std::string& key, std::size_t from = 0)
{
    const std::size_t at = json.find("\"" + key + "\":", from);
    if (at == std::string::npos)
        return std::nullopt;
    // strtod skips leading blanks and stops at the first character that is not part of the number,
    // such as the comma or brace after it.
    const char* start = json.c_str() + at + key.size() + 3;
    char* end = nullptr;
    const double v = std::strtod(start, &end);
    if (end == start)
        return std::nullopt;
    return v;
}

// The port's verdict: the first "pass" is the port's own.
bool Passed(const std::string& json) { return json.find("\"pass\":true") == json.find("\"pass\":"); }

// The values of the first "ttff":[...] array in order; empty when the array is absent or holds
// nothing.
std::vector<double> TtffList(const std::string& json)
{
    std::vector<double> list;
    // The pattern is eight characters long, which is why the substring starts at at + 8.
    const std::size_t at = json.find("\"ttff\":[");
    if (at == std::string::npos)
        return list;
    const std::size_t end = json.find(']', at);
    std::istringstream in(json.substr(at + 8, end - at - 8));
    // Each comma-separated item goes through std::stod, so an array of [1.52,1.48] yields {1.52,
    // 1.48}; an empty array yields no items at all.
    for (std::string item; std::getline(in, item, ',');)
        list.push_back(std::stod(item));
    return list;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// --- receivers -----------------------------------------------------------------------

struct Receiver {
    // The short name the tests use to pick out a receiver with special handling, such as "cms" or
    // "mtk3337".
    const char* name;
    tarvos::sim::Family family;
    // The version string the simulated receiver reports and that the program is expected to print
    // back.
    std::string version;
};

// One receiver per family, in the order the ports are named on the command line; the program's
// lines come back in the same order, so index i ties a line to Eight[i].
const Receiver Eight[] = {
    {"mtk", tarvos::sim::Family::Mtk, "MC-GG1613,5632,AXN_3.8_3333_16082200"},
    {"mtk3337", tarvos::sim::Family::Mtk3337, "AXN_2.31_3337_13101700"},
    {"sirf", tarvos::sim::Family::Sirf, "SC-GSW3.5.0_3.5.00.00-SDK-3EP2.01"},
    {"sirf4", tarvos::sim::Family::Sirf4, "SiRF IV: GSD4e_4.0.4-P1_RPATCH.07-GS008-F-GPS-4R-1201128,01/12/2012 012"},
    {"cms", tarvos::sim::Family::Cms, "GSW3.5.0_3.5.00.00-SDK-3EP2.01.CMS_1.02"},
    {"ublox", tarvos::sim::Family::Ublox, "7.03 (45969),00070000"},
    {"unav", tarvos::sim::Family::Unav, "1.2.0-20130521,UC-530M"},
    {"st", tarvos::sim::Family::St, "STGG.B1.0.5"},
};
// The family name the program reports for Eight[i], by the same index; both MTK entries report
// "MTK".
const char* const FamilyNames[] = {"MTK", "MTK", "SiRF", "SiRF4", "CMS", "ublox", "uNav", "ST"};

// A simulator configured but not started: callers may still change options() before start().
// hangupAfter is -1 for a receiver that stays; a positive value is the time after which it is
// pulled out.
std::unique_ptr<SimFixture> StartReceiver(tarvos::sim::Family family, int baud, double hangupAfter = -1)
{
    auto sim = std::make_unique<SimFixture>();
    tarvos::sim::SimOptions& o = sim->options();
    o.family = family;
    o.baud = baud;
    // Five epochs a second: a fix is seen within a fifth of a second of the
    // receiver having it.
    o.rateHz = 5;
    o.ttffHotSeconds = HotSeconds;
    o.ttffColdSeconds = ColdSeconds;
    o.hangupAfterSeconds = hangupAfter;
    // A fixed seed keeps the simulated sky the same on every run.
    o.seed = 11;
    return sim;
}

// A pseudo terminal keeps what the receiver sent before anyone listened, at
// the receiver's own rate. For a receiver that is to be heard at another
// rate, the line is set to that rate and emptied first, as a real line
// opened at the wrong rate would be.
bool ListenAt(SimFixture& sim, int baud)
{
    // Opening the receiver's line at the rate under test is what makes the pseudo terminal behave
    // like a line at that rate.
    tarvos::testing::SimPort line;
    if (!line.open(sim.slavePath(), baud))
        return false;
    // Gives the receiver time to send at the new rate before drain() throws away all that was
    // queued.
    std::this_thread::sleep_for(100ms);
    line.drain();
    return true;
}

// Checks that the port's line has count times to fix, each within a second of seconds, and that
// the min, median and max in "ttff_stats" fall in the same band.
void ExpectTimesNear(const std::string& json, double seconds, std::size_t count)
{
    const std::vector<double> ttff = TtffList(json);
    ASSERT_EQ(ttff.size(), count) << json;
    for (double t : ttff)
        EXPECT_NEAR(t, seconds, 1.0) << json;
    // The stats keys are searched only after "ttff_stats", so a "min" or "max" elsewhere in the
    // line is not read.
    const std::size_t stats = json.find("\"ttff_stats\":");
    for (const char* key : {"min", "median", "max"}) {
        const auto v = Number(json, key, stats);
        ASSERT_TRUE(v) << key << " in " << json;
        EXPECT_NEAR(*v, seconds, 1.0) << key;
    }
}

// One run of the program checks eight ports at once; the exit status is 1 because two of them are
// expected to fail.
TEST(QcEndToEnd, EightReceiversOfEightFamiliesAtOnce)
{
    // The compass receiver is pulled out a few seconds in; the MT3337 one is
    // expected to carry another version.
    std::vector<std::unique_ptr<SimFixture>> sims;
    for (const Receiver& r : Eight) {
        // Only the compass receiver gets a hangup time, six seconds in, which falls inside the hot
        // restarts.
        sims.push_back(StartReceiver(r.family, 115200, std::string(r.name) == "cms" ? 6.0 : -1));
        ASSERT_TRUE(sims.back()->start()) << r.name << ": " << sims.back()->error();
        // What came before: the ST receiver's start-up line names it too, in
        // another form ("ST-STGG.B1.0.5"), and would be read first.
        ASSERT_TRUE(ListenAt(*sims.back(), 115200));
    }
    // Builds "path=version" arguments; for mtk3337 the expected version differs from the one the
    // receiver reports, so its version check fails.
    auto portArg = [&](std::size_t i) {
        const std::string expected = std::string(Eight[i].name) == "mtk3337" ? "AXN_2.31_3337_13101799" : Eight[i].version;
        return sims[i]->slavePath() + "=" + expected;
    };

    // Three hot restarts per port with a 40 s limit per port; the 150 s passed to RunQc is the
    // test's own bound on the whole run.
    std::vector<std::string> args = {"--baud", "115200", "--restart", "hot", "--repeat", "3", "--timeout", "40"};
    for (std::size_t i = 0; i < sims.size(); ++i)
        args.push_back(portArg(i));
    const QcRun hot = RunQc(args, 150s);
    ASSERT_EQ(hot.status, 1) << hot.err;
    // One JSON line per port named, in argument order, including the port that was lost.
    const std::vector<std::string> lines = hot.lines();
    ASSERT_EQ(lines.size(), sims.size()) << hot.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& json = lines[i];
        const std::string name = Eight[i].name;
        SCOPED_TRACE(name);
        EXPECT_EQ(Text(json, "port"), sims[i]->slavePath());
        if (name == "cms") {
            EXPECT_FALSE(Passed(json));
            // A port that is pulled out gets no family or version checks: the test goes on to the
            // next line at once.
            EXPECT_TRUE(Contains(Text(json, "reason").value_or(""), "port lost")) << json;
            continue;
        }
        EXPECT_EQ(Text(json, "family"), FamilyNames[i]) << json;
        EXPECT_EQ(Text(json, "version"), Eight[i].version) << json;
        EXPECT_EQ(Number(json, "baud"), 115200);
        if (name == "mtk3337") {
            EXPECT_FALSE(Passed(json)) << json;
            // The version check object holds the expected text and its own verdict, distinct from
            // the port's verdict.
            EXPECT_TRUE(Contains(json, "\"version\":{\"expected\":\"AXN_2.31_3337_13101799\",\"pass\":false}")) << json;
            EXPECT_TRUE(Contains(Text(json, "reason").value_or(""), "is not the expected")) << json;
        } else {
            EXPECT_TRUE(Passed(json)) << json;
            // The closing brace ties this "pass":true to an object's last field, the version
            // check, not to the port's verdict.
            EXPECT_TRUE(Contains(json, "\"pass\":true}")) << "the version check: " << json;
        }
        // The wrong version does not stop the restarts.
        ExpectTimesNear(json, HotSeconds, 3);
    }
    // The summary on standard error names the ports and marks the failing ones.
    EXPECT_TRUE(Contains(hot.err, "PORT")) << hot.err;
    EXPECT_TRUE(Contains(hot.err, "FAIL")) << hot.err;

    // The seven still there, cold-started twice each.
    args = {"--baud", "115200", "--restart", "cold", "--repeat", "2", "--max-ttff", "30", "--timeout", "40"};
    // Indices into Eight of the ports passed to the cold run, so coldLines[k] belongs to
    // Eight[left[k]].
    std::vector<std::size_t> left;
    for (std::size_t i = 0; i < sims.size(); ++i)
        if (std::string(Eight[i].name) != "cms") {
            left.push_back(i);
            args.push_back(sims[i]->slavePath());
        }
    const QcRun cold = RunQc(args, 150s);
    // With no version expected and a TTFF limit of 30 s against a 7 s cold start, every remaining
    // port should pass, so the status is 0.
    EXPECT_EQ(cold.status, 0) << cold.out << cold.err;
    const std::vector<std::string> coldLines = cold.lines();
    ASSERT_EQ(coldLines.size(), left.size()) << cold.out;
    for (std::size_t k = 0; k < left.size(); ++k) {
        SCOPED_TRACE(Eight[left[k]].name);
        EXPECT_TRUE(Passed(coldLines[k])) << coldLines[k];
        // The limit is echoed as the number given on the command line.
        EXPECT_TRUE(Contains(coldLines[k], "\"max_ttff\":{\"limit\":30,\"pass\":true}")) << coldLines[k];
        ExpectTimesNear(coldLines[k], ColdSeconds, 2);
    }
}

// Without --baud the program listens at 9600, which is why the receiver running at 19200 fails
// with a 9600 message.
TEST(QcEndToEnd, FaultsFailOnlyTheirOwnPort)
{
    auto good = StartReceiver(tarvos::sim::Family::Mtk, 9600);
    auto fast = StartReceiver(tarvos::sim::Family::Mtk, 19200);
    auto silent = StartReceiver(tarvos::sim::Family::Generic, 9600);
    // A silence time of zero means this receiver sends nothing at all.
    silent->options().silenceAfterSeconds = 0;
    auto held = StartReceiver(tarvos::sim::Family::Ublox, 9600);
    // A 60 s cold start keeps the holder's check busy with this port for the whole of the second
    // run.
    held->options().ttffColdSeconds = 60;
    for (SimFixture* s : {good.get(), fast.get(), silent.get(), held.get()})
        ASSERT_TRUE(s->start()) << s->error();
    // Heard at 9600 although the receiver sends at 19200, as a real line opened at the wrong rate
    // would be.
    ASSERT_TRUE(ListenAt(*fast, 9600));

    // Another check holds one port, busy with a slow cold start.
    Child holder;
    ASSERT_TRUE(holder.start({"--restart", "cold", "--repeat", "3", held->slavePath()}));
    // The holder prints the receiver's version on standard error once it has identified it, so by
    // now it holds the port open.
    ASSERT_TRUE(holder.waitForError("ublox \"7.03 (45969),00070000\"", 30s)) << holder.run.err;

    const std::string missing = "/dev/tarvos-qc-no-such-port";
    // Five ports in one run with a 5 s limit; each failure is tied to its line by position below.
    const QcRun run = RunQc({"--timeout", "5", good->slavePath(), fast->slavePath(), silent->slavePath(),
                           held->slavePath(), missing},
                          60s);
    EXPECT_EQ(run.status, 1) << run.err;
    const std::vector<std::string> lines = run.lines();
    ASSERT_EQ(lines.size(), 5u) << run.out;
    EXPECT_TRUE(Passed(lines[0])) << lines[0];
    EXPECT_EQ(Text(lines[0], "version"), "MC-GG1613,5632,AXN_3.8_3333_16082200");
    // For each failing port, its index in the output and a part of the reason it must give.
    const struct {
        std::size_t line;
        std::string says;
    } failures[] = {
        {1, "no NMEA within 5 s at 9600 baud"},
        {2, "no data from the receiver within 5 s"},
        {3, "another program holds it"},
        {4, "does not exist"},
    };
    for (const auto& f : failures) {
        const std::string& json = lines[f.line];
        EXPECT_FALSE(Passed(json)) << json;
        EXPECT_TRUE(Contains(Text(json, "reason").value_or(""), f.says)) << json;
        // None of the failed ports was identified, so none reports a family.
        EXPECT_FALSE(Text(json, "family")) << json;
    }
    EXPECT_EQ(Text(lines[4], "port"), missing);

    // Ctrl+C ends the holder's check at once: its port is closed and what
    // it found is printed.
    holder.signal(SIGINT);
    // finish() waits up to 20 s; a holder that ignored the signal would make this fail rather than
    // hang.
    const QcRun& stopped = holder.finish(20s);
    EXPECT_EQ(stopped.status, 1) << stopped.err;
    // The holder had one port, so it prints one line even though it was stopped mid-check.
    ASSERT_EQ(stopped.lines().size(), 1u) << stopped.out;
    const std::string json = stopped.lines()[0];
    EXPECT_EQ(Text(json, "version"), "7.03 (45969),00070000") << json;
    EXPECT_EQ(Text(json, "reason"), "stopped during a restart") << json;
}

// A factory reset that brings the receiver back at another rate, after it
// finished its output at the old one: the rate search follows it, and the
// time to fix runs from the command.
TEST(QcEndToEnd, AFactoryResetToAnotherRateIsFollowedAndTimedFromTheCommand)
{
    auto sim = StartReceiver(tarvos::sim::Family::Mtk, 9600);
    // After the factory reset the simulated receiver sends at 115200 instead of 9600.
    sim->options().resetBaud = 115200;
    // How long the receiver keeps sending at the old rate after the reset command.
    sim->options().resetTrailMs = 200;
    sim->options().ttffColdSeconds = 10;
    ASSERT_TRUE(sim->start()) << sim->error();
    // No --baud is given, so the program must find 115200 on its own after the reset.
    const QcRun run = RunQc({"--restart", "factory", "--timeout", "60", sim->slavePath()}, 90s);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const std::vector<std::string> lines = run.lines();
    ASSERT_EQ(lines.size(), 1u) << run.out;
    EXPECT_TRUE(Passed(lines[0])) << lines[0];
    EXPECT_EQ(Number(lines[0], "baud"), 115200) << lines[0];
    // The receiver's own time to fix, counted from the reset; the program's reported time must
    // agree with it to within a second, so time spent on the rate search is not added or lost.
    const double receiver = sim->receiver().state().ttffSeconds;
    ASSERT_GE(receiver, 10.0);
    const std::vector<double> ttff = TtffList(lines[0]);
    ASSERT_EQ(ttff.size(), 1u) << lines[0];
    EXPECT_NEAR(ttff[0], receiver, 1.0) << lines[0];
}

// A serial-to-TCP server on 127.0.0.1: the receiver's line to one client
// at a time, both ways, on a thread of its own. Without a client what the
// receiver sends is dropped, as such a server does.
class TcpRelay {
public:
    // Setting stop_ first lets run() leave its loop within one 50 ms poll, so join() does not wait
    // long.
    ~TcpRelay()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0)
            ::close(listener_);
    }
    // Opens the receiver's line, then a listening socket on loopback; false on any failure, in
    // which case no thread is started.
    bool start(const std::string& device, int baud)
    {
        if (!line_.open(device, baud))
            return false;
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The zeroed address asks for port 0, so the kernel picks a free port; getsockname reads
        // back the one chosen.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // A backlog of one is enough: the relay serves one client at a time.
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return false;
        port_ = ntohs(address.sin_port);
        // The thread starts only after listener_, line_ and port_ are set, since run() reads them.
        thread_ = std::thread([this] { run(); });
        return true;
    }
    std::string name() const { return "tcp://127.0.0.1:" + std::to_string(port_); }
    // Counts accepted connections; atomic since it is read from the test thread while run()
    // updates it.
    int connections() const { return connections_; }

private:
    // Runs on thread_ until stop_ is set: accepts clients, copies the receiver's output to the
    // client and the client's bytes to the receiver.
    void run()
    {
        int client = -1;
        char buffer[4096];
        while (!stop_) {
            // The client entry is only polled while a client is connected: with no client the
            // count is 2 and the -1 entry is left out.
            pollfd fds[3] = {{listener_, POLLIN, 0}, {line_.fd(), POLLIN, 0}, {client, POLLIN, 0}};
            // A timeout or an interrupted poll just loops back, so stop_ is checked at least every
            // 50 ms.
            if (::poll(fds, client >= 0 ? 3 : 2, 50) <= 0)
                continue;
            if ((fds[0].revents & POLLIN) != 0) {
                const int next = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (next >= 0) {
                    // A new connection replaces the old one, which is closed.
                    if (client >= 0)
                        ::close(client);
                    client = next;
                    ++connections_;
                }
            }
            if ((fds[1].revents & POLLIN) != 0) {
                const ssize_t n = ::read(line_.fd(), buffer, sizeof buffer);
                // The line is read even with no client, so its output is dropped rather than left
                // queued for the next client.
                if (n > 0 && client >= 0)
                    ::send(client, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL);
            }
            // Hangup and error are read too, so a closed or broken client gives recv() <= 0 and is
            // closed here.
            if (client >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    ::close(client);
                    client = -1;
                } else {
                    line_.write(std::string_view(buffer, static_cast<std::size_t>(n)));
                }
            }
        }
        if (client >= 0)
            ::close(client);
    }

    // The receiver's end, read and written only by run() once the thread is running.
    tarvos::testing::SimPort line_;
    int listener_ = -1;
    int port_ = 0;
    // Set by the destructor, read by run() on the other thread.
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

// A receiver reached over the network is identified and its restarts timed
// as on a serial port; the rate is not the program's to find or change.
TEST(QcEndToEnd, AReceiverReachedOverTcpIsIdentifiedAndTimed)
{
    // The relay opens the line at the receiver's own 115200; the program is given no --baud.
    auto sim = StartReceiver(tarvos::sim::Family::Mtk, 115200);
    ASSERT_TRUE(sim->start()) << sim->error();
    TcpRelay relay;
    ASSERT_TRUE(relay.start(sim->slavePath(), 115200));
    // The TCP name is followed by "=version", the same form as for a serial port.
    const QcRun run =
        RunQc({"--restart", "hot", "--repeat", "2", "--timeout", "40", relay.name() + "=" + Eight[0].version}, 90s);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const std::vector<std::string> lines = run.lines();
    ASSERT_EQ(lines.size(), 1u) << run.out << run.err;
    EXPECT_TRUE(Passed(lines[0])) << lines[0];
    EXPECT_EQ(Text(lines[0], "port"), relay.name());
    EXPECT_EQ(Text(lines[0], "family"), "MTK") << lines[0];
    EXPECT_EQ(Text(lines[0], "version"), Eight[0].version) << lines[0];
    ExpectTimesNear(lines[0], HotSeconds, 2);
    // Shows the program actually went through the relay rather than reaching the receiver another
    // way.
    EXPECT_GE(relay.connections(), 1);
}

TEST(QcEndToEnd, TheAutomaticRateFindsEachReceiver)
{
    // None of these is 9600, so each receiver must be found by the search.
    const int rates[] = {38400, 4800, 115200};
    std::vector<std::unique_ptr<SimFixture>> sims;
    std::vector<std::string> args = {"--baud", "auto", "--timeout", "40"};
    for (int rate : rates) {
        sims.push_back(StartReceiver(tarvos::sim::Family::Mtk, rate));
        ASSERT_TRUE(sims.back()->start()) << sims.back()->error();
        // Each line is first opened and drained at 9600, so the program starts from a line at a
        // rate other than the receiver's.
        ASSERT_TRUE(ListenAt(*sims.back(), 9600));
        args.push_back(sims.back()->slavePath());
    }
    const QcRun run = RunQc(args, 90s);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const std::vector<std::string> lines = run.lines();
    ASSERT_EQ(lines.size(), sims.size()) << run.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Lines follow argument order, so line i reports rates[i].
        EXPECT_EQ(Number(lines[i], "baud"), rates[i]) << lines[i];
        EXPECT_EQ(Text(lines[i], "family"), "MTK") << lines[i];
    }
}

// A bad command line exits with status 2 and prints nothing on standard output, before any port is
// opened.
TEST(QcEndToEnd, BadUsageTouchesNoPort)
{
    const QcRun noPort = RunQc({"--restart", "hot"}, 10s);
    EXPECT_EQ(noPort.status, 2);
    EXPECT_TRUE(noPort.out.empty());
    EXPECT_TRUE(Contains(noPort.err, "no port named")) << noPort.err;

    // The EPO server URL alone is an error without --epo-update; the port named need not exist,
    // since it is never reached.
    const QcRun epo = RunQc({"--epo-server", "http://127.0.0.1:9/", "/dev/tarvos-qc-no-such-port"}, 10s);
    EXPECT_EQ(epo.status, 2);
    EXPECT_TRUE(epo.out.empty());
    EXPECT_TRUE(Contains(epo.err, "--epo-server needs --epo-update")) << epo.err;

    // --help exits with 0 and prints its usage on standard output.
    const QcRun help = RunQc({"--help"}, 10s);
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(Contains(help.out, "Usage: tarvos-qc")) << help.out;
}

// --- C/N0 against a golden receiver ---------------------------------------------------

// Receivers under one sky (the same seed, UTC from the system clock), each
// with its own C/N0 offset: the difference from the golden is known.
std::unique_ptr<SimFixture> StartUnderOneSky(double cn0Offset, double hangupAfter = -1)
{
    // All the receivers of a C/N0 run share these settings, so they see the same satellites and
    // differ only by cn0OffsetDb.
    auto sim = std::make_unique<SimFixture>();
    tarvos::sim::SimOptions& o = sim->options();
    o.family = tarvos::sim::Family::Mtk;
    o.nmea = tarvos::sim::NmeaEdition::V411;
    o.baud = 115200;
    // A receiver at rest keeps its position constant across the run.
    o.speedKmh = 0;
    o.seed = 21;
    o.cn0OffsetDb = cn0Offset;
    o.hangupAfterSeconds = hangupAfter;
    return sim;
}

// The first occurrence of "key":{ ... } in a port's JSON; empty when absent.
std::string Object(const std::string& json, const std::string& key)
{
    // Returns the text from the opening quote of the key to the brace that closes its object, e.g.
    // "golden":{"a":{"b":1}} out of {"x":1,"golden":{"a":{"b":1}}}.
    const std::size_t at = json.find("\"" + key + "\":{");
    if (at == std::string::npos)
        return {};
    int depth = 0;
    // Depth counts from the object's own opening brace, so nested objects are kept whole and the
    // loop stops at the matching close.
    for (std::size_t i = json.find('{', at); i < json.size(); ++i) {
        depth += json[i] == '{' ? 1 : json[i] == '}' ? -1 : 0;
        if (depth == 0)
            return json.substr(at, i + 1 - at);
    }
    return {};
}

// Eight receivers are compared with one golden over 8 s; three are out of the 2.5 dB band and one
// is pulled out, so the run exits with 1.
TEST(QcEndToEnd, EightReceiversAgainstOneGoldenEachGetTheirVerdict)
{
    auto golden = StartUnderOneSky(0);
    ASSERT_TRUE(golden->start()) << golden->error();
    // offset is the receiver's C/N0 difference from the golden; pulledAfter is -1 or the hangup
    // time in seconds.
    struct TUnit {
        double offset;
        bool pass;
        double pulledAfter;
    };
    // Within 2.5 dB passes, either way; the last one is pulled out mid-run.
    const TUnit units[] = {{0, true, -1},   {-1, true, -1},  {-2, true, -1}, {2, true, -1},
                           {-3, false, -1}, {-4, false, -1}, {5, false, -1}, {0, false, 6}};
    // Receivers and units share an index, and the output lines follow the same order.
    std::vector<std::unique_ptr<SimFixture>> sims;
    // The golden is named with --golden, not as a port of its own.
    std::vector<std::string> args = {"--baud",          "115200", "--golden", golden->slavePath(), "--max-cn0-delta",
                                     "2.5",             "--duration", "8", "--timeout", "30"};
    for (const TUnit& u : units) {
        sims.push_back(StartUnderOneSky(u.offset, u.pulledAfter));
        ASSERT_TRUE(sims.back()->start()) << sims.back()->error();
        args.push_back(sims.back()->slavePath());
    }
    const QcRun run = RunQc(args, 120s);
    ASSERT_EQ(run.status, 1) << run.err;
    const std::vector<std::string> lines = run.lines();
    // One line per receiver, plus the golden's own line.
    ASSERT_EQ(lines.size(), sims.size() + 1) << run.out;
    for (std::size_t i = 0; i < sims.size(); ++i) {
        const std::string& json = lines[i];
        SCOPED_TRACE("offset " + std::to_string(units[i].offset) + " line " + std::to_string(i));
        EXPECT_EQ(Text(json, "port"), sims[i]->slavePath());
        EXPECT_EQ(Passed(json), units[i].pass) << json;
        const std::string g = Object(json, "golden");
        // The unit pulled out six seconds into an eight-second run has no difference: its delta_db
        // is null.
        if (units[i].pulledAfter > 0) {
            EXPECT_TRUE(Contains(Text(json, "reason").value_or(""), "port lost")) << json;
            EXPECT_TRUE(Contains(g, "\"delta_db\":null")) << g;
            continue;
        }
        ASSERT_FALSE(g.empty()) << json;
        EXPECT_TRUE(Contains(g, "\"port\":\"" + golden->slavePath() + "\"")) << g;
        const auto delta = Number(g, "delta_db");
        ASSERT_TRUE(delta) << g;
        // With the same sky, the measured mean difference should match the configured offset
        // within 0.3 dB.
        EXPECT_NEAR(*delta, units[i].offset, 0.3) << g;
        // Satellites seen by both the receiver and the golden; a missing field counts as zero and
        // fails.
        EXPECT_GE(Number(g, "matched_satellites").value_or(0), 8) << g;
        EXPECT_TRUE(Contains(g, std::string("\"pass\":") + (units[i].pass ? "true" : "false"))) << g;
        // Per constellation and signal: GPS, GLONASS, Galileo, BeiDou.
        for (const char* system : {"GPS", "GLONASS", "Galileo", "BeiDou"}) {
            EXPECT_TRUE(Contains(g, std::string("\"constellation\":\"") + system + "\"")) << system << g;
        }
        // Only failing units carry a reason naming the golden's figure.
        if (!units[i].pass) {
            EXPECT_TRUE(Contains(Text(json, "reason").value_or(""), "from the golden's")) << json;
        }
    }
    // The golden's own line comes last and passes.
    EXPECT_TRUE(Contains(lines.back(), "\"golden\":true")) << lines.back();
    EXPECT_TRUE(Passed(lines.back())) << lines.back();
    // The summary on standard error marks the golden's port.
    EXPECT_TRUE(Contains(run.err, "(golden)")) << run.err;
}

TEST(QcEndToEnd, AGoldenPulledOutFailsEveryReceiverAndMinimumCn0NeedsNone)
{
    // The golden hangs up 5 s into a 10 s comparison; a and b stay for the whole run.
    auto golden = StartUnderOneSky(0, 5);
    auto a = StartUnderOneSky(0);
    // b is 20 dB weaker than a; it serves the minimum C/N0 check below.
    auto b = StartUnderOneSky(-20);
    for (auto* s : {golden.get(), a.get(), b.get()})
        ASSERT_TRUE(s->start()) << s->error();
    const QcRun pulled = RunQc({"--baud", "115200", "--golden", golden->slavePath(), "--max-cn0-delta", "3",
                                "--duration", "10", "--timeout", "30", a->slavePath(), b->slavePath()},
                               90s);
    ASSERT_EQ(pulled.status, 1) << pulled.err;
    const std::vector<std::string> lines = pulled.lines();
    // Lines for a and b, then the golden's own.
    ASSERT_EQ(lines.size(), 3u) << pulled.out;
    // Both fail whatever their own figures, and the reason names the golden's port.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_FALSE(Passed(lines[i])) << lines[i];
        EXPECT_TRUE(Contains(Text(lines[i], "reason").value_or(""), "the golden receiver on " + golden->slavePath()))
            << lines[i];
    }
    // The golden's own line fails as well, since it was pulled out.
    EXPECT_FALSE(Passed(lines[2])) << lines[2];

    // A golden that is not there at all: the same, at once.
    const QcRun missing = RunQc({"--baud", "115200", "--golden", "/dev/tarvos-qc-no-such-golden", "--max-cn0-delta", "3",
                                 "--duration", "3", "--timeout", "30", a->slavePath()},
                                60s);
    ASSERT_EQ(missing.status, 1) << missing.err;
    // One line for a and one for the golden that could not be opened.
    ASSERT_EQ(missing.lines().size(), 2u) << missing.out;
    EXPECT_FALSE(Passed(missing.lines()[0]));
    // The failure is reported as "failed", naming the path given.
    EXPECT_TRUE(Contains(Text(missing.lines()[0], "reason").value_or(""),
                         "the golden receiver on /dev/tarvos-qc-no-such-golden failed"))
        << missing.lines()[0];

    // Without a golden: the four strongest satellites' mean against a floor.
    // The simulated sky's strongest are in the mid forties; 20 dB weaker is far below 35.
    const QcRun floor = RunQc({"--baud", "115200", "--min-cn0", "35", "--duration", "4", "--timeout", "30",
                               a->slavePath(), b->slavePath()},
                              60s);
    // With the floor at 35 dB-Hz, a passes and b fails, so the run exits with 1.
    ASSERT_EQ(floor.status, 1) << floor.err;
    const std::vector<std::string> f = floor.lines();
    ASSERT_EQ(f.size(), 2u) << floor.out;
    EXPECT_TRUE(Passed(f[0])) << f[0];
    EXPECT_FALSE(Passed(f[1])) << f[1];
    // Each port's "min_cn0" object holds the mean of its four strongest satellites.
    const auto strong = Number(Object(f[0], "min_cn0"), "top4_mean_dbhz");
    const auto weak = Number(Object(f[1], "min_cn0"), "top4_mean_dbhz");
    ASSERT_TRUE(strong && weak) << f[0] << f[1];
    // The same sky 20 dB weaker gives a mean 20 dB lower, within half a decibel.
    EXPECT_NEAR(*weak - *strong, -20, 0.5);
    EXPECT_TRUE(Contains(Text(f[1], "reason").value_or(""), "below 35.0")) << f[1];
}

// Each combination below is rejected with status 2, nothing on standard output and the given text
// on standard error.
TEST(QcEndToEnd, BadCn0OptionsTouchNoPort)
{
    struct TCase {
        std::vector<std::string> args;
        const char* message;
    };
    // The ports named need not exist: the options are checked before any port is opened.
    const TCase cases[] = {
        {{"--golden", "/dev/tarvos-g", "--duration", "5", "/dev/tarvos-x"}, "--golden needs --max-cn0-delta"},
        {{"--golden", "/dev/tarvos-g", "--max-cn0-delta", "3", "/dev/tarvos-x"}, "need --duration"},
        {{"--max-cn0-delta", "3", "--duration", "5", "/dev/tarvos-x"}, "--max-cn0-delta needs --golden"},
        {{"--min-elevation", "10", "--min-cn0", "30", "--duration", "5", "/dev/tarvos-x"}, "--min-elevation needs --golden"},
        {{"--min-cn0", "30", "/dev/tarvos-x"}, "need --duration"},
        {{"--duration", "5", "/dev/tarvos-x"}, "--duration needs --golden or --min-cn0"},
        {{"--golden", "/dev/tarvos-x", "--max-cn0-delta", "3", "--duration", "5", "/dev/tarvos-x"}, "also named"},
        {{"--min-cn0", "100", "--duration", "5", "/dev/tarvos-x"}, "--min-cn0 '100'"},
        {{"--golden", "/dev/tarvos-g", "--max-cn0-delta", "-1", "--duration", "5", "/dev/tarvos-x"}, "--max-cn0-delta '-1'"},
        {{"--golden", "/dev/tarvos-g", "--max-cn0-delta", "3", "--min-elevation", "91", "--duration", "5", "/dev/tarvos-x"},
         "--min-elevation '91'"},
        {{"--min-cn0", "30", "--duration", "0", "/dev/tarvos-x"}, "--duration '0'"},
    };
    for (const TCase& c : cases) {
        const QcRun r = RunQc(c.args, 10s);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_TRUE(r.out.empty());
        EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
    }
}

#ifdef TARVOS_EPO_SERVER
// --- the EPO step ----------------------------------------------------------------------

// The EPO file server of the AGPS tests, on 127.0.0.1: the first path segment
// says what it serves ("ok", "missing", "short", ...). It ends when its
// standard input closes.
class EpoServer {
public:
    // Closing in_ first ends the server through its standard input; SIGTERM follows and waitpid
    // reaps the process.
    ~EpoServer()
    {
        if (in_ >= 0)
            close(in_);
        if (out_ >= 0)
            close(out_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Spawns the server with its standard input and output on pipes, then reads its first line for
    // the port; false when it cannot be started or no port arrives within 20 s.
    bool start()
    {
        int inPipe[2], outPipe[2];
        // Both pipes are close-on-exec; dup2 gives the child fresh descriptors 0 and 1 that do not
        // carry the flag, so only those survive into the server.
        if (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
        std::string python = TARVOS_PYTHON, script = TARVOS_EPO_SERVER;
        // posix_spawn takes non-const char*, hence the copies in python and script.
        char* argv[] = {python.data(), script.data(), nullptr};
        const int spawned = posix_spawn(&pid_, TARVOS_PYTHON, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent keeps only the write end of the server's input and the read end of its
        // output.
        close(inPipe[0]);
        close(outPipe[1]);
        in_ = inPipe[1];
        out_ = outPipe[0];
        // The pipe ends are kept even when the spawn fails, so the destructor closes them.
        if (spawned != 0) {
            pid_ = -1;
            return false;
        }
        // Its first line is the port it listens on.
        std::string line;
        // Reads until a newline arrives or 20 s pass; a server that closes its output first makes
        // start() fail.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd fd{out_, POLLIN, 0};
            if (poll(&fd, 1, 100) <= 0)
                continue;
            char buffer[64];
            const ssize_t n = read(out_, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            line.append(buffer, static_cast<std::size_t>(n));
        }
        // atoi reads the leading digits of the first line; a line with no number gives 0 and
        // start() fails.
        port_ = std::atoi(line.c_str());
        return port_ > 0;
    }

    std::string url(const std::string& mode) const { return "http://127.0.0.1:" + std::to_string(port_) + "/" + mode; }

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    int port_ = 0;
};

// The object after "key": in json, as text.
std::string ObjectAt(const std::string& json, const std::string& key)
{
    // Returns the value after "key": from its opening brace to its matching close, "null" for a
    // null value, or empty when the key is absent.
    const std::size_t at = json.find("\"" + key + "\":");
    if (at == std::string::npos)
        return {};
    // Skips the two quotes and the colon around the key, landing on the first character of the
    // value.
    const std::size_t start = at + key.size() + 3;
    if (json.compare(start, 4, "null") == 0)
        return "null";
    int depth = 0;
    for (std::size_t i = start; i < json.size(); ++i) {
        if (json[i] == '{')
            ++depth;
        else if (json[i] == '}' && --depth == 0)
            return json.substr(start, i - start + 1);
    }
    return {};
}

// One receiver of an EPO run and what its line must say. An MTK module keeps
// 14 days of data, an MT3339 one 7; a six-hour set is 1920 bytes, three
// 60-byte records go in a packet, and data is good for a quarter day per set
// less a quarter day.
struct EpoReceiver {
    const char* name;
    tarvos::sim::Family family;
    // The number of six-hour sets the simulated receiver holds before the check.
    int sets = 0;                 // held at power-on
    double ageHours = 0;
    // -1 when the receiver accepts every packet; otherwise the number of the packet it refuses.
    int rejectPacket = -1;
    bool pass = true;
    std::string reason;           // a part of it
    // The exact JSON text of the "updated" field.
    std::string updated;          // "true", "false" or "null"
    // Packets expected to be sent; 0 when none are.
    int packets = 0;
    std::string afterValidity;    // the start of it; empty: no status after
    bool restarted = true;
};

// With those numbers, 7 days is 28 sets: 28 × 1920 / 60 = 896 records, 299 packets, valid 7 less a
// quarter day, so "6 day(s)"; 14 days is 56 sets, 598 packets, "13 day(s)".
const EpoReceiver EpoRig[] = {
    {"empty, 7 days", tarvos::sim::Family::Mtk7, 0, 0, -1, true, "", "true", 299,
     "AGPS data is valid for 6 day(s)"},
    {"a day and a half old, 14 days", tarvos::sim::Family::Mtk, 28, 30, -1, true, "", "true", 598,
     "AGPS data is valid for 13 day(s)"},
    {"two hours old", tarvos::sim::Family::Mtk7, 28, 2, -1, true, "", "false", 0, ""},
    {"rejects packet 5", tarvos::sim::Family::Mtk7, 0, 0, 5, false,
     "EPO update: ---- [EPO Terminate !] at EPO Pkt :005", "null", 299, "", false},
    {"takes no EPO", tarvos::sim::Family::Sirf, 0, 0, -1, false,
     "no EPO step: the SiRF receiver does not take EPO data", "null", 0, "", false},
};

// Five receivers go through the EPO step and one hot restart in one run; two are expected to fail,
// so the status is 1.
TEST(QcEndToEnd, TheEpoDataIsUpdatedAsTheAgpsDialogDoesBeforeTheRestarts)
{
    EpoServer server;
    ASSERT_TRUE(server.start());
    std::vector<std::unique_ptr<SimFixture>> sims;
    // --epo-server points the download at the local server's "ok" path.
    std::vector<std::string> args = {"--baud", "115200", "--epo-update", "--epo-server", server.url("ok"),
                                     "--restart", "hot", "--timeout", "90"};
    for (const EpoReceiver& r : EpoRig) {
        sims.push_back(StartReceiver(r.family, 115200));
        tarvos::sim::SimOptions& o = sims.back()->options();
        o.epoSets = r.sets;
        o.epoAgeHours = r.ageHours;
        o.epoRejectPacket = r.rejectPacket;
        ASSERT_TRUE(sims.back()->start()) << r.name << ": " << sims.back()->error();
        args.push_back(sims.back()->slavePath());
    }
    // A failed upload leaves the receiver's reply in the current folder.
    char folder[] = "/tmp/tarvos-qc-epo-XXXXXX";
    // The temporary folder becomes the working directory for the run only, and is removed with
    // whatever was written there.
    ASSERT_TRUE(mkdtemp(folder));
    const std::string here = std::filesystem::current_path().string();
    std::filesystem::current_path(folder);
    // The program's working directory is the folder set just before, so the reply from a failed
    // upload lands there.
    const QcRun run = RunQc(args, 200s);
    std::filesystem::current_path(here);
    std::filesystem::remove_all(folder);

    EXPECT_EQ(run.status, 1) << run.err;
    const std::vector<std::string> lines = run.lines();
    ASSERT_EQ(lines.size(), std::size(EpoRig)) << run.out << run.err;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const EpoReceiver& r = EpoRig[i];
        const std::string& json = lines[i];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(Passed(json), r.pass) << json;
        if (!r.pass) {
            EXPECT_TRUE(Contains(Text(json, "reason").value_or(""), r.reason)) << json;
        }
        const std::string epo = ObjectAt(json, "epo");
        ASSERT_FALSE(epo.empty()) << json;
        // The comma after the value keeps "true" from matching the start of a longer value.
        EXPECT_TRUE(Contains(epo, "\"updated\":" + r.updated + ",")) << epo;
        EXPECT_EQ(Number(epo, "packets"), r.packets) << epo;
        const std::string before = ObjectAt(epo, "before");
        // The SiRF receiver has no EPO status to read, so "before" is null.
        if (r.family == tarvos::sim::Family::Sirf) {
            EXPECT_EQ(before, "null");
        } else {
            EXPECT_EQ(Number(before, "sets"), r.sets) << epo;
            // rfind(prefix, 0) is 0 only when the validity text starts with the prefix: "empty"
            // when the receiver held no sets, "valid for" otherwise.
            EXPECT_EQ(Text(before, "validity").value_or("").rfind(r.sets == 0 ? "AGPS data is empty !"
                                                                               : "AGPS data is valid for ",
                                                                 0),
                      0u)
                << epo;
        }
        const std::string after = ObjectAt(epo, "after");
        if (r.afterValidity.empty()) {
            EXPECT_EQ(after, "null") << epo;
        } else {
            // Three records per packet and 32 records per set: 299 × 3 / 32 = 28 sets, 598 × 3 /
            // 32 = 56 sets in integer division.
            EXPECT_EQ(Number(after, "sets"), r.packets * 3 / 32) << epo;
            EXPECT_EQ(Text(after, "validity").value_or("").rfind(r.afterValidity, 0), 0u) << epo;
            // An upload that happened took measurable time.
            EXPECT_GT(Number(epo, "upload_s").value_or(0), 0) << epo;
        }
        // The restart follows the EPO step; a failed step ends the check.
        if (r.restarted)
            ExpectTimesNear(json, HotSeconds, 1);
        else
            EXPECT_TRUE(TtffList(json).empty()) << json;
    }
    // The summary on standard error mentions the EPO step.
    EXPECT_TRUE(Contains(run.err, "EPO")) << run.err;

    // Asked again, the first receiver reports the data it was given, and
    // nothing is downloaded.
    const QcRun status = RunQc({"--baud", "115200", "--epo", sims[0]->slavePath()}, 60s);
    // With --epo alone the receiver's EPO status is read and nothing is updated, so the run
    // passes.
    EXPECT_EQ(status.status, 0) << status.out << status.err;
    ASSERT_EQ(status.lines().size(), 1u) << status.out;
    const std::string epo = ObjectAt(status.lines()[0], "epo");
    // The 28 sets come from the first run's 299-packet upload.
    EXPECT_EQ(Number(ObjectAt(epo, "before"), "sets"), 28) << epo;
    // Neither an update nor a download took place, so both fields are null.
    EXPECT_TRUE(Contains(epo, "\"updated\":null,\"download_s\":null")) << epo;
}

// One receiver is run against server paths that cannot give a whole file, then against one that
// stalls until Ctrl+C.
TEST(QcEndToEnd, AFileThatCannotBeHadFailsTheEpoStepAndCtrlCDropsIt)
{
    const struct {
        const char* mode;
        std::string reason;
    } cases[] = {
        {"missing", "EPO update: The AGPS data is not available !"},
        {"short", "EPO update: the file downloaded has 53759 bytes, not the 53760 the receiver takes"},
    };
    // The server and the receiver are shared by all three runs below.
    EpoServer server;
    ASSERT_TRUE(server.start());
    auto sim = StartReceiver(tarvos::sim::Family::Mtk7, 115200);
    ASSERT_TRUE(sim->start()) << sim->error();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // No --restart is given; the EPO failure alone decides the verdict.
        const QcRun run = RunQc({"--baud", "115200", "--epo-update", "--epo-server", server.url(c.mode),
                                 "--timeout", "40", sim->slavePath()},
                                90s);
        EXPECT_EQ(run.status, 1) << run.err;
        ASSERT_EQ(run.lines().size(), 1u) << run.out << run.err;
        EXPECT_EQ(Text(run.lines()[0], "reason"), c.reason) << run.out;
        // The upload never starts when the file cannot be had.
        EXPECT_TRUE(Contains(run.out, "\"upload_s\":null")) << run.out;
    }

    // A server that stops sending mid-file: Ctrl+C drops the download and
    // closes the port.
    Child child;
    // The "slow" path stops sending mid-file, so the program is still downloading when the signal
    // arrives.
    ASSERT_TRUE(child.start({"--baud", "115200", "--epo-update", "--epo-server", server.url("slow"), "--timeout", "60",
                             sim->slavePath()}));
    // This text on standard error shows the download has begun before the signal is sent.
    ASSERT_TRUE(child.waitForError("EPO: updating", 30s)) << child.run.err;
    child.signal(SIGINT);
    const QcRun& stopped = child.finish(20s);
    EXPECT_EQ(stopped.status, 1) << stopped.err;
    ASSERT_EQ(stopped.lines().size(), 1u) << stopped.out;
    // The port's line names the step in which the check was stopped.
    EXPECT_EQ(Text(stopped.lines()[0], "reason"), "stopped during the EPO download") << stopped.out;
}
#endif

} // namespace
