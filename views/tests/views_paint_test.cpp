// The views render what they are handed: pixels read back from offscreen
// renderings.
#include "views/listing_dock.h"
#include "views/navigation_panel_view.h"
#include "views/satellite_chart.h"
#include "views/sky_plot.h"
#include "views/tests/sky_numbers.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDragEnterEvent>
#include <QFontMetrics>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace tarvos {
namespace {

// Turns one of the views' Rgb colour constants into a QColor, so it can be compared exactly with a
// pixel read back by pixelColor.
QColor Q(Rgb c) { return QColor(c.r, c.g, c.b); }

// Counts the emissions of a signal.
struct Counter {
    // The number of emissions seen so far; only the lambda connected in Count increments it.
    int n = 0;
    int count() const { return n; }
};
// Count connects a parameterless lambda to the signal and returns a heap Counter; Qt lets a slot
// take fewer arguments than the signal sends. The counter is deleted when the watched object is
// destroyed, so a reference taken from it is valid only while that object lives, and the tests
// below keep both in one scope.
template <typename Object, typename Signal>
Counter* Count(Object* object, Signal signal)
{
    auto* c = new Counter;
    // Using the watched object as the connection's context also ties the counting connection's
    // lifetime to that object.
    QObject::connect(object, signal, object, [c] { ++c->n; });
    QObject::connect(object, &QObject::destroyed, [c] { delete c; });
    return c;
}

// Builds a table whose in-view count equals the number of entries given; four entries, for
// example, give InViewCount 4.
SatelliteTable Table(std::initializer_list<SatelliteEntry> entries)
{
    SatelliteTable t;
    t.Entries = entries;
    t.InViewCount = static_cast<int>(t.Entries.size());
    return t;
}

// --- signal chart ------------------------------------------------------------

TEST(SignalChartPaint, BarsAreCutFromTheColourScale)
{
    SatelliteSignalChart chart;
    // The fourth value of each entry is the C/N0 that the bar's height follows (1, 60, 0 and 99 in
    // the comments below); the colours only set each satellite's state.
    const SatelliteTable table = Table({{1, 45, 0, 1, SatTrackedColour},
                                        {2, 45, 0, 60, SatTrackedColour},
                                        {3, 45, 0, 0, SatInViewColour},
                                        {4, 45, 0, 99, SatUsedColour}});
    chart.setValues(ChartValues(table, 12, false, {}));
    // grab renders the widget into a pixmap without showing it, so the pixels depend only on the
    // values set.
    const QImage image = chart.grab().toImage();

    // C/N0 1: a bar 5 pixels high, dark red, at slot 0 (x 45, width 17).
    const int x0 = 45 + 8;
    // Slot 0 starts at x 45 and is 17 wide, so x 53 is its middle. The bar's bottom row is 134, so
    // a five-pixel bar fills rows 130 to 134, and row 129 must already be the panel.
    for (int y = 130; y <= 134; ++y)
        EXPECT_EQ(image.pixelColor(x0, y), QColor(168, 0, 0)) << y;
    EXPECT_EQ(image.pixelColor(x0, 129), Q(SatellitePanelColour));
    // The bar's left column is 45 and column 62 is the first one past it, which pins the width at
    // 17.
    EXPECT_EQ(image.pixelColor(45, 132), QColor(168, 0, 0));
    EXPECT_EQ(image.pixelColor(45 + 17, 132), Q(SatellitePanelColour)) << "17 pixels wide";

    // C/N0 60: 129 pixels, blue at the top, dark red at the bottom.
    const int x1 = 84 + 8;
    // Slot 1 starts at 84 = 34 + 39 + 11, because slots are 39 pixels apart from x 34 and each bar
    // sits 11 pixels in. A 129-pixel bar over bottom row 134 tops out at row 6, which carries the
    // scale's top colour; row 5 is past it.
    EXPECT_EQ(image.pixelColor(x1, 6), QColor(0, 0, 254));
    EXPECT_EQ(image.pixelColor(x1, 134), QColor(168, 0, 0));
    // A chart row y stands for height 135 - y, so row 75 is height 60, inside the band that starts
    // at 55 in BarPicture.
    EXPECT_EQ(image.pixelColor(x1, 135 - 60), QColor(254, 254, 0)) << "height 60 is in the yellow band";
    EXPECT_NE(image.pixelColor(x1, 5), QColor(0, 0, 254));

    // C/N0 0: no bar at all.
    const int x2 = 34 + 78 + 11 + 8;
    // Slot 2's middle is 34 + 78 + 11 + 8 = 131. ASSERT stops at the first dark-red pixel instead
    // of reporting every row.
    for (int y = 100; y <= 134; ++y)
        ASSERT_NE(image.pixelColor(x2, y), QColor(168, 0, 0)) << y;

    // C/N0 99: capped at 130 pixels.
    const int x3 = 34 + 117 + 11 + 8;
    // Slot 3's middle is 170. A bar capped at 130 pixels fills rows 5 to 134, so row 5 holds the
    // top colour and row 4 does not.
    EXPECT_EQ(image.pixelColor(x3, 5), QColor(0, 0, 254));
    EXPECT_NE(image.pixelColor(x3, 4), QColor(0, 0, 254));
}

TEST(SignalChartPaint, SeparatorsAreDrawnOverTheField)
{
    SatelliteSignalChart chart;
    SatelliteChartValues values;
    values.channelCount = 12;
    values.separators = {SeparatorX(6, 12)};
    chart.setValues(values);
    const QImage image = chart.grab().toImage();
    // The separator is drawn at the x that SeparatorX returns for 6 of 12 channels, and row 62
    // lies inside the field. Three pixels to the right of that x the panel colour shows again.
    EXPECT_EQ(image.pixelColor(SeparatorX(6, 12), 62), Q(SeparatorColour));
    EXPECT_EQ(image.pixelColor(SeparatorX(6, 12) + 3, 62), Q(SatellitePanelColour));
}

TEST(BarPicture, TwelveBandsFromTheBaseline)
{
    // The colour scale is 13 by 130 pixels, and column 6 is its middle. A bar of height h shows
    // picture row 130 - h, so height 1 reads row 129 and height 130 reads row 0.
    const QImage picture = BarPicture().toImage();
    ASSERT_EQ(picture.size(), QSize(13, 130));
    struct Band {
        int height;
        QColor colour;
    };
    // Pairs on both sides of a band edge (10 and 11, 54 and 55) pin where each colour starts.
    for (const Band& b : {Band{1, QColor(168, 0, 0)}, Band{10, QColor(168, 0, 0)}, Band{11, QColor(254, 45, 45)},
                          Band{54, QColor(254, 204, 102)}, Band{55, QColor(254, 254, 0)}, Band{108, QColor(0, 102, 254)},
                          Band{130, QColor(0, 0, 254)}})
        EXPECT_EQ(picture.pixelColor(6, 130 - b.height), b.colour) << b.height;
}

// --- grid --------------------------------------------------------------------

TEST(SatelliteGridPaint, StateColoursInTheFirstTwoRowsAndThePanelColourElsewhere)
{
    SatelliteGrid grid;
    // Width 507 makes the last cell end exactly on the widget's last pixel column, 506, as checked
    // at the end.
    grid.resize(507, grid.height());
    const SatelliteTable table = Table({{3, 10, 20, 0, SatUsedColour}, {4, 50, 180, 33, SatTrackedColour}});
    grid.setValues(ChartValues(table, 12, false, {}));
    const QImage image = grid.grab().toImage();
    // Samples two pixels inside each cell's top-left corner, clear of any cell border.
    auto at = [&](int column, int row) { return image.pixelColor(grid.cellRect(column, row).topLeft() + QPoint(2, 2)); };
    // The first entry fills column 1 and the second fills column 2. Only rows 0 and 1 carry the
    // state colour; row 2 keeps the panel colour.
    EXPECT_EQ(at(1, 0), Q(SatUsedColour));
    EXPECT_EQ(at(1, 1), Q(SatUsedColour));
    EXPECT_EQ(at(2, 0), Q(SatTrackedColour));
    EXPECT_EQ(at(2, 2), Q(SatellitePanelColour));
    EXPECT_EQ(at(3, 0), Q(SatellitePanelColour)) << "a column without a satellite keeps the panel colour";
    EXPECT_EQ(grid.cellRect(12, 0).right(), 506);
    EXPECT_EQ(grid.cellRect(1, 0).width(), 38);
}

TEST(SignalChartPaint, ConstellationLettersStandOverTheirSlots)
{
    SatelliteSignalChart chart;
    // These entries carry a sixth value, the constellation, which picks the letter and, through
    // StyleOf, its colour.
    SatelliteEntry galileo{11, 45, 0, 30, SatTrackedColour, TGnssSystem::Galileo};
    SatelliteEntry beidou{13, 45, 0, 30, SatTrackedColour, TGnssSystem::BeiDou};
    chart.setValues(ChartValues(Table({galileo, beidou}), 12, false, {}));
    const QImage image = chart.grab().toImage();
    // The letter's strokes carry the constellation's colour, in its own slot.
    auto hasColour = [&](int left, int right, Rgb rgb) {
        for (int y = 0; y < 14; ++y)
            for (int x = left; x < right; ++x)
                if (image.pixelColor(x, y) == Q(rgb))
                    return true;
        return false;
    };
    const Rgb galileoColour = StyleOf(TGnssSystem::Galileo, 11).colour;
    const Rgb beidouColour = StyleOf(TGnssSystem::BeiDou, 13).colour;
    // Slot 0 spans x 34 to 72 and slot 1 spans x 73 to 111, 39 pixels each. Each letter must
    // appear in its own slot and not in its neighbour's.
    EXPECT_TRUE(hasColour(34, 34 + 39, galileoColour));
    EXPECT_FALSE(hasColour(34 + 39, 34 + 78, galileoColour));
    EXPECT_TRUE(hasColour(34 + 39, 34 + 78, beidouColour));
    EXPECT_FALSE(hasColour(34 + 78, 500, beidouColour)) << "no letters over empty slots";
}

// --- sky plot ----------------------------------------------------------------

TEST(SkyPlotPaint, DiscsAtTheirPlaceAndColour)
{
    SkyPlotView plot;
    SkyPlotValues values;
    values.discs = {{106, 108, SatUsedColour, 3, "3"}, {196, 108, SatInViewColour, 14, "14"}};
    plot.setValues(values);
    const QImage image = plot.grab().toImage();
    // Disc places are in layer coordinates; layerOrigin shifts them to widget pixels, and at this
    // default size the checks add it with no scaling.
    const QPoint o = plot.layerOrigin();
    // Above the number, inside the disc.
    EXPECT_EQ(image.pixelColor(o + QPoint(106, 108 - 6)), Q(SatUsedColour));
    EXPECT_EQ(image.pixelColor(o + QPoint(106 - 6, 108)), Q(SatUsedColour));
    EXPECT_EQ(image.pixelColor(o + QPoint(196 + 5, 108)), Q(SatInViewColour));
    EXPECT_NE(image.pixelColor(o + QPoint(106, 108 - 9)), Q(SatUsedColour)) << "the disc is 14 pixels across";
    // Its number in black.
    bool dark = false;
    for (int y = 103; y < 113 && !dark; ++y)
        for (int x = 101; x < 112 && !dark; ++x) {
            const QColor c = image.pixelColor(o + QPoint(x, y));
            dark = c.red() < 90 && c.green() < 90 && c.blue() < 90;
        }
    EXPECT_TRUE(dark);
}

// Discs whose numbers are wider than the discs, or whose shapes reach
// beyond a circle, hide their neighbours' numbers even 16 pixels apart:
// they are moved apart as drawn, at any size; discs clear of the others
// keep their places.
TEST(SkyPlotPaint, NoDiscHidesAnothersNumberAtAnySize)
{
    // The last two values set the disc's true place equal to where it is asked to be drawn. Any
    // move the plot makes therefore shows up as a difference in drawnDiscs.
    auto disc = [](int x, int y, TGnssSystem system, int prn, const char* label) {
        return SkyDisc{x, y, SatInViewColour, prn, label, system, x, y};
    };
    // Each case is a group of discs that overlap or nearly do: 16 pixels apart in a row, stacked,
    // five at one point, and a crowd at the plot's left edge.
    const struct {
        const char* what;
        std::vector<SkyDisc> discs;
    } cases[] = {
        {"three-letter numbers side by side",
         {disc(100, 100, TGnssSystem::Galileo, 12, "E12"), disc(116, 100, TGnssSystem::Galileo, 13, "E13"),
          disc(132, 100, TGnssSystem::Galileo, 30, "E30")}},
        {"triangles above each other",
         {disc(60, 60, TGnssSystem::BeiDou, 11, "C11"), disc(60, 76, TGnssSystem::BeiDou, 12, "C12"),
          disc(76, 68, TGnssSystem::GPS, 7, "7")}},
        {"a cluster of four constellations at one place",
         {disc(106, 40, TGnssSystem::GPS, 5, "5"), disc(106, 40, TGnssSystem::GLONASS, 70, "R70"),
          disc(106, 40, TGnssSystem::Galileo, 3, "E3"), disc(106, 40, TGnssSystem::BeiDou, 25, "C25"),
          disc(106, 40, TGnssSystem::QZSS, 193, "J193")}},
        {"a crowd at the edge of the plot",
         {disc(8, 108, TGnssSystem::GPS, 1, "1"), disc(10, 110, TGnssSystem::GPS, 2, "2"),
          disc(9, 120, TGnssSystem::GLONASS, 66, "R66"), disc(12, 100, TGnssSystem::NavIC, 4, "I4")}},
    };
    for (const auto& c : cases) {
        // Three widget sizes are used because the plot scales its layer, and the overlap must be
        // resolved at every scale.
        for (const QSize size : {QSize(215, 213), QSize(480, 478), QSize(1000, 700)}) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(size.width()));
            SkyPlotView plot;
            plot.resize(size);
            SkyPlotValues values;
            values.discs = c.discs;
            plot.setValues(values);
            // HiddenSkyNumbers redraws each disc alone and lists those whose number's dark pixels
            // turn bright in the full plot, with the counts, so a failure names the discs. An
            // empty list means every number is readable.
            EXPECT_EQ(testing::HiddenSkyNumbers(plot), std::vector<std::string>{});
            // Moving discs apart must not push any of them outside the layer, from 0 up to
            // SkyLayerWidth and SkyLayerHeight.
            for (const SkyDisc& d : plot.drawnDiscs()) {
                EXPECT_GE(d.x, 0);
                EXPECT_LT(d.x, SkyLayerWidth);
                EXPECT_GE(d.y, 0);
                EXPECT_LT(d.y, SkyLayerHeight);
            }
        }
    }
    // Two discs clear of each other stay at their satellites' places.
    SkyPlotView plot;
    SkyPlotValues values;
    values.discs = {disc(100, 100, TGnssSystem::GPS, 3, "3"), disc(116, 100, TGnssSystem::GPS, 14, "14")};
    plot.setValues(values);
    // Discs 16 pixels apart with short numbers are not moved: drawnDiscs equals the input, true
    // places included.
    EXPECT_EQ(plot.drawnDiscs(), values.discs);
}

