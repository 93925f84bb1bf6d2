/*
 * Simulates a receiver's navigation output. Track gives position, speed and course on a circle as
 * a function of time, and Sky turns a seed into orbits whose view at a time gives elevation,
 * azimuth, signal and fix use per satellite. The sentence builders turn a NavEpoch into NMEA text,
 * in a profile-driven per-talker style or a GN style with system and signal IDs, plus a pair of
 * PVZR motion sentences. Every random-looking value comes from Hash01 keyed by seed, identity and
 * time, so equal inputs give equal output. Each sentence is framed by NmeaSentence from frames.h.
 */
#include "sim/navigation.h"

#include "sim/frames.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace tarvos::sim {

namespace {

// kDeg turns degrees into radians by multiplication and radians into degrees by division;
// kEarthRadius (metres) turns small north and east offsets into degrees; kTrackRadius is the
// radius in metres of the circle Track drives.
constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
constexpr double kEarthRadius = 6371000.0;
constexpr double kTrackRadius = 500.0;

// Stateless 64-bit mixer: an added constant and two xor-shift-multiply rounds, so neighbouring
// inputs give unrelated outputs; Hash01 chains it.
std::uint64_t SplitMix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// snprintf returns the length it would have written, so n is clamped to 255 and longer text is
// cut; a negative n (format error) gives an empty string.
template <typename... Args>
std::string Format(const char* format, Args... args)
{
    char buffer[256];
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    return std::string(buffer, n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1));
}

// Year, month, day of a day count since 1970-01-01.
void CivilFromDays(std::int64_t z, int& y, unsigned& m, unsigned& d)
{
    // Shifts the epoch to 0000-03-01 so the leap day ends the year; era is the floored 400-year
    // cycle of 146097 days, doe the day in it, yoe the year in it, doy the day from 1 March and mp
    // the month with March as 0. Example z=0: z=719468, era=4, doe=135080, yoe=369, doy=306,
    // mp=10, so d=1, m=1, y=1970.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// C++ division truncates toward zero, so one is subtracted when there is a remainder and the signs
// differ: FloorDiv(-1, 86400000) is -1, putting the millisecond before the epoch on 1969-12-31.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// ddmm.mmmm plus hemisphere letter: whole degrees, then the fraction times 60 printed with four
// decimals. Example 52.5 gives "5230.0000,N". Minutes of 59.99995 or more would print as
// "60.0000", so the degree is carried instead.
std::string Latitude(double lat)
{
    const double a = std::fabs(lat);
    int deg = static_cast<int>(a);
    double min = (a - deg) * 60.0;
    if (min >= 59.99995) { // keep the rounded minutes below 60
        ++deg;
        min = 0;
    }
    return Format("%02d%07.4f,%c", deg, min, lat < 0 ? 'S' : 'N');
}

// As Latitude, with three degree digits and E or W.
std::string Longitude(double lon)
{
    const double a = std::fabs(lon);
    int deg = static_cast<int>(a);
    double min = (a - deg) * 60.0;
    if (min >= 59.99995) {
        ++deg;
        min = 0;
    }
    return Format("%03d%07.4f,%c", deg, min, lon < 0 ? 'W' : 'E');
}

// BeiDou's talker comes from the profile and falls back to "BD" when the profile leaves it empty;
// the return after the switch covers values outside the listed enumerators.
std::string_view TalkerOf(const FamilyProfile& p, Constellation c)
{
    switch (c) {
    case Constellation::Gps:
        return "GP";
    case Constellation::Glonass:
        return "GL";
    case Constellation::Beidou:
        return p.beidouTalker.empty() ? std::string_view("BD") : p.beidouTalker;
    case Constellation::Qzss:
        return "QZ";
    case Constellation::Galileo:
        return "GA";
    }
    return "GP";
}

// Position, horizontal and vertical dilution of precision.
struct Dops {
    double p, h, v;
};

// HDOP falls as more satellites are used, clamped to 0.6..9.9; VDOP is 1.35 times HDOP and PDOP is
// their root sum of squares. Example used=8: h=0.55+7/9≈1.33, v≈1.79, p≈2.23; used=0 gives h=7.55.
Dops DopsFor(int used)
{
    const double h = std::clamp(0.55 + 7.0 / (used + 1.0), 0.6, 9.9);
    const double v = h * 1.35;
    return {std::sqrt(h * h + v * v), h, v};
}

// systemId: the NMEA 4.10 system ID field at the end, none when 0.
std::string Gsa(std::string_view talker, bool fix, const std::vector<int>& prns, const Dops& d, int systemId = 0)
{
    // Mode A, fix type 3 or 1, then exactly twelve PRN slots, filled only with a fix; PRNs past
    // the twelfth are dropped. Without a fix the three DOP fields stay empty. A positive systemId
    // is written in hex.
    std::string s(talker);
    s += "GSA,A,";
    s += fix ? "3" : "1";
    for (int i = 0; i < 12; ++i) {
        s += ',';
        if (fix && i < static_cast<int>(prns.size()))
            s += Format("%02d", prns[static_cast<std::size_t>(i)]);
    }
    if (fix)
        s += Format(",%.2f,%.2f,%.2f", d.p, d.h, d.v);
    else
        s += ",,,";
    if (systemId > 0)
        s += Format(",%X", systemId);
    return NmeaSentence(s);
}

// signal: the NMEA 4.11 signal ID field at the end, none when empty.
std::string Gsv(std::string_view talker, const std::vector<SatView>& sats, std::string_view signal = {})
{
    // Four satellites per message, each carrying the message count, its number and the total in
    // view; 10 satellites give (10+3)/4 = 3 messages, the last holding two. A negative snr leaves
    // the signal field empty. An empty list still gives one message with count 00. The signal
    // field ends every message, and %.2s keeps only two talker characters.
    const std::string signalField = signal.empty() ? std::string() : "," + std::string(signal);
    if (sats.empty())
        return NmeaSentence(std::string(talker) + "GSV,1,1,00" + signalField);
    const int total = static_cast<int>(sats.size());
    const int messages = (total + 3) / 4;
    std::string out;
    for (int m = 0; m < messages; ++m) {
        std::string s = Format("%.2sGSV,%d,%d,%02d", std::string(talker).c_str(), messages, m + 1, total);
        for (int k = m * 4; k < std::min(total, m * 4 + 4); ++k) {
            const SatView& v = sats[static_cast<std::size_t>(k)];
            s += Format(",%02d,%02d,%03d,", v.prn, v.elevation, v.azimuth);
            if (v.snr >= 0)
                s += Format("%02d", v.snr);
        }
        out += NmeaSentence(s + signalField);
    }
    return out;
}

} // namespace

