// The satellite chart, grid and sky plot values, driven by GSV cycles through
// the port.
#include "presentation/tests/views_fixture.h"

#include "presentation/satellite_view.h"

#include <gtest/gtest.h>

using namespace tarvos;
using namespace tarvos::testing;

namespace {

struct Sat {
    int prn, elevation, azimuth, cn0;   // cn0 < 0: empty field
};

// One GSV cycle of a talker, framed, each sentence ending in CR LF.
std::string GsvCycle(const std::string& talker, const std::vector<Sat>& sats)
{
    const int total = static_cast<int>(sats.size());
    const int messages = std::max(1, (total + 3) / 4);
    std::string out;
    for (int m = 0; m < messages; ++m) {
        std::string body = talker + "GSV," + std::to_string(messages) + "," + std::to_string(m + 1) + "," +
                           std::to_string(total);
        for (int k = m * 4; k < std::min(total, m * 4 + 4); ++k) {
            const Sat& s = sats[static_cast<std::size_t>(k)];
            body += "," + std::to_string(s.prn) + "," + std::to_string(s.elevation) + "," + std::to_string(s.azimuth) + ",";
            if (s.cn0 >= 0)
                body += std::to_string(s.cn0);
        }
        out += Nmea(body) + "\r\n";
    }
    return out;
}

std::vector<Sat> Satellites(int count, int firstPrn = 1, int cn0 = 40)
{
    std::vector<Sat> sats;
    for (int i = 0; i < count; ++i)
        sats.push_back({firstPrn + i, 45, (i * 30) % 360, cn0});
    return sats;
}

const std::string FixGga = Nmea("GPGGA,120000.000,2503.7200,N,12133.8220,E,1,08,0.90,100.0,M,15.0,M,,");

class SatelliteViews : public ::testing::Test, public ViewsFixture {
protected:
    explicit SatelliteViews(TChipFamily family = TChipFamily::MTK) : ViewsFixture(family) {}
    // A cycle, then the sentence that completes it, a moment after the
    // views' 400 ms gate has opened again.
    void cycle(const std::string& gsv, const std::string& gsa = "")
    {
        scheduler.advance(401);
        std::string bytes = gsv;
        if (!gsa.empty())
            bytes += gsa + "\r\n";
        receive(bytes + FixGga + "\r\n");
    }
    const SatelliteChartValues& chart() const { return view.satellites; }
};

TEST_F(SatelliteViews, ChannelsGrowAtOnceAndShrinkAfterSixSmallerCycles)
{
    cycle(GsvCycle("GP", Satellites(13)));
    EXPECT_EQ(chart().channelCount, 16);
    EXPECT_EQ(chart().columns.size(), 16u);
    for (int i = 0; i < 5; ++i)
        cycle(GsvCycle("GP", Satellites(12)));
    EXPECT_EQ(chart().channelCount, 16) << "five cycles are not enough";
    cycle(GsvCycle("GP", Satellites(12)));
    EXPECT_EQ(chart().channelCount, 12);

    // A cycle in another class breaks the run.
    cycle(GsvCycle("GP", Satellites(25)));
    EXPECT_EQ(chart().channelCount, 28);
    for (int i = 0; i < 5; ++i)
        cycle(GsvCycle("GP", Satellites(10)));
    cycle(GsvCycle("GP", Satellites(14)));
    cycle(GsvCycle("GP", Satellites(10)));
    EXPECT_EQ(chart().channelCount, 28);
}

TEST(ChannelCountRule, ClassesAndGrowth)
{
    struct Case {
        int start, n, after;
    };
    for (const Case& c : {Case{12, 13, 16}, Case{12, 17, 20}, Case{12, 21, 24}, Case{12, 25, 28}, Case{12, 32, 28},
                          Case{16, 20, 20}, Case{28, 3, 28}}) {
        ChannelCountRule rule;
        rule.ChannelCount = c.start;
        rule.Update(c.n);
        EXPECT_EQ(rule.ChannelCount, c.after) << c.start << " then " << c.n;
    }
    ChannelCountRule rule;
    for (int i = 0; i < 10; ++i)
        rule.Update(40);   // above 28 no class counts
    EXPECT_EQ(rule.ClassCounters, (std::array<int, 5>{}));
}

TEST_F(SatelliteViews, StateColoursAndGridCells)
{
    // PRN 3 is used with C/N0 0; PRN 4 tracked; PRN 5 in view only.
    cycle(GsvCycle("GP", {{3, 10, 20, 0}, {4, 50, 180, 33}, {5, 5, 270, -1}}),
          Nmea("GPGSA,A,3,03,07,,,,,,,,,,,1.50,0.80,1.20"));
    ASSERT_EQ(core->Satellites.Entries.size(), 3u);
    EXPECT_EQ(core->Satellites.UsedCount, 2);
    ASSERT_EQ(chart().columns.size(), 12u);
    EXPECT_EQ(chart().columns[0].stateColour, SatUsedColour) << "used even with C/N0 0";
    EXPECT_EQ(chart().columns[1].stateColour, SatTrackedColour);
    EXPECT_EQ(chart().columns[2].stateColour, SatInViewColour);
    EXPECT_EQ(chart().columns[1].cells, (std::array<std::string, 4>{"33", "4", "180", "50"}));
    for (std::size_t i = 3; i < 12; ++i) {
        EXPECT_FALSE(chart().columns[i].satellite);
        EXPECT_EQ(chart().columns[i].cells, (std::array<std::string, 4>{})) << "columns beyond the satellites are empty";
    }
    EXPECT_EQ(chart().cornerHeader, "CH");
}

TEST(SignalBars, HeightFromCn0)
{
    struct Case {
        int cn0;
        int height;   // 0: no bar
    };
    for (const Case& c : {Case{0, 0}, Case{1, 5}, Case{10, 23}, Case{40, 86}, Case{60, 129}, Case{61, 130},
                          Case{99, 130}, Case{255, 130}}) {
        const auto bar = BarFor(0, c.cn0, 12);
        if (c.height == 0) {
            EXPECT_FALSE(bar.has_value()) << c.cn0;
            continue;
        }
        ASSERT_TRUE(bar.has_value()) << c.cn0;
        EXPECT_EQ(ChartBaseline - bar->top, c.height) << c.cn0;
    }
}

TEST(SignalBars, SlotsRoundHalvesToEven)
{
    struct Case {
        int channels, index, left, width;
    };
    // 16 channels: slot 29.125 px; 4 x 29.125 = 116.5 rounds to 116, not 117.
    for (const Case& c : {Case{12, 0, 34 + 11, 17}, Case{12, 11, 427 + 11 + 34, 17}, Case{16, 4, 116 + 8 + 34, 13},
                          Case{16, 12, 350 + 8 + 34, 13}, Case{20, 1, 23 + 7 + 34, 10}, Case{28, 27, 449 + 5 + 34, 7}}) {
        const auto bar = BarFor(c.index, 40, c.channels);
        ASSERT_TRUE(bar.has_value());
        EXPECT_EQ(bar->left, c.left) << c.channels << "/" << c.index;
        EXPECT_EQ(bar->width, c.width) << c.channels << "/" << c.index;
    }
}

TEST(SignalBars, ColumnFontsAndWidths)
{
    struct Case {
        int channels, column, font, width;
    };
    for (const Case& c : {Case{12, 1, 9, 38}, Case{16, 4, 8, 28}, Case{16, 5, 8, 29}, Case{20, 1, 8, 22},
                          Case{20, 2, 8, 23}, Case{24, 3, 7, 18}, Case{24, 4, 7, 19}, Case{28, 3, 6, 16},
                          Case{28, 4, 6, 15}}) {
        const ColumnSpec spec = ColumnSpecFor(c.channels, c.column);
        EXPECT_EQ(spec.fontSize, c.font) << c.channels << "/" << c.column;
        EXPECT_EQ(spec.width, c.width) << c.channels << "/" << c.column;
    }
}

TEST_F(SatelliteViews, MoreSatellitesThanChannelsShowTheFirstAndCountTheRest)
{
    std::vector<Sat> sats = Satellites(24, 1);
    std::vector<Sat> glonass = Satellites(8, 65);
    cycle(GsvCycle("GP", sats) + GsvCycle("GL", glonass));
    EXPECT_EQ(core->Satellites.InViewCount, 32);
    EXPECT_EQ(chart().channelCount, 28);
    EXPECT_EQ(chart().bars.size(), 28u);
    EXPECT_EQ(chart().columns[27].cells[1], "68");
    EXPECT_EQ(chart().cornerHeader, "+4");
    EXPECT_EQ(view.sky.discs.size(), 32u) << "the sky plot has room for all";
}

class StSatelliteViews : public SatelliteViews {
protected:
    StSatelliteViews() : SatelliteViews(TChipFamily::ST) {}
};

TEST_F(StSatelliteViews, SeparatorsStandBetweenConstellationsAndAfterTheLast)
{
    cycle(GsvCycle("GP", Satellites(5, 1)) + GsvCycle("GL", Satellites(3, 65)));
    // GLONASS begins in slot 6; the last satellite is in slot 8.
    ASSERT_EQ(chart().channelCount, 12);
    EXPECT_EQ(chart().separators, (std::vector<int>{SeparatorX(6, 12), SeparatorX(9, 12)}));
    EXPECT_EQ(SeparatorX(6, 12), 194 + 34);
    EXPECT_EQ(SeparatorX(9, 12), 311 + 34);

    // Without a fix there are none.
    scheduler.advance(401);
    receive(GsvCycle("GP", Satellites(5, 1)) + GsvCycle("GL", Satellites(3, 65)) +
            Nmea("GPGGA,120000.000,,,,,0,00,,,M,,M,,") + "\r\n");
    EXPECT_TRUE(chart().separators.empty());
}

TEST_F(SatelliteViews, OtherFamiliesHaveNoSeparators)
{
    cycle(GsvCycle("GP", Satellites(5, 1)) + GsvCycle("GL", Satellites(3, 65)));
    EXPECT_TRUE(chart().separators.empty());
}

TEST_F(SatelliteViews, NothingIsDrawnWhilePaused)
{
    cycle(GsvCycle("GP", Satellites(3)));
    ASSERT_EQ(chart().bars.size(), 3u);
    core->TBPauseClick(true);
    cycle(GsvCycle("GP", Satellites(6)));
    EXPECT_EQ(chart().bars.size(), 3u);
    core->TBPauseClick(false);
    cycle(GsvCycle("GP", Satellites(6)));
    EXPECT_EQ(chart().bars.size(), 6u);
}

class UnidentifiedSatelliteViews : public SatelliteViews {
protected:
    UnidentifiedSatelliteViews() : SatelliteViews(TChipFamily::Unknow) {}
};

TEST_F(UnidentifiedSatelliteViews, NothingIsDrawnBeforeIdentificationButTheDgpsMark)
{
    ASSERT_FALSE(core->StreamRecognised);
    scheduler.advance(401);
    receive(GsvCycle("GP", Satellites(2)) + Nmea("GPGGA,120000.000,2503.7200,N,12133.8220,E,2,08,0.90,1.0,M,1.0,M,,") +
            "\r\n");
    EXPECT_TRUE(view.sky.dgps) << "even before identification";
    EXPECT_TRUE(view.sky.discs.empty());
    EXPECT_TRUE(chart().bars.empty());
    cycle(GsvCycle("GP", Satellites(2)));
    EXPECT_FALSE(view.sky.dgps);
}

// --- sky plot --------------------------------------------------------------

TEST(SkyPlot, PolarToXYAsTheLayerIsLaidOut)
{
    struct Case {
        int elevation, azimuth, x, y;
    };
    for (const Case& c : {Case{90, 0, 106, 108}, Case{0, 0, 106, 18}, Case{0, 90, 196, 108}, Case{0, 180, 106, 198},
                          Case{0, 270, 16, 108}, Case{30, 45, 148, 66}, Case{120, 0, 106, 108}}) {
        const auto [x, y] = PolarToXY(c.azimuth, SkyRadius(c.elevation), SkyLayerWidth, SkyLayerHeight);
        EXPECT_EQ(x, c.x) << c.elevation << "/" << c.azimuth;
        EXPECT_EQ(y, c.y) << c.elevation << "/" << c.azimuth;
    }
}

TEST(SkyPlot, ConstellationChoices)
{
    for (int prn : {1, 32, 65, 96})
        EXPECT_TRUE(PassesSkyPlotSystems(prn, TConstellationMode::GPS_GLONASS)) << prn;
    for (int prn : {33, 64, 97, 193})
        EXPECT_FALSE(PassesSkyPlotSystems(prn, TConstellationMode::GPS_GLONASS)) << prn;
    EXPECT_TRUE(PassesSkyPlotSystems(193, TConstellationMode::ALL));
}

TEST_F(SatelliteViews, DiscsCarryStateColourAndNumber)
{
    cycle(GsvCycle("GP", {{3, 90, 0, 0}, {4, 0, 90, 33}}), Nmea("GPGSA,A,3,03,,,,,,,,,,,,1.50,0.80,1.20"));
    ASSERT_EQ(view.sky.discs.size(), 2u);
    EXPECT_EQ(view.sky.discs[0], (SkyDisc{106, 108, SatUsedColour, 3}));
    EXPECT_EQ(view.sky.discs[1], (SkyDisc{196, 108, SatTrackedColour, 4}));
    EXPECT_EQ(decoder.Gsv.GroupState, GsvGroupTaken);
}

TEST_F(SatelliteViews, ClearWhileDisconnectedEmptiesChartGridAndPlot)
{
    cycle(GsvCycle("GP", Satellites(4)));
    ASSERT_EQ(view.sky.discs.size(), 4u);
    core->popClearClick();
    EXPECT_EQ(chart().bars.size(), 4u) << "connected: only the lists are cleared";
    core->TBOpenClick();
    scheduler.advance(100);
    ASSERT_FALSE(core->PortConnected);
    EXPECT_EQ(core->SkyPlotSystems, TConstellationMode::GPS_GLONASS);
    core->popClearClick();
    EXPECT_TRUE(chart().bars.empty());
    EXPECT_FALSE(chart().columns[0].satellite);
    EXPECT_TRUE(view.sky.discs.empty());
}

TEST_F(SatelliteViews, ConnectStartsAgainAtTwelveChannelsWithAnEmptyPlot)
{
    cycle(GsvCycle("GP", Satellites(20)));
    ASSERT_EQ(chart().channelCount, 20);
    core->TBOpenClick();
    scheduler.advance(100);
    core->TBOpenClick();
    scheduler.advance(100);
    EXPECT_EQ(chart().channelCount, 12);
    EXPECT_TRUE(chart().bars.empty());
    EXPECT_TRUE(view.sky.discs.empty());
    EXPECT_EQ(core->SkyPlotSystems, TConstellationMode::ALL);
}

} // namespace
