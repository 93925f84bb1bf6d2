// At twice the scale (QT_SCALE_FACTOR=2) the pictures drawn by code have a
// device pixel of their own for every screen pixel: an edge steps in one
// device pixel, where a 1x bitmap shown twice as large steps in two (or is
// smeared over two).
#include "controls/speed_instrument.h"
#include "controls/ss_odometer.h"
#include "instruments/instrument_images.h"
#include "instruments/motion_window.h"
#include "testing/fake_scheduler.h"

#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace tarvos {
namespace {

// Aligned blocks of 2 x 2 device pixels that are not one colour: none in a
// 1x bitmap enlarged pixel by pixel.
int MixedBlocks(const QImage& image)
{
    int mixed = 0;
    for (int y = 0; y + 1 < image.height(); y += 2)
        for (int x = 0; x + 1 < image.width(); x += 2) {
            const QRgb c = image.pixel(x, y);
            mixed += image.pixel(x + 1, y) != c || image.pixel(x, y + 1) != c || image.pixel(x + 1, y + 1) != c;
        }
    return mixed;
}

// The largest change of grey between neighbouring pixels, across or down:
// a 1x bitmap enlarged smoothly spreads every edge over two pixels.
int SharpestStep(const QImage& image)
{
    int step = 0;
    for (int y = 0; y + 1 < image.height(); ++y)
        for (int x = 0; x + 1 < image.width(); ++x) {
            const int g = qGray(image.pixel(x, y));
            step = std::max({step, std::abs(g - qGray(image.pixel(x + 1, y))), std::abs(g - qGray(image.pixel(x, y + 1)))});
        }
    return step;
}

struct Picture {
    const char* what;
    QImage atTwo;   // as the screen shows it
    QImage atOne;   // the same picture drawn at 1x
};

void ExpectSharp(const Picture& p)
{
    SCOPED_TRACE(p.what);
    ASSERT_FALSE(p.atTwo.isNull());
    EXPECT_EQ(p.atTwo.width(), 2 * p.atOne.width()) << "a device pixel for every screen pixel";
    EXPECT_EQ(p.atTwo.height(), 2 * p.atOne.height());
    EXPECT_GT(MixedBlocks(p.atTwo), p.atTwo.width() * p.atTwo.height() / 4 / 50) << "not a 1x bitmap doubled";
    EXPECT_GE(SharpestStep(p.atTwo) * 4, SharpestStep(p.atOne) * 3) << "edges as sharp as at 1x";
}

class ScaleTwo : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(qGuiApp->devicePixelRatio(), 2.0) << "runs with QT_SCALE_FACTOR=2 in its environment";
    }
};

TEST_F(ScaleTwo, TheSpeedInstrumentsDialAndCounter)
{
    testing::FakeScheduler scheduler;
    SpeedInstrument instrument(scheduler);
    MeterValues v;
    v.counter = 1234;
    instrument.showMeter(v);
    instrument.show();
    ExpectSharp({"dial", instrument.dialLabel()->grab().toImage(), DialFace(0, DialSide, 1.0).toImage()});
    ExpectSharp({"counter", instrument.odometer()->grab().toImage(), instrument.odometer()->FrameImage()});
    // A rolling digit is drawn sharp at every step of its roll.
    instrument.odometer()->SetValue(1235);
    scheduler.advance(500);
    ExpectSharp({"rolling counter", instrument.odometer()->grab().toImage(), instrument.odometer()->FrameImage()});
}

TEST_F(ScaleTwo, TheMotionSensorWindowsPictures)
{
    LedColumn leds;
    leds.setLeds(0b101);
    leds.show();
    QImage ledsAtOne(leds.size(), QImage::Format_RGB32);
    {
        // The column at 1x: the strip's cells, drawn for one pixel each.
        const QImage strip = LedStrip().toImage();
        ASSERT_EQ(strip.devicePixelRatio(), 2.0);
        ledsAtOne = strip.scaled(strip.size() / 2, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                        .copy(0, 0, LedCell, LedCell);
    }
    ExpectSharp({"LED", leds.grab().toImage().copy(0, 0, 2 * LedCell, 2 * LedCell), ledsAtOne});

    IntensityGauge gauge;
    gauge.setMaskHeight(0);
    gauge.show();
    const QImage gaugeAtTwo = gauge.grab().toImage();
    ExpectSharp({"intensity gauge", gaugeAtTwo,
                 gaugeAtTwo.scaled(gaugeAtTwo.size() / 2, Qt::IgnoreAspectRatio, Qt::FastTransformation)});
}

TEST_F(ScaleTwo, TheFmMonitorsTuningGlyphs)
{
    for (TuneGlyph glyph : {TuneGlyph::SearchDown, TuneGlyph::Stay, TuneGlyph::SearchUp}) {
        const QIcon icon = TuneIcon(glyph);
        const QImage atTwo = icon.pixmap(QSize(20, 20), 2.0).toImage();
        ExpectSharp({"tuning glyph", atTwo, atTwo.scaled(20, 20, Qt::IgnoreAspectRatio, Qt::FastTransformation)});
    }
}

} // namespace
} // namespace tarvos
