/*
 * Turns each navigation update into what the speed needle, course arrow and counter show. Fields
 * that MeterUpdate leaves unset, such as the hub colour and the last headings, carry over from
 * call to call.
 */
#include "presentation/speed_meter.h"

#include "nmea/nmea_decoder.h"
#include "presentation/display_text.h"

#include <algorithm>
#include <cmath>

namespace tarvos {

namespace {
bool Seen(const TwsNMEA& nmea, TSentenceKind kind) { return nmea.SeenKinds[static_cast<std::size_t>(Index(kind))]; }
} // namespace

const UnitDial& DialFor(int unitIndex)
{
    // An index outside 0..2 falls back to the first dial.
    return UnitDials[static_cast<std::size_t>(unitIndex >= 0 && unitIndex < 3 ? unitIndex : 0)];
}

void SpeedMeter::MeterUpdate(const TwsNMEA& nmea, double speedFactor, int unitIndex)
{
    MeterValues& v = Values;
    if (!nmea.FixValid) {
        v.needleVisible = false;
        v.courseVisible = false;
        v.counter = 0;
        return;
    }
    // The course arrow follows the course that is known: RMC's, else VTG's.
    const bool rmcCourse = Seen(nmea, TSentenceKind::RMC) && nmea.Rmc.Course < 999;
    const bool vtgCourse = Seen(nmea, TSentenceKind::VTG) && nmea.Vtg.CourseTrue < 999;
    v.courseVisible = rmcCourse || vtgCourse;
    if (v.courseVisible)
        v.courseHeading = static_cast<int>(RoundHalfEven(rmcCourse ? nmea.Rmc.Course : nmea.Vtg.CourseTrue));

    // A negative speed reads as 0. Above 9999 knots the needle hides and the counter keeps its
    // last value.
    const double knots = std::max(0.0, nmea.Rmc.SpeedKnots);
    if (!(knots <= 9999)) {
        v.needleVisible = false;
        return;
    }
    v.needleVisible = true;
    v.counter = static_cast<std::uint32_t>(RoundHalfEven(knots * 10 * speedFactor));
    // Each fullScale units turn the needle a quarter past the zero bearing. For example, 59 NM on
    // the 20-unit dial gives 265.5 + 226 = 491.5, rounded to the even 492.
    int angle = static_cast<int>(RoundHalfEven(knots * speedFactor * 90 / DialFor(unitIndex).fullScale + ZeroSpeedHeading));
    if (angle >= OffScaleAngle) {
        angle = OffScaleHeading;
        v.hubColour = OffScaleHubColour;
    } else if (v.hubColour == OffScaleHubColour) {
        v.hubColour = MeterGray;
    }
    v.needleHeading = angle;
}

void SpeedMeter::ResetForConnect()
{
    Values.needleVisible = false;
    Values.courseVisible = false;
    Values.compassVisible = false;
    Values.counter = 0;
}

} // namespace tarvos
