/*
 * Reads the program's arguments into a CommandLine before any window exists, and holds the small
 * text helpers the parse and the window share. ParseCommandLine walks the arguments once, filling
 * options and gathering positional words. It then checks how the options combine and turns the
 * positional words into a port and a baud. Any problem replaces the whole result with an Error
 * carrying only its reason. Qt's own options, such as "-style", would be rejected here as unknown,
 * so WithoutToolkitOptions must remove them before the parse.
 */
#include "core/command_line.h"

#include "base/vocabulary.h"

#include <charconv>
#include <cmath>

namespace tarvos {

CommandLine ParseCommandLine(const std::vector<std::string>& args)
{
    CommandLine cl;
    std::vector<std::string> positional;
    bool optionsEnded = false;
    bool speedGiven = false;

    // Discards every field set so far, so an Error result carries nothing but the reason; each
    // caller returns the copy at once.
    auto fail = [&cl](std::string why) {
        cl = CommandLine{};
        cl.action = CommandLine::Action::Error;
        cl.error = std::move(why);
        return cl;
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Empty words, words without a leading dash, the lone "-", and everything after "--" are
        // positional; e.g. "ttyUSB0 115200" gives two positional words.
        if (optionsEnded || a.empty() || a.front() != '-' || a == "-") {
            positional.push_back(a);
        } else if (a == "--") {
            optionsEnded = true;
        } else if (a == "--help" || a == "-h") {
            cl.action = CommandLine::Action::Help;
            return cl;
        } else if (a == "--version") {
            cl.action = CommandLine::Action::Version;
            return cl;
        } else if (a == "--demo") {
            cl.demo = true;
            // The next word becomes the family only when it does not look like an option: "--demo
            // ublox --nmea 4.11" sets "ublox", while "--demo --nmea 4.11" leaves the family empty
            // for the simulator's default.
            if (i + 1 < args.size() && !args[i + 1].empty() && args[i + 1].front() != '-')
                cl.demoFamily = args[++i];
        } else if (a.starts_with("--demo=")) {
            cl.demo = true;
            // 7 is the length of "--demo="; unlike a bare --demo, this form must name a family.
            cl.demoFamily = a.substr(7);
            if (cl.demoFamily.empty())
                return fail("option --demo= needs a receiver family");
        } else if (a == "--serve" || a.starts_with("--serve=")) {
            if (a == "--serve") {
                if (i + 1 >= args.size())
                    return fail("option --serve needs a port: --serve [ADDRESS:]PORT");
                // The separate form takes the next word whatever it is, even one starting with
                // '-'; only its emptiness is checked below.
                cl.serve = args[++i];
            } else {
                // 8 is the length of "--serve=", so "--serve=4000" gives "4000".
                cl.serve = a.substr(8);
            }
            if (cl.serve.empty())
                return fail("option --serve needs a port: --serve [ADDRESS:]PORT");
        } else if (a == "--replay" || a.starts_with("--replay=")) {
            if (a == "--replay") {
                if (i + 1 >= args.size())
                    return fail("option --replay needs a log file: --replay FILE");
                cl.replay = args[++i];
            } else {
                // 9 is the length of "--replay=".
                cl.replay = a.substr(9);
            }
            if (cl.replay.empty())
                return fail("option --replay needs a log file: --replay FILE");
        } else if (a == "--speed" || a.starts_with("--speed=")) {
            std::string text;
            if (a == "--speed") {
                if (i + 1 >= args.size())
                    return fail("option --speed needs a speed: a number or max");
                text = args[++i];
            } else {
                // 8 is the length of "--speed=".
                text = a.substr(8);
            }
            const auto speed = ReadReplaySpeed(text);
            // A speed of "max" reads as 0, so speedGiven, not the value, records that --speed
            // appeared.
            if (!speed)
                return fail("option --speed takes a number from 0.1 to 1000 or max, not '" + text + "'");
            cl.speed = *speed;
            speedGiven = true;
        } else if (a == "--statistics") {
            cl.statistics = true;
        } else if (a == "--compare" || a.starts_with("--compare=")) {
            if (a == "--compare") {
                if (i + 1 >= args.size())
                    return fail("option --compare needs a port");
                cl.compare = args[++i];
            } else {
                // 10 is the length of "--compare=".
                cl.compare = a.substr(10);
            }
            if (cl.compare.empty())
                return fail("option --compare needs a port");
        } else if (a == "--nmea" || a.starts_with("--nmea=")) {
            std::string edition;
            if (a == "--nmea") {
                if (i + 1 >= args.size())
                    return fail("option --nmea needs an edition: 3 or 4.11");
                edition = args[++i];
            } else {
                // 7 is the length of "--nmea=".
                edition = a.substr(7);
            }
            // Only these two texts are accepted, so "4" or "4.1" fail.
            if (edition != "3" && edition != "4.11")
                return fail("option --nmea takes 3 or 4.11, not '" + edition + "'");
            cl.demoNmea = edition;
        } else {
            return fail("unknown option '" + a + "'");
        }
    }

    // These checks run after the whole list is read, so options may come in any order; "--nmea
    // 4.11 --demo" passes.
    if (!cl.demoNmea.empty() && !cl.demo)
        return fail("--nmea chooses the demo receiver's output and needs --demo");
    if (speedGiven && cl.replay.empty())
        return fail("--speed sets the pace of a replay and needs --replay FILE");
    if (!cl.replay.empty() && (cl.demo || !positional.empty()))
        return fail("--replay plays a log and takes no port, baud rate or --demo");
    if (cl.demo && !positional.empty())
        return fail("--demo does not take a port and a baud rate");
    // The baud text is not checked here; "ttyUSB0 abc" parses.
    if (positional.size() == 2) {
        cl.port = positional[0];
        cl.baud = positional[1];
    } else if (positional.size() == 1 && IsNetworkSource(positional[0])) {
        // A network source has no line rate; the selector keeps its default.
        cl.port = positional[0];
        cl.baud = "9600";
    } else if (!positional.empty()) {
        return fail(positional.size() == 1 ? "a port needs its baud rate: PORT BAUD"
                                           : "too many arguments: give one PORT and one BAUD");
    }
    return cl;
}

// Removes toolkit options until "--"; from there on every argument is kept, including "--" itself.
std::vector<std::string> WithoutToolkitOptions(const std::vector<std::string>& args)
{
    // The options QApplication takes for itself; the first group takes a value.
    static constexpr std::string_view withValue[] = {
        "-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-qwindowgeometry", "-qwindowicon",
        "-qwindowtitle", "-style", "-stylesheet", "-session", "-display", "-geometry", "-title", "-name",
        "-qmljsdebugger", "-fn", "-font", "-bg", "-background", "-fg", "-foreground", "-btn", "-button",
        "-im", "-inputstyle"};
    static constexpr std::string_view alone[] = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync",
                                                 "-visual", "-cmap", "-testability"};
    std::vector<std::string> kept;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnded || a == "--") {
            optionsEnded = true;
            kept.push_back(a);
            continue;
        }
        // Qt reads its options with one dash or two.
        const std::string_view name = a.starts_with("--") ? std::string_view(a).substr(1) : std::string_view(a);
        bool taken = false;
        for (const auto option : withValue) {
            if (name == option) {
                // "-style fusion" drops both words, while "-style=fusion" below drops one. When
                // the option is the last argument, i passes the end and the loop stops.
                ++i;   // the value goes too
                taken = true;
            } else if (name.size() > option.size() && name.starts_with(option) && name[option.size()] == '=') {
                taken = true;
            }
        }
        // These options take no value and drop only themselves.
        for (const auto option : alone)
            taken = taken || name == option;
        if (!taken)
            kept.push_back(a);
    }
    return kept;
}

