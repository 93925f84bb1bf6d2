// The satellite chart, grid and sky plot values, driven by GSV cycles through
// the port.
#include "presentation/tests/views_fixture.h"
#include "testing/core_access.h"

#include "presentation/satellite_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace tarvos;
using namespace tarvos::testing;

namespace {

// One satellite block of a GSV sentence, with fields in the order GsvCycle writes them: PRN,
// elevation, azimuth, C/N0.
struct Sat {
    int prn, elevation, azimuth, cn0;   // cn0 < 0: empty field
};

// One GSV cycle of a talker, framed, each sentence ending in CR LF; with a
// signal ID (NMEA 4.11) when signal is not empty.
std::string GsvCycle(const std::string& talker, const std::vector<Sat>& sats, const std::string& signal = "")
{
    // The size is narrowed to int once, so the message count and the index arithmetic below stay
    // in signed int.
    const int total = static_cast<int>(sats.size());
    // Four satellites fit in one sentence, so the count rounds up: 13 satellites give (13+3)/4 = 4
    // sentences and 4 satellites give 1. An empty list still yields one sentence that carries only
    // the header and a total of 0.
    const int messages = std::max(1, (total + 3) / 4);
    std::string out;
    // Each sentence repeats the message total and its own 1-based number, which is how a reader of
    // the stream tells when the group is complete.
    for (int m = 0; m < messages; ++m) {
        std::string body = talker + "GSV," + std::to_string(messages) + "," + std::to_string(m + 1) + "," +
                           std::to_string(total);
        // Sentence m takes satellites m*4 to m*4+3, stopping at the total; for 13 satellites the
        // fourth sentence holds only index 12.
        for (int k = m * 4; k < std::min(total, m * 4 + 4); ++k) {
            const Sat& s = sats[static_cast<std::size_t>(k)];
            // The trailing comma always opens the C/N0 field, so a satellite with a negative cn0
            // still fills four fields, the last one empty.
            body += "," + std::to_string(s.prn) + "," + std::to_string(s.elevation) + "," + std::to_string(s.azimuth) + ",";
            if (s.cn0 >= 0)
                body += std::to_string(s.cn0);
        }
        // The signal ID is written once per sentence, after its last satellite block, not once per
        // satellite.
        if (!signal.empty())
            body += "," + signal;
        // Each framed sentence gets its own CR LF, so the bytes split into lines the way they
        // arrive from the port.
        out += Nmea(body) + "\r\n";
    }
    return out;
}

// Builds count satellites with consecutive PRNs from firstPrn, all at 45 degrees elevation and
// with one C/N0. Azimuths step by 30 and wrap at 360, so the thirteenth satellite shares the first
// one's azimuth and every satellite lies on one ring of twelve places.
std::vector<Sat> Satellites(int count, int firstPrn = 1, int cn0 = 40)
{
    std::vector<Sat> sats;
    for (int i = 0; i < count; ++i)
        sats.push_back({firstPrn + i, 45, (i * 30) % 360, cn0});
    return sats;
}

// A GGA with fix quality 1 and eight satellites. cycle appends it after every GSV group; the
// separator tests depend on it being a fix.
const std::string FixGga = Nmea("GPGGA,120000.000,2503.7200,N,12133.8220,E,1,08,0.90,100.0,M,15.0,M,,");

// Joins the gtest fixture with ViewsFixture, whose constructor connects the core and identifies
// the receiver before any test body runs.
class SatelliteViews : public ::testing::Test, public ViewsFixture {
protected:
    // MTK is the default; the ST and unidentified fixtures below pass their own family to get
    // separators or a receiver that is not yet recognised.
    explicit SatelliteViews(TChipFamily family = TChipFamily::MTK) : ViewsFixture(family) {}
    // A cycle, then the sentence that completes it, a moment after the
    // views' 400 ms gate has opened again.
    void cycle(const std::string& gsv, const std::string& gsa = "")
    {
        // Time moves before every cycle, so calls made in a loop each count as a separate cycle
        // for the channel rule, and each one is drawn.
        scheduler.advance(401);
        std::string bytes = gsv;
        // Without a GSA no satellite is marked used, and the states fall back to tracked or in
        // view.
        if (!gsa.empty())
            bytes += gsa + "\r\n";
        // FixGga comes last, so the GSV and GSA bytes are in before the sentence that completes
        // the cycle.
        receive(bytes + FixGga + "\r\n");
    }
    const SatelliteChartValues& chart() const { return view.satellites; }
};

TEST_F(SatelliteViews, ChannelsGrowAtOnceAndShrinkAfterSixSmallerCycles)
{
    // 13 satellites exceed the twelve-channel class, so the chart moves to the 16 class on the
    // first cycle, with no waiting.
    cycle(GsvCycle("GP", Satellites(13)));
    EXPECT_EQ(chart().channelCount, 16);
    EXPECT_EQ(chart().columns.size(), 16u);
    // Shrinking needs six consecutive cycles in the same smaller class; five cycles of 12 leave
    // the count at 16.
    for (int i = 0; i < 5; ++i)
        cycle(GsvCycle("GP", Satellites(12)));
    EXPECT_EQ(chart().channelCount, 16) << "five cycles are not enough";
    cycle(GsvCycle("GP", Satellites(12)));
    EXPECT_EQ(chart().channelCount, 12);

    // A cycle in another class breaks the run.
    cycle(GsvCycle("GP", Satellites(25)));
    // 25 satellites fall in the 28 class, so the chart grows there at once from 12.
    EXPECT_EQ(chart().channelCount, 28);
    // These five cycles of 10 start a run toward the 12 class.
    for (int i = 0; i < 5; ++i)
        cycle(GsvCycle("GP", Satellites(10)));
    // 14 satellites belong to the 16 class and reset the run for 12. The single cycle of 10 after
    // it counts as one again, so 28 stays.
    cycle(GsvCycle("GP", Satellites(14)));
    cycle(GsvCycle("GP", Satellites(10)));
    EXPECT_EQ(chart().channelCount, 28);
}

// ChannelCountRule is driven directly here, without a core, one Update per case.
TEST(ChannelCountRule, ClassesAndGrowth)
{
    struct Case {
        // Fields: the channel count before the update, the satellites seen, and the channel count
        // expected after one Update.
        int start, n, after;
    };
    // Beyond 28 every satellite gets a column, in steps of four, at most 64.
    for (const Case& c : {Case{12, 13, 16}, Case{12, 17, 20}, Case{12, 21, 24}, Case{12, 25, 28}, Case{12, 29, 32},
                          Case{12, 32, 32}, Case{28, 53, 56}, Case{12, 70, 64}, Case{56, 40, 56}, Case{16, 20, 20},
                          Case{28, 3, 28}}) {
        // A fresh rule for each case keeps counters from an earlier case from carrying over.
        ChannelCountRule rule;
        rule.ChannelCount = c.start;
        // A single Update shows only growth and the cap. From 12, a count of 13 gives 16, 32 gives
        // 32 and 70 gives 64. A smaller count, such as 3 from 28 or 40 from 56, leaves the channel
        // count as it was.
        rule.Update(c.n);
        EXPECT_EQ(rule.ChannelCount, c.after) << c.start << " then " << c.n;
    }
    ChannelCountRule rule;
    for (int i = 0; i < 10; ++i)
        rule.Update(40);   // above 28 no class counts
    // ClassCounters holds five entries. Ten counts of 40 leave every one at zero, so a count
    // beyond 28 never starts a run toward shrinking.
    EXPECT_EQ(rule.ClassCounters, (std::array<int, 5>{}));
}

TEST_F(SatelliteViews, StateColoursAndGridCells)
{
    // PRN 3 is used with C/N0 0; PRN 4 tracked; PRN 5 in view only.
    cycle(GsvCycle("GP", {{3, 10, 20, 0}, {4, 50, 180, 33}, {5, 5, 270, -1}}),
          Nmea("GPGSA,A,3,03,07,,,,,,,,,,,1.50,0.80,1.20"));
    // The GSA lists PRNs 3 and 7, but 7 is not in the GSV, so it adds no entry.
    ASSERT_EQ(core->displays().satellites().Entries.size(), 3u);
    // UsedCount matches the two PRNs listed in the GSA, although only PRN 3 appears among the
    // entries.
    EXPECT_EQ(core->displays().satellites().UsedCount, 2);
    // Three satellites still get the smallest class of twelve columns.
    ASSERT_EQ(chart().columns.size(), 12u);
    EXPECT_EQ(chart().columns[0].stateColour, SatUsedColour) << "used even with C/N0 0";
    EXPECT_EQ(chart().columns[1].stateColour, SatTrackedColour);
    EXPECT_EQ(chart().columns[2].stateColour, SatInViewColour);
    // The grid cells hold C/N0, PRN label, azimuth and elevation, in that order, as text.
    EXPECT_EQ(chart().columns[1].cells, (std::array<std::string, 4>{"33", "4", "180", "50"}));
    // Columns 3 to 11 have no satellite and four empty strings.
    for (std::size_t i = 3; i < 12; ++i) {
        EXPECT_FALSE(chart().columns[i].satellite);
        EXPECT_EQ(chart().columns[i].cells, (std::array<std::string, 4>{})) << "columns beyond the satellites are empty";
    }
    EXPECT_EQ(chart().cornerHeader, "CH");
}

// BarFor is called for channel 0 of a twelve-channel chart, so only the height varies between
// cases.
TEST(SignalBars, HeightFromCn0)
{
    struct Case {
        int cn0;
        int height;   // 0: no bar
    };
    for (const Case& c : {Case{0, 0}, Case{1, 5}, Case{10, 23}, Case{40, 86}, Case{60, 129}, Case{61, 130},
                          Case{99, 130}, Case{255, 130}}) {
        const auto bar = BarFor(0, c.cn0, 12);
        // A C/N0 of 0 yields no bar at all, not a bar of zero height.
        if (c.height == 0) {
            EXPECT_FALSE(bar.has_value()) << c.cn0;
            continue;
        }
        ASSERT_TRUE(bar.has_value()) << c.cn0;
        // Height is measured from ChartBaseline up to the bar's top. It grows with C/N0 (1 gives
        // 5, 40 gives 86) and is capped at 130 from 61 upward, so 99 and 255 draw the same bar.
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
        // A fixed C/N0 of 40 ensures every case has a bar; only placement is compared.
        const auto bar = BarFor(c.index, 40, c.channels);
        ASSERT_TRUE(bar.has_value());
        // Each expected left is a rounded slot start, plus a middle term that shrinks with the
        // channel count (11, 8, 7, 5), plus 34. The width shrinks alongside it (17, 13, 10, 7).
        EXPECT_EQ(bar->left, c.left) << c.channels << "/" << c.index;
        EXPECT_EQ(bar->width, c.width) << c.channels << "/" << c.index;
    }
}

TEST(SignalBars, ColumnFontsAndWidths)
{
    struct Case {
        int channels, column, font, width;
    };
    // Fonts step down from 9 to 6 as the channel count grows. Neighbouring columns differ by one
    // pixel, as 28 and 29 at 16 channels, so widths are rounded column by column rather than all
    // equal.
    for (const Case& c : {Case{12, 1, 9, 38}, Case{16, 4, 8, 28}, Case{16, 5, 8, 29}, Case{20, 1, 8, 22},
                          Case{20, 2, 8, 23}, Case{24, 3, 7, 18}, Case{24, 4, 7, 19}, Case{28, 3, 6, 16},
                          Case{28, 4, 6, 15}}) {
        const ColumnSpec spec = ColumnSpecFor(c.channels, c.column);
        EXPECT_EQ(spec.fontSize, c.font) << c.channels << "/" << c.column;
        EXPECT_EQ(spec.width, c.width) << c.channels << "/" << c.column;
    }
}

TEST_F(SatelliteViews, MoreSatellitesThanTwentyEightEachGetAColumn)
{
    // 24 GPS satellites from PRN 1 and 8 GLONASS from PRN 65 make 32, past the 28 class, so the
    // count follows the satellites exactly.
    std::vector<Sat> sats = Satellites(24, 1);
    std::vector<Sat> glonass = Satellites(8, 65);
    cycle(GsvCycle("GP", sats) + GsvCycle("GL", glonass));
    EXPECT_EQ(core->displays().satellites().InViewCount, 32);
    EXPECT_EQ(chart().channelCount, 32);
    EXPECT_EQ(chart().bars.size(), 32u);
    ASSERT_EQ(chart().columns.size(), 32u);
    // The last GLONASS PRN is 65+7 = 72, and its cell shows the bare number.
    EXPECT_EQ(chart().columns[31].cells[1], "72");
    EXPECT_EQ(chart().cornerHeader, "CH") << "no satellite is left out to be counted";
    // Columns too many for the chart's room keep a readable width: the
    // field grows beyond the room and the panel scrolls to it.
    EXPECT_GE(chart().layout.slotWidth, MinSlotWidth);
    EXPECT_GT(chart().layout.fieldWidth, ChartFieldWidth);
    // The last bar's right edge stays inside the widened field, measured from ChartFieldLeft.
    EXPECT_LE(chart().bars.back().left + chart().bars.back().width, ChartFieldLeft + chart().layout.fieldWidth);
    EXPECT_EQ(view.sky.discs.size(), 32u) << "the sky plot has room for all";
}

TEST_F(SatelliteViews, WiderRoomFromTheWindowWidensTheChartForFewSatellites)
{
    // A maximised window gives the chart 1200 pixels: twelve satellites take
    // more and wider columns across the whole room, so the chart lines up
    // with the grid the panel spreads over the same width.
    core->displays().SetChartRoom(1200);
    // Twelve satellites would fill the default table; with 1200 pixels of room the count of
    // columns rises above twelve.
    cycle(GsvCycle("GP", Satellites(12, 1)));
    EXPECT_FALSE(chart().layout.defaultGeometry);
    EXPECT_GT(chart().layout.count, 12);
    EXPECT_EQ(chart().layout.fieldWidth, 1200);
    // Back at the default room, the fixed table of twelve columns.
    core->displays().SetChartRoom(ChartFieldWidth);
    EXPECT_TRUE(chart().layout.defaultGeometry);
    EXPECT_EQ(chart().layout.count, 12);
}

TEST_F(SatelliteViews, ModernReceiverShowsEachSatelliteOnceWithItsConstellation)
{
    // GPS 11 and 7 on two signals, GLONASS 70, Galileo 11 and BeiDou 13 on
    // one; the GSA's system IDs use Galileo 11, GPS 7 and BeiDou 13.
    const std::string gsa = Nmea("GNGSA,A,3,07,,,,,,,,,,,,1.5,0.9,1.2,1") + "\r\n" +
                            Nmea("GNGSA,A,3,11,,,,,,,,,,,,1.5,0.9,1.2,3") + "\r\n" +
                            Nmea("GNGSA,A,3,13,,,,,,,,,,,,1.5,0.9,1.2,4") + "\r\n";
    // GPS 11 and 7 arrive twice, on signals 1 and 6; Galileo uses signal 7 and the other
    // constellations signal 1.
    const std::string gsv = GsvCycle("GP", {{11, 40, 100, 30}, {7, 20, 200, 25}}, "1") +
                            GsvCycle("GP", {{11, 40, 100, 44}, {7, 20, 200, 0}}, "6") +
                            GsvCycle("GL", {{70, 30, 300, 35}}, "1") + GsvCycle("GA", {{11, 60, 50, 41}}, "7") +
                            GsvCycle("GB", {{13, 70, 10, 38}}, "1");
    cycle(gsa + gsv);
    // Five entries: GPS 11 and 7 are each merged across their two signals, plus GLONASS 70,
    // Galileo 11 and BeiDou 13. Galileo 11 stays apart from GPS 11 by its constellation.
    ASSERT_EQ(core->displays().satellites().InViewCount, 5);
    ASSERT_EQ(core->displays().satellites().Entries.size(), 5u);
    // Five satellites keep the twelve-channel class.
    EXPECT_EQ(chart().channelCount, 12);
    const struct {
        std::array<std::string, 4> cells;
        Rgb state;
        char letter;
    } columns[] = {
        {{"44", "11", "100", "40"}, SatTrackedColour, 'G'},   // the stronger signal; not the Galileo 11 in use
        {{"25", "7", "200", "20"}, SatUsedColour, 'G'},
        {{"35", "70", "300", "30"}, SatTrackedColour, 'R'},
        {{"41", "E11", "50", "60"}, SatUsedColour, 'E'},
        {{"38", "C13", "10", "70"}, SatUsedColour, 'C'},
    };
    // There is one constellation mark per satellite column, in entry order.
    ASSERT_EQ(chart().marks.size(), 5u);
    for (std::size_t i = 0; i < std::size(columns); ++i) {
        SCOPED_TRACE("column " + std::to_string(i + 1));
        EXPECT_EQ(chart().columns[i].cells, columns[i].cells);
        EXPECT_EQ(chart().columns[i].stateColour, columns[i].state);
        EXPECT_EQ(chart().marks[i].style.letter, columns[i].letter);
    }
    // GPS 11 and 7 are heard on L1 and L2: each satellite's slot holds a bar
    // per band, L1 left of L2, and the grid each band's C/N0.
    EXPECT_EQ(chart().bands, (std::vector<int>{0, 1}));
    // GPS 11 shows 30 on L1 and 44 on L2, in band order; its main cell above shows the stronger
    // value.
    EXPECT_EQ(chart().columns[0].signalCn0, (std::vector<std::string>{"30", "44"}));
    // A signal C/N0 of 0 shows as "-", not "0".
    EXPECT_EQ(chart().columns[1].signalCn0, (std::vector<std::string>{"25", "-"}));
    EXPECT_EQ(chart().columns[3].signalCn0, (std::vector<std::string>{"41", "-"})) << "Galileo E1 is in the L1 band";
    // The first column's bars are those whose left edge lies before the midpoint between the first
    // two marks.
    std::vector<SignalBar> first;
    for (const SignalBar& bar : chart().bars)
        if (bar.left < (chart().marks[0].x + chart().marks[1].x) / 2)
            first.push_back(bar);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].band, 0);
    EXPECT_EQ(first[1].band, 1);
    EXPECT_LT(first[0].left + first[0].width, first[1].left + 1) << "side by side";
    EXPECT_LT(first[1].top, first[0].top) << "44 dB-Hz stands higher than 30";
    // Six bars: two for GPS 11 and one each for GPS 7, GLONASS 70, Galileo 11 and BeiDou 13.
    EXPECT_EQ(chart().bars.size(), 6u) << "GPS 7 has no bar on L2 (C/N0 0)";
    // Four constellations: a legend names them.
    ASSERT_EQ(chart().constellations.size(), 4u);
    // The legend follows the GPS, GLONASS, Galileo, BeiDou order, so index 2 is Galileo.
    EXPECT_EQ(chart().constellations[2].letter, 'E');
    ASSERT_EQ(view.sky.discs.size(), 5u);
    EXPECT_EQ(view.sky.discs[3].label, "E11");
    EXPECT_EQ(view.sky.discs[3].colour, SatUsedColour);
    // GPS keeps a bare number while Galileo gets the E prefix, so the two discs for PRN 11 stay
    // apart by label.
    EXPECT_EQ(view.sky.discs[0].label, "11");
}

