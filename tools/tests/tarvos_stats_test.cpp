// End-to-end tests of the tarvos-stats tool: the built program is run on
// generated logs of known scatter, and on bad usage.
#include "sim/receiver_engine.h"
#include "testing/scatter_log.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tarvos::testing::ScatterFigures;
using tarvos::testing::TScatterLog;
using tarvos::testing::TScatterOffset;

// The outcome of one run of the tool; the exit code stays -1 when the process did not exit
// normally, for example when a signal ended it.
struct TRun {
    int exitCode = -1;
    std::string out, err;
};

// Reads the whole file as bytes, so the "\r\n" line ends the tool writes are kept; a file that
// cannot be opened gives an empty text.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test gets its own folder, named after the process id and the test, so tests and parallel
// test processes never share the stdout, stderr or log files.
class StatsTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() /
              ("tarvos_stats_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier run with the same process id and test name is emptied first,
        // so its old files cannot pass for this run's output.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the built tool through the shell with stdin from /dev/null, so it can never wait on a
    // terminal. The arguments go to the shell as written, which is why callers wrap paths in
    // single quotes. Each call overwrites the stdout and stderr files of the previous one.
    TRun Run(const std::string& arguments)
    {
        const fs::path out = dir / "stdout", err = dir / "stderr";
        const std::string command = std::string(TARVOS_STATS_EXE) + " " + arguments + " >'" + out.string() + "' 2>'" +
                                    err.string() + "' </dev/null";
        const int status = std::system(command.c_str());
        TRun r;
        // -1 matches no expected code, so a crash fails every exit-code check.
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = ReadFile(out);
        r.err = ReadFile(err);
        return r;
    }

    // Binary mode keeps "\r\n" exactly as the NMEA text gives it; returns the full path for the
    // command line.
    fs::path Write(const std::string& name, const std::string& text)
    {
        std::ofstream(dir / name, std::ios::binary) << text;
        return dir / name;
    }

    fs::path dir;
};

// A number after "key": in the tool's JSON.
double JsonNumber(const std::string& json, const std::string& key)
{
    std::smatch m;
    // The key is put into the pattern as it stands and must be followed directly by a colon, as
    // the tool writes its JSON without spaces. The first match wins.
    const std::regex pattern("\"" + key + "\":(-?[0-9.eE+-]+)");
    if (!std::regex_search(json, m, pattern)) {
        ADD_FAILURE() << key << " not in " << json.substr(0, 400);
        // After a recorded failure the test goes on; -1 then shows up as a second mismatch in the
        // comparison that follows.
        return -1;
    }
    return std::stod(m[1]);
}

// One millionth of a minute of latitude is about 1852 m / 1e6, roughly 0.0019 m, so figures
// computed from the positions as written in the log can differ from those computed from the exact
// offsets by about this much.
constexpr double LogRounding = 0.002;   // six decimals of minutes, three of metres