// "max" returns 0, which lies below ReplaySpeedMin, so 0 can only mean "as fast as possible". A
// trailing 'x' is dropped: "10x" reads 10.
std::optional<double> ReadReplaySpeed(std::string_view text)
{
    if (text == "max")
        return 0.0;
    if (text.ends_with('x'))
        text.remove_suffix(1);
    double speed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), speed);
    // from_chars must consume the whole text: "2.5" passes, "2.5y" fails, and "x" alone fails
    // because it is empty after the suffix goes. Infinities fail the isfinite check, and "0.05" or
    // "1001" fail the range check.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(speed) ||
        speed < ReplaySpeedMin || speed > ReplaySpeedMax)
        return std::nullopt;
    return speed;
}

// Only an absolute path counts, so "ttyUSB0" is not a device path.
bool IsDevicePath(std::string_view port) { return port.starts_with('/'); }

bool IsNetworkSource(std::string_view port) { return port.starts_with("tcp://") || port.starts_with("udp://"); }

// This is a linear search for an exact text match, so "09600" or "9600 " find nothing. The result
// is an index into BaudRateText.
std::optional<int> BaudIndexOf(std::string_view text)
{
    for (std::size_t i = 0; i < BaudRateText.size(); ++i)
        if (BaudRateText[i] == text)
            return static_cast<int>(i);
    return std::nullopt;
}

