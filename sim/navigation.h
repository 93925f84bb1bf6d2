// What the simulated receiver navigates: a vehicle on a smooth track, the
// satellites in view of it, and the NMEA sentences of one epoch. All of it is
// a pure function of time and the random seed.
#pragma once

#include "sim/family_table.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarvos::sim {

// A number in [0, 1) derived from the random seed and two keys; the same inputs give
// the same number on every run.
double Hash01(std::uint64_t seed, std::uint64_t a, std::uint64_t b = 0);

enum class Constellation { Gps, Glonass, Beidou, Qzss, Galileo };
inline constexpr int ConstellationCount = 5;

struct SatView {
    Constellation system = Constellation::Gps;
    int prn = 0;
    int elevation = 0; // degrees above the horizon
    int azimuth = 0;   // degrees from north
    int snr = -1;      // C/N0 in dB-Hz, 0..99 (0..50 unless shifted); -1 when in view but not tracked
    bool used = false; // used in the fix
};

struct TrackPoint {
    double latitude = 0;  // degrees, north positive
    double longitude = 0; // degrees, east positive
    double altitude = 0;  // metres above mean sea level
    double speedKmh = 0;
    double course = 0;    // degrees true
};

// A circle of 500 m radius, driven clockwise at a steady speed, starting at
// the given point heading north.
class Track {
public:
    Track(double latitude, double longitude, double speedKmh);
    TrackPoint at(double seconds) const;

private:
    double lat0_, lon0_, speedMs_;
};

class Sky {
public:
    Sky(std::uint64_t seed, bool glonass, bool beidou, bool qzss, bool galileo = false);
    // progress: how far the receiver is on its way to a fix (0 just after a
    // cold start, 1 or more once it has one); satellites are acquired one by
    // one as it grows. Used satellites are marked only when fix is set.
    std::vector<SatView> view(double utcSeconds, double progress, bool fix) const;
    // Shifts every tracked satellite's C/N0 by this many dB, kept within the
    // field's 0..99 dB-Hz (a receiver with a better or worse antenna path).
    // Which satellites take part in the fix does not change.
    void setCn0Offset(double db) { cn0Offset_ = db; }

private:
    double cn0Offset_ = 0;
    struct Orbit {
        Constellation system;
        int prn;
        double phase, period, maxElevation, azimuth0, azimuthRate, bias, acquireAt;
    };
    std::uint64_t seed_;
    std::vector<Orbit> orbits_;
};

struct NavEpoch {
    std::int64_t utcMs = 0;
    bool fix = false;
    bool withSatellites = true; // GSV this epoch (once a second)
    TrackPoint position;
    std::vector<SatView> satellites;
};

// The epoch's sentences, each framed with checksum and CR LF, in the order a
// receiver sends them: GGA, GSA, GSV, RMC, VTG and, when asked, GLL.
std::string NavigationSentences(const FamilyProfile& profile, const NavEpoch& epoch, bool gll);
// The same epoch as a receiver of NMEA 4.11 sends it: GNGGA, GNGNS, one GNGSA
// per constellation with its system ID, GSV of the GP, GL, GA and GB talkers
// with signal IDs (GPS L1 C/A and L2 CL, GLONASS L1, Galileo E1 and E5b,
// BeiDou B1I), GNRMC with the navigational status, GNVTG and, when asked,
// GNGLL.
std::string ModernNavigationSentences(const NavEpoch& epoch, bool gll);

// hhmmss.sss and ddmmyy of a UTC time in milliseconds since 1970.
std::string NmeaTime(std::int64_t utcMs);
std::string NmeaDate(std::int64_t utcMs);

// The motion sensor's heading/status/acceleration sentence and its attitude
// matrix sentence for a body turning slowly, `seconds` after power-on.
std::string MotionSentences(std::uint64_t seed, double seconds, bool moving);

} // namespace tarvos::sim