// Uniform value in [0,1): mixes seed, a and b, keeps the top 53 bits and divides by 2^53. Callers
// key a on identity and b on purpose or time to get independent, repeatable draws.
double Hash01(std::uint64_t seed, std::uint64_t a, std::uint64_t b)
{
    const std::uint64_t h = SplitMix(SplitMix(seed ^ SplitMix(a)) ^ (b * 0xD1B54A32D192ED03ULL));
    return static_cast<double>(h >> 11) / 9007199254740992.0;
}

// Speed is stored in metres per second.
Track::Track(double latitude, double longitude, double speedKmh)
    : lat0_(latitude), lon0_(longitude), speedMs_(speedKmh / 3.6)
{
}

// Drives a clockwise circle from the start point, heading north and turning east; theta is
// distance over radius. Example 36 km/h (10 m/s) at t≈78.54 s: theta=π/2, so 500 m north and 500 m
// east, about 0.0045° of latitude, course 90. Longitude degrees are widened by 1/cos of the start
// latitude. Speed wobbles by ±2%.
TrackPoint Track::at(double seconds) const
{
    TrackPoint p;
    const double theta = speedMs_ * seconds / kTrackRadius; // turned so far, radians
    const double north = kTrackRadius * std::sin(theta);
    const double east = kTrackRadius * (1.0 - std::cos(theta));
    p.latitude = lat0_ + north / kEarthRadius / kDeg;
    p.longitude = lon0_ + east / (kEarthRadius * std::cos(lat0_ * kDeg)) / kDeg;
    // A receiver that moves climbs and descends a little; a standing one
    // keeps its height, so that its scatter is the position noise alone.
    p.altitude = speedMs_ > 0 ? 35.0 + 3.0 * std::sin(seconds / 60.0) : 35.0;
    p.speedKmh = speedMs_ * 3.6 * (1.0 + 0.02 * std::sin(seconds / 7.0));
    p.course = speedMs_ > 0 ? std::fmod(theta / kDeg, 360.0) : 0.0;
    if (p.course < 0)
        p.course += 360.0;
    return p;
}

