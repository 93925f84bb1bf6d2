// The motion-sensor window of the compass receivers: what their "$PVZR,245"
// sentences make of the information panel (acceleration in G, magnetic
// intensity gauge, status LEDs), the three scrolling acceleration charts and
// the attitude of the 3D model. Nothing here draws.
//
//   "$PVZR,245,1,heading,status,INT,X,Y,Z,-,-,alarm*hh"
//        heading in whole degrees; status bits 0-2 are the LEDs; INT in units
//        of 4 mGs; X, Y, Z raw, -512..511 for -2..+2 G; alarm 0 or less is an alarm
//   "$PVZR,245,2,m11,m12,m13,m21,m22,m23,m31,m32,m33*hh"
//        the attitude matrix, row by row, in integers
#pragma once

#include "base/colour.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvos {

inline constexpr Rgb MotionPanelColour{68, 68, 68};
inline constexpr Rgb MotionAlarmColour{173, 7, 24};
inline constexpr Rgb AccelPositiveColour{60, 191, 255};
inline constexpr Rgb AccelNegativeColour{255, 128, 192};
inline constexpr Rgb AccelSeriesColours[3] = {{255, 0, 0}, {0, 255, 64}, {53, 190, 255}};
// The intensity gauge's picture is this high; a mask covers its top.
inline constexpr int IntensityGaugeHeight = 52;
inline constexpr int IntensityFullScale = 360;   // INT that fills the gauge
// A row of the attitude has to turn by this much (cosine of about 3.6
// degrees) before the model moves.
inline constexpr float AttitudeThreshold = 0.998F;

// Raw acceleration to G: 511 is +2 G, -512 is -2 G.
double RawToG(std::int64_t raw);

// The information panel.
struct MotionInfoValues {
    Rgb panelColour = MotionPanelColour;            // grpInfo: dark red on an alarm
    std::array<std::string, 3> axisText;            // lblGS_X, lblGS_Y, lblGS_Z
    std::array<Rgb, 3> axisColour{AccelPositiveColour, AccelPositiveColour, AccelPositiveColour};
    std::string intensityText;                      // lblINT, "400 mGs"
    int maskHeight = IntensityGaugeHeight;          // imgINTMask, covering the gauge's top
    std::uint8_t leds = 0;                          // LedState: bit 0 top, 1 middle, 2 bottom
    friend bool operator==(const MotionInfoValues&, const MotionInfoValues&) = default;
};

// The last 21 acceleration samples in G and the three charts' series.
struct AccelerationHistory {
    static constexpr int Samples = 21;
    std::array<std::array<float, Samples>, 3> values{};
    int position = 0;
    bool full = false;
    // What each chart shows, oldest first (x is the index).
    std::array<std::vector<float>, 3> series;
    friend bool operator==(const AccelerationHistory&, const AccelerationHistory&) = default;
};

using Matrix3 = std::array<std::array<float, 3>, 3>;
// Row-major; rows 0-2 are the model's axes in the scene (unit vectors, w 0),
// row 3 is (0, 0, 0, 1).
using Matrix4 = std::array<std::array<float, 4>, 4>;
inline constexpr Matrix3 Identity3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
inline constexpr Matrix4 Identity4{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// The attitude in an "$PVZR,245,2" sentence as the model's matrix: the
// sensor's axes turned into the scene's (north -Z, east +X, up +Y), each row
// made a unit vector. None when the sentence has not exactly 11 commas, a
// matrix element is not an integer, or a row has no direction (all zero).
std::optional<Matrix4> DecodeAttitudeMatrix(std::string_view s);

class MotionSensor {
public:
    struct Shown {
        bool info = false;     // the information panel changed
        bool charts = false;   // a sample went into the charts
    };

    // "$PVZR,245,1": the information panel and the charts. Stops at the first
    // field that is not an integer, keeping what was already shown.
    Shown ShowSensorInfo(std::string_view s);
    void PushAccelerationSample(double x, double y, double z);
    // "$PVZR,245,2": true when the model was turned.
    bool ApplyAttitude(std::string_view s);
    // The charts and their history empty; the LEDs stay.
    void ResetMotionView();
    void SetDecimalSeparator(char separator) { separator_ = separator; }

    Matrix4 AttitudeMatrix = Identity4;   // last decoded
    Matrix3 AppliedAttitude = Identity3;  // last applied to the model
    Matrix4 ModelMatrix = Identity4;      // the model's orientation
    AccelerationHistory AccelHistory;
    std::uint8_t LedState = 0;
    MotionInfoValues Info;

private:
    char separator_ = '.';
};

} // namespace tarvos