// Crowds at the horizon are moved apart toward the rim, where the compass
// letters stand: the letters stay readable (their ink is not covered).
TEST(SkyPlotPaint, DiscsPushedToTheRimLeaveTheCompassLettersReadable)
{
    // Builds six GPS discs at one point on the rim for an azimuth. PolarToXY turns the azimuth and
    // SkyRadius(0) into layer x and y, and each disc's label is its PRN.
    auto crowd = [](int azimuth, int firstPrn) {
        std::vector<SkyDisc> discs;
        const auto [x, y] = PolarToXY(azimuth, SkyRadius(0), SkyLayerWidth, SkyLayerHeight);
        for (int prn = firstPrn; prn < firstPrn + 6; ++prn)
            discs.push_back({x, y, SatInViewColour, prn, std::to_string(prn), TGnssSystem::GPS, x, y});
        return discs;
    };
    // The letters' ink: pixels near their colours (N light orange, the
    // others light blue), found on the empty plot; the discs here are pink.
    auto isInk = [](QColor c) { return c.red() > 150 && c.green() > 180 && c.green() < 235; };
    for (const QSize size : {QSize(215, 213), QSize(480, 478)}) {
        for (const int azimuth : {0, 90, 180, 270}) {
            SCOPED_TRACE("letter at " + std::to_string(azimuth) + ", plot " + std::to_string(size.width()));
            // The empty plot at the same size gives the reference image of where the letter's ink
            // lies.
            SkyPlotView empty;
            empty.resize(size);
            const QImage bare = empty.grab().toImage();
            SkyPlotView plot;
            plot.resize(size);
            SkyPlotValues values;
            values.discs = crowd(azimuth, 1);
            plot.setValues(values);
            // Guards that the crowd really was spread out; otherwise the check below would test
            // nothing.
            ASSERT_NE(plot.drawnDiscs(), values.discs) << "the crowd is moved apart";
            const QImage crowded = plot.grab().toImage();
            // The letter's neighbourhood: 14 layer pixels around its place,
            // 99 pixels out from the centre (106.5, 108.5).
            const double s = plot.scale();
            const QPointF o = plot.plotOrigin() + QPointF(plot.layerOrigin()) * s;
            // Converts degrees to radians. Azimuth 0 gives layer point (106.5, 9.5), straight up,
            // and 90 gives (205.5, 108.5), to the right. The point is then scaled and offset into
            // widget pixels the same way HiddenSkyNumbers maps disc places.
            const double a = azimuth * 3.14159265358979323846 / 180.0;
            const QPointF at = o + QPointF(106.5 + 99 * std::sin(a), 108.5 - 99 * std::cos(a)) * s;
            int ink = 0, kept = 0;
            // A square of ±8 layer pixels scaled to the widget, 17 by 17 pixels at scale 1; pixels
            // outside the image are skipped.
            for (int y = static_cast<int>(at.y() - 8 * s); y <= static_cast<int>(at.y() + 8 * s); ++y)
                for (int x = static_cast<int>(at.x() - 8 * s); x <= static_cast<int>(at.x() + 8 * s); ++x) {
                    if (!bare.rect().contains(x, y) || !isInk(bare.pixelColor(x, y)))
                        continue;
                    ++ink;
                    kept += isInk(crowded.pixelColor(x, y)) ? 1 : 0;
                }
            // At least six ink pixels must be found, so the box really holds a letter.
            ASSERT_GE(ink, 6) << "the letter is found on the empty plot";
            // At least nine tenths of the letter's ink must survive: with 40 ink pixels, 36 kept
            // passes and 35 does not.
            EXPECT_GE(kept * 10, ink * 9) << kept << " of " << ink << " pixels of the letter left";
        }
    }
}

