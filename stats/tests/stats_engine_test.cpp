#include "stats/stats_engine.h"
#include "stats/stats_run.h"

#include "testing/nmea_text.h"
#include "testing/scatter_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace tarvos::stats {
namespace {

using testing::NmeaLine;
using testing::ScatterFigures;
using testing::TScatterFigures;
using testing::TScatterLog;
using testing::TScatterOffset;

// The log writes minutes with six decimals (1.9 mm of latitude) and heights
// with three: no figure can be nearer than that.
constexpr double LogRounding = 0.002;

void ExpectFigures(const TPositionSummary& got, const TScatterFigures& want, double tolerance)
{
    EXPECT_NEAR(got.Cep50, want.Cep50, tolerance);
    EXPECT_NEAR(got.Cep95, want.Cep95, tolerance);
    EXPECT_NEAR(got.Vertical50, want.V50, tolerance);
    EXPECT_NEAR(got.Vertical95, want.V95, tolerance);
    // Sums, not percentiles: exact to the log's rounding whatever the mode.
    EXPECT_NEAR(got.Drms2, want.Drms2, LogRounding);
    EXPECT_NEAR(got.Mean.East, want.Mean.East, LogRounding);
    EXPECT_NEAR(got.Mean.North, want.Mean.North, LogRounding);
    EXPECT_NEAR(got.Mean.Up, want.Mean.Up, LogRounding);
    EXPECT_NEAR(got.StdDev.East, want.StdDev.East, LogRounding);
    EXPECT_NEAR(got.StdDev.North, want.StdDev.North, LogRounding);
    EXPECT_NEAR(got.StdDev.Up, want.StdDev.Up, LogRounding);
}

struct TScatterCase {
    const char* name;
    double latitude, longitude, sigmaH, sigmaV;
    std::uint64_t seed;
    bool typedReference;   // the generator's centre typed; else the running mean
};

class KnownScatter : public ::testing::TestWithParam<TScatterCase> {};

TEST_P(KnownScatter, FiguresMatchAnIndependentComputation)
{
    const TScatterCase c = GetParam();
    TScatterLog::TOptions o;
    o.Latitude = c.latitude;
    o.Longitude = c.longitude;
    o.SigmaHorizontal = c.sigmaH;
    o.SigmaVertical = c.sigmaV;
    o.Seed = c.seed;
    TScatterLog log(o);
    const std::string text = log.Epochs(3000);

    TStatsEngine engine;
    if (c.typedReference)
        engine.SetReference(TGeodetic{c.latitude, c.longitude, o.Height});
    TStatsRun run(engine);
    run.Feed(text);

    const TPositionSummary got = engine.Positions();
    ASSERT_EQ(got.Fixes, 3000u);
    EXPECT_TRUE(got.Exact);
    EXPECT_EQ(got.ReferenceIsMean, !c.typedReference);
    ExpectFigures(got, ScatterFigures(log.Offsets(), c.typedReference ? std::optional<TScatterOffset>(TScatterOffset{}) : std::nullopt),
                  LogRounding);
}

INSTANTIATE_TEST_SUITE_P(
    Stats, KnownScatter,
    ::testing::Values(TScatterCase{"ZurichTyped", 47.3769, 8.5417, 2.0, 3.0, 1, true},
                      TScatterCase{"ZurichMean", 47.3769, 8.5417, 2.0, 3.0, 2, false},
                      // South and west hemispheres: the signs of the log's fields.
                      TScatterCase{"SouthWestTyped", -33.8688, -70.6693, 0.5, 1.0, 3, true},
                      TScatterCase{"NearPoleMean", 78.2232, 15.6267, 5.0, 8.0, 4, false},
                      // Centimetre scatter: the rounding of the log is the limit.
                      TScatterCase{"RtkTyped", 35.6812, 139.7671, 0.02, 0.03, 5, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Beyond the exact bound the percentiles come from cells; they stay within a
// cell's half-diagonal of the exact figures, while 2DRMS and the per-axis
// figures stay exact.
TEST(Stats, PercentilesBeyondTheExactBoundStayWithinACell)
{
    TScatterLog::TOptions o;
    o.Seed = 7;
    o.Rate = 10;
    TScatterLog log(o);
    TStatsEngine engine;
    TStatsRun run(engine);
    const std::size_t epochs = ExactPositionLimit + 20000;
    for (std::size_t i = 0; i < epochs; i += 1000)
        run.Feed(log.Epochs(1000));

    const TPositionSummary got = engine.Positions();
    ASSERT_EQ(got.Fixes, epochs);
    ASSERT_FALSE(got.Exact);
    EXPECT_GT(got.Resolution, 0);
    EXPECT_LE(got.Resolution, 0.16);   // still a useful resolution for metres of scatter
    ExpectFigures(got, ScatterFigures(log.Offsets(), std::nullopt), got.Resolution * std::sqrt(0.5) + LogRounding);
}

TEST(Stats, ReferenceFromMeanKeepsTheFigures)
{
    TScatterLog log({});
    TStatsEngine engine;
    EXPECT_FALSE(engine.ReferenceFromMean());   // no fix yet
    TStatsRun run(engine);
    run.Feed(log.Epochs(500));
    const TPositionSummary before = engine.Positions();
    ASSERT_TRUE(engine.ReferenceFromMean());
    const TPositionSummary after = engine.Positions();
    EXPECT_FALSE(after.ReferenceIsMean);
    EXPECT_NEAR(after.Cep50, before.Cep50, 1e-6);
    EXPECT_NEAR(after.Cep95, before.Cep95, 1e-6);
    EXPECT_NEAR(after.Drms2, before.Drms2, 1e-6);
    // Further fixes move the mean but no longer the reference.
    TScatterLog::TOptions shifted;
    shifted.Latitude += 0.0001;   // 11 m north
    shifted.Seed = 9;
    TScatterLog other(shifted);
    run.Feed(other.Epochs(500));
    EXPECT_NEAR(engine.Positions().Mean.North, 11.1 / 2, 0.3);
    EXPECT_NEAR(engine.Positions().Reference.Latitude, after.Reference.Latitude, 1e-12);

    // Reset forgets the samples, not the typed reference.
    engine.Reset();
    EXPECT_EQ(engine.Positions().Fixes, 0u);
    EXPECT_FALSE(engine.Positions().ReferenceIsMean);
}

TEST(Stats, Cn0SeriesAndTheFourStrongestPerConstellation)
{
    TScatterLog log({});
    TStatsEngine engine;
    TStatsRun run(engine);
    run.Feed(log.Epochs(30));
    run.Feed(NmeaLine("GPGGA,,,,,,0,00,,,,,,,"));   // takes the last epoch's satellites

    // Eight satellites on the sentence's only signal (ID 0), 30 epochs each;
    // the epochs add 1, 2, 0, 1, 2, 0 … to the table's C/N0.
    ASSERT_EQ(engine.Cn0().size(), 8u);
    const TSeries& prn13 = engine.Cn0().at(TSignalKey{TGnssSystem::GPS, 13, 0});
    EXPECT_EQ(prn13.Summary().Count, 30u);
    EXPECT_EQ(prn13.Summary().Min, 47);
    EXPECT_EQ(prn13.Summary().Max, 49);
    EXPECT_NEAR(prn13.Summary().Mean, 48, 1e-9);
    // The four strongest of 44, 38, 41, 29, 47, 25, 35, 40 are 47, 44, 41, 40: 43 plus the shift.
    const TSeries& top = engine.TopFour().at(TGnssSystem::GPS);
    ASSERT_EQ(top.Points().size(), 30u);
    EXPECT_EQ(top.Points()[0].V, 44);
    EXPECT_EQ(top.Points()[1].V, 45);
    EXPECT_EQ(top.Points()[2].V, 43);
    // Epochs one second apart from 10:00:00.
    EXPECT_EQ(top.Points()[0].T, 36000);
    EXPECT_EQ(top.Points()[29].T, 36029);
}

TEST(Stats, FewerThanFourSatellitesGiveNoTopFourFigure)
{
    TStatsEngine engine;
    TStatsRun run(engine);
    run.Feed(NmeaLine("GLGSV,1,1,03,65,45,100,40,66,60,200,41,67,30,050,42") + NmeaLine("GPGGA,,,,,,0,00,,,,,,,"));
    EXPECT_EQ(engine.Cn0().size(), 3u);
    EXPECT_TRUE(engine.TopFour().empty());
}

TEST(Stats, EpochSharesOfQualitiesAndFixTypes)
{
    TStatsEngine engine;
    TStatsRun run(engine);
    const std::string fix = "4723.000000,N,00832.000000,E";
    std::string text;
    for (int quality : {0, 0, 1, 1, 1, 2, 4}) {
        text += NmeaLine("GPGGA,120000.00," + fix + "," + std::to_string(quality) + ",08,0.9,400.0,M,47.0,M,,");
        // Two GSA sentences (GPS and GLONASS) of one epoch count once.
        const char* type = quality == 0 ? "1" : quality == 1 ? "2" : "3";
        text += NmeaLine(std::string("GNGSA,A,") + type + ",02,05,07,,,,,,,,,,1.6,0.9,1.3");
        text += NmeaLine(std::string("GNGSA,A,") + type + ",65,66,,,,,,,,,,,1.6,0.9,1.3");
    }
    run.Feed(text);
    const std::array<std::uint64_t, 9> quality{2, 3, 1, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(engine.QualityEpochs(), quality);
    const std::array<std::uint64_t, 4> types{0, 2, 3, 2};
    EXPECT_EQ(engine.FixTypeEpochs(), types);
    EXPECT_EQ(engine.Positions().Fixes, 5u);   // quality 0 is no position
}

// A scripted series of restarts as a log records them: the command line,
// then sentences without a fix, then with one. Times are the receiver's UTC.
class RestartScript {
public:
    void Command(const std::string& line) { text += line + "\r\n"; }
    void NoFix(int hour, int minute, int second)
    {
        text += NmeaLine(Time(hour, minute, second, "GPGGA,%s,,,,,0,00,,,,,,,"));
        text += NmeaLine(Time(hour, minute, second, "GPRMC,%s,V,,,,,,,130724,,,N"));
    }
    void Fix(int hour, int minute, int second)
    {
        text += NmeaLine(Time(hour, minute, second, "GPGGA,%s,4723.000000,N,00832.000000,E,1,08,0.9,400.0,M,47.0,M,,"));
    }
    std::string text;

private:
    static std::string Time(int h, int m, int s, const char* format)
    {
        char time[32], body[160];
        std::snprintf(time, sizeof time, "%02d%02d%02d.00", h, m, s);
        std::snprintf(body, sizeof body, format, time);
        return body;
    }
};

TEST(Stats, TimesToFixOfAScriptedRestartSeries)
{
    RestartScript s;
    // Hot starts (MTK): fixes 2, 7 and 4 s after the command.
    for (const auto& [start, ttff] : std::vector<std::pair<int, int>>{{0, 2}, {20, 7}, {40, 4}}) {
        s.Fix(10, 0, start);
        s.Command("$PMTK101*32");
        for (int t = 1; t < ttff; ++t)
            s.NoFix(10, 0, start + t);
        s.Fix(10, 0, start + ttff);
    }
    // Cold starts (uNav, without the checksum as typed): the old fix reported
    // 2 s after the command is ignored; the fix 31 s after counts.
    s.NoFix(10, 1, 0);
    s.Command("$PUNV,START,COLD");
    s.Fix(10, 1, 2);
    for (int t = 3; t < 31; ++t)
        s.NoFix(10, 1, t);
    s.Fix(10, 1, 31);
    // A factory reset across midnight: 23:59:58 to 00:00:43 is 45 s.
    s.NoFix(23, 59, 58);
    s.Command("$PMTK104*37");
    s.NoFix(0, 0, 1);
    s.Fix(0, 0, 43);
    // A cold start that never got its fix, cut short by a hot start.
    s.Command("$PMTK103*30");
    s.NoFix(0, 1, 0);
    s.Command("$PMTK101*32");
    s.Fix(0, 1, 5);

    TStatsEngine engine;
    TStatsRun run(engine);
    run.Feed(s.text);

    ASSERT_EQ(engine.Restarts().size(), 7u);
    EXPECT_FALSE(engine.Restarts()[5].TimeToFix.has_value());
    const TTtffSummary hot = engine.TimeToFix(TRestartKind::Hot);   // 2, 7, 4, 5
    EXPECT_EQ(hot.Count, 4u);
    EXPECT_DOUBLE_EQ(hot.Min, 2);
    EXPECT_DOUBLE_EQ(hot.Median, 4.5);  // between 4 and 5
    EXPECT_DOUBLE_EQ(hot.P90, 6.4);     // rank 2.7 of 2, 4, 5, 7
    EXPECT_DOUBLE_EQ(hot.Max, 7);
    const TTtffSummary cold = engine.TimeToFix(TRestartKind::Cold);
    EXPECT_EQ(cold.Count, 1u);
    EXPECT_DOUBLE_EQ(cold.Median, 31);
    const TTtffSummary factory = engine.TimeToFix(TRestartKind::Factory);
    EXPECT_EQ(factory.Count, 1u);
    EXPECT_DOUBLE_EQ(factory.Max, 45);
}

TEST(Stats, LogPiecesAndLineEndsGiveTheSameFigures)
{
    TScatterLog log({});
    std::string text = log.Epochs(200);
    TStatsEngine whole;
    TStatsRun(whole).Feed(text);

    // The same log with LF alone, fed in pieces of 7 bytes.
    std::string lf;
    for (char c : text)
        if (c != '\r')
            lf.push_back(c);
    TStatsEngine pieces;
    TStatsRun run(pieces);
    for (std::size_t i = 0; i < lf.size(); i += 7)
        run.Feed(std::string_view(lf).substr(i, 7));
    EXPECT_EQ(pieces.Positions().Fixes, 200u);
    EXPECT_DOUBLE_EQ(pieces.Positions().Cep95, whole.Positions().Cep95);
    EXPECT_EQ(pieces.Cn0().size(), whole.Cn0().size());
}

TEST(Stats, PositionsOutsideTheEarthAreNotSamples)
{
    TStatsEngine engine;
    TStatsRun run(engine);
    run.Feed(NmeaLine("GPGGA,120000.00,9500.000000,N,00832.000000,E,1,08,0.9,400.0,M,47.0,M,,") +
             NmeaLine("GPGGA,120001.00,4723.000000,N,18500.000000,E,1,08,0.9,400.0,M,47.0,M,,") +
             NmeaLine("GPGGA,120002.00,4723.000000,N,00832.000000,E,1,08,0.9,9999999.0,M,47.0,M,,") +
             NmeaLine("GPGGA,120003.00,4723.000000,N,00832.000000,E,1,08,0.9,400.0,M,47.0,M,,"));
    EXPECT_EQ(engine.Positions().Fixes, 1u);
}

} // namespace
} // namespace tarvos::stats