// ScatterFigures works from the generator's own offsets, independently of the tool, and gives the
// figures the tool must reach from the positions written in the file. The "from" field must say
// the reference came from --reference.
TEST_F(StatsTool, KnownScatterGivesTheIndependentFiguresWithATypedReference)
{
    TScatterLog::TOptions o;
    o.Seed = 21;
    TScatterLog log(o);
    const fs::path file = Write("scatter.log", log.Epochs(2000));
    const TRun r = Run("--json --reference 47.3769,8.5417,408 '" + file.string() + "'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto want = ScatterFigures(log.Offsets(), TScatterOffset{0, 0, 0});
    EXPECT_EQ(JsonNumber(r.out, "fixes"), 2000);
    EXPECT_NEAR(JsonNumber(r.out, "cep50_m"), want.Cep50, LogRounding);
    EXPECT_NEAR(JsonNumber(r.out, "cep95_m"), want.Cep95, LogRounding);
    EXPECT_NEAR(JsonNumber(r.out, "drms2_m"), want.Drms2, LogRounding);
    EXPECT_NEAR(JsonNumber(r.out, "vertical50_m"), want.V50, LogRounding);
    EXPECT_NEAR(JsonNumber(r.out, "vertical95_m"), want.V95, LogRounding);
    EXPECT_NE(r.out.find("\"from\":\"typed\""), std::string::npos);
}

// Without --reference the tool takes the mean position as its reference; passing std::nullopt asks
// ScatterFigures for figures about the mean as well, so both sides use the same centre.
TEST_F(StatsTool, TableAndCsvCarryTheSameFiguresAroundTheMean)
{
    TScatterLog::TOptions o;
    o.Seed = 22;
    o.SigmaHorizontal = 1.5;
    TScatterLog log(o);
    // Two logs, one session: the second continues the first.
    const fs::path a = Write("a.log", log.Epochs(600));
    const fs::path b = Write("b.log", log.Epochs(400));
    const fs::path csv = dir / "csv";
    // The tool reads both logs as one session, so the 600 and 400 epochs give 1000 fixes.
    const TRun r = Run("--csv '" + csv.string() + "' '" + a.string() + "' '" + b.string() + "'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Offsets() is read after both Epochs calls, so it holds all 1000 offsets, in the same order
    // the two files give them.
    const auto want = ScatterFigures(log.Offsets(), std::nullopt);

    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("CEP50 +([0-9.]+) m"))) << r.out;
    EXPECT_NEAR(std::stod(m[1]), want.Cep50, LogRounding + 0.0005);
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("2DRMS +([0-9.]+) m"))) << r.out;
    EXPECT_NEAR(std::stod(m[1]), want.Drms2, LogRounding + 0.0005);
    EXPECT_NE(r.out.find("Position: 1000 fixes, reference (mean)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("GPS 100.0 %"), std::string::npos) << r.out;

    const std::string summary = ReadFile(csv / "summary.csv");
    ASSERT_TRUE(std::regex_search(summary, m, std::regex("cep95_m,([0-9.]+)"))) << summary;
    EXPECT_NEAR(std::stod(m[1]), want.Cep95, LogRounding);
    // One row per fix (fewer than a series keeps) plus the header.
    const std::string position = ReadFile(csv / "position.csv");
    // 600 + 400 fix rows plus one header row; counting '\n' also requires every row, the last
    // included, to end with a newline.
    EXPECT_EQ(std::count(position.begin(), position.end(), '\n'), 1001);
    for (const char* name : {"cn0.csv", "top4.csv", "restarts.csv"})
        EXPECT_TRUE(fs::exists(csv / name)) << name;
}

// Usage errors must exit with 2 and unreadable input with 1, and each must print its message to
// stderr. x.log never exists, so the cases that expect 2 require the arguments to be rejected
// before any log is opened.
TEST_F(StatsTool, BadUsageAndUnreadableInput)
{
    // A valid five-epoch log, so the --csv case can fail only on its folder.
    const fs::path log = Write("one.log", TScatterLog({}).Epochs(5));
    // A plain file given where --csv expects a folder.
    const fs::path notFolder = Write("file", "x");
    struct TCase {
        std::string arguments;
        int exitCode;
        const char* message;
    };
    const std::vector<TCase> cases = {
        {"", 2, "no log given"},
        {"--frobnicate x.log", 2, "unknown option --frobnicate"},
        {"--reference", 2, "missing value after --reference"},
        {"--reference 91,0,0 x.log", 2, "--reference wants"},
        {"--reference 47,8 x.log", 2, "--reference wants"},
        {"--reference 47,8,400,1 x.log", 2, "--reference wants"},
        {"--reference 47,8,abc x.log", 2, "--reference wants"},
        {"--reference nan,8,400 x.log", 2, "--reference wants"},
        {"--reference 47,181,400 x.log", 2, "--reference wants"},
        {"'" + (dir / "missing.log").string() + "'", 1, "cannot read"},
        // A folder opens but cannot be read, even as root.
        {"'" + dir.string() + "'", 1, "cannot read"},
        {"--csv '" + notFolder.string() + "' '" + log.string() + "'", 1, "is not a folder"},
    };
    for (const TCase& c : cases) {
        const TRun r = Run(c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.arguments;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << ": " << r.err;
    }
    // A reference with a plus sign and negative values is fine.
    EXPECT_EQ(Run("--reference +47.5,-8.25,-12 '" + log.string() + "'").exitCode, 0);
}

TEST_F(StatsTool, ALogWithoutFixesSaysSo)
{
    // A single GGA sentence with fix quality 0 and empty fields: a readable log with no fix in it.
    const fs::path file = Write("nofix.log", "$GPGGA,,,,,,0,00,,,,,,,*66\r\n");
    const TRun json = Run("--json '" + file.string() + "'");
    ASSERT_EQ(json.exitCode, 0) << json.err;
    // With no fixes, the reference and every figure are written as null rather than left out or
    // set to zero.
    EXPECT_NE(json.out.find("\"fixes\":0,\"reference\":null,\"cep50_m\":null"), std::string::npos) << json.out;
    const TRun table = Run("'" + file.string() + "'");
    EXPECT_NE(table.out.find("Position: 0 fixes\n"), std::string::npos) << table.out;
}

// A simulated receiver's output from startMs on for the given time, as a log.
std::string SimulatedLog(double cn0Offset, std::int64_t startUtcMs, std::int64_t durationMs)
{
    // A stationary receiver; at 115200 baud the output of each second fits in that second, so no
    // epoch is cut short.
    tarvos::sim::SimOptions o;
    o.nmea = tarvos::sim::NmeaEdition::V411;
    o.speedKmh = 0;
    o.cn0OffsetDb = cn0Offset;
    o.baud = 115200;   // room for every satellite each second
    // Both logs of the comparison pass the same 4 here; A and B differ only in start time,
    // duration and C/N0 offset.
    tarvos::sim::ReceiverEngine engine(o, startUtcMs, 4);
    std::string out;
    // 100 ms steps up to and including the end, e.g. 1501 steps for 150000 ms, with each step
    // taking at most 1 << 20 = 1048576 bytes of output.
    for (std::int64_t now = 0; now <= durationMs; now += 100) {
        engine.advance(now);
        out += engine.takeOutput(1 << 20);
    }
    return out;
}

// A covers Start to Start + 150 s and B covers Start + 30 s to Start + 150 s, so both logs end
// together and the epochs they share are B's 120 s.
TEST_F(StatsTool, CompareTwoSimulatedReceiversThreeDecibelsApart)
{
    // B is switched on 30 s later than A and is 3 dB weaker; the same sky (seed).
    constexpr std::int64_t Start = 1709294400000;
    const fs::path a = Write("a.log", SimulatedLog(0, Start, 150000));
    const fs::path b = Write("b.log", SimulatedLog(-3, Start + 30000, 120000));
    const TRun json = Run("--compare --json '" + a.string() + "' '" + b.string() + "'");
    ASSERT_EQ(json.exitCode, 0) << json.err;
    // One match per constellation and signal; group 3 is the number of satellites and group 5 is
    // delta_db, B's mean minus A's, which the test expects near -3.
    const std::regex group(R"re("constellation":"(\w+)","signal_id":(\d+),"satellites":(\d+),"samples":(\d+),"mean_a_dbhz":[-0-9.e]+,"mean_b_dbhz":[-0-9.e]+,"delta_db":([-0-9.e]+))re");
    int groups = 0;
    for (auto it = std::sregex_iterator(json.out.begin(), json.out.end(), group); it != std::sregex_iterator(); ++it) {
        ++groups;
        EXPECT_NEAR(std::stod((*it)[5]), -3, 0.3) << (*it)[0];
        EXPECT_GT(std::stoi((*it)[3]), 0) << (*it)[0];
    }
    EXPECT_GE(groups, 4) << json.out;   // GPS, GLONASS, Galileo, BeiDou with their signals
    // The epochs both logs hold: B's 120 s.
    std::smatch epochs;
    ASSERT_TRUE(std::regex_search(json.out, epochs, std::regex(R"("cn0":\{"epochs":(\d+))")));
    EXPECT_NEAR(std::stoi(epochs[1]), 120, 2);
    EXPECT_NE(json.out.find("\"distance\":{\"epochs\":"), std::string::npos);

    // --span 60 limits the comparison to 60 epochs; the last column of the "All" row is the delta
    // over every signal.
    const TRun table = Run("--compare --span 60 '" + a.string() + "' '" + b.string() + "'");
    ASSERT_EQ(table.exitCode, 0) << table.err;
    std::smatch all;
    ASSERT_TRUE(std::regex_search(table.out, all, std::regex(R"(\nAll\s+\d+\s+\d+\s+[0-9.]+\s+[0-9.]+\s+(-?[0-9.]+))")))
        << table.out;
    EXPECT_NEAR(std::stod(all[1]), -3, 0.3);
    EXPECT_NE(table.out.find("Compared epochs: 60\n"), std::string::npos) << table.out;
}

TEST_F(StatsTool, CompareBadUsage)
{
    const fs::path log = Write("x.log", "$GPGGA,,,,,,0,00,,,,,,,*66\r\n");
    const std::string x = "'" + log.string() + "'";
    struct TCase {
        std::string arguments;
        int exitCode;
        const char* message;
    };
    // 0 and 1e9 are outside what --span accepts, 91 and 10.5 outside what --min-elevation accepts,
    // --span needs --compare, and --compare refuses "-" as standard input.
    const std::vector<TCase> cases = {
        {"--compare " + x, 2, "--compare wants two logs"},
        {"--compare " + x + " " + x + " " + x, 2, "--compare wants two logs"},
        {"--compare --span 0 " + x + " " + x, 2, "--span wants"},
        {"--compare --span 1e9 " + x + " " + x, 2, "--span wants"},
        {"--compare --min-elevation 91 " + x + " " + x, 2, "--min-elevation wants"},
        {"--compare --min-elevation 10.5 " + x + " " + x, 2, "--min-elevation wants"},
        {"--span 60 " + x, 2, "go with --compare"},
        {"--compare - " + x, 2, "not standard input"},
        {"--compare '" + (dir / "missing.log").string() + "' " + x, 1, "cannot read"},
        {"--compare '" + dir.string() + "' " + x, 1, "cannot read"},
    };
    for (const TCase& c : cases) {
        const TRun r = Run(c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.arguments;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << ": " << r.err;
    }
    // Two logs without a common epoch: a clear answer, not an error.
    const TRun none = Run("--compare " + x + " " + x);
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_NE(none.out.find("No satellite tracked by both"), std::string::npos) << none.out;
}

} // namespace
