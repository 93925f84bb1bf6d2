/*
 * Turns the simulator's command line into SimOptions and holds the helpers it needs: a table of
 * family names shared by lookup, listing and error messages, strict number parsing, a check
 * against the supported line rates, and a UTC timestamp parser that counts milliseconds since
 * 1970. ParseCommandLine reads arguments in order, with each option overwriting what an earlier
 * copy set, and stops at the first error with a message in error. Options that depend on one
 * another (the NMEA 4.11 line rate, the replay family, the EASY state and the time-to-fix check)
 * are settled after the loop, so their order on the line does not matter.
 */
#include "sim/sim_options.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <utility>

namespace tarvos::sim {

namespace {

// Table order is the order AllFamilies and FamilyNameList give. The array size must equal the
// number of entries, or the missing ones would be value-initialized pairs with an empty name.
constexpr std::array<std::pair<Family, std::string_view>, 14> kFamilyNames = {{
    {Family::Mtk, "mtk"},     {Family::Mtk7, "mtk7"}, {Family::Mtk3337, "mtk3337"},
    {Family::MtkGeneric, "mtk-generic"},
    {Family::Sirf, "sirf"},   {Family::Sirf4, "sirf4"}, {Family::Cms, "cms"},
    {Family::Ublox, "ublox"}, {Family::Unav, "unav"}, {Family::Ah, "ah"},
    {Family::St, "st"},       {Family::Bcm, "bcm"},   {Family::Tmc, "tmc"},
    {Family::Generic, "generic"},
}};

// Parses the whole text: an empty string, surrounding spaces or trailing characters fail.
// std::from_chars rejects a leading '+', so one is skipped here, letting "+3" read as 3.
bool ToDouble(std::string_view text, double& value)
{
    if (text.empty())
        return false;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (*first == '+')
        ++first;
    auto [ptr, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && ptr == last;
}

template <typename T>
bool ToInteger(std::string_view text, T& value)
{
    if (text.empty())
        return false;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size();
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(int y, unsigned m, unsigned d)
{
    // Counts years from March so the leap day falls last: January and February belong to the
    // previous year. Each era is 400 years of 146097 days, and 719468 is the day count from
    // 0000-03-01 to 1970-01-01. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe
    // 135080, and 4*146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    // Rounds the era toward minus infinity for negative years, since integer division truncates
    // toward zero.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

} // namespace

std::string_view FamilyName(Family family)
{
    // A value missing from the table is named "generic".
    for (const auto& [f, name] : kFamilyNames)
        if (f == family)
            return name;
    return "generic";
}

std::optional<Family> FamilyFromName(std::string_view name)
{
    // The match is exact and case-sensitive, so "MTK" finds nothing.
    for (const auto& [f, n] : kFamilyNames)
        if (n == name)
            return f;
    return std::nullopt;
}

std::vector<Family> AllFamilies()
{
    std::vector<Family> all;
    for (const auto& entry : kFamilyNames)
        all.push_back(entry.first);
    return all;
}

std::string FamilyNameList()
{
    // Used in the unknown-family error, giving "mtk, mtk7, mtk3337, ..." in table order.
    std::string list;
    for (const auto& entry : kFamilyNames) {
        if (!list.empty())
            list += ", ";
        list += entry.second;
    }
    return list;
}

bool IsSupportedBaud(int baud)
{
    // Only these ten rates pass; --baud and --reset-baud reject any other.
    constexpr std::array<int, 10> rates = {2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};
    for (int r : rates)
        if (r == baud)
            return true;
    return false;
}

std::optional<std::int64_t> ParseUtcTime(std::string_view t)
{
    // YYYY-MM-DDTHH:MM:SS[.fff][Z]
    if (t.size() < 19 || t[4] != '-' || t[7] != '-' || (t[10] != 'T' && t[10] != ' ') || t[13] != ':' ||
        t[16] != ':')
        return std::nullopt;
    // The separators sit at fixed positions and are checked first, so each field below is exactly
    // its width; a 'T' or a space may separate date and time.
    int year = 0;
    unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!ToInteger(t.substr(0, 4), year) || !ToInteger(t.substr(5, 2), month) || !ToInteger(t.substr(8, 2), day) ||
        !ToInteger(t.substr(11, 2), hour) || !ToInteger(t.substr(14, 2), minute) ||
        !ToInteger(t.substr(17, 2), second))
        return std::nullopt;
    // Second 60 (a leap second) is accepted and counts as second 0 of the following minute.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    std::string_view rest = t.substr(19);
    int millis = 0;
    // Fraction digits weigh 100, 10 and 1 ms. From the fourth digit on, scale is 0, so those
    // digits are read but add nothing: ".5" gives 500 and ".1239" gives 123. A '.' with no digit
    // after it fails.
    if (!rest.empty() && rest.front() == '.') {
        std::size_t n = 1;
        int scale = 100;
        while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9') {
            millis += (rest[n] - '0') * scale;
            scale /= 10;
            ++n;
        }
        if (n == 1)
            return std::nullopt;
        rest = rest.substr(n);
    }
    // A single trailing 'Z' is allowed; any other suffix, such as an offset "+02:00", fails, so
    // times are always taken as UTC.
    if (rest == "Z")
        rest = {};
    if (!rest.empty())
        return std::nullopt;
    const std::int64_t days = DaysFromCivil(year, month, day);
    // For example, 1970-01-02T00:00:01Z is one day, so (24*60*60000) + 1000 = 86401000 ms.
    return ((days * 24 + hour) * 60 + minute) * 60000LL + second * 1000LL + millis;
}

std::string UsageText()
{
    // The options and ranges listed here mirror ParseCommandLine's checks (rates 1, 5 or 10,
    // --reset-trail 0 to 10000, --noise 0..1), so a change there needs the text changed too.
    return R"(Usage: tarvos-sim [OPTIONS]

Plays a GNSS receiver on a pseudo terminal. The first line written to standard
output is the path of the terminal to open; the receiver runs until it is
stopped (SIGINT, SIGTERM) or its scenario ends.

Receiver
  --family F          mtk (default), mtk7, mtk3337, mtk-generic, sirf, sirf4,
                      cms, ublox, unav, ah, st, bcm, tmc, generic
  --baud B            line rate at power-on (default 9600)
  --reset-baud B      line rate after a factory reset (default: --baud)
  --reset-trail MS    after a factory reset, send one more epoch at the old
                      rate MS milliseconds after the command, then switch
  --no-version-reply  do not answer the firmware-version queries
  --start-binary      SiRF families: power on in SiRF binary mode
  --tmc-ar            tmc: the AR1200 tuner variant

Navigation output
  --rate HZ           epochs per second: 1, 5 or 10 (default 1)
  --gll               add GLL sentences
  --nmea 3|4.11       NMEA edition (default 3): 4.11 adds Galileo and BeiDou,
                      GN fixes with GNS, GSA system IDs and GSV signal IDs
                      (and a default line rate of 115200)
  --speed-kmh V       speed along the track (default 36)
  --lat DEG --lon DEG start of the track (default 25.0478 121.5319)
  --start-time T      UTC of the first epoch, e.g. 2024-03-01T12:00:00Z
                      (default: the system clock)
  --ttff-hot S        seconds to a fix after a hot start (default 3)
  --ttff-cold S       seconds to a fix after a cold start or factory reset
                      (default 30)
  --start-cold        power on without a fix
  --position-noise H[,V]  add normal noise to each position: H metres of
                      standard deviation east and north each, V up (default
                      V = H); with --speed-kmh 0 a static receiver's scatter
  --seed N            also makes the position noise reproducible
  --cn0-offset DB     add DB (may be negative) to every C/N0 sent, kept
                      within 0..99 dB-Hz: two simulators with different
                      offsets differ by a known amount

MTK assistance data
  --epo-sets N        6-hour EPO sets held at power-on (default 0)
  --epo-age H         hours since the first held set began (default 0)
  --easy on|off       EASY state reported (default on)
  --epo-reject N      reject EPO data packet N
  --epo-drop-ack N    never acknowledge EPO data packet N
  --epo-silent-after N  fall silent after acknowledging EPO data packet N

Replay
  --replay FILE       play a capture ('#' lines are skipped) instead of
                      synthesized output (default family then: generic);
                      it starts once a program listens at the line's rate
                      and waits for a slow reader instead of dropping bytes
  --fast              no pause between epochs (the line rate still applies)
  --loop              start again at the end instead of ending

Faults
  --silence-after S   stop sending after S seconds
  --hangup-after S    close the line and end after S seconds
  --noise P           fraction of sent bytes corrupted (0..1)
  --seed N            make noise and satellite drift reproducible

Other
  --link PATH         also make PATH a symbolic link to the terminal
  --help              show this text
)";
}

bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& out, std::string& error)
{
    // baudGiven lets an explicit --baud win over the NMEA 4.11 default of DefaultModernBaud after
    // the loop, whether it comes before or after --nmea.
    SimOptions& o = out.options;
    std::optional<bool> easy;
    bool baudGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The helpers capture i by reference. value() consumes the next argument by advancing i,
        // whatever that argument looks like, so "--family --baud" takes "--baud" as the family
        // name and fails on it. number, integer and baud each build on value and leave a message
        // naming the option when they fail.
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) {
                error = "missing value after " + a;
                return false;
            }
            v = args[++i];
            return true;
        };
        auto number = [&](double& v) {
            std::string text;
            if (!value(text))
                return false;
            if (!ToDouble(text, v)) {
                error = "not a number after " + a + ": " + text;
                return false;
            }
            return true;
        };
        auto integer = [&](int& v) {
            std::string text;
            if (!value(text))
                return false;
            if (!ToInteger(text, v)) {
                error = "not an integer after " + a + ": " + text;
                return false;
            }
            return true;
        };
        auto baud = [&](int& v) {
            if (!integer(v))
                return false;
            if (!IsSupportedBaud(v)) {
                error = "unsupported rate after " + a + ": " + std::to_string(v);
                return false;
            }
            return true;
        };

        std::string text;
        // Help only sets a flag; parsing goes on, so a later bad option still returns false.
        if (a == "--help" || a == "-h") {
            out.helpRequested = true;
        } else if (a == "--family") {
            if (!value(text))
                return false;
            auto f = FamilyFromName(text);
            if (!f) {
                error = "unknown family: " + text + " (known: " + FamilyNameList() + ")";
                return false;
            }
            o.family = *f;
            // familyGiven keeps an explicit family from being replaced by the replay default after
            // the loop.
            o.familyGiven = true;
        } else if (a == "--baud") {
            if (!baud(o.baud))
                return false;
            baudGiven = true;
        } else if (a == "--reset-baud") {
            if (!baud(o.resetBaud))
                return false;
        } else if (a == "--reset-trail") {
            if (!integer(o.resetTrailMs))
                return false;
            if (o.resetTrailMs < 0 || o.resetTrailMs > 10000) {
                error = "--reset-trail takes 0 to 10000 milliseconds";
                return false;
            }
        } else if (a == "--no-version-reply") {
            o.answerVersionQueries = false;
        } else if (a == "--start-binary") {
            o.startBinary = true;
        } else if (a == "--tmc-ar") {
            o.tmcArTuner = true;
        } else if (a == "--rate") {
            if (!integer(o.rateHz))
                return false;
            if (o.rateHz != 1 && o.rateHz != 5 && o.rateHz != 10) {
                error = "--rate takes 1, 5 or 10";
                return false;
            }
        } else if (a == "--nmea") {
            if (!value(text))
                return false;
            // "3.01" is taken as edition 3; anything other than these and "4.11" fails.
            if (text == "3" || text == "3.01") {
                o.nmea = NmeaEdition::V3;
            } else if (text == "4.11") {
                o.nmea = NmeaEdition::V411;
            } else {
                error = "--nmea takes 3 or 4.11";
                return false;
            }
        } else if (a == "--gll") {
            o.gll = true;
        } else if (a == "--speed-kmh") {
            if (!number(o.speedKmh))
                return false;
            if (o.speedKmh < 0 || o.speedKmh > 2000) {
                error = "--speed-kmh out of range";
                return false;
            }
        } else if (a == "--position-noise") {
            if (!value(text))
                return false;
            const std::size_t comma = text.find(',');
            double h = 0, v = 0;
            // Without a comma, substr(0, npos) is the whole text and the comma expression copies h
            // into v, so "3" gives 3,3 and "2,5" gives 2,5. The negated range tests also reject a
            // NaN read from "nan".
            const bool ok = ToDouble(text.substr(0, comma), h) &&
                            (comma == std::string::npos ? (v = h, true) : ToDouble(text.substr(comma + 1), v));
            if (!ok || !(h >= 0 && h <= 10000) || !(v >= 0 && v <= 10000)) {
                error = "--position-noise takes H or H,V in metres from 0 to 10000: " + text;
                return false;
            }
            o.positionNoiseHorizontal = h;
            o.positionNoiseVertical = v;
        } else if (a == "--cn0-offset") {
            if (!value(text))
                return false;
            double db = 0;
            if (!ToDouble(text, db) || !(db >= -99 && db <= 99)) {
                error = "--cn0-offset takes dB from -99 to 99: " + text;
                return false;
            }
            o.cn0OffsetDb = db;
        } else if (a == "--lat") {
            if (!number(o.latitude))
                return false;
            // Latitude is limited to ±89 degrees, one short of the poles.
            if (o.latitude < -89 || o.latitude > 89) {
                error = "--lat out of range";
                return false;
            }
        } else if (a == "--lon") {
            if (!number(o.longitude))
                return false;
            if (o.longitude < -180 || o.longitude > 180) {
                error = "--lon out of range";
                return false;
            }
        } else if (a == "--start-time") {
            if (!value(text))
                return false;
            // A malformed time leaves startTimeUtcMs empty and ends parsing with an error; a valid
            // one holds milliseconds since 1970, in UTC.
            o.startTimeUtcMs = ParseUtcTime(text);
            if (!o.startTimeUtcMs) {
                error = "bad time after --start-time: " + text;
                return false;
            }
        } else if (a == "--ttff-hot") {
            // Negative values are allowed here and rejected after the loop, once both times are
            // known.
            if (!number(o.ttffHotSeconds))
                return false;
        } else if (a == "--ttff-cold") {
            if (!number(o.ttffColdSeconds))
                return false;
        } else if (a == "--start-cold") {
            o.startCold = true;
        } else if (a == "--epo-sets") {
            if (!integer(o.epoSets))
                return false;
            if (o.epoSets < 0 || o.epoSets > 120) {
                error = "--epo-sets out of range";
                return false;
            }
        } else if (a == "--epo-age") {
            if (!number(o.epoAgeHours))
                return false;
        } else if (a == "--easy") {
            if (!value(text))
                return false;
            if (text != "on" && text != "off") {
                error = "--easy takes on or off";
                return false;
            }
            easy = text == "on";
        } else if (a == "--epo-reject") {
            if (!integer(o.epoRejectPacket))
                return false;
        } else if (a == "--epo-drop-ack") {
            if (!integer(o.epoDropAckPacket))
                return false;
        } else if (a == "--epo-silent-after") {
            if (!integer(o.epoSilentAfterPacket))
                return false;
        } else if (a == "--replay") {
            if (!value(o.replayFile))
                return false;
        } else if (a == "--fast") {
            o.replayFast = true;
        } else if (a == "--loop") {
            o.replayLoop = true;
        } else if (a == "--silence-after") {
            if (!number(o.silenceAfterSeconds))
                return false;
        } else if (a == "--hangup-after") {
            if (!number(o.hangupAfterSeconds))
                return false;
        } else if (a == "--noise") {
            if (!number(o.noiseFraction))
                return false;
            if (o.noiseFraction < 0 || o.noiseFraction > 1) {
                error = "--noise takes a fraction from 0 to 1";
                return false;
            }
        } else if (a == "--seed") {
            if (!value(text))
                return false;
            std::uint64_t seed = 0;
            // Read as an unsigned 64-bit value, so a minus sign or a value over 2^64-1 fails.
            if (!ToInteger(text, seed)) {
                error = "not an integer after --seed: " + text;
                return false;
            }
            o.seed = seed;
        } else if (a == "--link") {
            if (!value(out.linkPath))
                return false;
        } else {
            error = "unknown option: " + a;
            return false;
        }
    }
    // Applied only when --easy appeared; otherwise o.easyOn keeps the value it already had.
    if (easy)
        o.easyOn = *easy;
    // An NMEA 4.11 epoch of four constellations (2-3 kB) does not fit a
    // second at 9600 baud; such receivers run at 115200.
    if (o.nmea == NmeaEdition::V411 && !baudGiven)
        o.baud = DefaultModernBaud;
    // Checked after the loop, so "--replay F --family X" and "--family X --replay F" both keep X;
    // without --family, a replay plays as the generic family.
    if (!o.replayFile.empty() && !o.familyGiven)
        o.family = Family::Generic;
    // Both times are checked here because number() accepts negatives and these two options carry
    // no range check of their own.
    if (o.ttffHotSeconds < 0 || o.ttffColdSeconds < 0) {
        error = "time to fix cannot be negative";
        return false;
    }
    return true;
}

} // namespace tarvos::sim
