// The compass receiver's sentences fed arbitrary lines through the program's
// router, with the motion-sensor window shown, as the receive path hands
// them over. Properties:
//   - the intensity gauge's mask stays within the gauge;
//   - the acceleration history keeps at most 21 samples, the same number on
//     each axis, the charts showing exactly the samples held;
//   - the model's matrix is always an orientation: unit rows, w 0, last row
//     (0, 0, 0, 1), and the attitude last applied is its upper left part.
#include "check.h"

#include "testing/core_fixture.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <string>

using namespace tarvos;
using namespace tarvos::testing;

namespace {

void CheckMotion(const MotionSensor& m)
{
    FUZZ_CHECK(m.Info.maskHeight >= 0 && m.Info.maskHeight <= IntensityGaugeHeight);
    const AccelerationHistory& h = m.AccelHistory;
    FUZZ_CHECK(h.position >= 0 && h.position < AccelerationHistory::Samples);
    for (std::size_t axis = 0; axis < 3; ++axis) {
        FUZZ_CHECK(h.series[axis].size() == h.series[0].size());
        FUZZ_CHECK(h.series[axis].size() <= static_cast<std::size_t>(AccelerationHistory::Samples));
        if (h.full)
            FUZZ_CHECK(h.series[axis].size() == static_cast<std::size_t>(AccelerationHistory::Samples));
        else
            FUZZ_CHECK(h.series[axis].size() == static_cast<std::size_t>(h.position));
    }
    for (std::size_t r = 0; r < 3; ++r) {
        double length = 0;
        for (std::size_t c = 0; c < 3; ++c) {
            FUZZ_CHECK(std::isfinite(m.ModelMatrix[r][c]));
            length += static_cast<double>(m.ModelMatrix[r][c]) * m.ModelMatrix[r][c];
            FUZZ_CHECK(m.AppliedAttitude[r][c] == m.ModelMatrix[r][c]);
        }
        FUZZ_CHECK(std::fabs(std::sqrt(length) - 1.0) < 1e-4);
        FUZZ_CHECK(m.ModelMatrix[r][3] == 0.0F);
    }
    FUZZ_CHECK(m.ModelMatrix[3][0] == 0.0F && m.ModelMatrix[3][1] == 0.0F && m.ModelMatrix[3][2] == 0.0F &&
               m.ModelMatrix[3][3] == 1.0F);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    static CoreFixture* fixture = [] {
        auto* f = new CoreFixture;
        return f;
    }();
    TarvosCore& core = *fixture->core;
    // A fresh motion view for each input, shown.
    CoreAccess(core).Motion() = MotionSensor{};
    CoreAccess(core).MotionWindowVisible() = true;
    while (input.remaining_bytes() > 0) {
        // Most lines carry the sentence's own head, so that the fields behind it are reached.
        const std::uint8_t head = input.ConsumeIntegral<std::uint8_t>();
        std::string line = input.ConsumeRandomLengthString(256);
        if (head % 3 == 0)
            line = "$PVZR,245,1," + line;
        else if (head % 3 == 1)
            line = "$PVZR,245,2," + line;
        core.instruments().RouteMotionSentence(line);
        CheckMotion(core.instruments().motion());
    }
    return 0;
}
