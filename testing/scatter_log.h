// Logs of a static receiver with a known scatter, for the statistics tests
// and benchmarks: every epoch a GGA, a GSA, an RMC and two GPGSV sentences,
// the position drawn around a centre from a seeded normal distribution. The
// generator keeps the offsets it drew, so a test can compute the figures
// from them without the program's code.
#pragma once

#include "testing/nmea_text.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tarvos::testing {

struct TScatterOffset {
    double East, North, Up;
};

class TScatterLog {
public:
    struct TOptions {
        double Latitude = 47.3769;    // degrees
        double Longitude = 8.5417;
        double Height = 408.0;        // metres
        double SigmaHorizontal = 2.0; // metres, each of east and north
        double SigmaVertical = 3.0;
        std::uint64_t Seed = 1;
        double Rate = 1;              // epochs a second
        double StartSeconds = 10 * 3600;
    };

    explicit TScatterLog(TOptions o) : o_(o), random_(o.Seed) {}

    // The next epoch's sentences, CR LF each; the offset drawn is kept.
    std::string Epoch()
    {
        const TScatterOffset d{Normal() * o_.SigmaHorizontal, Normal() * o_.SigmaHorizontal,
                               Normal() * o_.SigmaVertical};
        offsets_.push_back(d);
        // Metres to degrees with the ellipsoid's radii of curvature at the
        // centre: exact to far below a millimetre over a few hundred metres.
        constexpr double a = 6378137.0, f = 1 / 298.257223563, e2 = f * (2 - f);
        const double phi = o_.Latitude * std::numbers::pi / 180;
        const double w = 1 - e2 * std::sin(phi) * std::sin(phi);
        const double meridian = a * (1 - e2) / (w * std::sqrt(w)) + o_.Height;
        const double normal = a / std::sqrt(w) + o_.Height;
        const double lat = o_.Latitude + d.North / meridian * 180 / std::numbers::pi;
        const double lon = o_.Longitude + d.East / (normal * std::cos(phi)) * 180 / std::numbers::pi;
        const double height = o_.Height + d.Up;

        const double t = o_.StartSeconds + static_cast<double>(epoch_) / o_.Rate;
        ++epoch_;
        const int day = static_cast<int>(std::floor(t / 86400));
        const double ts = t - day * 86400.0;
        char time[48];
        std::snprintf(time, sizeof time, "%02d%02d%05.2f", static_cast<int>(ts / 3600),
                      static_cast<int>(std::fmod(ts, 3600) / 60), std::fmod(ts, 60));
        const std::string latText = Angle(lat, 2), lonText = Angle(lon, 3);
        char body[256];
        std::string out;
        std::snprintf(body, sizeof body, "GPGGA,%s,%s,%c,%s,%c,1,08,0.9,%.3f,M,47.0,M,,", time, latText.c_str(),
                      lat >= 0 ? 'N' : 'S', lonText.c_str(), lon >= 0 ? 'E' : 'W', height);
        out += NmeaLine(body);
        out += NmeaLine("GPGSA,A,3,02,05,07,09,13,15,20,30,,,,,1.6,0.9,1.3");
        std::snprintf(body, sizeof body, "GPRMC,%s,A,%s,%c,%s,%c,0.02,0.0,%02d0724,,,A", time, latText.c_str(),
                      lat >= 0 ? 'N' : 'S', lonText.c_str(), lon >= 0 ? 'E' : 'W', 1 + day % 28);
        out += NmeaLine(body);
        // Eight satellites; C/N0 from the fixed table, moved by the epoch.
        const int shift = static_cast<int>(epoch_ % 3);
        std::snprintf(body, sizeof body, "GPGSV,2,1,08,02,45,100,%02d,05,60,200,%02d,07,30,050,%02d,09,20,300,%02d",
                      Cn0(0) + shift, Cn0(1) + shift, Cn0(2) + shift, Cn0(3) + shift);
        out += NmeaLine(body);
        std::snprintf(body, sizeof body, "GPGSV,2,2,08,13,70,010,%02d,15,15,150,%02d,20,40,250,%02d,30,10,330,%02d",
                      Cn0(4) + shift, Cn0(5) + shift, Cn0(6) + shift, Cn0(7) + shift);
        out += NmeaLine(body);
        return out;
    }

