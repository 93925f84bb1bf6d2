// The receiver paces its output at 10 bits per byte: a line at 9600 baud
// carries 960 bytes a second, measured over ten seconds with the line kept
// full (ten epochs a second are more than 9600 baud can carry).
#include "testing/sim_fixture.h"

#include <gtest/gtest.h>

namespace tarvos::sim {
namespace {

using namespace std::chrono_literals;

TEST(LinePacing, NineHundredSixtyBytesASecondAt9600)
{
    testing::SimFixture sim;
    sim.options().rateHz = 10;
    sim.options().seed = 1;
    ASSERT_TRUE(sim.start()) << sim.error();
    testing::SimPort port;
    ASSERT_TRUE(port.open(sim.slavePath(), 9600)) << port.error();
    port.read(1500ms); // settle into the steady flow
    const auto start = std::chrono::steady_clock::now();
    const std::size_t bytes = port.read(10s).size();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double rate = static_cast<double>(bytes) / seconds;
    EXPECT_NEAR(rate, 960.0, 48.0) << bytes << " bytes in " << seconds << " s";
}

// A listener at 9600 baud on a receiver sending at 115200 hears noise, but
// never more than its own line carries (960 bytes a second), and less than
// that: the bytes whose frames break are lost.
TEST(LinePacing, AWrongRateCarriesNoMoreThanTheListenersLine)
{
    testing::SimFixture sim;
    sim.options().baud = 115200;
    sim.options().rateHz = 10;
    sim.options().seed = 1;
    ASSERT_TRUE(sim.start()) << sim.error();
    testing::SimPort port;
    ASSERT_TRUE(port.open(sim.slavePath(), 9600)) << port.error();
    port.read(1500ms);
    const auto start = std::chrono::steady_clock::now();
    const std::size_t bytes = port.read(5s).size();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double rate = static_cast<double>(bytes) / seconds;
    EXPECT_LE(rate, 960.0) << bytes << " bytes in " << seconds << " s";
    EXPECT_GE(rate, 300.0) << "noise still arrives: " << bytes << " bytes in " << seconds << " s";
}

} // namespace
} // namespace tarvos::sim