TEST_F(SatelliteViews, SixtyFourSatellitesAreKeptAndAllShown)
{
    // 24 GPS, 16 GLONASS, 24 Galileo: 64 satellites in one epoch.
    std::vector<Sat> galileo = Satellites(24, 1, 35);
    // The Galileo PRNs 1 to 24 repeat the GPS numbers and are told apart only by talker; they also
    // carry signal 7 and a C/N0 of 35.
    cycle(GsvCycle("GP", Satellites(24, 1)) + GsvCycle("GL", Satellites(16, 65)) + GsvCycle("GA", galileo, "7"));
    EXPECT_EQ(core->displays().satellites().InViewCount, 64);
    EXPECT_EQ(core->displays().satellites().Entries.size(), 64u);
    // Entry 63 is the last Galileo satellite, in the order the three groups arrived.
    EXPECT_EQ(core->displays().satellites().Entries[63].System, TGnssSystem::Galileo);
    EXPECT_EQ(chart().channelCount, 64);
    EXPECT_EQ(chart().bars.size(), 64u);
    // The last Galileo column is labelled with the E prefix, not a bare 24.
    EXPECT_EQ(chart().columns[63].cells[1], "E24");
    EXPECT_EQ(chart().cornerHeader, "CH");
    EXPECT_EQ(view.sky.discs.size(), 64u);
    EXPECT_EQ(view.sky.discs[63].label, "E24");
}