    std::string Epochs(std::size_t count)
    {
        std::string out;
        for (std::size_t i = 0; i < count; ++i)
            out += Epoch();
        return out;
    }

    // C/N0 of the i-th satellite of the GSV sentences before the epoch's shift (0, 1 or 2).
    static int Cn0(int i)
    {
        constexpr int table[8] = {44, 38, 41, 29, 47, 25, 35, 40};
        return table[i];
    }

    const std::vector<TScatterOffset>& Offsets() const { return offsets_; }
    void ForgetOffsets() { std::vector<TScatterOffset>().swap(offsets_); }

private:
    double Normal()
    {
        // Box-Muller on the 53-bit uniform draws: the same values on every compiler.
        if (haveSpare_) {
            haveSpare_ = false;
            return spare_;
        }
        const double u1 = (static_cast<double>(random_() >> 11) + 1) / 9007199254740993.0;
        const double u2 = static_cast<double>(random_() >> 11) / 9007199254740992.0;
        const double r = std::sqrt(-2 * std::log(u1));
        spare_ = r * std::sin(2 * std::numbers::pi * u2);
        haveSpare_ = true;
        return r * std::cos(2 * std::numbers::pi * u2);
    }

    // ddmm.mmmmmm (or dddmm.mmmmmm) of |degrees|.
    static std::string Angle(double degrees, int degreeDigits)
    {
        const double v = std::fabs(degrees);
        int whole = static_cast<int>(v);
        double minutes = (v - whole) * 60;
        char text[32];
        std::snprintf(text, sizeof text, "%09.6f", minutes);
        if (text[0] == '6' && text[1] == '0') {   // rounded up to a whole degree
            ++whole;
            std::snprintf(text, sizeof text, "%09.6f", 0.0);
        }
        char out[80];
        std::snprintf(out, sizeof out, "%0*d%s", degreeDigits, whole, text);
        return out;
    }

    TOptions o_;
    std::mt19937_64 random_;
    bool haveSpare_ = false;
    double spare_ = 0;
    std::uint64_t epoch_ = 0;
    std::vector<TScatterOffset> offsets_;
};

// The figures of a scatter computed straight from the offsets the generator
// drew, around a reference in the same metres (the mean when none): the
// percentiles by linear interpolation between the nearest ranks at
// (n - 1) p, 2DRMS as twice the root mean square horizontal distance.
struct TScatterFigures {
    double Cep50, Cep95, Drms2, V50, V95;
    TScatterOffset Mean, StdDev;   // the mean offset from the reference
};

inline double PercentileOf(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const double h = (static_cast<double>(v.size()) - 1) * p;
    const std::size_t lo = static_cast<std::size_t>(h);
    const std::size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] * (1 - (h - static_cast<double>(lo))) + v[hi] * (h - static_cast<double>(lo));
}

inline TScatterFigures ScatterFigures(const std::vector<TScatterOffset>& d, std::optional<TScatterOffset> reference)
{
    const double n = static_cast<double>(d.size());
    TScatterOffset mean{0, 0, 0};
    for (const auto& o : d) {
        mean.East += o.East / n;
        mean.North += o.North / n;
        mean.Up += o.Up / n;
    }
    const TScatterOffset r = reference ? *reference : mean;
    std::vector<double> horizontal, vertical;
    double sumSquares = 0;
    TScatterOffset var{0, 0, 0};
    for (const auto& o : d) {
        const double de = o.East - r.East, dn = o.North - r.North;
        horizontal.push_back(std::sqrt(de * de + dn * dn));
        vertical.push_back(std::fabs(o.Up - r.Up));
        sumSquares += de * de + dn * dn;
        var.East += (o.East - mean.East) * (o.East - mean.East) / n;
        var.North += (o.North - mean.North) * (o.North - mean.North) / n;
        var.Up += (o.Up - mean.Up) * (o.Up - mean.Up) / n;
    }
    return {PercentileOf(horizontal, 0.5),
            PercentileOf(horizontal, 0.95),
            2 * std::sqrt(sumSquares / n),
            PercentileOf(vertical, 0.5),
            PercentileOf(vertical, 0.95),
            {mean.East - r.East, mean.North - r.North, mean.Up - r.Up},
            {std::sqrt(var.East), std::sqrt(var.North), std::sqrt(var.Up)}};
}

} // namespace tarvos::testing
