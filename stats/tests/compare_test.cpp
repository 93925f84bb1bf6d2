#include "stats/compare.h"

#include "testing/nmea_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace tarvos::stats {
namespace {

using testing::NmeaLine;

struct TSat {
    const char* talker;   // "GP", "GA"
    int prn;
    int elevation;
    int cn0;
    int signalId;
};

// One 1 Hz epoch at second s of the day: RMC, GGA (north offset in metres),
// then one GSV group per talker and signal.
std::string Epoch(int s, const std::vector<TSat>& sats, double northMetres = 0)
{
    char time[32];
    std::snprintf(time, sizeof time, "%02d%02d%02d.00", s / 3600, s / 60 % 60, s % 60);
    // 47.5 deg N, 8 deg E. Metres of latitude per minute there from the
    // WGS-84 meridian radius of curvature M = a (1 - e2) / (1 - e2 sin2)^1.5.
    const double a = 6378137.0, e2 = 6.69437999014e-3, phi = 47.5 * M_PI / 180;
    const double m = a * (1 - e2) / std::pow(1 - e2 * std::sin(phi) * std::sin(phi), 1.5);
    const double latMinutes = 30.0 + northMetres / (m * M_PI / 10800);
    char lat[32];
    std::snprintf(lat, sizeof lat, "47%09.6f", latMinutes);
    std::string out = NmeaLine(std::string("GPRMC,") + time + ",A," + lat + ",N,00800.000000,E,0.0,0.0,010126,,,A");
    out += NmeaLine(std::string("GPGGA,") + time + "," + lat + ",N,00800.000000,E,1,08,1.0,400.0,M,48.0,M,,");
    // Group by talker and signal, at most four satellites a sentence.
    std::vector<std::pair<std::string, int>> groups;
    for (const TSat& t : sats) {
        const std::pair<std::string, int> g{t.talker, t.signalId};
        if (std::find(groups.begin(), groups.end(), g) == groups.end())
            groups.push_back(g);
    }
    for (const auto& [talker, signal] : groups) {
        std::vector<TSat> these;
        for (const TSat& t : sats)
            if (talker == t.talker && signal == t.signalId)
                these.push_back(t);
        const std::size_t messages = (these.size() + 3) / 4;
        for (std::size_t m = 0; m < messages; ++m) {
            std::string body = talker + "GSV," + std::to_string(messages) + "," + std::to_string(m + 1) + "," +
                               std::to_string(these.size());
            for (std::size_t i = m * 4; i < std::min(these.size(), m * 4 + 4); ++i) {
                char sat[32];
                std::snprintf(sat, sizeof sat, ",%02d,%02d,100,%02d", these[i].prn, these[i].elevation, these[i].cn0);
                body += sat;
            }
            body += "," + std::to_string(signal);
            out += NmeaLine(body);
        }
    }
    return out;
}

// A log from `first` to `last` second; cn0(s, sat) gives the C/N0 a satellite
// is sent with at second s.
std::string Log(int first, int last, const std::vector<TSat>& sats, const std::function<int(int, const TSat&)>& cn0,
                double northMetres = 0)
{
    std::string out;
    for (int s = first; s <= last; ++s) {
        std::vector<TSat> now = sats;
        for (TSat& t : now)
            t.cn0 = cn0(s, t);
        out += Epoch(s, now, northMetres);
    }
    // One more sentence closes the last epoch's satellites.
    return out + NmeaLine("GPGSA,A,3,,,,,,,,,,,,,1.0,1.0,1.0");
}

TCompareEngine CompareLogs(const std::string& a, const std::string& b, std::optional<int> minElevation = std::nullopt)
{
    TCompareEngine engine;
    engine.SetMinElevation(minElevation);
    TCompareRun run(engine);
    std::istringstream sa(a), sb(b);
    CompareStreams(run, sa, sb);
    return engine;
}

const std::vector<TSat> Sky = {
    {"GP", 3, 60, 0, 1},  {"GP", 7, 40, 0, 1},  {"GP", 12, 25, 0, 1}, {"GP", 19, 70, 0, 1},
    {"GP", 24, 10, 0, 1}, {"GP", 3, 60, 0, 8},  {"GP", 7, 40, 0, 8},  {"GA", 4, 55, 0, 7},
    {"GA", 11, 35, 0, 7}, {"GA", 30, 15, 0, 7},
};

// A base C/N0 that differs by satellite and second, so that a wrong pairing
// shows as a spread.
int Base(int s, const TSat& t) { return 30 + (t.prn * 7 + s * 3) % 15; }

const TGroupFigures* Group(const TCompareFigures& f, TGnssSystem system, int signal)
{
    for (const TGroupFigures& g : f.Groups)
        if (g.Key.System == system && g.Key.SignalId == signal)
            return &g;
    return nullptr;
}

TEST(Compare, DifferencePerConstellationAndSignalAlignedByUtc)
{
    // B starts 20 s later and stops 10 s earlier; its offset differs per group.
    auto offset = [](const TSat& t) { return std::string(t.talker) == "GA" ? -5 : (t.signalId == 8 ? +2 : -3); };
    const std::string a = Log(36000, 36119, Sky, Base);
    const std::string b = Log(36020, 36109, Sky, [&](int s, const TSat& t) { return Base(s, t) + offset(t); });
    const TCompareEngine engine = CompareLogs(a, b);

    const TCompareFigures f = engine.Figures();
    EXPECT_EQ(f.Epochs, 90u);
    struct {
        TGnssSystem system;
        int signal;
        double diff;
        std::size_t satellites;
    } const want[] = {{TGnssSystem::GPS, 1, -3, 5}, {TGnssSystem::GPS, 8, 2, 2}, {TGnssSystem::Galileo, 7, -5, 3}};
    ASSERT_EQ(f.Groups.size(), 3u);
    for (const auto& w : want) {
        const TGroupFigures* g = Group(f, w.system, w.signal);
        ASSERT_NE(g, nullptr) << GnssSystemText[static_cast<std::size_t>(w.system)] << " " << w.signal;
        EXPECT_DOUBLE_EQ(g->MeanDifference, w.diff);
        EXPECT_NEAR(g->StdDev, 0, 1e-9);
        EXPECT_EQ(g->Satellites, w.satellites);
        EXPECT_EQ(g->Samples, 90u * w.satellites);
        EXPECT_NEAR(g->MeanB - g->MeanA, w.diff, 1e-9);
    }
    EXPECT_EQ(f.All.Satellites, 8u);   // GPS 3 and 7 on two signals count once
    EXPECT_NEAR(f.All.MeanDifference, (5 * -3 + 2 * 2 + 3 * -5) / 10.0, 1e-9);

    // The last pair: both values of the same satellite and second.
    ASSERT_EQ(engine.LastPairs().size(), 10u);
    EXPECT_DOUBLE_EQ(engine.LastEpoch(), 36109);
    for (const TCn0Pair& p : engine.LastPairs()) {
        const TSat* sat = nullptr;
        for (const TSat& t : Sky)
            if (t.prn == p.Key.Prn && t.signalId == p.Key.SignalId)
                sat = &t;
        ASSERT_NE(sat, nullptr);
        EXPECT_EQ(p.Cn0A, Base(36109, *sat));
        EXPECT_EQ(p.Difference(), offset(*sat));
    }
}

// A receiver that sends every epoch twice with the same time, the second
// time with other C/N0: a log compared with itself still shows no
// difference, as each side's first epoch of a time is the one compared.
TEST(Compare, ALogWithRepeatedEpochTimesAgreesWithItself)
{
    std::string log;
    for (int s = 100; s <= 130; ++s) {
        std::vector<TSat> first = Sky, again = Sky;
        for (TSat& t : first)
            t.cn0 = Base(s, t);
        for (TSat& t : again)
            t.cn0 = Base(s, t) + 5;
        log += Epoch(s, first) + Epoch(s, again);
    }
    log += NmeaLine("GPGSA,A,3,,,,,,,,,,,,,1.0,1.0,1.0");
    const TCompareFigures f = CompareLogs(log, log).Figures();
    ASSERT_FALSE(f.Groups.empty());
    for (const TGroupFigures& g : f.Groups) {
        EXPECT_EQ(g.MeanDifference, 0) << static_cast<int>(g.Key.System) << "/" << g.Key.SignalId;
        EXPECT_EQ(g.StdDev, 0) << static_cast<int>(g.Key.System) << "/" << g.Key.SignalId;
    }
}

TEST(Compare, SatellitesOnlyOneSideTracksAreNotMatched)
{
    std::vector<TSat> fewer(Sky.begin(), Sky.begin() + 3);   // GPS 3, 7, 12 on L1
    // A satellite tracked with 0 dB-Hz (empty field) is not tracked either.
    const std::string a = Log(100, 130, Sky, Base);
    const std::string b = Log(100, 130, fewer, [](int s, const TSat& t) { return t.prn == 12 ? 0 : Base(s, t) - 1; });
    const TCompareFigures f = CompareLogs(a, b).Figures();
    ASSERT_EQ(f.Groups.size(), 1u);
    EXPECT_EQ(f.Groups[0].Satellites, 2u);
    EXPECT_DOUBLE_EQ(f.Groups[0].MeanDifference, -1);
}

TEST(Compare, SpanHoldsOnlyItsLastSeconds)
{
    // -3 dB for 200 s, then -1 dB for the last 60 s.
    const std::string a = Log(0, 259, Sky, Base);
    const std::string b = Log(0, 259, Sky, [](int s, const TSat& t) { return Base(s, t) + (s < 200 ? -3 : -1); });
    const TCompareEngine engine = CompareLogs(a, b);
    const TCompareFigures last = engine.Figures(60);
    EXPECT_EQ(last.Epochs, 60u);
    EXPECT_DOUBLE_EQ(last.All.MeanDifference, -1);
    EXPECT_NEAR(last.All.StdDev, 0, 1e-9);
    const TCompareFigures whole = engine.Figures();
    EXPECT_NEAR(whole.All.MeanDifference, (200 * -3 + 60 * -1) / 260.0, 1e-9);
    // Population deviation of 200 values -3 and 60 values -1.
    const double m = whole.All.MeanDifference;
    EXPECT_NEAR(whole.All.StdDev, std::sqrt((200 * (m + 3) * (m + 3) + 60 * (m + 1) * (m + 1)) / 260), 1e-9);
}

TEST(Compare, MinimumElevationLeavesLowSatellitesOut)
{
    // Low satellites (below 30 deg) differ by -9, the others by -2.
    const std::string a = Log(0, 40, Sky, Base);
    const std::string b = Log(0, 40, Sky, [](int s, const TSat& t) { return Base(s, t) + (t.elevation < 30 ? -9 : -2); });
    EXPECT_DOUBLE_EQ(CompareLogs(a, b, 30).Figures().All.MeanDifference, -2);
    EXPECT_EQ(CompareLogs(a, b, 30).Figures().All.Satellites, 5u);   // G3, G7, G19, E4, E11
    EXPECT_LT(CompareLogs(a, b).Figures().All.MeanDifference, -2.5);
}

TEST(Compare, HorizontalDistanceAtTheSameUtc)
{
    const std::string a = Log(0, 30, Sky, Base);
    const std::string b = Log(5, 30, Sky, Base, 10.0);
    const TDistanceFigures d = CompareLogs(a, b).Distance();
    EXPECT_EQ(d.Epochs, 26u);
    // The log's six decimals of minutes round to about 2 mm.
    EXPECT_NEAR(d.Last, 10.0, 0.01);
    EXPECT_NEAR(d.Mean, 10.0, 0.01);
    EXPECT_NEAR(d.Max, 10.0, 0.01);
}

TEST(Compare, LogsWithoutCommonUtcAndBrokenInputGiveNoFigures)
{
    const std::string a = Log(0, 30, Sky, Base);
    const std::string b = Log(1000, 1030, Sky, Base);
    TCompareEngine engine = CompareLogs(a, b);
    EXPECT_EQ(engine.Figures().Epochs, 0u);
    EXPECT_TRUE(engine.Figures(60).Groups.empty());
    EXPECT_EQ(engine.Distance().Epochs, 0u);
    // Garbage and a log that is only partly there.
    engine = CompareLogs(std::string(5000, '\xff') + a.substr(0, a.size() / 2), "$GPGSV,9,9,99,,,,*00\r\n");
    EXPECT_EQ(engine.Figures().Epochs, 0u);
}

} // namespace
} // namespace tarvos::stats
