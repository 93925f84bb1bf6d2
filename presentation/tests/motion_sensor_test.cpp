// The motion-sensor window's values from the compass receivers' sentences.
#include "presentation/motion_sensor.h"

#include "testing/core_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tarvos {
namespace {

using testing::Nmea;

// "$PVZR,245,1" with the given fields.
std::string Info(int heading, int status, int intensity, int x, int y, int z, int alarm)
{
    return Nmea("PVZR,245,1," + std::to_string(heading) + "," + std::to_string(status) + "," +
                std::to_string(intensity) + "," + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) +
                ",0,0," + std::to_string(alarm));
}

// "$PVZR,245,2" with a matrix of integers.
std::string Attitude(const std::array<std::array<int, 3>, 3>& m)
{
    std::string body = "PVZR,245,2";
    for (const auto& row : m)
        for (int v : row)
            body += "," + std::to_string(v);
    return Nmea(body);
}

// The sensor's matrix (north-east-down) of a body turned by heading degrees,
// in thousandths, as the receiver sends it.
std::array<std::array<int, 3>, 3> Heading(double degrees)
{
    const double a = degrees * std::acos(-1.0) / 180;
    const int c = static_cast<int>(std::lround(1000 * std::cos(a)));
    const int s = static_cast<int>(std::lround(1000 * std::sin(a)));
    return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1000}}};
}

TEST(MotionSensor, AccelerationReadoutsInG)
{
    MotionSensor m;
    const auto shown = m.ShowSensorInfo(Info(10, 1, 100, 511, 0, -512, 1));
    EXPECT_TRUE(shown.info);
    EXPECT_TRUE(shown.charts);
    EXPECT_EQ(m.Info.axisText[0], " +2.000 G ");
    EXPECT_EQ(m.Info.axisText[1], " +0.000 G ");
    EXPECT_EQ(m.Info.axisText[2], " -2.000 G ");
    EXPECT_EQ(m.Info.axisColour[0], AccelPositiveColour);
    EXPECT_EQ(m.Info.axisColour[1], AccelPositiveColour);
    EXPECT_EQ(m.Info.axisColour[2], AccelNegativeColour);
    ASSERT_EQ(m.AccelHistory.series[0].size(), 1U);
    EXPECT_FLOAT_EQ(m.AccelHistory.series[0][0], 2.0F);
    EXPECT_FLOAT_EQ(m.AccelHistory.series[2][0], -2.0F);

    // The user's decimal separator.
    m.SetDecimalSeparator(',');
    m.ShowSensorInfo(Info(10, 1, 100, 255, -256, 0, 1));
    EXPECT_EQ(m.Info.axisText[0], " +0,998 G ");
    EXPECT_EQ(m.Info.axisText[1], " -1,000 G ");
}

TEST(MotionSensor, IntensityGaugeUncoversItsLowerPartInProportion)
{
    struct Case {
        int intensity;
        const char* text;
        int mask;   // of the 52-pixel gauge, covering its top
    };
    for (const Case& c : {Case{100, "400 mGs", 52 - 14}, Case{-5, "-20 mGs", 52}, Case{400, "1600 mGs", 0},
                          Case{0, "0 mGs", 52}, Case{360, "1440 mGs", 0}, Case{2147483647, "8589934588 mGs", 0}}) {
        MotionSensor m;
        m.ShowSensorInfo(Info(0, 0, c.intensity, 0, 0, 0, 1));
        EXPECT_EQ(m.Info.intensityText, c.text) << c.intensity;
        EXPECT_EQ(m.Info.maskHeight, c.mask) << c.intensity;
    }
}