TEST(SatelliteNames, LabelsAndConstellationMarks)
{
    const struct {
        TGnssSystem system;
        int prn;
        std::string label;
        char letter;
    } cases[] = {
        {TGnssSystem::GPS, 11, "11", 'G'},     {TGnssSystem::GPS, 46, "46", 'S'},     {TGnssSystem::GLONASS, 70, "70", 'R'},
        {TGnssSystem::GLONASS, 5, "5", 'R'},   {TGnssSystem::Galileo, 11, "E11", 'E'}, {TGnssSystem::BeiDou, 13, "C13", 'C'},
        {TGnssSystem::BeiDou, 205, "C205", 'C'}, {TGnssSystem::QZSS, 193, "193", 'J'}, {TGnssSystem::QZSS, 2, "J2", 'J'},
        {TGnssSystem::NavIC, 3, "I3", 'I'},    {TGnssSystem::Unknown, 120, "120", '?'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SatelliteLabel(c.system, c.prn), c.label);
        EXPECT_EQ(StyleOf(c.system, c.prn).letter, c.letter) << c.label;
    }
    // Every constellation has a colour of its own.
    std::vector<Rgb> colours;
    // Collects distinct colours. The cases use eight letters (G, S, R, E, C, J, I, ?), and eight
    // distinct colours are expected.
    for (const auto& c : cases)
        if (std::find(colours.begin(), colours.end(), StyleOf(c.system, c.prn).colour) == colours.end())
            colours.push_back(StyleOf(c.system, c.prn).colour);
    EXPECT_EQ(colours.size(), 8u);
}

