/*
 * Turns the arguments of tarvos-qc into a QcCommandLine and holds its help text. A first argument
 * "report" hands the rest to ParseReport. Otherwise ParseQcCommandLine reads ports and options in
 * one pass, checking each value's form and range as it goes, and then checks how the options fit
 * together: what needs --db, --restart, --golden or --duration. Every failure goes through a local
 * fail lambda that throws away everything parsed so far and returns Action::Error with one
 * message. A caller therefore sees either a complete set of options or only the error; help and
 * version requests end the parse at once.
 */
#include "qc/qc_options.h"

#include "base/vocabulary.h"
#include "qc/qc_db.h"

#include <charconv>
#include <cmath>
#include <set>

namespace tarvos {

namespace {

// The top bound of --duration and --timeout: 24 × 3600 = 86400 seconds.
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

// The whole text must be a decimal int. A value too large for int makes from_chars report out of
// range and reads as nothing; a minus sign is read, for the caller to range-check.
std::optional<int> ReadCount(std::string_view text)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, value);
    if (text.empty() || r.ec != std::errc() || r.ptr != end)
        return std::nullopt;
    return value;
}

// Only hot, cold and factory can be named; TRestartKind::None, the state without --restart, is
// never returned.
std::optional<TRestartKind> ReadRestart(std::string_view text)
{
    for (TRestartKind k : {TRestartKind::Hot, TRestartKind::Cold, TRestartKind::Factory})
        if (text == RestartName(k))
            return k;
    return std::nullopt;
}

// The longest unit identity, and also the longest --station or --operator name.
constexpr std::size_t LongestUnitId = 64;

// Checks only the YYYY-MM-DD shape, with a month of 1 to 12 and a day of 1 to 31. Whether that day
// exists in that month is not checked, so a 31st of a 30-day month passes.
bool IsDate(std::string_view text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9')
            return false;
    const int month = (text[5] - '0') * 10 + (text[6] - '0');
    const int day = (text[8] - '0') * 10 + (text[9] - '0');
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

QcCommandLine ParseReport(const std::vector<std::string>& args, std::size_t from)
{
    QcCommandLine cl;
    cl.action = QcCommandLine::Action::Report;
    QcReportOptions& r = cl.report;
    // Replacing the whole command line drops every option read before the error. The lambda
    // returns the result so each check can end with return fail(...).
    auto fail = [&cl](std::string why) {
        cl = QcCommandLine{};
        cl.action = QcCommandLine::Action::Error;
        cl.error = std::move(why);
        return cl;
    };
    bool dbGiven = false;
    for (std::size_t i = from; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            cl.action = QcCommandLine::Action::Help;
            return cl;
        }
        std::string name = a;
        std::optional<std::string> value;
        // Only arguments starting with "--" split on '='; -h was handled above, and any other form
        // fails as unknown below.
        if (const std::size_t eq = a.find('='); eq != std::string::npos && a.rfind("--", 0) == 0) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
        }
        // Every argument of report must be one of these options; report names no ports, so a bare
        // word fails too.
        static const std::set<std::string> Known = {"--db", "--since", "--station", "--out", "--csv"};
        if (!Known.count(name))
            return fail("report: unknown argument '" + a + "'");
        if (!value) {
            // --db takes the next argument only when it looks like a database URL. Otherwise its
            // value is empty, naming the default file, and the next argument is read as the next
            // option.
            if (name == "--db" && (i + 1 >= args.size() || !LooksLikeDbUrl(args[i + 1]))) {
                value = "";
            } else {
                if (i + 1 >= args.size())
                    return fail("report: option " + name + " needs a value");
                value = args[++i];
            }
        }
        if (name == "--db") {
            r.db = *value;
            dbGiven = true;
        } else if (name == "--since") {
            if (!IsDate(*value))
                return fail("report: --since '" + *value + "': a date as YYYY-MM-DD");
            r.since = *value;
        } else if (name == "--station") {
            if (value->empty())
                return fail("report: --station needs a name");
            r.station = *value;
        } else if (name == "--out") {
            if (value->empty())
                return fail("report: --out needs a file name");
            r.out = *value;
        } else if (name == "--csv") {
            if (value->empty())
                return fail("report: --csv needs a folder");
            r.csvFolder = *value;
        }
    }
    (void)dbGiven;
    // A report needs somewhere to go: a page, a CSV folder or both.
    if (r.out.empty() && r.csvFolder.empty())
        return fail("report: --out FILE (or --csv DIR) is needed");
    // An empty --db names the default file and has nothing to parse; a given URL is checked here,
    // so a bad one fails the parse.
    if (r.db.size() > 0) {
        std::string error;
        if (!ParseDbUrl(r.db, error))
            return fail("report: --db: " + error);
    }
    return cl;
}

} // namespace