// Once the connection has ended the chart, the grid and the sky plot keep
// their last values, under grey: still there, no longer in full colour.
TEST(DisconnectedPaint, ChartGridAndSkyPlotKeepTheirValuesGreyed)
{
    // One used satellite at C/N0 60, which gives a tall bar in slot 0, as the first chart test
    // shows.
    const SatelliteTable table = Table({{1, 45, 0, 60, SatUsedColour}});
    SatelliteSignalChart chart;
    SatelliteGrid grid;
    SkyPlotView plot;
    SkyPlotValues sky;
    sky.discs = {{106, 108, SatUsedColour, 3, "3"}};
    // Each case re-renders the same view, greyed or not, and names one pixel of a shown value and
    // one pixel of the empty field to compare.
    struct Case {
        const char* view;
        // The render functions capture the views and values by reference, so the cases must be
        // used while those locals live.
        std::function<QImage(bool greyed)> render;
        QPoint value;        // a pixel of a shown value
        QPoint background;   // a pixel of the empty field
    };
    // For the chart, x 53 at row 100 is inside slot 0's bar and x 93 lies in the empty slot 1. For
    // the grid, column 1 holds the satellite and column 5 none. For the sky plot, six pixels above
    // the disc's centre is compared with an empty spot of the layer.
    const Case cases[] = {
        {"chart",
         [&](bool greyed) {
             SatelliteChartValues v = ChartValues(table, 12, false, {});
             v.greyed = greyed;
             chart.setValues(v);
             return chart.grab().toImage();
         },
         {45 + 8, 100}, {45 + 8 + 40, 100}},
        {"grid",
         [&](bool greyed) {
             SatelliteChartValues v = ChartValues(table, 12, false, {});
             v.greyed = greyed;
             grid.setValues(v);
             return grid.grab().toImage();
         },
         grid.cellRect(1, 0).topLeft() + QPoint(2, 2), grid.cellRect(5, 0).topLeft() + QPoint(2, 2)},
        {"sky plot",
         [&](bool greyed) {
             sky.greyed = greyed;
             plot.setValues(sky);
             return plot.grab().toImage();
         },
         plot.layerOrigin() + QPoint(106, 108 - 6), plot.layerOrigin() + QPoint(150, 60)},
    };
    // For each view: a live render, then a greyed render, then a live render again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        const QImage live = c.render(false);
        const QImage greyed = c.render(true);
        const QColor was = live.pixelColor(c.value);
        const QColor now = greyed.pixelColor(c.value);
        EXPECT_NE(now, was);
        // Greying must more than halve the value's saturation (a saturation of 200 must fall below
        // 100), yet the value must stay distinct from the background.
        EXPECT_LT(now.hsvSaturation(), was.hsvSaturation() / 2) << "greyed";
        EXPECT_NE(now, greyed.pixelColor(c.background)) << "the value is still seen";
        // Rendering with greyed false restores the exact live colour, so the greying does not
        // stick.
        EXPECT_EQ(c.render(false).pixelColor(c.value), was) << "live again";
    }
}

