#include "qc/qc_options.h"

#include "core/vocabulary.h"

#include <charconv>
#include <cmath>
#include <set>

namespace tarvos {

namespace {

constexpr double LongestTimeoutSeconds = 24 * 3600;
constexpr int MostRepeats = 1000;

// A decimal number with "." as separator, the whole text.
std::optional<double> ReadSeconds(std::string_view text)
{
    double value = 0;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    if (text.empty() || r.ec != std::errc() || r.ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int> ReadCount(std::string_view text)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, value);
    if (text.empty() || r.ec != std::errc() || r.ptr != end)
        return std::nullopt;
    return value;
}

std::optional<TRestartKind> ReadRestart(std::string_view text)
{
    for (TRestartKind k : {TRestartKind::Hot, TRestartKind::Cold, TRestartKind::Factory})
        if (text == RestartName(k))
            return k;
    return std::nullopt;
}

} // namespace

std::string_view RestartName(TRestartKind kind)
{
    switch (kind) {
    case TRestartKind::Hot:
        return "hot";
    case TRestartKind::Cold:
        return "cold";
    case TRestartKind::Factory:
        return "factory";
    case TRestartKind::None:
        break;
    }
    return "";
}

QcCommandLine ParseQcCommandLine(const std::vector<std::string>& args)
{
    QcCommandLine cl;
    QcOptions& o = cl.options;
    bool optionsEnded = false;
    bool repeatGiven = false;

    auto fail = [&cl](std::string why) {
        cl = QcCommandLine{};
        cl.action = QcCommandLine::Action::Error;
        cl.error = std::move(why);
        return cl;
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnded || a.empty() || a.front() != '-' || a == "-") {
            QcPort port;
            const std::size_t eq = a.find('=');
            port.name = a.substr(0, eq);
            if (eq != std::string::npos) {
                port.expectVersion = a.substr(eq + 1);
                if (port.expectVersion->empty())
                    return fail("'" + a + "': the expected version after '=' is empty");
            }
            if (port.name.empty())
                return fail("'" + a + "' names no port");
            o.ports.push_back(std::move(port));
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        if (a == "--help" || a == "-h") {
            cl.action = QcCommandLine::Action::Help;
            return cl;
        }
        if (a == "--version") {
            cl.action = QcCommandLine::Action::Version;
            return cl;
        }
        // "--name value" or "--name=value".
        std::string name = a;
        std::optional<std::string> inlineValue;
        if (const std::size_t eq = a.find('='); eq != std::string::npos) {
            name = a.substr(0, eq);
            inlineValue = a.substr(eq + 1);
        }
        if (name == "--epo" || name == "--epo-update" || name == "--sirf-to-nmea") {
            if (inlineValue)
                return fail("option " + name + " takes no value");
            if (name == "--sirf-to-nmea")
                o.sirfToNmea = true;
            else
                o.epo = true;
            if (name == "--epo-update")
                o.epoUpdate = true;
            continue;
        }
        static const std::set<std::string> WithValue = {"--baud",     "--expect-version", "--restart", "--repeat",
                                                         "--max-ttff", "--epo-server",     "--timeout"};
        if (!WithValue.count(name))
            return fail("unknown option '" + a + "'");
        std::string value;
        if (inlineValue) {
            value = *inlineValue;
        } else {
            if (i + 1 >= args.size())
                return fail("option " + name + " needs a value");
            value = args[++i];
        }

        if (name == "--baud") {
            if (value == "auto") {
                o.baud.reset();
            } else {
                const auto rate = ReadCount(value);
                bool offered = false;
                for (int b : BaudRates)
                    offered = offered || (rate && *rate == b);
                if (!offered)
                    return fail("--baud '" + value + "': use auto or one of 2400, 4800, 9600, 19200, 38400, 57600, "
                                "115200, 230400, 460800, 921600");
                o.baud = *rate;
            }
        } else if (name == "--expect-version") {
            if (value.empty())
                return fail("--expect-version needs a version text");
            o.expectVersion = value;
        } else if (name == "--restart") {
            const auto kind = ReadRestart(value);
            if (!kind)
                return fail("--restart '" + value + "': use hot, cold or factory");
            o.restart = *kind;
        } else if (name == "--repeat") {
            const auto n = ReadCount(value);
            if (!n || *n < 1 || *n > MostRepeats)
                return fail("--repeat '" + value + "': a whole number from 1 to " + std::to_string(MostRepeats));
            o.repeat = *n;
            repeatGiven = true;
        } else if (name == "--max-ttff") {
            const auto s = ReadSeconds(value);
            if (!s || *s <= 0)
                return fail("--max-ttff '" + value + "': a number of seconds above 0");
            o.maxTtffSeconds = *s;
        } else if (name == "--epo-server") {
            if (value.empty())
                return fail("--epo-server needs a URL");
            o.epoServer = value;
        } else if (name == "--timeout") {
            const auto s = ReadSeconds(value);
            if (!s || *s <= 0 || *s > LongestTimeoutSeconds)
                return fail("--timeout '" + value + "': a number of seconds above 0, at most 86400");
            o.timeoutSeconds = *s;
        }
    }

    if (o.ports.empty())
        return fail("no port named");
    std::set<std::string> seen;
    for (const QcPort& p : o.ports)
        if (!seen.insert(p.name).second)
            return fail("port " + p.name + " is named twice");
    if (repeatGiven && o.restart == TRestartKind::None)
        return fail("--repeat needs --restart");
    if (o.maxTtffSeconds && o.restart == TRestartKind::None)
        return fail("--max-ttff needs --restart");
    if (!o.epoServer.empty() && !o.epoUpdate)
        return fail("--epo-server needs --epo-update");
    return cl;
}

std::string QcHelpText(std::string_view programName)
{
    const std::string name(programName);
    return "Usage: " + name + " [OPTIONS] PORT[=VERSION]...\n"
           "Checks the GNSS receivers on the named serial ports, all at once, without a window:\n"
           "connects, identifies each receiver as the Tarvos window does and, when asked, compares\n"
           "its version text, reads or updates an MTK receiver's EPO data and times restarts to\n"
           "the first valid fix.\n"
           "\n"
           "  PORT                   ttyUSB0, ttyACM0, ... or a device path such as /dev/ttyUSB0,\n"
           "                         or a network source: tcp://HOST:PORT, udp://:PORT\n"
           "  PORT=VERSION           also expect this version text on that port\n"
           "  --baud B|auto          the line rate (default 9600); auto searches 9600, 38400, 19200,\n"
           "                         57600, 4800 and 115200 for the receiver's NMEA\n"
           "  --expect-version TEXT  pass only when the version text equals TEXT exactly\n"
           "  --restart hot|cold|factory\n"
           "                         restart each receiver and time it to its first valid fix\n"
           "  --repeat N             N restarts (default 1); min / median / max are reported\n"
           "  --max-ttff S           fail a receiver whose median time to fix exceeds S seconds\n"
           "  --epo                  read an MTK receiver's EPO assistance data status\n"
           "  --epo-update           also download a fresh EPO file and upload it, as the AGPS\n"
           "                         dialog does (not when the data is less than 26 hours old)\n"
           "  --epo-server URL       the server to download from instead of [AGPS] Server in\n"
           "                         the window's settings file\n"
           "  --sirf-to-nmea         switch a receiver found in SiRF binary mode back to NMEA\n"
           "                         (a factory reset); without it such a receiver fails\n"
           "  --timeout S            longest wait of each step in seconds (default 60)\n"
           "  --help, --version\n"
           "\n"
           "Standard output: one JSON object per port. Standard error: progress and a table.\n"
           "Exit status: 0 when every receiver passes, 1 when any fails, 2 on bad usage.\n"
           "Ctrl+C stops the check: the ports are closed and the results so far are printed.\n";
}

} // namespace tarvos
