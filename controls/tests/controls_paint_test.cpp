// The meter and the odometer paint what their properties say: pixels read
// back from offscreen renderings.
#include "controls/speed_instrument.h"
#include "controls/ss_odometer.h"
#include "controls/ws_meter_x.h"
#include "testing/fake_scheduler.h"

#include <QImage>

#include <cmath>

#include <gtest/gtest.h>

namespace tarvos {
namespace {

// A meter over a plain background, as it lies over the dial.
class MeterOverBackground : public ::testing::Test {
protected:
    // The background is the meter's own size and the meter sits at (0, 0), so meter coordinates
    // are image coordinates.
    MeterOverBackground()
    {
        background.resize(215, 215);
        background.setAutoFillBackground(true);
        QPalette pal = background.palette();
        pal.setColor(QPalette::Window, QColor(20, 40, 60));
        background.setPalette(pal);
        meter = new TwsMeterX(&background);
        meter->move(0, 0);
    }
    // grab paints the background and the meter over it into a pixmap.
    QImage render() { return background.grab().toImage(); }
    // True when the colour is at the point or next to it.
    static bool Near(const QImage& image, QPoint p, const QColor& colour)
    {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (image.pixelColor(p + QPoint(dx, dy)) == colour)
                    return true;
        return false;
    }
    QWidget background;
    TwsMeterX* meter = nullptr;
};

TEST_F(MeterOverBackground, DefaultsOfANewMeter)
{
    TwsMeterX fresh;
    EXPECT_EQ(fresh.Heading(), 90);
    EXPECT_EQ(fresh.NeedleLength(), 90);
    EXPECT_EQ(fresh.NeedleLen0(), 0);
    EXPECT_EQ(fresh.NeedleWidth(), 2);
    EXPECT_EQ(fresh.Color(), QColor(Qt::gray));
    EXPECT_EQ(fresh.Size(), 184);
    EXPECT_EQ(fresh.height(), 184);
    // A new meter is 184 pixels square and sits at (100, 100).
    EXPECT_EQ(fresh.pos(), QPoint(100, 100));
    EXPECT_EQ(fresh.OuterCircleWidth(), 2);
    EXPECT_EQ(fresh.CenterCircleWidth(), 23);
    EXPECT_EQ(fresh.CenterCircleColor(), QColor(Qt::black));
    EXPECT_EQ(fresh.NeedleColor(), QColor(Qt::black));
    EXPECT_EQ(fresh.ArrAngle(), 0);
    EXPECT_EQ(fresh.ArrLen(), 10);
    EXPECT_EQ(fresh.ArrAngleLen(), 90);
    EXPECT_FALSE(fresh.ArrFill());
    EXPECT_EQ(fresh.ArrFillColor(), QColor(Qt::yellow));
}

TEST_F(MeterOverBackground, SpeedNeedleEndsWhereItsHeadingPoints)
{
    // The speed needle's settings.
    meter->SetSize(215);
    meter->SetNeedleLength(57);
    meter->SetNeedleWidth(2);
    meter->SetColor(QColor(177, 228, 179));
    meter->SetCenterCircleWidth(12);
    meter->SetCenterCircleColor(QColor(128, 0, 128));
    meter->SetNeedleColor(QColor(255, 128, 128));
    const QColor needle(255, 128, 128);
    // For each heading, the end at radius 57 and a point at 30 must show the needle colour, and
    // radius 62 must not.
    for (int heading : {226, 360, 316, 135}) {
        SCOPED_TRACE(heading);
        meter->SetHeading(heading);
        const QImage image = render();
        const QPoint end = meter->PolarPoint(heading, 57);
        EXPECT_TRUE(Near(image, end, needle));
        EXPECT_FALSE(Near(image, meter->PolarPoint(heading, 62), needle)) << "not beyond its length";
        EXPECT_TRUE(Near(image, meter->PolarPoint(heading, 30), needle));
    }
    // Zero points to the lower left, 360 straight up from the centre (107, 108).
    EXPECT_EQ(meter->PolarPoint(226, 57), QPoint(66, 148));
    EXPECT_EQ(meter->PolarPoint(360, 57), QPoint(107, 51));
    const QImage image = render();
    // The last heading (135) points to the lower right: the hub's upper left is clear.
    EXPECT_EQ(image.pixelColor(104, 105), QColor(177, 228, 179)) << "the hub's fill";
    // A corner outside the meter's circle keeps the background colour.
    EXPECT_EQ(image.pixelColor(5, 5), QColor(20, 40, 60)) << "the background shows through";
    // Changing the colour must repaint the hub.
    meter->SetColor(QColor(255, 0, 128));
    EXPECT_EQ(render().pixelColor(104, 105), QColor(255, 0, 128));
}

TEST_F(MeterOverBackground, CourseArrowIsAFilledHeadOnTheRing)
{
    meter->SetSize(215);
    meter->SetNeedleLength(82);
    meter->SetNeedleLen0(80);
    meter->SetNeedleWidth(1);
    meter->SetCenterCircleWidth(2);
    meter->SetArrAngle(4);
    meter->SetArrLen(8);
    meter->SetArrAngleLen(78);
    meter->SetArrFill(true);
    meter->SetArrFillColor(Qt::yellow);
    meter->SetNeedleColor(Qt::yellow);
    meter->SetHeading(90);
    QImage image = render();
    // Radius 84 lies inside the head. The tip is looked for at 90, the needle's 82 plus ArrLen 8.
    EXPECT_EQ(image.pixelColor(meter->PolarPoint(90, 84)), QColor(Qt::yellow)) << "inside the head";
    EXPECT_TRUE(Near(image, meter->PolarPoint(90, 90), QColor(Qt::yellow))) << "the tip";
    // The needle starts at 80, so radius 60 must not be yellow.
    EXPECT_NE(image.pixelColor(meter->PolarPoint(90, 60)), QColor(Qt::yellow)) << "no needle inside the ring";

    // Without the fill only the outline is drawn.
    meter->SetArrFill(false);
    meter->SetNeedleColor(Qt::red);
    image = render();
    // Without the fill, the point inside the head shows the background.
    EXPECT_EQ(image.pixelColor(meter->PolarPoint(90, 84)), QColor(20, 40, 60));
}

// --- odometer ----------------------------------------------------------------

class OdometerPaint : public ::testing::Test {
protected:
    // The same counter settings as the instrument. With 4 digits of 15 × 20 the widget is 60 × 20.
    OdometerPaint() : odometer(scheduler)
    {
        OdometerCounter& c = odometer.counter();
        c.SetAnimationType(TAnimationType::atAsynchronous);
        c.SetFrameInterval(100);
        odometer.SetDigitCount(4);
        c.SetRedDigitCount(1);
    }
    // The pixels of digit position i.
    QImage digit(const QImage& frame, int i) { return frame.copy(i * 15, 0, 15, 20); }
    testing::FakeScheduler scheduler;
    TssOdometer odometer;
};

TEST_F(OdometerPaint, GlyphStripsAndTheRedLastDigit)
{
    // 17 glyphs of 20 rows make 340 rows.
    EXPECT_EQ(DigitStrip(false).size(), QSize(15, 340));
    EXPECT_EQ(DigitStrip(true).size(), QSize(15, 340));
    EXPECT_EQ(odometer.size(), QSize(60, 20));
    // 123 in four digits is 0, 1, 2, 3. Glyph n starts at row 20 × n, and only the last digit is
    // drawn from the red strip.
    odometer.SetValue(123);
    const QImage frame = odometer.FrameImage();
    const QImage strip = DigitStrip(false).toImage();
    const QImage red = DigitStrip(true).toImage();
    EXPECT_EQ(digit(frame, 0), strip.copy(0, 0, 15, 20));
    EXPECT_EQ(digit(frame, 1), strip.copy(0, 20, 15, 20));
    EXPECT_EQ(digit(frame, 2), strip.copy(0, 40, 15, 20));
    EXPECT_EQ(digit(frame, 3), red.copy(0, 60, 15, 20)) << "the 3 in red";
    EXPECT_NE(red.copy(0, 60, 15, 20), strip.copy(0, 60, 15, 20));
}

TEST_F(OdometerPaint, CountingUpTheNewDigitRisesFromBelow)
{
    odometer.SetValue(122);
    // With twenty frames of 100, the roll from 2 to 3 takes 2000 units, so the second advance ends
    // it on rows 60–79.
    odometer.SetValue(123);
    scheduler.advance(1000);   // ten of the twenty frames
    const QImage red = DigitStrip(true).toImage();
    // Halfway from the 2 (rows 40-59) to the 3 below it (rows 60-79).
    EXPECT_EQ(digit(odometer.FrameImage(), 3), red.copy(0, 50, 15, 20));
    scheduler.advance(1000);
    EXPECT_EQ(digit(odometer.FrameImage(), 3), red.copy(0, 60, 15, 20));
}

// --- the instrument ------------------------------------------------------------

TEST(SpeedInstrumentView, UnitDialLabelsAndMeters)
{
    testing::FakeScheduler scheduler;
    SpeedInstrument instrument(scheduler);
    // Unit 1 sets the unit text and both label colours; unit 2 then changes the text and the unit
    // label's colour.
    instrument.showUnit(1);
    EXPECT_EQ(instrument.unitLabel()->text(), "Ml/H");
    EXPECT_EQ(instrument.unitLabel()->palette().color(QPalette::WindowText), QColor(0, 128, 64));
    EXPECT_EQ(instrument.makerLabel()->palette().color(QPalette::WindowText), QColor(0, 64, 128));
    instrument.showUnit(2);
    EXPECT_EQ(instrument.unitLabel()->text(), "Knot");
    EXPECT_EQ(instrument.unitLabel()->palette().color(QPalette::WindowText), QColor(Qt::yellow));

    // isVisible is true only once the window is shown, which makes the hidden needles testable.
    instrument.show();
    EXPECT_FALSE(instrument.speedNeedle()->isVisible());
    EXPECT_FALSE(instrument.courseArrow()->isVisible());
    EXPECT_FALSE(instrument.headingArrow()->isVisible());
    // The compass arrow is left at its defaults, so only the needle and the course arrow are set.
    MeterValues v;
    v.needleVisible = true;
    v.needleHeading = 316;
    v.courseVisible = true;
    v.courseHeading = 45;
    v.counter = 1210;
    instrument.showMeter(v);
    EXPECT_TRUE(instrument.speedNeedle()->isVisible());
    EXPECT_EQ(instrument.speedNeedle()->Heading(), 316);
    EXPECT_EQ(instrument.courseArrow()->Heading(), 45);
    EXPECT_EQ(instrument.odometer()->Value(), 1210u);

    // The needle over the dial, grabbed as the window shows it.
    const QImage image = instrument.grab().toImage();
    const QPoint end = instrument.speedNeedle()->PolarPoint(316, 57);
    bool found = false;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            found = found || image.pixelColor(end + QPoint(dx, dy)) == QColor(255, 128, 128);
    EXPECT_TRUE(found);
    // Once the connection has ended the last speed stays, greyed.
    v.greyed = true;
    instrument.showMeter(v);
    const QImage greyed = instrument.grab().toImage();
    bool kept = false;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const QColor was = image.pixelColor(end + QPoint(dx, dy));
            const QColor now = greyed.pixelColor(end + QPoint(dx, dy));
            if (was == QColor(255, 128, 128)) {
                // Under the veil, the needle's pixels must lose more than half their saturation.
                // They must still differ from the dial 40 pixels above the centre, so the needle
                // stays visible.
                EXPECT_LT(now.hsvSaturation(), was.hsvSaturation() / 2);
                kept = kept || now != greyed.pixelColor(instrument.rect().center() + QPoint(0, -40));
            }
        }
    EXPECT_TRUE(kept) << "the needle is still seen";
    EXPECT_EQ(instrument.odometer()->Value(), 1210u);
    v.greyed = false;
    instrument.showMeter(v);
    // With the veil hidden again, the picture must match the live one exactly.
    EXPECT_EQ(instrument.grab().toImage(), image) << "live again";
    // The three dials differ.
    EXPECT_NE(DialFace(0).toImage(), DialFace(1).toImage());
    EXPECT_NE(DialFace(1).toImage(), DialFace(2).toImage());
}


TEST(SpeedInstrumentView, GrowsAsAWholeWithItsRoom)
{
    testing::FakeScheduler scheduler;
    SpeedInstrument instrument(scheduler);
    MeterValues v;
    v.needleVisible = true;
    v.needleHeading = 316;
    v.counter = 123;
    instrument.showMeter(v);
    instrument.show();
    const QImage own = instrument.grab().toImage();
    const QPoint end = instrument.speedNeedle()->PolarPoint(316, 57);
    const QPoint mid = instrument.speedNeedle()->PolarPoint(316, 30);
    // valid() guards the neighbourhood, because reach 2 can step outside the image.
    auto near = [](const QImage& image, QPoint p, const QColor& colour, int reach) {
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx)
                if (image.valid(p + QPoint(dx, dy)) && image.pixelColor(p + QPoint(dx, dy)) == colour)
                    return true;
        return false;
    };
    ASSERT_TRUE(near(own, end, QColor(255, 128, 128), 1));