class StSatelliteViews : public SatelliteViews {
protected:
    // ST is the only family whose chart is expected to draw separators.
    StSatelliteViews() : SatelliteViews(TChipFamily::ST) {}
};

TEST_F(StSatelliteViews, SeparatorsStandBetweenConstellationsAndAfterTheLast)
{
    // GPS takes slots 1 to 5 and GLONASS, from PRN 65, takes slots 6 to 8.
    cycle(GsvCycle("GP", Satellites(5, 1)) + GsvCycle("GL", Satellites(3, 65)));
    // GLONASS begins in slot 6; the last satellite is in slot 8.
    ASSERT_EQ(chart().channelCount, 12);
    EXPECT_EQ(chart().separators, (std::vector<int>{SeparatorX(6, 12), SeparatorX(9, 12)}));
    // These pin the absolute x positions of the two separators.
    EXPECT_EQ(SeparatorX(6, 12), 194 + 34);
    EXPECT_EQ(SeparatorX(9, 12), 311 + 34);

    // Without a fix there are none.
    scheduler.advance(401);
    // receive is called directly because cycle would append FixGga; this GGA has quality 0 and no
    // satellites.
    receive(GsvCycle("GP", Satellites(5, 1)) + GsvCycle("GL", Satellites(3, 65)) +
            Nmea("GPGGA,120000.000,,,,,0,00,,,M,,M,,") + "\r\n");
    EXPECT_TRUE(chart().separators.empty());
}