TEST(SkyPlotPaint, DgpsLabelAndTheCorner)
{
    SkyPlotView plot;
    // show is needed because isVisible is true only for a shown widget whose parents are shown.
    plot.show();
    // The DGPS label stays hidden until values with dgps set arrive.
    EXPECT_FALSE(plot.dgpsLabel()->isVisible());
    SkyPlotValues values;
    values.dgps = true;
    plot.setValues(values);
    EXPECT_TRUE(plot.dgpsLabel()->isVisible());
    EXPECT_EQ(plot.dgpsLabel()->text(), " DGPS");
    // The label sits at the bottom-left: x under 10 and y over 180.
    EXPECT_LT(plot.dgpsLabel()->x(), 10);
    EXPECT_GT(plot.dgpsLabel()->y(), 180);

    const Counter& released = *Count(&plot, &SkyPlotView::cornerReleased);
    QWidget* corner = plot.cornerArea();
    // The corner area is a 30 by 29 strip at the top-right of the plot.
    EXPECT_EQ(corner->geometry(), QRect(plot.width() - 30, 0, 30, 29));
    // A left-button release sent straight to the corner, at its local point (5, 5), must emit
    // cornerReleased once.
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(5, 5), corner->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(corner, &up);
    EXPECT_EQ(released.count(), 1);
}