Sky::Sky(std::uint64_t seed, bool glonass, bool beidou, bool qzss, bool galileo) : seed_(seed)
{
    auto add = [&](Constellation c, int prn, bool high) {
        const std::uint64_t key = static_cast<std::uint64_t>(static_cast<int>(c)) * 1000 + static_cast<std::uint64_t>(prn);
        Orbit o;
        o.system = c;
        o.prn = prn;
        o.phase = Hash01(seed, key, 1) * 2 * kPi;
        o.period = 4000.0 + Hash01(seed, key, 2) * 5000.0;
        o.maxElevation = high ? 60.0 + Hash01(seed, key, 3) * 28.0 : 20.0 + Hash01(seed, key, 3) * 68.0;
        o.azimuth0 = Hash01(seed, key, 4) * 360.0;
        o.azimuthRate = (Hash01(seed, key, 5) - 0.5) * 0.06;
        o.bias = (Hash01(seed, key, 6) - 0.5) * 8.0;
        o.acquireAt = 0.1 + 0.85 * Hash01(seed, key, 7);
        if (high) // geosynchronous-like: mostly above the horizon
            o.phase = kPi / 2 + (Hash01(seed, key, 8) - 0.5);
        orbits_.push_back(o);
    };
    // About half of each constellation is above the horizon at any time.
    for (int prn : {1, 2, 3, 5, 6, 7, 9, 10, 12, 13, 14, 15, 16, 17, 19, 20, 21, 22, 24, 25, 26, 27, 29, 31})
        add(Constellation::Gps, prn, false);
    if (glonass)
        for (int prn = 65; prn <= 78; ++prn)
            add(Constellation::Glonass, prn, false);
    // BeiDou: the regional satellites of older receivers' almanacs, or with
    // Galileo (a receiver of today) the global constellation as well.
    if (beidou)
        for (int prn = 1; prn <= (galileo ? 37 : 12); ++prn)
            add(Constellation::Beidou, prn, false);
    if (qzss)
        for (int prn = 193; prn <= 195; ++prn)
            add(Constellation::Qzss, prn, true);
    if (galileo)
        for (int prn : {1, 2, 3, 4, 5, 7, 8, 9, 11, 12, 13, 15, 19, 21, 24, 25, 26, 27, 30, 31, 33, 34, 36})
            add(Constellation::Galileo, prn, false);
}

