// The speed instrument: what the speed needle, the course arrow and the
// digital counter show after each navigation update, and the unit's dial.
#pragma once

#include "base/colour.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace tarvos {

class TwsNMEA;

inline constexpr Rgb MeterGray{128, 128, 128};
inline constexpr Rgb MeterYellow{255, 255, 0};
inline constexpr Rgb OffScaleHubColour{255, 0, 128};
inline constexpr Rgb SpeedNeedleHubColour{177, 228, 179};
inline constexpr int ZeroSpeedHeading = 226;     // bearing of the scale's zero
inline constexpr int OffScaleHeading = 135;      // where an off-scale needle rests
inline constexpr int OffScaleAngle = 496;        // zero plus 270 degrees

// The dial of each unit (KM, ML, NM): a quarter turn is fullScale units; the
// printed scale runs from 0 to scaleMax in steps of scaleStep. The mile dial
// has a light face, which its dark label colours are made for.
struct UnitDial {
    int fullScale;
    int scaleMax;
    int scaleStep;
    Rgb speedLabel;   // lbSPEED
    Rgb makerLabel;   // lbKESTRIN
    bool lightFace;
};
inline constexpr std::array<UnitDial, 3> UnitDials = {{
    {121, 360, 30, MeterYellow, {128, 255, 128}, false},
    {80, 240, 20, {0, 128, 64}, {0, 64, 128}, true},
    {20, 60, 5, MeterYellow, {128, 255, 128}, false},
}};
const UnitDial& DialFor(int unitIndex);

struct MeterValues {
    bool needleVisible = false;      // wsMeterX3
    int needleHeading = ZeroSpeedHeading;
    Rgb hubColour = SpeedNeedleHubColour;
    bool courseVisible = false;      // wsMeterX2
    int courseHeading = 0;
    bool compassVisible = false;     // wsMeterCP, the motion sensor's heading
    int compassHeading = 0;
    std::uint32_t counter = 0;       // speed x 10 on the odometer
    bool greyed = false;             // the connection has ended: the last speed, greyed
    friend bool operator==(const MeterValues&, const MeterValues&) = default;
};

class SpeedMeter {
public:
    // After each navigation update. speedFactor: knots to the unit.
    void MeterUpdate(const TwsNMEA& nmea, double speedFactor, int unitIndex);
    // Connect: both arrows hidden, the counter at 0.
    void ResetForConnect();
    MeterValues Values;
};

} // namespace tarvos