// --- navigation panel --------------------------------------------------------

class NaviPanel : public ::testing::Test {
protected:
    // The panel calls layoutFor for each layout, and the lambda forwards the two values it
    // receives to LayoutNaviPanel along with docked and compass. Those members are read at each
    // call, so a test can change them and the next layout picks them up. Showing the panel and
    // processing events lets the first layout run before any test reads positions.
    NaviPanel()
    {
        panel.layoutFor = [this](int h, int p10) { return LayoutNaviPanel(h, docked, p10, true, compass); };
        panel.resize(NaviInfoPanel::PanelWidth, 423);
        panel.show();
        QApplication::processEvents();
    }
    NaviInfoPanel panel;
    bool docked = false;
    // When true, every layout keeps the compass course row, even without new read-outs.
    bool compass = false;   // a compass module's course row
};

TEST_F(NaviPanel, LabelsGoWhereTheLayoutSays)
{
    // With the panel 423 high, p is 42. Rows are p apart and 18-pixel labels are centred in them,
    // so the first row's labels sit at y (42 - 18) / 2 = 12 and row 8 sits at 8 × 42 + 12 = 348.
    const int p = panel.height() / 10;   // the whole panel's height while the chart is not docked
    EXPECT_EQ(panel.captionLabel(1)->pos(), QPoint(3, (p - 18) / 2));
    EXPECT_EQ(panel.valueLabel(11)->pos(), QPoint(101, (p - 18) / 2));
    // Value labels are tagged from 11 and caption labels from 1, both by row, so tag 19 is the
    // ninth row, at index 8.
    EXPECT_EQ(panel.valueLabel(19)->pos(), QPoint(68, 8 * p + (p - 18) / 2));
    EXPECT_EQ(panel.captionLabel(1)->text(), "Latitude :");
    EXPECT_EQ(panel.captionLabel(7)->text(), "Number of SVs Used :");
}

TEST_F(NaviPanel, ReadoutsTextsAndFixColour)
{
    NavigationReadouts r;
    // Read-outs carry the receiver's Latin-1 bytes, where \xB0 is the degree sign. The label must
    // show the same text decoded as Latin-1.
    r.lbLat = "N 25.0620000\xB0";
    r.lbHDOP = "0.80";
    r.fixColour = true;
    panel.showReadouts(r);
    EXPECT_EQ(panel.valueLabel(11)->text(), QString::fromLatin1("N 25.0620000\xB0"));
    // dopLabel(1) shows the HDOP string.
    EXPECT_EQ(panel.dopLabel(1)->text(), "0.80");
    // Looks for any pixel of the exact colour anywhere in the label's rendering.
    auto hasTextColour = [](QLabel* label, const QColor& colour) {
        const QImage image = label->grab().toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == colour)
                    return true;
        return false;
    };
    // fixColour picks the fix colour for values, and clearing it turns them grey; the black
    // background stays either way.
    EXPECT_TRUE(hasTextColour(panel.valueLabel(11), Q(NaviFixColour)));
    r.fixColour = false;
    panel.showReadouts(r);
    EXPECT_TRUE(hasTextColour(panel.valueLabel(11), Q(NaviGreyColour)));
    EXPECT_FALSE(hasTextColour(panel.valueLabel(11), Q(NaviFixColour)));
    EXPECT_EQ(panel.valueLabel(11)->palette().color(QPalette::Window), QColor(Qt::black));
}

