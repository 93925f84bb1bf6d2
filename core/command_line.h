// The program's command line:
//
//   tarvos [PORT BAUD]        connect to PORT at BAUD when the window first shows
//   tarvos tcp://HOST:PORT | udp://:PORT
//                             connect to a network source (no rate)
//   tarvos ... --serve [ADDRESS:]PORT
//                             share the receiver's bytes with TCP clients
//   tarvos --demo [FAMILY] [--nmea 3|4.11]
//                             run on the built-in simulated receiver
//   tarvos --replay FILE [--speed N|max] [--statistics]
//                             play a log into every view
//   tarvos --help | --version
//
// The arguments are read before any window exists, so that a wrong command
// line and --help need no display; Qt's own options (-platform, -style...)
// are passed over.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvos {

struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    // Set when exactly two positional arguments were given; any other count
    // but none is an error.
    std::optional<std::string> port;
    std::optional<std::string> baud;
    bool demo = false;
    std::string demoFamily; // empty: the simulator's default family
    std::string demoNmea;   // the demo receiver's NMEA edition, "3" or "4.11"; empty: its default
    std::string error;      // the reason when action is Error
    std::string serve;      // --serve's [ADDRESS:]PORT; empty: no NMEA server
    std::string replay;     // --replay's log; empty: none
    double speed = 1;       // --speed: the replay's pace; 0 is as fast as possible
    bool statistics = false;   // --statistics: the statistics window opens with the main one
    std::string compare;    // --compare's PORT: a second receiver in the compare window; empty: none

    bool autoConnect() const { return port.has_value(); }
};

// args: the arguments after the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// args without the options that QApplication reads for itself.
std::vector<std::string> WithoutToolkitOptions(const std::vector<std::string>& args);

// A port named by its device path ("/dev/pts/5") joins the port list.
bool IsDevicePath(std::string_view port);
// A network source, "tcp://..." or "udp://...", which also joins the list.
bool IsNetworkSource(std::string_view port);

// The speeds a replay takes: from 0.1 to 1000 times the log's own pace.
inline constexpr double ReplaySpeedMin = 0.1;
inline constexpr double ReplaySpeedMax = 1000;
// "10", "2.5", "10x" or "max" (0); none for anything else or a speed out of range.
std::optional<double> ReadReplaySpeed(std::string_view text);

// Entry of BaudRateText equal to text; none for anything else, including a
// text that is not a number.
std::optional<int> BaudIndexOf(std::string_view text);

std::string HelpText(std::string_view programName);
// "KESTRIN Tarvos V:0.89x"
std::string VersionLine();

} // namespace tarvos