TEST(MotionSensor, LedsAndAlarm)
{
    MotionSensor m;
    m.ShowSensorInfo(Info(0, 1, 0, 0, 0, 0, 1));
    EXPECT_EQ(m.Info.leds, 1) << "top LED";
    EXPECT_EQ(m.Info.panelColour, MotionPanelColour);
    m.ShowSensorInfo(Info(0, 5, 0, 0, 0, 0, 1));
    EXPECT_EQ(m.Info.leds, 5) << "the bottom LED comes on, the top one stays";
    m.ShowSensorInfo(Info(0, 1, 0, 0, 0, 0, 0));
    EXPECT_EQ(m.Info.leds, 1);
    EXPECT_EQ(m.Info.panelColour, MotionAlarmColour) << "alarm 0 paints the panel dark red";
    m.ShowSensorInfo(Info(0, 1, 0, 0, 0, 0, -3));
    EXPECT_EQ(m.Info.panelColour, MotionAlarmColour);
    m.ShowSensorInfo(Info(0, 1, 0, 0, 0, 0, 1));
    EXPECT_EQ(m.Info.panelColour, MotionPanelColour);

    // ResetMotionView keeps the LEDs.
    m.ResetMotionView();
    EXPECT_EQ(m.LedState, 1);
    EXPECT_TRUE(m.AccelHistory.series[0].empty());
}

TEST(MotionSensor, BadSentencesStopAtTheFirstBadField)
{
    MotionSensor m;
    m.ShowSensorInfo(Info(0, 1, 100, 10, 20, 30, 1));
    const MotionInfoValues before = m.Info;

    // A comma count other than 11: nothing.
    EXPECT_FALSE(m.ShowSensorInfo(Nmea("PVZR,245,1,0,1,100,10,20,30,0,0,0,9")).info);
    // The alarm is read first, so it is taken before a bad heading stops the rest.
    const auto shown = m.ShowSensorInfo(Nmea("PVZR,245,1,x,5,100,10,20,30,0,0,0"));
    EXPECT_TRUE(shown.info);
    EXPECT_FALSE(shown.charts);
    EXPECT_EQ(m.Info.panelColour, MotionAlarmColour);
    EXPECT_EQ(m.Info.leds, before.leds);
    EXPECT_EQ(m.Info.axisText, before.axisText);
    // A bad Z: no sample, no texts.
    m.ShowSensorInfo(Nmea("PVZR,245,1,0,5,100,10,20,3.5,0,0,1"));
    EXPECT_EQ(m.AccelHistory.series[0].size(), 1U);
    EXPECT_EQ(m.Info.leds, before.leds);
    // A number beyond 32 bits is not an integer.
    m.ShowSensorInfo(Nmea("PVZR,245,1,0,5,100,10,20,99999999999,0,0,1"));
    EXPECT_EQ(m.AccelHistory.series[0].size(), 1U);
}

TEST(MotionSensor, ChartsGrowFromTheLeftThenScroll)
{
    MotionSensor m;
    for (int i = 1; i <= 21; ++i)
        m.PushAccelerationSample(i, -i, 0.1 * i);
    ASSERT_EQ(m.AccelHistory.series[0].size(), 21U);
    EXPECT_FLOAT_EQ(m.AccelHistory.series[0].front(), 1.0F);
    EXPECT_FLOAT_EQ(m.AccelHistory.series[0].back(), 21.0F);
    EXPECT_TRUE(m.AccelHistory.full);

    // The 22nd sample: the oldest falls out, the newest is at the right.
    m.PushAccelerationSample(22, -22, 2.2);
    ASSERT_EQ(m.AccelHistory.series[0].size(), 21U);
    EXPECT_FLOAT_EQ(m.AccelHistory.series[0].front(), 2.0F);
    EXPECT_FLOAT_EQ(m.AccelHistory.series[0].back(), 22.0F);
    EXPECT_FLOAT_EQ(m.AccelHistory.series[1].back(), -22.0F);
    EXPECT_FLOAT_EQ(m.AccelHistory.series[2].back(), 2.2F);
    m.PushAccelerationSample(23, 0, 0);
    EXPECT_FLOAT_EQ(m.AccelHistory.series[0].front(), 3.0F);
    EXPECT_FLOAT_EQ(m.AccelHistory.series[0][19], 22.0F);

    m.ResetMotionView();
    m.PushAccelerationSample(5, 5, 5);
    EXPECT_EQ(m.AccelHistory.series[0].size(), 1U) << "after a reset the lines grow again";
}

