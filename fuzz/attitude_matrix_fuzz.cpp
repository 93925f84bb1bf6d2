// The attitude matrix of the compass receiver's "$PVZR,245,2" sentence.
// Properties:
//   - whatever the text, a decoded matrix is an orientation: finite unit
//     rows, w 0, last row (0, 0, 0, 1);
//   - for nine integers written as the sensor writes them, the rows are the
//     sensor's rows taken into the scene (forward = (m21, m23, -m22),
//     up = (m31, m33, -m32), right = (m11, m13, -m12)), each scaled to unit
//     length, computed here on their own; a row of zeros is refused.
#include "check.h"

#include "presentation/motion_sensor.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

using namespace tarvos;

namespace {

void CheckOrientation(const Matrix4& m)
{
    for (std::size_t r = 0; r < 3; ++r) {
        double length = 0;
        for (std::size_t c = 0; c < 3; ++c) {
            FUZZ_CHECK(std::isfinite(m[r][c]));
            length += static_cast<double>(m[r][c]) * m[r][c];
        }
        FUZZ_CHECK(std::fabs(std::sqrt(length) - 1.0) < 1e-4);
        FUZZ_CHECK(m[r][3] == 0.0F);
    }
    FUZZ_CHECK(m[3][0] == 0.0F && m[3][1] == 0.0F && m[3][2] == 0.0F && m[3][3] == 1.0F);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    if (input.ConsumeBool()) {
        // Any text.
        const std::string text = input.ConsumeRemainingBytesAsString();
        if (const auto m = DecodeAttitudeMatrix(text))
            CheckOrientation(*m);
        return 0;
    }
    // Nine integers as the sensor writes them, with or without a checksum.
    std::array<std::int32_t, 9> v{};
    std::string text = "$PVZR,245,2";
    for (auto& x : v) {
        x = input.ConsumeIntegral<std::int32_t>();
        text += "," + std::to_string(x);
    }
    if (input.ConsumeBool())
        text += "*00";
    const auto m = DecodeAttitudeMatrix(text);
    // The sensor's rows (m11 m12 m13 / m21 m22 m23 / m31 m32 m33) in the scene.
    const std::array<std::array<double, 3>, 3> rows{{{double(v[3]), double(v[5]), -double(v[4])},
                                                      {double(v[6]), double(v[8]), -double(v[7])},
                                                      {double(v[0]), double(v[2]), -double(v[1])}}};
    bool zeroRow = false;
    for (const auto& row : rows)
        zeroRow = zeroRow || (row[0] == 0 && row[1] == 0 && row[2] == 0);
    FUZZ_CHECK(m.has_value() == !zeroRow);
    if (!m)
        return 0;
    CheckOrientation(*m);
    for (std::size_t r = 0; r < 3; ++r) {
        const double length = std::hypot(rows[r][0], rows[r][1], rows[r][2]);
        for (std::size_t c = 0; c < 3; ++c)
            FUZZ_CHECK(std::fabs((*m)[r][c] - rows[r][c] / length) < 1e-6);
    }
    return 0;
}
