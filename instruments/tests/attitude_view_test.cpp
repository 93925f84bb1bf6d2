// The 3D attitude view on a real X server with OpenGL (run under xvfb-run):
// the attitudes the receiver reports, decoded as the program decodes them,
// turn the model on the screen.
#include "instruments/attitude_view.h"

#include "presentation/motion_sensor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace tarvos {
namespace {

std::string Nmea(const std::string& body)
{
    unsigned x = 0;
    for (char c : body)
        x ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", x);
    return "$" + body + tail;
}

// The attitude sentence of a level body with the given heading (degrees
// clockwise from north), in thousandths.
std::string HeadingSentence(double degrees)
{
    const double r = degrees * 3.14159265358979 / 180.0;
    const int c = static_cast<int>(std::lround(1000 * std::cos(r)));
    const int s = static_cast<int>(std::lround(1000 * std::sin(r)));
    // Rows: the body's forward, right and down axes in north-east-down terms.
    return Nmea("PVZR,245,2," + std::to_string(c) + "," + std::to_string(s) + ",0," + std::to_string(-s) + "," +
                std::to_string(c) + ",0,0,0,1000");
}

// The same turned over: upside down, heading north.
std::string UpsideDownSentence() { return Nmea("PVZR,245,2,1000,0,0,0,-1000,0,0,0,-1000"); }

QImage Render(AttitudeView& view, const std::string& sentence)
{
    MotionSensor sensor;
    sensor.ApplyAttitude(sentence);
    view.setModelMatrix(sensor.ModelMatrix);
    return view.grabFramebuffer();
}

int DifferentPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return a.width() * a.height();
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                ++count;
    return count;
}

TEST(AttitudeView, TheModelTurnsWithTheReportedAttitude)
{
    if (!AttitudeView::Available())
        GTEST_SKIP() << "no OpenGL on platform " << QGuiApplication::platformName().toStdString();
    AttitudeView view;
    view.resize(188, 188);
    view.show();
    QElapsedTimer clock;
    clock.start();
    while (!view.isValid() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(view.isValid());

    const QImage north = Render(view, HeadingSentence(0));
    ASSERT_EQ(north.size(), QSize(188, 188));
    // The same attitude draws the same picture.
    EXPECT_EQ(DifferentPixels(north, Render(view, HeadingSentence(0))), 0);

    // Each other attitude moves a visible part of the model.
    struct Case {
        const char* name;
        std::string sentence;
    };
    const Case cases[] = {{"east", HeadingSentence(90)},
                          {"south", HeadingSentence(180)},
                          {"west", HeadingSentence(270)},
                          {"upside down", UpsideDownSentence()}};
    std::vector<QImage> pictures{north};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage picture = Render(view, c.sentence);
        for (const QImage& before : pictures)
            EXPECT_GT(DifferentPixels(picture, before), 150);
        pictures.push_back(picture);
    }
    // Back to north: the first picture again.
    EXPECT_EQ(DifferentPixels(north, Render(view, HeadingSentence(0))), 0);
}

} // namespace
} // namespace tarvos