TEST_F(StSatelliteViews, SeparatorsAlsoStandBeforeGalileoAndBeiDou)
{
    // GPS takes slots 1 to 3, GLONASS 4 to 5, Galileo 6 to 7 and BeiDou 8 to 9. A separator stands
    // at each change and after slot 9.
    cycle(GsvCycle("GP", Satellites(3, 1), "1") + GsvCycle("GL", Satellites(2, 65), "1") +
          GsvCycle("GA", Satellites(2, 1), "7") + GsvCycle("GB", Satellites(2, 1), "1"));
    ASSERT_EQ(chart().channelCount, 12);
    EXPECT_EQ(chart().separators,
              (std::vector<int>{SeparatorX(4, 12), SeparatorX(6, 12), SeparatorX(8, 12), SeparatorX(10, 12)}));
}

TEST_F(SatelliteViews, OtherFamiliesHaveNoSeparators)
{
    // The same sky as the ST test, on the default MTK family.
    cycle(GsvCycle("GP", Satellites(5, 1)) + GsvCycle("GL", Satellites(3, 65)));
    EXPECT_TRUE(chart().separators.empty());
}

TEST_F(SatelliteViews, NothingIsDrawnWhilePaused)
{
    cycle(GsvCycle("GP", Satellites(3)));
    ASSERT_EQ(chart().bars.size(), 3u);
    // While paused, the six-satellite cycle is not drawn and the chart keeps its three bars.
    core->TBPauseClick(true);
    cycle(GsvCycle("GP", Satellites(6)));
    EXPECT_EQ(chart().bars.size(), 3u);
    core->TBPauseClick(false);
    // After resuming, the next cycle is drawn.
    cycle(GsvCycle("GP", Satellites(6)));
    EXPECT_EQ(chart().bars.size(), 6u);
}

class UnidentifiedSatelliteViews : public SatelliteViews {
protected:
    // With this family the fixture's constructor sends no version reply, so the receiver stays
    // unidentified.
    UnidentifiedSatelliteViews() : SatelliteViews(TChipFamily::Unknow) {}
};

TEST_F(UnidentifiedSatelliteViews, NothingIsDrawnBeforeIdentificationButTheDgpsMark)
{
    ASSERT_FALSE(core->session().recognised());
    scheduler.advance(401);
    // GGA fix quality 2 makes this a DGPS fix.
    receive(GsvCycle("GP", Satellites(2)) + Nmea("GPGGA,120000.000,2503.7200,N,12133.8220,E,2,08,0.90,1.0,M,1.0,M,,") +
            "\r\n");
    // The DGPS mark follows the GGA even while the receiver is unidentified, though no discs or
    // bars are drawn.
    EXPECT_TRUE(view.sky.dgps) << "even before identification";
    EXPECT_TRUE(view.sky.discs.empty());
    EXPECT_TRUE(chart().bars.empty());
    // cycle ends with FixGga, whose quality 1 clears the DGPS mark.
    cycle(GsvCycle("GP", Satellites(2)));
    EXPECT_FALSE(view.sky.dgps);
}

// --- sky plot --------------------------------------------------------------