TEST_F(NaviPanel, CompassCourseRowShowsHeadingAndVariationBesideTheCourse)
{
    NavigationReadouts r;
    r.courseRow = CourseRowMode::Compass;
    panel.showReadouts(r);
    // Value 16 is the course row's value, and caption 6 is the same row's caption.
    QLabel* cog = panel.valueLabel(16);
    EXPECT_EQ(panel.captionLabel(6)->text(), "COG :");
    // As high as the other rows (18 pixels at the window's default size,
    // more where the rows' texts grow).
    const int rowHeight = panel.valueLabel(15)->height();
    // In compass mode the course value shrinks to x 39 with width 68, ending at 107. The heading
    // (x 110) and the variation (x 181) share its row.
    EXPECT_EQ(cog->geometry(), QRect(39, cog->y(), 68, rowHeight));
    EXPECT_TRUE(panel.headingLabel()->isVisible());
    EXPECT_EQ(panel.headingLabel()->pos(), QPoint(110, cog->y()));
    EXPECT_EQ(panel.variationLabel()->pos(), QPoint(181, cog->y()));

    r.courseRow = CourseRowMode::Plain;
    panel.showReadouts(r);
    EXPECT_EQ(panel.captionLabel(6)->text(), "Course (COG) :");
    // Plain mode returns the value to x 101 with width 143 and hides the heading.
    EXPECT_EQ(cog->geometry(), QRect(101, cog->y(), 143, rowHeight));
    EXPECT_FALSE(panel.headingLabel()->isVisible());

    // A compass receiver's row survives every resize.
    compass = true;
    panel.resize(NaviInfoPanel::PanelWidth, 400);
    QApplication::processEvents();
    EXPECT_EQ(panel.captionLabel(6)->text(), "COG :");
    EXPECT_EQ(panel.headingLabel()->y(), panel.valueLabel(16)->y());
}

TEST_F(NaviPanel, TheDockedSpeedChartTakesTheTopAndTheRowsFollow)
{
    // The ninth row's y before the chart docks, kept for comparison afterwards.
    const int tall = panel.valueLabel(19)->y();
    SpeedChartValues chart;
    chart.docked = true;
    chart.visible = true;
    chart.maxLabel = "Max Speed :0.0 Km/H ";
    // Set before showSpeedChart, so the relayout it triggers already lays out for the docked
    // chart.
    docked = true;
    panel.showSpeedChart(chart);
    QApplication::processEvents();
    EXPECT_TRUE(panel.speedPart()->isVisible());
    // The chart sits at the top, and the read-out part starts below the chart's height.
    EXPECT_LE(panel.speedPart()->y(), 2);
    EXPECT_GE(panel.readoutPart()->y(), NaviInfoPanel::SpeedChartHeight);
    EXPECT_LT(panel.valueLabel(19)->y(), tall) << "the rows close up in the smaller read-out part";

    chart.visible = false;
    panel.showSpeedChart(chart);
    QApplication::processEvents();
    EXPECT_FALSE(panel.speedPart()->isVisible());
}

// The lines under the rows: below their row, inside the room to the next row,
// never over another label; only those with a text; none where the rows
// leave no room (the compact three columns).
TEST_F(NaviPanel, LinesUnderTheRowsWhereThereIsRoom)
{
    NavigationReadouts r;
    r.lbSigmaLat = "0.81 m";
    r.lbEllipsoid = "ellipsoid 115.0 m";
    r.lbSigmaHeight = "1.40 m";
    r.lbQuality = "RTK fixed";
    r.lbFixHeld = "00:12:03";
    panel.showReadouts(r);
    QApplication::processEvents();
    EXPECT_EQ(panel.captionLabel(8)->text(), "UTC (rcv):");
    // A Greek small sigma and a space lead each sigma text.
    const QString sigma = QStringLiteral("\u03C3 ");
    const struct {
        int tag;
        QString text;
    } cases[] = {
        {11, sigma + "0.81 m"},
        {12, QString()},   // no longitude sigma sent: no line
        {13, "ellipsoid 115.0 m, " + sigma + "1.40 m"},
        {14, "RTK fixed, held 00:12:03"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        // The detail line for each value row; it must exist even when it has no text.
        QLabel* line = panel.detailLabel(c.tag);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->text(), c.text);
        EXPECT_EQ(line->isVisible(), !c.text.isEmpty());
        // The value's tooltip carries the same text, so the text stays reachable when the line is
        // hidden.
        EXPECT_EQ(panel.valueLabel(c.tag)->toolTip(), c.text) << "reachable at any size";
        // Value labels are positioned inside readoutPart, so their places are mapped into panel
        // coordinates before comparing them with the line. Caption tag - 9 starts the following
        // row; for tag 11, that is caption 2.
        const QRect value(panel.readoutPart()->mapTo(&panel, panel.valueLabel(c.tag)->pos()),
                          panel.valueLabel(c.tag)->size());
        const QRect next(panel.readoutPart()->mapTo(&panel, panel.captionLabel(c.tag - 9)->pos()),
                         panel.captionLabel(c.tag - 9)->size());
        // The line starts on the first pixel row below the value label.
        EXPECT_EQ(line->y(), value.bottom() + 1) << "right under its row";
        EXPECT_FALSE(line->geometry().intersects(value));
        EXPECT_FALSE(line->geometry().intersects(next)) << "clear of the next row";
    }

    // The window's default size (rows 23 px apart) and the compact form
    // leave no room: the tooltips alone carry the texts.
    for (const int height : {235, 150}) {
        panel.resize(NaviInfoPanel::PanelWidth, height);
        QApplication::processEvents();
        for (int tag = 11; tag <= 14; ++tag)
            EXPECT_FALSE(panel.detailLabel(tag)->isVisible()) << height << " " << tag;
    }
    EXPECT_EQ(panel.valueLabel(14)->toolTip(), "RTK fixed, held 00:12:03");
}