// Spaces and tabs are trimmed at both ends and line endings at the end, so a scanned line
// "SN123\r\n" reads SN123. The rest must be 1 to 64 bytes with no control character; bytes from
// 0x80 up pass, so a UTF-8 name is taken.
std::optional<std::string> ReadUnitId(std::string_view line)
{
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    if (line.empty() || line.size() > LongestUnitId)
        return std::nullopt;
    for (char c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return std::nullopt;
    return std::string(line);
}

QcCommandLine ParseQcCommandLine(const std::vector<std::string>& args)
{
    // Only a first argument of report selects the report; in any other place "report" is read as a
    // port name.
    if (!args.empty() && args[0] == "report")
        return ParseReport(args, 1);
    QcCommandLine cl;
    QcOptions& o = cl.options;
    bool optionsEnded = false;
    std::optional<std::string> singleUnitId;
    bool repeatGiven = false;

    auto fail = [&cl](std::string why) {
        cl = QcCommandLine{};
        cl.action = QcCommandLine::Action::Error;
        cl.error = std::move(why);
        return cl;
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An argument is a port when options have ended, when it is empty, when it does not start
        // with '-', or when it is "-" alone. It splits at its first '=', so "ttyUSB0=V1.2" gives
        // port ttyUSB0 expecting V1.2. An empty argument, or "=V1.2", names no port and fails.
        if (optionsEnded || a.empty() || a.front() != '-' || a == "-") {
            QcPort port;
            const std::size_t eq = a.find('=');
            port.name = a.substr(0, eq);
            if (eq != std::string::npos)
                port.expectVersion = a.substr(eq + 1);
            if (port.name.empty())
                return fail("'" + a + "' names no port");
            o.ports.push_back(std::move(port));
            continue;
        }
        // After "--" every argument is a port, even one that starts with '-'.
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
        // Here any '=' splits the option, so "--baud=9600" reads as --baud with the value 9600; a
        // name that is still unknown fails below, whichever way it was written.
        if (const std::size_t eq = a.find('='); eq != std::string::npos) {
            name = a.substr(0, eq);
            inlineValue = a.substr(eq + 1);
        }
        if (name == "--db") {
            // The URL is optional: a port name after --db is a port.
            if (inlineValue)
                o.db = *inlineValue;
            else if (i + 1 < args.size() && LooksLikeDbUrl(args[i + 1]))
                o.db = args[++i];
            else
                o.db = "";
            std::string error;
            // An empty value names the default SQLite file and needs no parsing; a bad URL fails
            // at once.
            if (!o.db->empty() && !ParseDbUrl(*o.db, error))
                return fail("--db: " + error);
            continue;
        }
        if (name == "--push-spool") {
            if (inlineValue)
                return fail("option --push-spool takes no value");
            o.pushSpool = true;
            continue;
        }
        // --epo-update sets both epo and epoUpdate; --sirf-to-nmea sets only its own flag.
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
                                                         "--max-ttff", "--epo-server",     "--timeout",
                                                         "--station",  "--operator",       "--unit-id",
                                                         "--golden",   "--max-cn0-delta",  "--min-elevation",
                                                         "--min-cn0",  "--duration"};
        // These options need a value, inline or as the next argument; the next argument is taken
        // as it stands, even when it starts with '-'.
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
            // auto clears the rate, leaving the check to search for it.
            if (value == "auto") {
                o.baud.reset();
            } else {
                // The rate must equal one entry of BaudRates: "9600" passes, "9601" or "fast" does
                // not. A text that is no number leaves rate empty, so offered stays false and the
                // function returns before rate is read.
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
            // From 1 to MostRepeats (1000) restarts. repeatGiven records that --repeat was
            // written, for the check against --restart below.
            if (!n || *n < 1 || *n > MostRepeats)
                return fail("--repeat '" + value + "': a whole number from 1 to " + std::to_string(MostRepeats));
            o.repeat = *n;
            repeatGiven = true;
        } else if (name == "--max-ttff") {
            const auto s = ReadSeconds(value);
            // Any positive number of seconds passes, fractions included; no upper bound is set
            // here.
            if (!s || *s <= 0)
                return fail("--max-ttff '" + value + "': a number of seconds above 0");
            o.maxTtffSeconds = *s;
        } else if (name == "--epo-server") {
            if (value.empty())
                return fail("--epo-server needs a URL");
            o.epoServer = value;
        } else if (name == "--station" || name == "--operator") {
            // Station and operator names follow the same rule as unit identities, and each goes to
            // the field its option names.
            const auto text = ReadUnitId(value);
            if (!text)
                return fail(name + " '" + value + "': a name of 1 to 64 printable characters");
            (name == "--station" ? o.station : o.operatorName) = *text;
        } else if (name == "--unit-id") {
            // "-" asks for identities from standard input. Anything else is one identity, kept
            // aside until all ports are known, because it needs exactly one port.
            if (value == "-") {
                o.unitIdsFromInput = true;
            } else {
                singleUnitId = ReadUnitId(value);
                if (!singleUnitId)
                    return fail("--unit-id '" + value + "': 1 to 64 printable characters, or - to read one line "
                                "per port from standard input");
            }
        } else if (name == "--golden") {
            if (value.empty())
                return fail("--golden needs a port");
            o.golden = value;
        } else if (name == "--max-cn0-delta") {
            const auto d = ReadSeconds(value);
            // Read like seconds, as a fixed decimal such as 2.5, from 0 to 99 inclusive.
            if (!d || *d < 0 || *d > 99)
                return fail("--max-cn0-delta '" + value + "': a number of dB from 0 to 99");
            o.maxCn0Delta = *d;
        } else if (name == "--min-cn0") {
            const auto d = ReadSeconds(value);
            if (!d || *d < 0 || *d > 99)
                return fail("--min-cn0 '" + value + "': a number of dB-Hz from 0 to 99");
            o.minCn0 = *d;
        } else if (name == "--min-elevation") {
            const auto n = ReadCount(value);
            // Whole degrees only: "10.5" stops at '.' and fails the whole-text test.
            if (!n || *n < 0 || *n > 90)
                return fail("--min-elevation '" + value + "': whole degrees from 0 to 90");
            o.minElevationDeg = *n;
        } else if (name == "--duration") {
            const auto s = ReadSeconds(value);
            // From 1 second to 86400, fractions allowed.
            if (!s || *s < 1 || *s > LongestTimeoutSeconds)
                return fail("--duration '" + value + "': a number of seconds from 1 to 86400");
            o.durationSeconds = *s;
        } else if (name == "--timeout") {
            const auto s = ReadSeconds(value);
            // Above 0 and at most 86400: "0.5" passes, "0" does not.
            if (!s || *s <= 0 || *s > LongestTimeoutSeconds)
                return fail("--timeout '" + value + "': a number of seconds above 0, at most 86400");
            o.timeoutSeconds = *s;
        }
    }

    // Pushing the spool is a run of its own. It needs a database, names no port, and returns
    // before the port and option checks below.
    if (o.pushSpool) {
        if (!o.db)
            return fail("--push-spool needs --db");
        if (!o.ports.empty())
            return fail("--push-spool checks no port: name none");
        return cl;
    }
    // Every other run needs at least one port.
    if (o.ports.empty())
        return fail("no port named");
    // Results stored: the unit's identity follows the last '@' of a port's
    // argument (PORT@ID, PORT=VERSION@ID). Without --db an '@' stays part of
    // the version text.
    for (QcPort& port : o.ports) {
        // arg rebuilds the argument as written, for error messages. withId refers to the part the
        // identity follows: the version text when there is an '=', otherwise the port name.
        const std::string arg = port.name + (port.expectVersion ? "=" + *port.expectVersion : "");
        std::string& withId = port.expectVersion ? *port.expectVersion : port.name;
        if (o.db) {
            // The last '@' starts the identity, which is cut off in place. With --db,
            // "ttyUSB0=V1.2@SN7" gives version V1.2 and unit SN7, "ttyUSB0@SN7" gives port ttyUSB0
            // and unit SN7, and "ttyUSB0@" fails for an empty identity.
            if (const std::size_t at = withId.rfind('@'); at != std::string::npos) {
                port.unitId = ReadUnitId(std::string_view(withId).substr(at + 1));
                if (!port.unitId)
                    return fail("'" + arg + "': the unit identity after '@' is empty, longer than 64 characters "
                                "or holds control characters");
                withId.resize(at);
            }
        }
        // An empty version is allowed only where an identity followed it: "ttyUSB0=@SN7" expects
        // no version, while "ttyUSB0=" fails.
        if (port.expectVersion && port.expectVersion->empty()) {
            if (!port.unitId)
                return fail("'" + arg + "': the expected version after '=' is empty");
            port.expectVersion.reset();
        }
        // Cutting off the identity can leave no name, as with "@SN7".
        if (port.name.empty())
            return fail("'" + arg + "' names no port");
    }
    bool anyUnitId = false;
    for (const QcPort& p : o.ports)
        anyUnitId = anyUnitId || p.unitId;
    // Identities, station and operator are stored only in a database, so any of them without --db
    // fails.
    if ((anyUnitId || singleUnitId || o.unitIdsFromInput || !o.station.empty() || !o.operatorName.empty()) && !o.db)
        return fail("unit identities, --station and --operator are stored with --db: give --db");
    if (singleUnitId) {
        // The single --unit-id needs exactly one port, and one that PORT@ID has not already given
        // an identity; that port then takes it.
        if (o.ports.size() != 1 || o.ports[0].unitId)
            return fail("--unit-id ID names the unit on a single port; with several ports use PORT@ID or --unit-id -");
        o.ports[0].unitId = singleUnitId;
    }
    // Reading identities from standard input covers every port, so it cannot be mixed with any
    // other way of naming them.
    if (o.unitIdsFromInput && (singleUnitId || anyUnitId))
        return fail("--unit-id - reads every port's unit identity: give none with the ports");
    // Names are compared after identities are cut off, so "ttyUSB0@A" and "ttyUSB0@B" count as the
    // same port twice.
    std::set<std::string> seen;
    for (const QcPort& p : o.ports)
        if (!seen.insert(p.name).second)
            return fail("port " + p.name + " is named twice");
    // Options that only mean something with another are refused alone: repeats and a time limit
    // need a restart to time, and a server needs an update to download from it.
    if (repeatGiven && o.restart == TRestartKind::None)
        return fail("--repeat needs --restart");
    if (o.maxTtffSeconds && o.restart == TRestartKind::None)
        return fail("--max-ttff needs --restart");
    if (!o.epoServer.empty() && !o.epoUpdate)
        return fail("--epo-server needs --epo-update");
    // A golden receiver needs the tolerance to compare against and may not also be one of the
    // receivers under test. The tolerance alone, like --min-elevation alone, needs a golden.
    if (o.golden) {
        if (!o.maxCn0Delta)
            return fail("--golden needs --max-cn0-delta");
        if (seen.count(*o.golden))
            return fail("the golden port " + *o.golden + " is also named as a port to check");
    } else if (o.maxCn0Delta) {
        return fail("--max-cn0-delta needs --golden");
    }
    if (o.minElevationDeg && !o.golden)
        return fail("--min-elevation needs --golden");
    // The C/N0 measurement and --duration need each other, so neither is taken without the other.
    if (o.measuresCn0() && !o.durationSeconds)
        return fail("--golden and --min-cn0 need --duration");
    if (o.durationSeconds && !o.measuresCn0())
        return fail("--duration needs --golden or --min-cn0");
    return cl;
}