std::string HelpText(std::string_view programName)
{
    // An empty program name falls back to "tarvos" in the usage lines.
    const std::string p(programName.empty() ? std::string_view("tarvos") : programName);
    std::string rates;
    // The rates are joined by single spaces, with none before the first.
    for (const auto r : BaudRateText) {
        if (!rates.empty())
            rates += ' ';
        rates += r;
    }
    return "Usage:\n"
           "  " + p + " [PORT BAUD] [--serve [ADDRESS:]PORT] [--compare PORT2]\n"
           "  " + p + " tcp://HOST:PORT | udp://:PORT [--serve [ADDRESS:]PORT]\n"
           "  " + p + " --demo [FAMILY] [--nmea 3|4.11]\n"
           "  " + p + " --replay FILE [--speed N|max] [--statistics]\n"
           "  " + p + " --help | --version\n"
           "\n"
           "GNSS receiver test utility.\n"
           "\n"
           "  PORT BAUD        connect to PORT (ttyUSB0, ttyACM0, /dev/pts/5 ...) at BAUD\n"
           "                   when the window opens; BAUD is one of\n"
           "                   " + rates + "\n"
           "  tcp://HOST:PORT  NMEA over TCP (a serial-to-TCP server, a networked receiver)\n"
           "  udp://:PORT      NMEA datagrams sent to this computer's PORT\n"
           "  --serve [ADDRESS:]PORT\n"
           "                   pass the receiver's bytes to TCP clients on PORT (on the\n"
           "                   loopback address unless ADDRESS is given)\n"
           "  --compare PORT2  open the compare window on a second receiver at PORT2 (at\n"
           "                   BAUD, or 9600)\n"
           "  --demo [FAMILY]  connect to the built-in simulated receiver\n"
           "  --nmea 3|4.11    the demo receiver's NMEA edition (default 3); 4.11 adds\n"
           "                   Galileo and BeiDou, system and signal IDs\n"
           "  --replay FILE    play a recorded NMEA log into every view, paced by the\n"
           "                   receiver's times in it; nothing is sent anywhere\n"
           "  --speed N|max    the replay's speed: N times the log's pace (0.1 to 1000,\n"
           "                   default 1), or max for as fast as it can be read\n"
           "  --statistics     open the statistics window too\n"
           "  -h, --help       show this help and exit\n"
           "  --version        show the version and exit\n";
}

// The title and version texts are joined with nothing between them.
std::string VersionLine() { return std::string(TitleText) + std::string(VersionText); }

} // namespace tarvos
