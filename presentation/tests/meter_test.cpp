// The speed instrument after navigation updates, and the odometer's counting
// and rolling on the fake scheduler.
#include "presentation/tests/views_fixture.h"

#include "presentation/odometer.h"
#include "presentation/speed_meter.h"

#include <gtest/gtest.h>

using namespace tarvos;
using namespace tarvos::testing;

namespace {

// An RMC sentence of a fixed time and place. Status V gives no fix, and an empty course is an
// unknown one.
std::string Rmc(const std::string& knots, const std::string& course = "45.0", const std::string& status = "A")
{
    return Nmea("GPRMC,120000.000," + status + ",2503.7200,N,12133.8220,E," + knots + "," + course + ",050512,,,A");
}

// Gives each test the fixture's core, view and epoch.
class Meter : public ::testing::Test, public ViewsFixture {};

TEST_F(Meter, NeedleAnglesAcrossTheScales)
{
    struct Case {
        int unit;
        const char* knots;
        int heading;
        std::uint32_t counter;
    };
    // Each case picks a unit, then checks the needle's bearing (226 is zero, 316 a quarter turn
    // on) and the counter, which is speed × 10 in that unit.
    for (const Case& c : {
             Case{0, "0.00", 226, 0},
             Case{0, "97.192", 360, 1800},      // 180 km/h: straight up
             Case{0, "65.335", 316, 1210},      // 121 km/h: a quarter turn from 0
             Case{0, "6.641", 235, 123},        // 12.3 km/h: 0123 on the counter
             Case{2, "59.0", 492, 590},         // 491.5 rounds to the even 492
             Case{1, "69.47", 316, 800},        // 80 mph
         }) {
        SCOPED_TRACE(::testing::Message() << c.unit << " " << c.knots);
        // The unit stays selected into the next case, so every case sets its own.
        core->rgUNITClick(c.unit);
        epoch(Rmc(c.knots));
        EXPECT_TRUE(view.meter.needleVisible);
        EXPECT_EQ(view.meter.needleHeading, c.heading);
        EXPECT_EQ(view.meter.counter, c.counter);
    }
}

TEST_F(Meter, OffTheScaleTheNeedleRestsAndTheHubTurnsPinkThenGray)
{
    core->rgUNITClick(2);
    epoch(Rmc("59.0"));
    EXPECT_EQ(view.meter.hubColour, SpeedNeedleHubColour);
    // 60 NM on the 20-unit dial is 270 degrees past zero, which is 496, the first off-scale angle,
    // so the needle rests at 135.
    epoch(Rmc("60.0"));   // exactly 496
    EXPECT_EQ(view.meter.needleHeading, 135);
    EXPECT_EQ(view.meter.hubColour, OffScaleHubColour);
    // Back on the scale, the hub is gray, not its starting colour.
    epoch(Rmc("59.0"));
    EXPECT_EQ(view.meter.needleHeading, 492);
    EXPECT_EQ(view.meter.hubColour, MeterGray);
}

TEST_F(Meter, AnAbsurdSpeedHidesTheNeedleAndKeepsTheCounter)
{
    epoch(Rmc("10.0"));
    // Ten knots in the default unit is 10 × 10 × 1.852 = 185.2, kept as 185.
    ASSERT_EQ(view.meter.counter, 185u);
    // Above 9999 knots the update returns before the counter is written.
    epoch(Rmc("10000.0"));
    EXPECT_FALSE(view.meter.needleVisible);
    EXPECT_EQ(view.meter.counter, 185u);
}

TEST_F(Meter, TheCourseArrowNeedsAKnownCourse)
{
    epoch(Rmc("10.0", "271.6"));
    EXPECT_TRUE(view.meter.courseVisible);
    // 271.6 rounds to 272.
    EXPECT_EQ(view.meter.courseHeading, 272);
    // No VTG has been seen yet, so with RMC's course empty no course is known.
    epoch(Rmc("12.0", ""));
    EXPECT_FALSE(view.meter.courseVisible);
    EXPECT_TRUE(view.meter.needleVisible) << "the speed needle still moves";
    EXPECT_EQ(view.meter.counter, 222u);

    // VTG alone gives the course; the speed stays the RMC's.
    epoch(Nmea("GPVTG,90.0,T,,M,30.00,N,55.56,K,A"));
    EXPECT_TRUE(view.meter.courseVisible);
    EXPECT_EQ(view.meter.courseHeading, 90);
    EXPECT_EQ(view.meter.counter, 222u);
    // An RMC without a course beside a VTG with one: the VTG's.
    epoch(Rmc("12.0", ""), Nmea("GPVTG,80.0,T,,M,12.00,N,22.22,K,A"));
    EXPECT_EQ(view.meter.courseHeading, 80);
}

TEST_F(Meter, WithoutAFixNeedleAndArrowGoAndTheCounterReadsZero)
{
    epoch(Rmc("10.0"));
    // Status V drops the fix, so the earlier speed's values are cleared, not kept.
    epoch(Rmc("10.0", "45.0", "V"));
    EXPECT_FALSE(view.meter.needleVisible);
    EXPECT_FALSE(view.meter.courseVisible);
    EXPECT_EQ(view.meter.counter, 0u);
}

// --- odometer -----------------------------------------------------------------

class Odometer : public ::testing::Test {
protected:
    // Four decimal digits with the last one red, and one frame per 100 ms of the fake scheduler.
    Odometer() : counter(scheduler)
    {
        // The instrument's settings.
        counter.SetAnimationType(TAnimationType::atAsynchronous);
        counter.SetFrameInterval(100);
        counter.SetBaseType(TBaseType::btDecimal);
        counter.SetDigitCount(4);
        counter.SetRedDigitCount(1);
        counter.SetIncTopToBottom(false);
    }
    FakeScheduler scheduler;
    OdometerCounter counter;
};

TEST_F(Odometer, DefaultsAndLimits)
{
    // A counter left at its defaults, beside the fixture's configured one.
    FakeScheduler s;
    OdometerCounter fresh(s);
    EXPECT_EQ(fresh.AnimationType(), TAnimationType::atSynchronous);
    EXPECT_EQ(fresh.FrameInterval(), 30);
    EXPECT_EQ(fresh.DigitCount(), 8);
    EXPECT_EQ(fresh.RedDigitCount(), 0);
    EXPECT_EQ(fresh.Limit(), 99999999u);
    EXPECT_EQ(fresh.Width(), 8 * 15);
    EXPECT_EQ(fresh.Height(), 20);
    // A frame interval of 0 is raised to 1.
    fresh.SetFrameInterval(0);
    EXPECT_EQ(fresh.FrameInterval(), 1);

    // The limit is the largest value the digits hold in the base: 9999 for four decimal digits, 15
    // for four binary ones.
    EXPECT_EQ(counter.Limit(), 9999u);
    EXPECT_EQ(counter.Width(), 60);
    counter.SetBaseType(TBaseType::btHexadecimal);
    EXPECT_EQ(counter.Limit(), 0xFFFFu);
    counter.SetBaseType(TBaseType::btBinary);
    EXPECT_EQ(counter.Limit(), 15u);
    counter.SetDigitCount(32);
    // 32 binary digits reach the full 32-bit range.
    EXPECT_EQ(counter.Limit(), 0xFFFFFFFFu);
}

TEST_F(Odometer, ValuesAboveTheLimitWrap)
{
    // Values above the limit keep only their low digits: 10000 shows 0000 and 12345 shows 2345.
    for (const auto& [value, glyphs] : {std::pair{10000u, std::vector<int>{0, 0, 0, 0}},
                                        {12345u, std::vector<int>{2, 3, 4, 5}}, {123u, std::vector<int>{0, 1, 2, 3}}}) {
        counter.SetValue(value);
        EXPECT_EQ(counter.Glyphs(counter.Value()), glyphs) << value;
    }
    const auto frame = counter.Frame();
    EXPECT_FALSE(frame[2].red);
    EXPECT_TRUE(frame[3].red) << "the last digit is red";
}

TEST_F(Odometer, StepsOfOneRollOverTwentyFrames)
{
    // A step of one from 122 to 123 rolls only the last digit, and the others stand still.
    counter.SetValue(122);
    counter.SetValue(123);
    EXPECT_TRUE(counter.Animating());
    auto frame = counter.Frame();
    EXPECT_EQ(frame[3].from, 2);
    EXPECT_EQ(frame[3].to, 3);
    EXPECT_EQ(frame[3].offset, 0);
    EXPECT_FALSE(frame[3].toFromAbove) << "counting up, the new digit rises from below";
    EXPECT_EQ(frame[2].offset, 0);
    EXPECT_EQ(frame[2].from, frame[2].to);

    // Each 100 ms frame moves the rolling digit's offset by one. After 20 frames (2000 ms) the
    // roll ends with the new digit settled.
    scheduler.advance(100);
    EXPECT_EQ(counter.Frame()[3].offset, 1);
    scheduler.advance(1800);
    EXPECT_EQ(counter.Frame()[3].offset, 19);
    EXPECT_TRUE(counter.Animating());
    scheduler.advance(100);
    EXPECT_FALSE(counter.Animating());
    frame = counter.Frame();
    EXPECT_EQ(frame[3].from, 3);
    EXPECT_EQ(frame[3].offset, 0);
}

// 129 to 130 is a step of one with a carry, so the tens digit rolls alongside the wrapping units
// digit.
TEST_F(Odometer, CarriesRollEveryChangedDigitAndCountingDownReverses)
{
    counter.SetValue(129);
    counter.SetValue(130);
    // Five frames in, both rolling digits stand at offset 5.
    scheduler.advance(500);
    auto frame = counter.Frame();
    EXPECT_EQ((std::pair{frame[3].from, frame[3].to}), (std::pair{9, 0})) << "9 to 0 wraps to the neighbour";
    EXPECT_EQ((std::pair{frame[2].from, frame[2].to}), (std::pair{2, 3}));
    EXPECT_EQ(frame[2].offset, 5);

    counter.SetValue(129);   // one down: the running roll stops, a new one starts
    frame = counter.Frame();
    EXPECT_EQ(frame[3].offset, 0);
    EXPECT_EQ((std::pair{frame[3].from, frame[3].to}), (std::pair{0, 9}));
    EXPECT_TRUE(frame[3].toFromAbove);
}

TEST_F(Odometer, OtherChangesDrawAtOnce)
{
    counter.SetValue(123);
    // Long enough for the roll to 123 to finish.
    scheduler.advance(5000);
    // A jump of more than one draws the new value at once.
    counter.SetValue(150);
    EXPECT_FALSE(counter.Animating());
    EXPECT_EQ(counter.Glyphs(counter.Value()), (std::vector<int>{0, 1, 5, 0}));
    counter.SetValue(9999);
    counter.SetValue(0);   // from the limit: no roll
    EXPECT_FALSE(counter.Animating());

    // With animation off, even a step of one is drawn at once.
    counter.SetAnimationType(TAnimationType::atNone);
    counter.SetValue(1);
    EXPECT_FALSE(counter.Animating());
}

} // namespace
