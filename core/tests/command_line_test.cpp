/*
 * Checks the command-line parser with table-driven cases. Each argument list is parsed, and its
 * action, port, rate, demo choices, replay, compare and serve settings and error text are compared
 * against the expected values. The other tests cover removing the toolkit's own options, mapping a
 * rate text to its place in the offered list, and the fixed help, version and device-path texts.
 */
#include "core/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace tarvos;
using Action = CommandLine::Action;

namespace {

// Every row here must parse with an empty error, and autoConnect() must be true exactly when the
// row expects a port.
TEST(ParseCommandLine, Forms)
{
    struct Case {
        std::vector<std::string> args;
        Action action;
        std::optional<std::string> port, baud;
        bool demo;
        std::string family;
        // These defaults let most rows leave out the last two fields; aggregate initialisation
        // fills them with empty strings.
        std::string nmea = "";
        std::string serve = "";
    };
    // The rows trace these rules. '--' ends option parsing, so "-odd" becomes the port. A help
    // flag anywhere wins and leaves no port, as in "ttyS0 -h". "--version" wins over "--demo", yet
    // demo stays true. A value may follow its flag as the next argument or after '='. A tcp URL
    // alone is a port and gets the rate "9600".
    const Case cases[] = {
        {{}, Action::Run, {}, {}, false, ""},
        {{"ttyUSB0", "115200"}, Action::Run, "ttyUSB0", "115200", false, ""},
        {{"/dev/pts/3", "fast"}, Action::Run, "/dev/pts/3", "fast", false, ""},
        {{"--", "-odd", "9600"}, Action::Run, "-odd", "9600", false, ""},
        {{"--help"}, Action::Help, {}, {}, false, ""},
        {{"ttyS0", "-h"}, Action::Help, {}, {}, false, ""},
        {{"--version"}, Action::Version, {}, {}, false, ""},
        {{"--demo"}, Action::Run, {}, {}, true, ""},
        {{"--demo", "mtk"}, Action::Run, {}, {}, true, "mtk"},
        {{"--demo=sirf"}, Action::Run, {}, {}, true, "sirf"},
        {{"--demo", "--version"}, Action::Version, {}, {}, true, ""},
        {{"--demo", "ublox", "--nmea", "4.11"}, Action::Run, {}, {}, true, "ublox", "4.11"},
        {{"--nmea=3", "--demo"}, Action::Run, {}, {}, true, "", "3"},
        // A network source needs no rate; a rate given is taken as for a device.
        {{"tcp://127.0.0.1:2000"}, Action::Run, "tcp://127.0.0.1:2000", "9600", false, ""},
        {{"udp://:10110", "4800"}, Action::Run, "udp://:10110", "4800", false, ""},
        {{"--serve", "2947", "ttyUSB0", "9600"}, Action::Run, "ttyUSB0", "9600", false, "", "", "2947"},
        {{"--serve=0.0.0.0:2947"}, Action::Run, {}, {}, false, "", "", "0.0.0.0:2947"},
    };
    for (const auto& c : cases) {
        const auto cl = ParseCommandLine(c.args);
        const auto label = ::testing::PrintToString(c.args);
        EXPECT_EQ(cl.action, c.action) << label;
        EXPECT_EQ(cl.port, c.port) << label;
        EXPECT_EQ(cl.baud, c.baud) << label;
        // A port implies auto-connect even for a network URL; demo, serve-only and empty command
        // lines never auto-connect.
        EXPECT_EQ(cl.autoConnect(), c.port.has_value()) << label;
        EXPECT_EQ(cl.demo, c.demo) << label;
        EXPECT_EQ(cl.demoFamily, c.family) << label;
        EXPECT_EQ(cl.demoNmea, c.nmea) << label;
        EXPECT_EQ(cl.serve, c.serve) << label;
        EXPECT_TRUE(cl.error.empty()) << label;
    }
}

// Each list must give Action::Error, a non-empty message and no auto-connect. The lists cover an
// unknown flag, an empty '=' value, a flag missing its value, and a demo combined with a device.
// They also cover "--nmea" without "--demo", an "--nmea" value the parser rejects (4.10 fails
// where 4.11 passes), and a port without a rate or with extra positionals.
TEST(ParseCommandLine, Errors)
{
    const std::vector<std::string> cases[] = {
        {"--bogus"},
        {"ttyS0", "9600", "-x"},
        {"--demo="},
        {"--demo", "mtk", "ttyS0", "9600"},
        {"--demo", "--nmea"},
        {"--demo", "--nmea", "4.10"},
        {"--nmea", "4.11"},   // without the demo there is no receiver to choose for
        {"ttyUSB0"},                    // a port without its rate
        {"ttyUSB0", "9600", "extra"},
        {"--demo", "mtk", "ttyS0"},
        {"--serve"},
        {"--serve="},
        {"--compare"},
        {"--compare="},
        {"tcpx://127.0.0.1:2000"},      // not a network source: a port without its rate
    };
    for (const auto& args : cases) {
        const auto cl = ParseCommandLine(args);
        EXPECT_EQ(cl.action, Action::Error) << ::testing::PrintToString(args);
        EXPECT_FALSE(cl.error.empty());
        EXPECT_FALSE(cl.autoConnect());
    }
    // The error text must name the argument it rejected.
    EXPECT_NE(ParseCommandLine({"--bogus"}).error.find("--bogus"), std::string::npos);
}

// "--speed" defaults to 1 and "max" gives 0. A trailing 'x' after the number is accepted, so
// "100x" gives 100. "--statistics" is accepted alone. A replay never auto-connects. The file name
// after "--replay" is taken as given, even when it begins with a dash.
TEST(ParseCommandLine, Replay)
{
    struct Case {
        std::vector<std::string> args;
        std::string replay;
        double speed;
        bool statistics;
    } cases[] = {
        {{"--replay", "drive.log"}, "drive.log", 1, false},
        {{"--replay=drive.log", "--speed", "10"}, "drive.log", 10, false},
        {{"--speed=2.5", "--replay", "a b.log", "--statistics"}, "a b.log", 2.5, true},
        {{"--replay", "x.log", "--speed", "max"}, "x.log", 0, false},
        {{"--replay", "x.log", "--speed", "100x"}, "x.log", 100, false},
        {{"--replay", "-dash.log"}, "-dash.log", 1, false},   // the value after --replay is the file
        {{"--statistics"}, "", 1, true},
    };
    for (const auto& c : cases) {
        const auto cl = ParseCommandLine(c.args);
        const auto label = ::testing::PrintToString(c.args);
        // The parser's message is appended so a failure shows why the row was refused.
        EXPECT_EQ(cl.action, Action::Run) << label << cl.error;
        EXPECT_EQ(cl.replay, c.replay) << label;
        EXPECT_DOUBLE_EQ(cl.speed, c.speed) << label;
        EXPECT_EQ(cl.statistics, c.statistics) << label;
        EXPECT_FALSE(cl.autoConnect()) << label;
    }
    // The speed must be a finite number in a bounded range: 0, 0.05, 1001, 1e9, "nan", "fast" and
    // an empty text are all refused. A replay also cannot be combined with a device or the demo,
    // and "--speed" needs a replay.
    const std::vector<std::string> errors[] = {
        {"--replay"},
        {"--replay="},
        {"--replay", "x.log", "--speed"},
        {"--replay", "x.log", "--speed", "0"},
        {"--replay", "x.log", "--speed", "0.05"},
        {"--replay", "x.log", "--speed", "1001"},
        {"--replay", "x.log", "--speed", "fast"},
        {"--replay", "x.log", "--speed", "nan"},
        {"--replay", "x.log", "--speed", "1e9"},
        {"--replay", "x.log", "--speed", ""},
        {"--speed", "10"},   // no replay to pace
        {"--replay", "x.log", "ttyUSB0", "9600"},
        {"--replay", "x.log", "--demo"},
    };
    for (const auto& args : errors) {
        const auto cl = ParseCommandLine(args);
        EXPECT_EQ(cl.action, Action::Error) << ::testing::PrintToString(args);
        EXPECT_FALSE(cl.error.empty());
    }
}

// "--compare" may come before or after the positional port and rate, in either the split or the
// '=' form, without disturbing them.
TEST(ParseCommandLine, CompareNamesASecondReceiver)
{
    for (const std::vector<std::string>& args : {std::vector<std::string>{"ttyUSB0", "115200", "--compare", "ttyUSB1"},
                                                 std::vector<std::string>{"--compare=ttyUSB1", "ttyUSB0", "115200"}}) {
        const auto cl = ParseCommandLine(args);
        EXPECT_EQ(cl.action, Action::Run) << cl.error;
        EXPECT_EQ(cl.compare, "ttyUSB1");
        EXPECT_EQ(cl.port, "ttyUSB0");
        EXPECT_EQ(cl.baud, "115200");
    }
}

// Both "-platform offscreen" (option plus its value) and "--style=fusion" are removed. A toolkit
// option that ends the list without a value is removed alone. Unknown options such as "--bogus"
// stay for the parser to reject. Everything after "--" is kept, and only whole option names match,
// so "-platformx" survives.
TEST(WithoutToolkitOptions, PassesOverQtsOwnOptionsOnly)
{
    const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
        {{"-platform", "offscreen", "ttyUSB0", "9600"}, {"ttyUSB0", "9600"}},
        {{"--style=fusion", "--demo", "sirf"}, {"--demo", "sirf"}},
        {{"ttyUSB0", "-reverse", "9600"}, {"ttyUSB0", "9600"}},
        {{"--bogus", "-platform"}, {"--bogus"}},
        {{"--", "-style", "9600"}, {"--", "-style", "9600"}},
        {{"-platformx"}, {"-platformx"}},
    };
    for (const auto& [args, kept] : cases)
        EXPECT_EQ(WithoutToolkitOptions(args), kept) << ::testing::PrintToString(args);
}

// Only the exact text of an offered rate gives an index: 2400 is 0, 38400 is 4, 921600 is 9. A
// rate that is not offered, a leading zero, a trailing space, a sign or an empty text gives no
// index.
TEST(BaudIndexOf, OnlyOfferedRatesSelect)
{
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"2400", 0},  {"38400", 4},   {"921600", 9}, {"14400", {}}, {"038400", {}},
        {"38400 ", {}}, {"fast", {}}, {"", {}},      {"-9600", {}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(BaudIndexOf(text), expected) << text;
}

// A path under /dev counts as a device path and a bare name does not; the help text must mention
// "--demo".
TEST(CommandLineTexts, DevicePathAndVersion)
{
    EXPECT_TRUE(IsDevicePath("/dev/pts/5"));
    EXPECT_FALSE(IsDevicePath("ttyUSB0"));
    EXPECT_EQ(VersionLine(), "KESTRIN Tarvos V:0.89x");
    EXPECT_NE(HelpText("tarvos").find("--demo"), std::string::npos);
}

} // namespace