    // Twice as large: every part twice its size at twice its place.
    instrument.resize(434, 426);
    const QImage twice = instrument.grab().toImage();
    EXPECT_EQ(instrument.dialLabel()->geometry(), QRect(4, 4, 422, 422));
    EXPECT_EQ(instrument.odometer()->geometry(), QRect(154, 304, 120, 40));
    EXPECT_EQ(instrument.makerLabel()->font().pixelSize(), 20);
    EXPECT_EQ(instrument.unitLabel()->font().pixelSize(), 22);
    EXPECT_TRUE(near(twice, end * 2, QColor(255, 128, 128), 2)) << "the needle reaches twice as far";
    EXPECT_TRUE(near(twice, mid * 2, QColor(255, 128, 128), 2));
    // The needle is twice as long, so its own-size end point falls on the needle's middle rather
    // than its tip; only the tip colour is checked.
    EXPECT_FALSE(near(twice, end, QColor(255, 128, 128), 1)) << "not the needle of the instrument's own size";
    // The dial is drawn for its size: the same picture as its own size,
    // not a copy of it with blocks of four equal pixels.
    const QImage dial = instrument.dialLabel()->grab().toImage();
    const QImage ownDial = DialFace(0, DialSide, 1.0).toImage();
    int differing = 0;
    // Counts 2 × 2 blocks whose top-left pixel differs from its right or lower neighbour. A
    // doubled bitmap would make every block uniform and count none.
    for (int y = 0; y + 1 < dial.height(); y += 2)
        for (int x = 0; x + 1 < dial.width(); x += 2)
            differing += dial.pixel(x, y) != dial.pixel(x + 1, y) || dial.pixel(x, y) != dial.pixel(x, y + 1);
    EXPECT_GT(differing, 1000);
    EXPECT_EQ(dial.size(), ownDial.size() * 2);
    // The counter shows the same digits, drawn twice as large.
    const QImage counter = instrument.odometer()->grab().toImage();
    EXPECT_EQ(counter.size(), QSize(120, 40));
    // The 120 × 40 counter is reduced smoothly back to 60 × 20. The mean grey difference per pixel
    // must stay under 40 of 255.
    const QImage reduced = counter.scaled(60, 20, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage ownCounter = instrument.odometer()->FrameImage();
    long difference = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x)
            difference += std::abs(qGray(reduced.pixel(x, y)) - qGray(ownCounter.pixel(x, y)));
    EXPECT_LT(difference / (60 * 20), 40) << "the same digits";

    // A room of another shape: the largest whole instrument, in the middle.
    instrument.resize(700, 320);
    const double scale = 320.0 / 213;
    EXPECT_DOUBLE_EQ(instrument.scale(), scale);
    const QRect dialAt = instrument.dialLabel()->geometry();
    EXPECT_NEAR(dialAt.width(), 211 * scale, 1);
    EXPECT_NEAR(dialAt.center().x(), 350, 2);
    for (QWidget* part : instrument.findChildren<QWidget*>()) {
        // The meters' squares reach past the instrument's height at any size.
        if (part->isVisible() && part->objectName() != QStringLiteral("meterVeil") && !qobject_cast<TwsMeterX*>(part)) {
            EXPECT_TRUE(instrument.rect().contains(part->geometry())) << part->objectName().toStdString();
        }
    }

    // Back at its own size it is drawn as before.
    instrument.resize(217, 213);
    EXPECT_EQ(instrument.grab().toImage(), own);
}

} // namespace
} // namespace tarvos
