// tarvos-export as a user runs it: its usage errors, a capture and a
// ten-minute drive to GPX and KML that xmllint accepts, and a failed export
// that leaves an earlier file whole.
#include "sim/receiver_engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

int RunExport(const std::string& arguments)
{
    const std::string command = std::string(TARVOS_EXPORT_EXE) + " " + arguments + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct ExportDir : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("tarvos-export-" + std::to_string(::getpid()));
    // The receiver captures: $TARVOS_TESTDATA, else the shared folder beside the sources.
    std::string log = std::string(std::getenv("TARVOS_TESTDATA") != nullptr ? std::getenv("TARVOS_TESTDATA")
                                                                             : TARVOS_TESTDATA) +
                      "/modern/quectel-l76k-nmea.log";
    void SetUp() override
    {
        if (!fs::exists(log))
            GTEST_SKIP() << "no receiver captures at " << log;
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
};

} // namespace

TEST_F(ExportDir, UsageErrors)
{
    const struct {
        std::string arguments;
        int exitCode;
    } cases[] = {
        {"--help", 0},
        {log, 2},                                    // nothing to write
        {"--gpx " + (dir / "a.gpx").string(), 2},    // no log
        {"--gpx", 2},                                // option without its value
        {"--bogus " + log, 2},
        {"--gpx " + (dir / "a.gpx").string() + " " + (dir / "no-such.log").string(), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(RunExport(c.arguments), c.exitCode);
    }
    EXPECT_FALSE(fs::exists(dir / "a.gpx"));
}

TEST_F(ExportDir, CaptureToWellFormedGpxAndKml)
{
    if (std::system("xmllint --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xmllint is not installed (setup.sh installs libxml2-utils)";
    const fs::path gpx = dir / "drive.gpx";
    const fs::path kml = dir / "drive.kml";
    ASSERT_EQ(RunExport("--gpx " + gpx.string() + " --kml " + kml.string() + " " + log + " " + log), 0);
    for (const fs::path& file : {gpx, kml}) {
        SCOPED_TRACE(file.string());
        EXPECT_EQ(std::system(("xmllint --noout " + file.string()).c_str()), 0);
    }
    const std::string text = ReadFile(gpx);
    EXPECT_NE(text.find("<trkpt lat=\""), std::string::npos);
    EXPECT_NE(text.find("<name>quectel-l76k-nmea.log</name>"), std::string::npos);
    EXPECT_NE(ReadFile(kml).find("<LineString>"), std::string::npos);

    // An export that fails on its log writes nothing: the earlier file stays.
    ASSERT_EQ(RunExport("--gpx " + gpx.string() + " " + (dir / "missing.log").string()), 1);
    EXPECT_EQ(ReadFile(gpx), text);
}

// Ten minutes of driving at 60 km/h, one epoch a second, from the simulated
// receiver on its own clock (no line, no waiting): each second with a fix is
// one point of the track, in time order, and both files are well-formed.
TEST(DriveLog, TenMinutesToWellFormedGpxAndKml)
{
    if (std::system("xmllint --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xmllint is not installed (setup.sh installs libxml2-utils)";
    const fs::path dir = fs::temp_directory_path() / ("tarvos-drive-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    struct Cleanup {
        fs::path dir;
        ~Cleanup() { fs::remove_all(dir); }
    } cleanup{dir};

    tarvos::sim::SimOptions o;
    o.family = tarvos::sim::Family::Mtk;
    o.speedKmh = 60;
    o.positionNoiseHorizontal = 1.5;
    o.positionNoiseVertical = 3;
    o.ttffHotSeconds = 1;
    constexpr std::int64_t StartUtcMs = 1765627200000;   // 2025-12-13 12:00:00 UTC
    constexpr int Seconds = 600;
    tarvos::sim::ReceiverEngine engine(o, StartUtcMs, 5);
    std::string log;
    for (std::int64_t now = 0; now < Seconds * 1000; now += 100) {
        engine.advance(now);
        log += engine.takeOutput(1 << 20);
    }
    const fs::path drive = dir / "drive-10min.log";
    std::ofstream(drive, std::ios::binary) << log;

    const fs::path gpx = dir / "drive.gpx";
    const fs::path kml = dir / "drive.kml";
    ASSERT_EQ(RunExport("--gpx " + gpx.string() + " --kml " + kml.string() + " " + drive.string()), 0);
    for (const fs::path& file : {gpx, kml}) {
        SCOPED_TRACE(file.string());
        EXPECT_EQ(std::system(("xmllint --noout " + file.string()).c_str()), 0);
    }
    auto count = [](const std::string& text, const std::string& part) {
        std::size_t n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    };
    const std::string track = ReadFile(gpx);
    const std::size_t points = count(track, "<trkpt ");
    EXPECT_GE(points, static_cast<std::size_t>(Seconds - 5))
        << "a point for each second with a fix; the log begins: " << log.substr(0, 400);
    EXPECT_LE(points, static_cast<std::size_t>(Seconds));
    EXPECT_NE(track.find("<time>2025-12-13T12:00:0"), std::string::npos);
    EXPECT_NE(track.find("<time>2025-12-13T12:09:59"), std::string::npos) << "to the last second";
    EXPECT_EQ(count(ReadFile(kml), "<when>"), points) << "the KML has the same timed points";
}