std::string QcHelpText(std::string_view programName)
{
    // The program's name as called appears in both usage lines, the one for the check and the one
    // for the report.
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
           "  --golden PORT          a golden receiver on the same antenna: each receiver passes only\n"
           "                         when its mean C/N0 over the satellites both track is within\n"
           "                         --max-cn0-delta DB of the golden's over --duration S\n"
           "  --min-elevation DEG    with --golden: compare only satellites at DEG or higher\n"
           "  --min-cn0 DB           fail a receiver whose four strongest satellites average less\n"
           "                         than DB dB-Hz over --duration S (no golden needed)\n"
           "  --duration S           the measuring time after identification, in seconds\n"
           "  --timeout S            longest wait of each step in seconds (default 60)\n"
           "  --db [URL]             store every result: in an SQLite file ($XDG_DATA_HOME/tarvos/\n"
           "                         qc.sqlite without URL, sqlite:PATH or PATH.sqlite) or on a\n"
           "                         PostgreSQL server (postgresql://USER@HOST[:PORT]/DB, or\n"
           "                         postgresql://USER@/DB?host=/socket/folder); the password comes\n"
           "                         from PGPASSWORD or ~/.pgpass. Results the database cannot take\n"
           "                         wait in a local spool and are pushed on the next run\n"
           "  --push-spool           with --db: only push the spool, check no port\n"
           "  PORT@ID, PORT=VERSION@ID\n"
           "                         the identity of the unit on that port (serial number, barcode)\n"
           "  --unit-id ID           the identity of the unit on the single port named\n"
           "  --unit-id -            read one identity per port from standard input, one line each\n"
           "                         in the order the ports are named (as a barcode scanner types)\n"
           "  --station S            the station's name in the records (default: the host name)\n"
           "  --operator NAME        the operator's name in the records (default: the login name)\n"
           "  --help, --version\n"
           "\n"
           "  " + name + " report [--db URL] [--since YYYY-MM-DD] [--station S] --out FILE.html\n"
           "                         [--csv DIR]\n"
           "                         a page with the yield, the failure reasons, the times to fix\n"
           "                         and the C/N0 of the stored results; --csv writes the tables\n"
           "\n"
           "Standard output: one JSON object per port. Standard error: progress and a table.\n"
           "Exit status: 0 when every receiver passes, 1 when any fails, 2 on bad usage,\n"
           "3 when the database cannot be reached (no port is opened then).\n"
           "Ctrl+C stops the check: the ports are closed and the results so far are printed.\n";
}

} // namespace tarvos