TEST(SkyPlot, PolarToXYAsTheLayerIsLaidOut)
{
    struct Case {
        int elevation, azimuth, x, y;
    };
    // Elevation 90 and above (120) lands at the centre, (106,108), and elevation 0 lies 90 pixels
    // out. Azimuth 0 points up, 90 right, 180 down and 270 left. Elevation 30 gives radius 60; at
    // azimuth 45 that is about 42.4 each way, so 106+42 = 148 and 108−42 = 66.
    for (const Case& c : {Case{90, 0, 106, 108}, Case{0, 0, 106, 18}, Case{0, 90, 196, 108}, Case{0, 180, 106, 198},
                          Case{0, 270, 16, 108}, Case{30, 45, 148, 66}, Case{120, 0, 106, 108}}) {
        const auto [x, y] = PolarToXY(c.azimuth, SkyRadius(c.elevation), SkyLayerWidth, SkyLayerHeight);
        EXPECT_EQ(x, c.x) << c.elevation << "/" << c.azimuth;
        EXPECT_EQ(y, c.y) << c.elevation << "/" << c.azimuth;
    }
}

TEST(SkyPlot, ConstellationChoices)
{
    // By number alone, 1 to 32 and 65 to 96 pass GPS_GLONASS, while 33 to 64, 97 and 193 do not;
    // ALL passes 193.
    for (int prn : {1, 32, 65, 96})
        EXPECT_TRUE(PassesSkyPlotSystems(prn, TConstellationMode::GPS_GLONASS)) << prn;
    for (int prn : {33, 64, 97, 193})
        EXPECT_FALSE(PassesSkyPlotSystems(prn, TConstellationMode::GPS_GLONASS)) << prn;
    EXPECT_TRUE(PassesSkyPlotSystems(193, TConstellationMode::ALL));

    // Satellites of a known constellation pass by it, whatever their number.
    const struct {
        TGnssSystem system;
        int prn;
        TConstellationMode systems;
        bool passes;
    } cases[] = {
        {TGnssSystem::GLONASS, 5, TConstellationMode::GPS_GLONASS, true},
        {TGnssSystem::GLONASS, 70, TConstellationMode::GPS, false},
        {TGnssSystem::GPS, 11, TConstellationMode::GPS_GLONASS, true},
        {TGnssSystem::GPS, 46, TConstellationMode::GPS_GLONASS, false},   // SBAS, as by number
        {TGnssSystem::Galileo, 11, TConstellationMode::GPS_GLONASS, false},
        {TGnssSystem::Galileo, 11, TConstellationMode::ALL, true},
        {TGnssSystem::BeiDou, 13, TConstellationMode::GPS_BDS, true},
        {TGnssSystem::BeiDou, 13, TConstellationMode::GPS, false},
        {TGnssSystem::QZSS, 2, TConstellationMode::GPS_GLONASS_BDS, false},
        {TGnssSystem::Unknown, 210, TConstellationMode::BDS, true},
        {TGnssSystem::Unknown, 5, TConstellationMode::GLONASS, false},
    };
    // Known systems decide by system, so GLONASS 5 passes although its number is in the GPS range;
    // GPS 46 still counts as SBAS. Unknown entries decide by number: 210 passes BDS and 5 fails
    // GLONASS.
    for (const auto& c : cases) {
        SatelliteEntry e;
        e.System = c.system;
        e.Prn = static_cast<std::uint16_t>(c.prn);
        EXPECT_EQ(PassesSkyPlotSystems(e, c.systems), c.passes) << TextOf(c.system) << " " << c.prn << " in "
                                                                 << TextOf(c.systems);
    }
}

TEST_F(SatelliteViews, DiscsCarryStateColourAndNumber)
{
    // PRN 3 is at the zenith and used with C/N0 0; PRN 4 is on the horizon at azimuth 90.
    cycle(GsvCycle("GP", {{3, 90, 0, 0}, {4, 0, 90, 33}}), Nmea("GPGSA,A,3,03,,,,,,,,,,,,1.50,0.80,1.20"));
    ASSERT_EQ(view.sky.discs.size(), 2u);
    // A lone disc is drawn at its true place, so x,y equal trueX,trueY.
    EXPECT_EQ(view.sky.discs[0], (SkyDisc{106, 108, SatUsedColour, 3, "3", TGnssSystem::GPS, 106, 108}));
    EXPECT_EQ(view.sky.discs[1], (SkyDisc{196, 108, SatTrackedColour, 4, "4", TGnssSystem::GPS, 196, 108}));
    // The decoder's GSV group state is also checked after the views have drawn.
    EXPECT_EQ(decoder.Gsv.GroupState, GsvGroupTaken);
}

TEST_F(SatelliteViews, ClearWhileDisconnectedEmptiesChartGridAndPlot)
{
    cycle(GsvCycle("GP", Satellites(4)));
    ASSERT_EQ(view.sky.discs.size(), 4u);
    // Clearing while connected empties only the lists.
    core->popClearClick();
    EXPECT_EQ(chart().bars.size(), 4u) << "connected: only the lists are cleared";
    // Clicking open while connected disconnects; 100 ms lets that take effect.
    core->TBOpenClick();
    scheduler.advance(100);
    ASSERT_FALSE(core->portConnected());
    EXPECT_EQ(CoreAccess(*core).SkyPlotSystems(), TConstellationMode::GPS_GLONASS);
    // Once disconnected, clearing also empties the chart, the grid and the plot.
    core->popClearClick();
    EXPECT_TRUE(chart().bars.empty());
    EXPECT_FALSE(chart().columns[0].satellite);
    EXPECT_TRUE(view.sky.discs.empty());
}