TEST_F(NaviPanel, TextsGrowWithTheRowsWithinReasonAndStillFit)
{
    NavigationReadouts r;
    // The string is split after \xB0 so the following digits are not read into the same hex
    // escape.
    r.lbLat = "N  25\xB0" "03'43.200\"";   // the receiver's bytes, Latin-1
    r.lbLon = "E 121\xB0" "33'49.320\"";
    r.lbAlt = "100.0 m";
    r.lbFix = "3D Fix";
    r.lbSOG = "123.4 Km/H ";
    r.lbSVCNT = "12";
    r.lbGPSTime = "2026/12/13 22:48:19";
    r.lbLocalTime = "2026/12/14 06:48:19";
    r.lbSigmaLat = "0.81 m";
    r.lbSigmaLon = "0.64 m";
    r.lbEllipsoid = "ellipsoid 115.0 m";
    r.lbSigmaHeight = "1.40 m";
    r.lbQuality = "RTK fixed";
    r.lbFixHeld = "00:12:03";
    panel.showReadouts(r);
    // The heights rise from case to case, which the "never smaller in a taller panel" check relies
    // on.
    const struct {
        int height;
        bool grows;   // the rows' texts larger than their own size
        bool lines;   // the lines under the rows shown
    } cases[] = {
        {235, false, false},   // the window's default size
        {300, false, true},
        {370, true, true},     // 1400 x 820
        {500, true, true},     // maximised on a 1920 x 1080 screen
        {900, true, true},     // a 4K screen
    };
    // The texts' sizes at the window's default size.
    panel.resize(NaviInfoPanel::PanelWidth, 235);
    QApplication::processEvents();
    std::map<const QLabel*, int> own;
    for (const QLabel* label : panel.findChildren<QLabel*>())
        own[label] = label->font().pixelSize();
    int lastAltitude = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        panel.resize(NaviInfoPanel::PanelWidth, c.height);
        QApplication::processEvents();
        const int altitude = panel.valueLabel(13)->font().pixelSize();
        // The altitude value (tag 13) and caption 3 grow past 13 and 12 pixels only in the cases
        // marked grows. The cap of 13 × 1.4 = 18.2 lets the altitude reach 18 pixels at most.
        EXPECT_EQ(altitude > 13, c.grows);
        EXPECT_EQ(panel.captionLabel(3)->font().pixelSize() > 12, c.grows);
        EXPECT_LE(altitude, 13 * 1.4) << "within reason";
        EXPECT_GE(altitude, lastAltitude) << "never smaller in a taller panel";
        lastAltitude = altitude;
        // Every visible label with text must be at least its own size. Labels whose text grew,
        // detail lines and sigma labels must also fit: text width within the label, and label
        // height at least the font's ascent plus descent, less one pixel.
        for (QLabel* label : panel.findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            EXPECT_GE(label->font().pixelSize(), own[label]) << label->objectName().toStdString();
            // The lines under the rows fit at any size; a row's text that
            // has grown fits its label.
            if (label->font().pixelSize() == own[label] && !label->objectName().endsWith(QStringLiteral("Detail")) &&
                !label->objectName().startsWith(QStringLiteral("lbSigma")))
                continue;
            const QFontMetrics metrics(label->font());
            EXPECT_LE(metrics.horizontalAdvance(label->text()), label->width()) << label->objectName().toStdString();
            EXPECT_GE(label->height(), metrics.ascent() + metrics.descent() - 1) << label->objectName().toStdString();
        }
        // Where lines show, each must stay clear of its own value label and of the next row's
        // value label (tag + 1).
        for (int tag = 11; tag <= 14; ++tag) {
            QLabel* line = panel.detailLabel(tag);
            EXPECT_EQ(line->isVisible(), c.lines) << tag;
            if (!c.lines)
                continue;
            const QRect value(panel.readoutPart()->mapTo(&panel, panel.valueLabel(tag)->pos()),
                              panel.valueLabel(tag)->size());
            const QRect next(panel.readoutPart()->mapTo(&panel, panel.valueLabel(tag + 1)->pos()),
                             panel.valueLabel(tag + 1)->size());
            EXPECT_FALSE(line->geometry().intersects(value)) << tag;
            EXPECT_FALSE(line->geometry().intersects(next)) << tag << " clear of the next row";
        }
    }
}

