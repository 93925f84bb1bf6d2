/*
 * Turns the fields of "$PVZR,245" sentences into the motion window's state. ShowSensorInfo
 * validates the field count, sets the panel colour from the alarm, then reads status, intensity
 * and the three raw accelerations. It converts the accelerations to G, feeds them through
 * PushAccelerationSample into the 21-sample chart history, and writes the axis texts, intensity
 * gauge mask and LEDs into Info. DecodeAttitudeMatrix maps the nine matrix integers into the
 * scene's axes and normalises each row. ApplyAttitude moves ModelMatrix only once some row has
 * turned past AttitudeThreshold from AppliedAttitude. ResetMotionView empties the chart history
 * alone.
 */
#include "presentation/motion_sensor.h"

#include "presentation/display_text.h"
#include "util/helpers.h"

#include <algorithm>
#include <cmath>

namespace tarvos {

namespace {
// With '*' as a separator as well as ',', the last field (the alarm) ends before the "*hh"
// checksum.
constexpr std::string_view Separators = ",*";

// Field n of the sentence as an integer.
bool IntField(std::string_view s, int n, std::int32_t& value) { return ReadInt(FieldByIndex(n, s, Separators), value); }
} // namespace

// The two signs use different scales, so that both ends reach exactly 2 G. For example, 255 gives
// 510/511 = 0.998 G and -256 gives -1.000 G.
double RawToG(std::int64_t raw)
{
    return raw >= 0 ? 2.0 * static_cast<double>(raw) / 511.0 : 2.0 * static_cast<double>(raw) / 512.0;
}

MotionSensor::Shown MotionSensor::ShowSensorInfo(std::string_view s)
{
    Shown shown;
    // The snapshot lets every early return still report whether Info changed, including a panel
    // colour written before a later field failed.
    const MotionInfoValues before = Info;
    auto done = [&] {
        shown.info = Info != before;
        return shown;
    };
    // Exactly 11 commas means the twelve-field layout of the "1" sentence; any other count changes
    // nothing.
    if (CountDelimiters(s, ",") != 11)
        return done();
    std::int32_t alarm = 0;
    // The alarm is read and applied before the other fields, so the panel colour follows it even
    // when a later field is not an integer.
    if (!IntField(s, 12, alarm))
        return done();
    Info.panelColour = alarm <= 0 ? MotionAlarmColour : MotionPanelColour;
    std::int32_t heading = 0;
    std::int32_t status = 0;
    std::int32_t intensity = 0;
    std::array<std::int32_t, 3> raw{};
    // Any non-integer among fields 4 to 9 stops here, before the charts, axis texts, gauge and
    // LEDs are touched.
    if (!IntField(s, 4, heading) || !IntField(s, 5, status) || !IntField(s, 6, intensity) || !IntField(s, 7, raw[0]) ||
        !IntField(s, 8, raw[1]) || !IntField(s, 9, raw[2]))
        return done();

    std::array<double, 3> g{};
    for (std::size_t i = 0; i < 3; ++i)
        g[i] = RawToG(raw[i]);
    PushAccelerationSample(g[0], g[1], g[2]);
    shown.charts = true;
    for (std::size_t i = 0; i < 3; ++i) {
        // The sign comes from the raw value. Positive texts get an explicit " +" and width 5,
        // while negatives use width 6 to hold their own minus sign.
        if (raw[i] >= 0) {
            Info.axisColour[i] = AccelPositiveColour;
            Info.axisText[i] = " +" + Fixed(g[i], 3, 5, separator_) + " G ";
        } else {
            Info.axisColour[i] = AccelNegativeColour;
            Info.axisText[i] = " " + Fixed(g[i], 3, 6, separator_) + " G ";
        }
    }
    // INT counts 4 mGs; the gauge shows 0 to 360 of them.
    Info.intensityText = std::to_string(static_cast<std::int64_t>(intensity) * 4) + " mGs";
    // The text above keeps the unclamped value; only the gauge is limited. For example, INT 90
    // gives a mask of 52 - 52*90/360 = 39, and INT 400 clamps to 360 and gives 0, an uncovered
    // gauge.
    const int clamped = std::clamp<std::int32_t>(intensity, 0, IntensityFullScale);
    // H / 360 x INT, truncated; in integers, so that a full scale fills the
    // gauge exactly.
    Info.maskHeight = IntensityGaugeHeight - IntensityGaugeHeight * clamped / IntensityFullScale;
    // Only the low byte of the status is kept.
    LedState = static_cast<std::uint8_t>(status & 0xFF);
    Info.leds = LedState;
    return done();
}

void MotionSensor::PushAccelerationSample(double x, double y, double z)
{
    AccelerationHistory& h = AccelHistory;
    const std::array<float, 3> sample{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    // While filling, each axis's series grows by one entry per sample, in the same order as
    // values.
    if (!h.full) {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            h.values[axis][static_cast<std::size_t>(h.position)] = sample[axis];
            h.series[axis].push_back(sample[axis]);
        }
        // The 21st sample makes position 21, so the history turns full; position is not read again
        // after that.
        if (++h.position == AccelerationHistory::Samples) {
            h.full = true;
            h.position = 0;
        }
        return;
    }
    // Full: the oldest sample falls out and the charts scroll left.
    for (std::size_t axis = 0; axis < 3; ++axis) {
        auto& v = h.values[axis];
        // Shifting left drops the oldest value and puts the new sample last, keeping values oldest
        // first.
        std::copy(v.begin() + 1, v.end(), v.begin());
        v.back() = sample[axis];
        // The series is rebuilt from all 21 values on every sample once full.
        h.series[axis].assign(v.begin(), v.end());
    }
}

std::optional<Matrix4> DecodeAttitudeMatrix(std::string_view s)
{
    if (CountDelimiters(s, ",") != 11)
        return std::nullopt;
    std::array<std::array<double, 3>, 3> m{};
    // Fields 4 to 12 are read row by row: i = 5 lands in m[1][2].
    for (int i = 0; i < 9; ++i) {
        std::int32_t v = 0;
        if (!IntField(s, 4 + i, v))
            return std::nullopt;
        m[static_cast<std::size_t>(i / 3)][static_cast<std::size_t>(i % 3)] = v;
    }
    // The sensor's rows in the scene's axes: R = A x M x B with
    // A = [[0,1,0],[0,0,1],[1,0,0]] and B = [[1,0,0],[0,0,-1],[0,1,0]].
    const std::array<std::array<double, 3>, 3> r{{
        {m[1][0], m[1][2], -m[1][1]},
        {m[2][0], m[2][2], -m[2][1]},
        {m[0][0], m[0][2], -m[0][1]},
    }};
    Matrix4 out = Identity4;
    for (std::size_t row = 0; row < 3; ++row) {
        // The integers are not unit length, so each row is scaled by its length. For example, (0,
        // 1000, 0) becomes (0, 1, 0).
        const double length = std::sqrt(r[row][0] * r[row][0] + r[row][1] * r[row][1] + r[row][2] * r[row][2]);
        // A row of zeros has no direction: the model would vanish.
        if (!(length > 0))
            return std::nullopt;
        for (std::size_t col = 0; col < 3; ++col)
            out[row][col] = static_cast<float>(r[row][col] / length);
        // w is 0 for the three axis rows; row 3 stays the identity's (0, 0, 0, 1).
        out[row][3] = 0;
    }
    return out;
}

bool MotionSensor::ApplyAttitude(std::string_view s)
{
    const auto decoded = DecodeAttitudeMatrix(s);
    if (!decoded)
        return false;
    // The decoded matrix is kept even when the model does not move.
    AttitudeMatrix = *decoded;
    bool turned = false;
    for (std::size_t r = 0; r < 3; ++r) {
        float d = 0;
        for (std::size_t c = 0; c < 3; ++c)
            d += AppliedAttitude[r][c] * AttitudeMatrix[r][c];
        turned = turned || d < AttitudeThreshold;
    }
    if (!turned)
        return false;
    // AppliedAttitude changes only here. Later sentences are therefore compared with the last
    // applied attitude, so a slow drift moves the model once it adds up past the threshold.
    ModelMatrix = AttitudeMatrix;
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c)
            AppliedAttitude[r][c] = AttitudeMatrix[r][c];
    return true;
}

// Only the chart history is reset; Info and LedState keep their values.
void MotionSensor::ResetMotionView() { AccelHistory = AccelerationHistory{}; }

} // namespace tarvos