TEST_F(SatelliteViews, ConnectStartsAgainAtTwelveChannelsWithAnEmptyPlot)
{
    // 20 satellites put the chart in the 20 class.
    cycle(GsvCycle("GP", Satellites(20)));
    ASSERT_EQ(chart().channelCount, 20);
    // The first click disconnects and the second reconnects, each followed by 100 ms.
    core->TBOpenClick();
    scheduler.advance(100);
    core->TBOpenClick();
    scheduler.advance(100);
    // Reconnecting resets the count to twelve, empties the bars and discs, and returns the sky
    // plot systems to ALL.
    EXPECT_EQ(chart().channelCount, 12);
    EXPECT_TRUE(chart().bars.empty());
    EXPECT_TRUE(view.sky.discs.empty());
    EXPECT_EQ(CoreAccess(*core).SkyPlotSystems(), TConstellationMode::ALL);
}

TEST(SignalBands, NmeaSignalIdsFallInTheirFrequencyBands)
{
    const struct {
        TGnssSystem system;
        int id;
        std::optional<SignalBand> band;
    } cases[] = {
        {TGnssSystem::GPS, 1, SignalBand::L1},     {TGnssSystem::GPS, 6, SignalBand::L2},
        {TGnssSystem::GPS, 8, SignalBand::L5},     {TGnssSystem::GLONASS, 3, SignalBand::L2},
        {TGnssSystem::Galileo, 7, SignalBand::L1}, {TGnssSystem::Galileo, 1, SignalBand::L5},
        {TGnssSystem::Galileo, 2, SignalBand::L2}, {TGnssSystem::BeiDou, 1, SignalBand::L1},
        {TGnssSystem::BeiDou, 5, SignalBand::L5},  {TGnssSystem::QZSS, 7, SignalBand::L5},
        {TGnssSystem::GPS, 0, std::nullopt},       // "all signals" names no band
        {TGnssSystem::GLONASS, 7, std::nullopt},   {TGnssSystem::Unknown, 1, std::nullopt},
        {TGnssSystem::BeiDou, 15, std::nullopt},
    };
    // BandOf maps a system and signal ID to a band: GPS 6 is L2, Galileo 7 is L1, while Galileo 1
    // is L5. ID 0 and IDs not listed give nullopt.
    for (const auto& c : cases)
        EXPECT_EQ(BandOf(c.system, c.id), c.band) << GnssSystemText[static_cast<std::size_t>(c.system)] << " " << c.id;
}

TEST(ChartLayout, ColumnsKeepAReadableWidthAndFillWiderRoom)
{
    // The default room and up to 28 columns keep the fixed table.
    const ChartColumns table = ColumnsFor(28, ChartFieldWidth, 1);
    // 28 columns in the default room with one band keep the fixed table.
    EXPECT_TRUE(table.defaultGeometry);
    EXPECT_EQ(table.count, 28);
    EXPECT_EQ(table.fieldWidth, ChartFieldWidth);
    const struct {
        int channels, room, bands;
        int count;          // columns drawn
        bool scrolls;       // wider than the room
    } cases[] = {
        {12, 1000, 1, 22, false},   // wider room: more columns, none wider than the widest
        {56, 1000, 1, 56, true},    // 56 at 24 pixels do not fit 1000
        {56, 1400, 2, 56, false},
        {28, ChartFieldWidth, 2, 28, true},   // two bars a slot need more than 16.6 pixels
        {64, 3000, 3, 64, false},   // never more than 64
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " in " + std::to_string(c.room));
        // Fields: channels, room and bands per slot; every case here leaves the default geometry.
        const ChartColumns columns = ColumnsFor(c.channels, c.room, c.bands);
        EXPECT_FALSE(columns.defaultGeometry);
        EXPECT_EQ(columns.count, c.count);
        EXPECT_GE(columns.slotWidth, MinSlotWidth);
        EXPECT_GE(columns.slotWidth, c.bands * MinSlotWidthPerBand);
        // The field is wider than the room exactly when the columns, at their minimum width, do
        // not fit: 56 single-band columns in 1000 pixels, or 28 two-band columns in the default
        // room.
        EXPECT_EQ(columns.fieldWidth > c.room, c.scrolls);
        // The columns tile the field without gaps.
        int right = 0;
        // ColumnSpan is indexed from 1. Each span must start where the previous one ended,
        // starting from 0, and the last must end at fieldWidth.
        for (int k = 1; k <= columns.count; ++k) {
            const auto [left, width] = ColumnSpan(columns, k);
            EXPECT_EQ(left, right);
            right = left + width;
        }
        EXPECT_EQ(right, columns.fieldWidth);
    }
}

TEST_F(SatelliteViews, CrowdedDiscsAreNudgedApartAndKeepTheirPlaceOtherwise)
{
    // Three satellites at one place, two a pixel apart, one alone.
    cycle(GsvCycle("GP", {{1, 45, 90, 40}, {2, 45, 90, 40}, {3, 45, 90, 40}, {4, 20, 200, 40}, {5, 20, 201, 40},
                          {6, 80, 320, 40}}));
    const std::vector<SkyDisc>& discs = view.sky.discs;
    ASSERT_EQ(discs.size(), 6u);
    for (std::size_t i = 0; i < discs.size(); ++i) {
        // Rebuilds each disc's true place from its PRN: PRN 6 at 80/320, PRNs 4 and 5 at elevation
        // 20 and azimuth 200 or 201, PRNs 1 to 3 at 45/90.
        const auto [x, y] = PolarToXY(discs[i].prn == 6 ? 320 : discs[i].prn >= 4 ? 200 + (discs[i].prn - 4) : 90,
                                      SkyRadius(discs[i].prn == 6 ? 80 : discs[i].prn >= 4 ? 20 : 45), SkyLayerWidth,
                                      SkyLayerHeight);
        EXPECT_EQ(discs[i].trueX, x);
        EXPECT_EQ(discs[i].trueY, y);
        // The drawn x stays at least one disc radius inside the left and right edges of the layer.
        EXPECT_GE(discs[i].x, SkyDiscRadius);
        EXPECT_LT(discs[i].x, SkyLayerWidth - SkyDiscRadius);
        // Every pair must be at least two radii plus 2 pixels apart, centre to centre.
        for (std::size_t j = i + 1; j < discs.size(); ++j)
            EXPECT_GE(std::hypot(discs[i].x - discs[j].x, discs[i].y - discs[j].y), 2 * SkyDiscRadius + 2)
                << discs[i].label << " and " << discs[j].label << " overlap";
    }
    EXPECT_EQ(discs[5].x, discs[5].trueX) << "a lone disc stays where its satellite is";
    EXPECT_EQ(discs[5].y, discs[5].trueY);
    // The same sky gives the same places.
    const std::vector<SkyDisc> first = discs;
    cycle(GsvCycle("GP", {{1, 45, 90, 40}, {2, 45, 90, 40}, {3, 45, 90, 40}, {4, 20, 200, 40}, {5, 20, 201, 40},
                          {6, 80, 320, 40}}));
    EXPECT_EQ(view.sky.discs, first);
}