void ExpectRows(const Matrix4& m, const std::array<std::array<float, 3>, 3>& rows)
{
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(m[r][c], rows[r][c], 1e-6) << "row " << r << " column " << c;
        EXPECT_EQ(m[r][3], 0.0F);
    }
    EXPECT_EQ(m[3], (std::array<float, 4>{0, 0, 0, 1}));
}

TEST(AttitudeMatrix, DecodesIntoTheSceneAxes)
{
    // The identity: the body's forward axis points north (-Z), its right
    // east (+X), up stays up.
    auto id = DecodeAttitudeMatrix(Attitude({{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}));
    ASSERT_TRUE(id);
    ExpectRows(*id, {{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}});

    // Thousandths are normalised; heading east turns the forward axis east.
    auto east = DecodeAttitudeMatrix(Attitude(Heading(90)));
    ASSERT_TRUE(east);
    ExpectRows(*east, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}});

    // Each row is made a unit vector on its own.
    auto scaled = DecodeAttitudeMatrix(Attitude({{{3, 0, 4}, {0, 5, 0}, {0, 0, 2}}}));
    ASSERT_TRUE(scaled);
    ExpectRows(*scaled, {{{0, 0, -1}, {0, 1, 0}, {0.6F, 0.8F, 0}}});
}

TEST(AttitudeMatrix, RejectsWhatIsNoMatrix)
{
    for (const std::string& s : {Nmea("PVZR,245,2,1,0,0,0,1,0,0,0"), Nmea("PVZR,245,2,1,0,0,0,1,0,0,0,1,0"),
                                 Nmea("PVZR,245,2,1,0,0,0,1.0,0,0,0,1"), Nmea("PVZR,245,2,1,0,0,0,,0,0,0,1"),
                                 // a row of zeros has no direction
                                 Nmea("PVZR,245,2,1,0,0,0,0,0,0,0,1")})
        EXPECT_FALSE(DecodeAttitudeMatrix(s)) << s;
    // Without a checksum the last field ends the text.
    EXPECT_TRUE(DecodeAttitudeMatrix("$PVZR,245,2,1,0,0,0,1,0,0,0,1"));
}

TEST(AttitudeMatrix, ModelTurnsOnlyBeyondTheThresholdAgainstTheLastAppliedAttitude)
{
    MotionSensor m;
    EXPECT_TRUE(m.ApplyAttitude(Attitude(Heading(0)))) << "the identity model is turned to north";
    const Matrix4 north = m.ModelMatrix;

    EXPECT_FALSE(m.ApplyAttitude(Attitude(Heading(3))));
    EXPECT_EQ(m.ModelMatrix, north);
    EXPECT_FALSE(m.ApplyAttitude(Attitude(Heading(-3))));
    // Slow drift: 3 degrees, then 4 — each compared with the last applied.
    EXPECT_TRUE(m.ApplyAttitude(Attitude(Heading(4))));
    EXPECT_NE(m.ModelMatrix, north);
    const Matrix4 four = m.ModelMatrix;
    EXPECT_FALSE(m.ApplyAttitude(Attitude(Heading(7))));
    EXPECT_TRUE(m.ApplyAttitude(Attitude(Heading(8))));
    EXPECT_NE(m.ModelMatrix, four);

    // A bad sentence leaves the model as it is.
    const Matrix4 eight = m.ModelMatrix;
    EXPECT_FALSE(m.ApplyAttitude(Nmea("PVZR,245,2,0,0,0,0,0,0,0,0,0")));
    EXPECT_EQ(m.ModelMatrix, eight);
}

} // namespace
} // namespace tarvos