TEST_F(NaviPanel, SpeedChartDrawsItsPointsInYellow)
{
    SpeedChartValues chart;
    chart.visible = true;
    chart.leftAxisMax = 22;
    // The last sample is set to 18.52 on a left axis that reaches 22.
    chart.y.back() = 18.52f;
    SpeedChartPlot& plot = *panel.speedPlot();
    plot.resize(248, 116);
    plot.setValues(chart);
    const QImage image = plot.grab().toImage();
    // pointAt maps sample index 29 and the value to a pixel, and that pixel must be yellow. Eight
    // pixels above sample 5's zero point must be the black background.
    const QPoint last = plot.pointAt(29, 18.52f).toPoint();
    EXPECT_EQ(image.pixelColor(last), QColor(Qt::yellow));
    EXPECT_EQ(image.pixelColor(plot.pointAt(5, 0).toPoint() + QPoint(0, -8)), QColor(Qt::black));
}

TEST_F(NaviPanel, DoubleClicksAreReported)
{
    // Four counters, each freed together with the panel.
    const Counter& coordinate = *Count(&panel, &NaviInfoPanel::coordinateDoubleClicked);
    const Counter& caption = *Count(&panel, &NaviInfoPanel::captionDoubleClicked);
    const Counter& time = *Count(&panel, &NaviInfoPanel::timeDoubleClicked);
    const Counter& speed = *Count(&panel, &NaviInfoPanel::speedDoubleClicked);
    auto doubleClick = [](QWidget* w) {
        // The event is sent straight to the widget at its local point (3, 3).
        QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    // Latitude and longitude values count as coordinate double-clicks (2), and caption 2 counts as
    // a caption one. Row 9's value counts as time. Caption 5, value 15 and the speed plot count as
    // speed (3), and altitude emits nothing.
    doubleClick(panel.valueLabel(11));
    doubleClick(panel.valueLabel(12));
    doubleClick(panel.captionLabel(2));
    doubleClick(panel.valueLabel(19));
    doubleClick(panel.captionLabel(5));
    doubleClick(panel.valueLabel(15));
    doubleClick(panel.speedPlot());
    doubleClick(panel.valueLabel(13));   // altitude: nothing
    EXPECT_EQ(coordinate.count(), 2);
    EXPECT_EQ(caption.count(), 1);
    EXPECT_EQ(time.count(), 1);
    EXPECT_EQ(speed.count(), 3);
}

TEST_F(NaviPanel, ChildPlacementsNameEveryControlWithItsTag)
{
    const std::vector<NaviChild> children = panel.childPlacements();
    // find returns a default NaviChild when no name matches, so a missing control fails on its tag
    // or left.
    auto find = [&](const std::string& name) {
        for (const auto& c : children)
            if (c.name == name)
                return c;
        return NaviChild{};
    };
    EXPECT_EQ(find("lbLat").tag, 11);
    EXPECT_EQ(find("lbLat").left, 101);
    EXPECT_EQ(find("Label10").tag, 9);
    EXPECT_EQ(find("plDOP").tag, 10);
}

// --- listing docking ---------------------------------------------------------

TEST(ListingDock, OnlyTheMotionSensorsViewDocks)
{
    QWidget window;
    auto* site = new ListingDockSite(&window);
    // Gives the site a layout before anything is dropped.
    new QVBoxLayout(site);
    QWidget plGL;
    plGL.setObjectName(QStringLiteral("plGL"));
    QWidget other;
    other.setObjectName(QStringLiteral("plFM"));
    window.show();

    // Builds a drag carrying a panel name under DockPanelMimeType and reports whether the site
    // accepted the enter event.
    auto offer = [&](const QString& name) {
        QMimeData mime;
        mime.setData(QLatin1String(DockPanelMimeType), name.toUtf8());
        QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // Cleared first, so isAccepted reflects only the site's own handling.
        enter.ignore();
        QApplication::sendEvent(site, &enter);
        return enter.isAccepted();
    };
    // The motion-sensors view "plGL" is accepted; "plFM" and an empty name are refused.
    EXPECT_TRUE(offer(QStringLiteral("plGL")));
    EXPECT_FALSE(offer(QStringLiteral("plFM")));
    EXPECT_FALSE(offer(QString()));
    // The right name sent as plain text, rather than under the dock MIME type, is refused as well.
    QMimeData text;
    text.setText(QStringLiteral("plGL"));
    QDragEnterEvent plain(QPoint(5, 5), Qt::MoveAction, &text, Qt::LeftButton, Qt::NoModifier);
    plain.ignore();
    QApplication::sendEvent(site, &plain);
    EXPECT_FALSE(plain.isAccepted()) << "only a panel offered for docking";

    // Dropping "plGL" must emit panelDocked once and leave the widget named plGL parented to the
    // site.
    const Counter& docked = *Count(site, &ListingDockSite::panelDocked);
    QMimeData mime;
    mime.setData(QLatin1String(DockPanelMimeType), QByteArray("plGL"));
    QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(site, &drop);
    EXPECT_EQ(docked.count(), 1);
    EXPECT_EQ(plGL.parentWidget(), site);
    plGL.setParent(nullptr);   // the stack object is freed by its own scope
}

} // namespace
} // namespace tarvos