// The discs are placed again only when what they show changed; each step
// changes one thing of the sky before and the plot must show it.
TEST_F(SatelliteViews, DiscsFollowEveryChangeOfTheSky)
{
    // A GSA with an empty list, so no satellite is used.
    const std::string noneUsed = Nmea("GPGSA,A,3,,,,,,,,,,,,,1.50,0.80,1.20");
    const struct {
        const char* change;
        std::vector<Sat> sky;
        std::string gsa;
    } steps[] = {
        {"first sky", {{3, 45, 90, 40}, {4, 20, 200, 40}, {5, 20, 201, 40}}, noneUsed},
        {"signal only", {{3, 45, 90, 41}, {4, 20, 200, 39}, {5, 20, 201, 40}}, noneUsed},
        {"azimuth", {{3, 45, 90, 41}, {4, 20, 230, 39}, {5, 20, 201, 40}}, noneUsed},
        {"elevation", {{3, 60, 90, 41}, {4, 20, 230, 39}, {5, 20, 201, 40}}, noneUsed},
        {"state", {{3, 60, 90, 41}, {4, 20, 230, 39}, {5, 20, 201, 40}}, Nmea("GPGSA,A,3,03,,,,,,,,,,,,1.50,0.80,1.20")},
        {"one set", {{3, 60, 90, 41}, {5, 20, 201, 40}}, Nmea("GPGSA,A,3,03,,,,,,,,,,,,1.50,0.80,1.20")},
        {"one risen", {{3, 60, 90, 41}, {5, 20, 201, 40}, {9, 0, 90, 30}}, Nmea("GPGSA,A,3,03,,,,,,,,,,,,1.50,0.80,1.20")},
    };
    // Each step sends its sky and GSA; discs are compared in GSV order.
    for (const auto& step : steps) {
        cycle(GsvCycle("GP", step.sky), step.gsa);
        const std::vector<SkyDisc>& discs = view.sky.discs;
        ASSERT_EQ(discs.size(), step.sky.size()) << step.change;
        for (std::size_t i = 0; i < discs.size(); ++i) {
            const Sat& sat = step.sky[i];
            const auto [x, y] = PolarToXY(sat.azimuth, SkyRadius(sat.elevation), SkyLayerWidth, SkyLayerHeight);
            EXPECT_EQ(discs[i].prn, sat.prn) << step.change;
            EXPECT_EQ(discs[i].trueX, x) << step.change << ": " << sat.prn;
            EXPECT_EQ(discs[i].trueY, y) << step.change << ": " << sat.prn;
            // Only PRN 3 is used, and only once a GSA lists it.
            const bool used = sat.prn == 3 && step.gsa != noneUsed;
            EXPECT_EQ(discs[i].colour, used ? SatUsedColour : SatTrackedColour) << step.change << ": " << sat.prn;
        }
        // Satellites 4 and 5 lie a degree apart while both are in view: moved apart.
        if (step.sky.size() == 3 && step.sky[1].azimuth == 200)
            EXPECT_GE(std::hypot(discs[1].x - discs[2].x, discs[1].y - discs[2].y), 2 * SkyDiscRadius + 2) << step.change;
        else
            for (const SkyDisc& d : discs)
                EXPECT_TRUE(d.x == d.trueX && d.y == d.trueY) << step.change << ": " << d.prn << " alone, at its place";
    }
}

TEST_F(SatelliteViews, FiftyThreeSatellitesAllFindAPlaceInTheSky)
{
    // Four constellations crowding twelve places on one ring.
    cycle(GsvCycle("GP", Satellites(20, 1)) + GsvCycle("GL", Satellites(12, 65)) + GsvCycle("GA", Satellites(11, 1), "7") +
          GsvCycle("GB", Satellites(10, 1), "1"));
    const std::vector<SkyDisc>& discs = view.sky.discs;
    ASSERT_EQ(discs.size(), 53u);
    // No pair of the 53 discs may come closer than two radii plus 2 pixels.
    for (std::size_t i = 0; i < discs.size(); ++i)
        for (std::size_t j = i + 1; j < discs.size(); ++j)
            EXPECT_GE(std::hypot(discs[i].x - discs[j].x, discs[i].y - discs[j].y), 2 * SkyDiscRadius + 2)
                << discs[i].label << " and " << discs[j].label;
}

} // namespace