// Elevation is maxElevation times sin(angle), and satellites below 1° are dropped. Tracking a
// signal needs elevation of 7° or more, no obstruction and acquisition. With fix set, used flags
// are chosen next, and cn0Offset_ is applied last, so it shifts the reported signals without
// changing which satellites are used.
std::vector<SatView> Sky::view(double t, double progress, bool fix) const
{
    std::vector<SatView> out;
    // Signal jitter changes once per whole second and obstruction once per 45-second window, keyed
    // through Hash01 so the same t always repeats them.
    const auto second = static_cast<std::uint64_t>(std::floor(t));
    const auto window = static_cast<std::uint64_t>(std::floor(t / 45.0));
    std::array<int, ConstellationCount> usedPerSystem{};
    for (const Orbit& o : orbits_) {
        const bool high = o.system == Constellation::Qzss;
        // Geosynchronous-like orbits sway slowly instead of passing.
        const double angle = high ? o.phase + 0.3 * std::sin(2 * kPi * t / o.period) : o.phase + 2 * kPi * t / o.period;
        const double el = o.maxElevation * std::sin(angle);
        if (el < 1.0)
            continue;
        SatView v;
        v.system = o.system;
        v.prn = o.prn;
        v.elevation = std::min(90, static_cast<int>(std::lround(el)));
        double az = std::fmod(o.azimuth0 + o.azimuthRate * t, 360.0);
        if (az < 0)
            az += 360.0;
        // lround can give 360 (from 359.6, say), which % 360 wraps to 0.
        v.azimuth = static_cast<int>(std::lround(az)) % 360;
        const std::uint64_t key = static_cast<std::uint64_t>(static_cast<int>(o.system)) * 1000 + static_cast<std::uint64_t>(o.prn);
        // Each satellite is blocked in about 8% of the 45-second windows.
        const bool obstructed = Hash01(seed_, key, 1000 + window) < 0.08;
        // progress of 1 or more means acquisition is over; before that a satellite counts once
        // progress reaches its acquireAt.
        const bool acquired = progress >= 1.0 || o.acquireAt <= progress;
        if (el >= 7.0 && !obstructed && acquired) {
            const double jitter = (Hash01(seed_, key, 100000 + second) - 0.5) * 3.0;
            // Example at 30° elevation with zero bias and jitter: 15 + 33·0.5 = 31.5, rounded to
            // 32; during acquisition 6 dB-Hz less, 26.
            const double cn0 = 15.0 + 33.0 * std::sin(el * kDeg) + o.bias + jitter - (progress < 1.0 ? 6.0 : 0.0);
            v.snr = std::clamp(static_cast<int>(std::lround(cn0)), 0, 50);
        }
        out.push_back(v);
    }
    if (fix) {
        // The strongest tracked satellites of each system take part in the fix.
        std::vector<std::size_t> order(out.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // stable_sort keeps orbit order among equal signals, so the choice is repeatable.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return out[a].snr > out[b].snr; });
        for (std::size_t i : order) {
            SatView& v = out[i];
            int& n = usedPerSystem[static_cast<std::size_t>(static_cast<int>(v.system))];
            // At most 12 per system, matching the twelve PRN slots of a GSA sentence; only signals
            // of 20 or more qualify here.
            if (v.snr >= 20 && n < 12) {
                v.used = true;
                ++n;
            }
        }
        // A fix needs four satellites: take weaker ones when the sky is poor.
        int total = 0;
        for (int n : usedPerSystem)
            total += n;
        // Topping up to four ignores the 20 dB-Hz floor but still needs a signal (snr of 0 or
        // more), strongest first.
        for (std::size_t i : order)
            if (total < 4 && !out[i].used && out[i].snr >= 0) {
                out[i].used = true;
                ++total;
            }
    }
    if (cn0Offset_ != 0)
        for (SatView& v : out)
            if (v.snr >= 0)
                v.snr = static_cast<int>(std::clamp(std::lround(v.snr + cn0Offset_), 0L, 99L));
    return out;
}

std::string NmeaTime(std::int64_t utcMs)
{
    // Floor division keeps msOfDay in 0..86399999 for times before 1970 too. Example 3723004 ms
    // gives "010203.004".
    const std::int64_t msOfDay = utcMs - FloorDiv(utcMs, 86400000) * 86400000;
    const int h = static_cast<int>(msOfDay / 3600000);
    const int m = static_cast<int>(msOfDay / 60000 % 60);
    const int s = static_cast<int>(msOfDay / 1000 % 60);
    const int ms = static_cast<int>(msOfDay % 1000);
    return Format("%02d%02d%02d.%03d", h, m, s, ms);
}

// ddmmyy with a two-digit year; utcMs 0 gives "010170".
std::string NmeaDate(std::int64_t utcMs)
{
    int y = 0;
    unsigned mo = 0, d = 0;
    CivilFromDays(FloorDiv(utcMs, 86400000), y, mo, d);
    return Format("%02u%02u%02d", d, mo, y % 100);
}

// Sorts satellites by constellation index, then writes GGA, GSA in the profile's style, GSV when
// withSatellites is set, and RMC, VTG and an optional GLL. Without a fix the position fields stay
// empty and the status fields read V and N.
std::string NavigationSentences(const FamilyProfile& profile, const NavEpoch& e, bool gll)
{
    const std::string talker(profile.fixTalker);
    const std::string time = NmeaTime(e.utcMs);
    const std::string date = NmeaDate(e.utcMs);
    const TrackPoint& p = e.position;

    std::array<std::vector<int>, ConstellationCount> used; // per Constellation
    std::array<std::vector<SatView>, ConstellationCount> inView;
    for (const SatView& v : e.satellites) {
        const auto k = static_cast<std::size_t>(static_cast<int>(v.system));
        inView[k].push_back(v);
        if (v.used)
            used[k].push_back(v.prn);
    }
    int usedTotal = 0;
    for (const auto& u : used)
        usedTotal += static_cast<int>(u.size());
    const bool fix = e.fix;
    const Dops dops = DopsFor(usedTotal);

    std::string out;
    // GGA
    if (fix)
        out += NmeaSentence(talker + Format("GGA,%s,%s,%s,1,%02d,%.2f,%.1f,M,15.2,M,,", time.c_str(),
                                            Latitude(p.latitude).c_str(), Longitude(p.longitude).c_str(), usedTotal,
                                            dops.h, p.altitude));
    else
        out += NmeaSentence(talker + "GGA," + time + ",,,,,0,00,,,M,,M,,");

    // GSA
    constexpr std::array<Constellation, 4> systems = {Constellation::Gps, Constellation::Glonass,
                                                      Constellation::Beidou, Constellation::Qzss};
    const auto idx = [](Constellation c) { return static_cast<std::size_t>(static_cast<int>(c)); };
    // QZSS PRNs used in the fix are listed with GPS, since the GSA loop below never gives QZSS a
    // sentence of its own.
    std::vector<int> gpsAndQzss = used[idx(Constellation::Gps)];
    gpsAndQzss.insert(gpsAndQzss.end(), used[idx(Constellation::Qzss)].begin(), used[idx(Constellation::Qzss)].end());
    // Single writes one GP sentence holding GPS and QZSS only; PerTalker writes one per present
    // system with that system's talker; GnPerSystem writes the same sentences with the GN talker.
    switch (profile.gsa) {
    case GsaStyle::Single:
        out += Gsa("GP", fix, gpsAndQzss, dops);
        break;
    case GsaStyle::PerTalker:
    case GsaStyle::GnPerSystem:
        for (Constellation c : systems) {
            const bool present = c == Constellation::Gps || (c == Constellation::Glonass && profile.glonass) ||
                                 (c == Constellation::Beidou && profile.beidou);
            if (!present)
                continue;
            const std::vector<int>& list = c == Constellation::Gps ? gpsAndQzss : used[idx(c)];
            const std::string_view t = profile.gsa == GsaStyle::GnPerSystem ? std::string_view("GN") : TalkerOf(profile, c);
            out += Gsa(t, fix, list, dops);
        }
        break;
    }

    // GSV, once a second
    if (e.withSatellites)
        for (Constellation c : systems) {
            const bool present = c == Constellation::Gps || (c == Constellation::Glonass && profile.glonass) ||
                                 (c == Constellation::Beidou && profile.beidou) ||
                                 (c == Constellation::Qzss && profile.qzss);
            if (present)
                out += Gsv(TalkerOf(profile, c), inView[idx(c)]);
        }

    // RMC, VTG, GLL
    const double knots = p.speedKmh / 1.852;
    if (fix) {
        out += NmeaSentence(talker + Format("RMC,%s,A,%s,%s,%.2f,%.2f,%s,,,A", time.c_str(), Latitude(p.latitude).c_str(),
                                            Longitude(p.longitude).c_str(), knots, p.course, date.c_str()));
        out += NmeaSentence(talker + Format("VTG,%.2f,T,,M,%.2f,N,%.2f,K,A", p.course, knots, p.speedKmh));
        if (gll)
            out += NmeaSentence(talker + Format("GLL,%s,%s,%s,A,A", Latitude(p.latitude).c_str(),
                                                Longitude(p.longitude).c_str(), time.c_str()));
    } else {
        // Without a fix RMC still reports speed and course as 0.00, with status V and mode N.
        out += NmeaSentence(talker + "RMC," + time + ",V,,,,,0.00,0.00," + date + ",,,N");
        out += NmeaSentence(talker + "VTG,,T,,M,,N,,K,N");
        if (gll)
            out += NmeaSentence(talker + "GLL,,,,," + time + ",V,N");
    }
    return out;
}

// Every position sentence uses the GN talker; GNS carries one mode letter for each of four
// systems. Each of the four systems gets a GSA with its system ID even when none of its satellites
// are used, and a GSV under its own talker for each signal it has. QZSS is absent from the table,
// so its satellites appear in no sentence.
std::string ModernNavigationSentences(const NavEpoch& e, bool gll)
{
    const std::string time = NmeaTime(e.utcMs);
    const std::string date = NmeaDate(e.utcMs);
    const TrackPoint& p = e.position;
    const bool fix = e.fix;

    std::array<std::vector<int>, ConstellationCount> used;
    std::array<std::vector<SatView>, ConstellationCount> inView;
    int usedTotal = 0;
    for (const SatView& v : e.satellites) {
        const auto k = static_cast<std::size_t>(static_cast<int>(v.system));
        inView[k].push_back(v);
        if (v.used) {
            used[k].push_back(v.prn);
            ++usedTotal;
        }
    }
    const Dops dops = DopsFor(usedTotal);
    const auto of = [](Constellation c) { return static_cast<std::size_t>(static_cast<int>(c)); };

    // The constellations in system-ID order, with the talker of their GSV
    // and their signals (GSV signal IDs).
    struct System {
        Constellation c;
        int systemId;
        std::string_view talker;
        std::array<std::string_view, 2> signals; // the second may be empty
    };
    // Table order sets the sentence order; an empty second signal means that system gets a single
    // GSV set.
    constexpr std::array<System, 4> systems = {{
        {Constellation::Gps, 1, "GP", {"1", "6"}},
        {Constellation::Glonass, 2, "GL", {"1", ""}},
        {Constellation::Galileo, 3, "GA", {"7", "2"}},
        {Constellation::Beidou, 4, "GB", {"1", ""}},
    }};

    std::string out;
    const std::string lat = Latitude(p.latitude), lon = Longitude(p.longitude);
    if (fix) {
        out += NmeaSentence(Format("GNGGA,%s,%s,%s,1,%02d,%.2f,%.1f,M,15.2,M,,", time.c_str(), lat.c_str(), lon.c_str(),
                                   usedTotal, dops.h, p.altitude));
        out += NmeaSentence(Format("GNGNS,%s,%s,%s,AAAA,%02d,%.2f,%.1f,15.2,,,V", time.c_str(), lat.c_str(), lon.c_str(),
                                   usedTotal, dops.h, p.altitude));
    } else {
        out += NmeaSentence("GNGGA," + time + ",,,,,0,00,,,M,,M,,");
        out += NmeaSentence("GNGNS," + time + ",,,,,NNNN,00,,,,,,V");
    }
    for (const System& s : systems)
        out += Gsa("GN", fix, used[of(s.c)], dops, s.systemId);
    if (e.withSatellites)
        for (const System& s : systems) {
            const std::vector<SatView>& sats = inView[of(s.c)];
            out += Gsv(s.talker, sats, s.signals[0]);
            if (s.signals[1].empty())
                continue;
            // The second signal: the satellites high enough to track it, a
            // few dB-Hz weaker.
            std::vector<SatView> second;
            // v is a copy, so weakening it leaves the first-signal list unchanged. Example snr 30
            // becomes 26, and 3 becomes 0.
            for (SatView v : sats)
                if (v.elevation >= 15) {
                    if (v.snr >= 0)
                        v.snr = std::max(0, v.snr - 4);
                    second.push_back(v);
                }
            out += Gsv(s.talker, second, s.signals[1]);
        }

    const double knots = p.speedKmh / 1.852;
    if (fix) {
        out += NmeaSentence(Format("GNRMC,%s,A,%s,%s,%.2f,%.2f,%s,,,A,V", time.c_str(), lat.c_str(), lon.c_str(), knots,
                                   p.course, date.c_str()));
        out += NmeaSentence(Format("GNVTG,%.2f,T,,M,%.2f,N,%.2f,K,A", p.course, knots, p.speedKmh));
        if (gll)
            out += NmeaSentence(Format("GNGLL,%s,%s,%s,A,A", lat.c_str(), lon.c_str(), time.c_str()));
    } else {
        out += NmeaSentence("GNRMC," + time + ",V,,,,,,," + date + ",,,N,V");
        out += NmeaSentence("GNVTG,,T,,M,,N,,K,N");
        if (gll)
            out += NmeaSentence("GNGLL,,,,," + time + ",V,N");
    }
    return out;
}

// Synthetic attitude: heading turns 3°/s from 30°, pitch swings ±6° over 11 s and roll ±4° over 7
// s. The first PVZR sentence holds heading, status bits, intensity, three accelerations, pitch and
// roll in tenths of a degree and a flag cleared while disturbed. The second holds the nine matrix
// entries times 1000, row by row. Output depends only on seed, t and moving.
std::string MotionSentences(std::uint64_t seed, double t, bool moving)
{
    const double psi = std::fmod(30.0 + 3.0 * t, 360.0) * kDeg; // heading
    const double theta = 6.0 * std::sin(2 * kPi * t / 11.0) * kDeg; // pitch
    const double phi = 4.0 * std::sin(2 * kPi * t / 7.0) * kDeg;    // roll
    const double cps = std::cos(psi), sps = std::sin(psi);
    const double cth = std::cos(theta), sth = std::sin(theta);
    const double cph = std::cos(phi), sph = std::sin(phi);
    // Body to north-east-down rotation, Rz(psi) * Ry(theta) * Rx(phi).
    const double r[3][3] = {
        {cps * cth, cps * sth * sph - sps * cph, cps * sth * cph + sps * sph},
        {sps * cth, sps * sth * sph + cps * cph, sps * sth * cph - cps * sph},
        {-sth, cth * sph, cth * cph},
    };
    // Gravity seen in the body frame (the third row of r), 1 G = 255.5 counts, plus vibration.
    const auto tick = static_cast<std::uint64_t>(std::llround(t * 10));
    // Vibration is keyed on axis and on the 0.1 s tick, ±6 counts when moving and ±1.5 when still;
    // results are clamped to -512..511. Level and still, axis 2 reads about 256.
    auto accel = [&](int axis) {
        const double vibration = (Hash01(seed, 77 + static_cast<std::uint64_t>(axis), tick) - 0.5) * (moving ? 12.0 : 3.0);
        return std::clamp(static_cast<int>(std::lround(r[2][axis] * 255.5 + vibration)), -512, 511);
    };
    // Disturbed for 3 s of every 40 s, while t mod 40 lies in [30, 33).
    const bool disturbed = std::fmod(t, 40.0) >= 30.0 && std::fmod(t, 40.0) < 33.0;
    // Bit 0 is always set, bit 1 marks moving and bit 2 marks disturbed; intensity runs 95–125,
    // plus 60 while disturbed.
    const int status = 1 | (moving ? 2 : 0) | (disturbed ? 4 : 0);
    const int intensity = static_cast<int>(std::lround(110 + 15 * std::sin(t / 9.0) + (disturbed ? 60 : 0)));
    // lround can give 360 for a heading just under 360°, which % 360 wraps to 0.
    const int heading = static_cast<int>(std::lround(psi / kDeg)) % 360;
    std::string out = NmeaSentence(Format("PVZR,245,1,%d,%d,%d,%d,%d,%d,%d,%d,%d", heading, status, intensity, accel(0),
                                          accel(1), accel(2), static_cast<int>(std::lround(theta / kDeg * 10)),
                                          static_cast<int>(std::lround(phi / kDeg * 10)), disturbed ? 0 : 1));
    std::string m = "PVZR,245,2";
    for (const auto& row : r)
        for (double v : row)
            m += Format(",%d", static_cast<int>(std::lround(v * 1000)));
    out += NmeaSentence(m);
    return out;
}

} // namespace tarvos::sim
