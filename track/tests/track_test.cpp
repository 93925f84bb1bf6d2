// Track export: which epochs become points and what each carries, the GPX
// and KML documents (checked with xmllint), numbers in a comma-decimal
// locale, and the atomic rewrite of a file that is read meanwhile.
#include "track/track.h"
#include "track/track_settings.h"

#include "testing/nmea_text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using tarvos::TTrackFix;
using tarvos::TTrackPoint;
using tarvos::TTrackReader;
using tarvos::testing::NmeaLine;

namespace fs = std::filesystem;

namespace {

std::vector<TTrackPoint> Read(const std::string& stream)
{
    TTrackReader reader;
    reader.Feed(stream);
    reader.Finish();
    return reader.Recorder().Points();
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

fs::path TempDir(const char* name)
{
    fs::path dir = fs::temp_directory_path() / (std::string("tarvos-track-") + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// xmllint's verdict on a document; an empty text when it is well formed.
std::string XmlLint(const fs::path& file)
{
    const std::string command = "xmllint --noout '" + file.string() + "' 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return "popen failed";
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    const int status = ::pclose(pipe);
    return status == 0 ? std::string() : "status " + std::to_string(status) + ": " + output;
}

bool HaveXmlLint() { return std::system("xmllint --version >/dev/null 2>&1") == 0; }

// The receiver captures: $TARVOS_TESTDATA, else the shared folder beside the sources.
fs::path TestData()
{
    const char* env = std::getenv("TARVOS_TESTDATA");
    return env != nullptr && *env != '\0' ? fs::path(env) : fs::path(TARVOS_TESTDATA);
}

const std::string Rmc = NmeaLine("GPRMC,083559.00,A,4717.11437,N,00833.91522,E,0.004,77.52,091202,,,A");
const std::string Gga = NmeaLine("GPGGA,083559.00,4717.11437,N,00833.91522,E,2,08,1.01,499.6,M,48.0,M,,");
const std::string Gsa3d = NmeaLine("GPGSA,A,3,04,05,09,12,,,,,,,,,2.1,1.01,1.9");

} // namespace

// Which epochs become points: one per second with a valid RMC, joined with
// the GGA of the same second whichever comes first.
TEST(TrackRecorder, EpochsBecomePoints)
{
    const std::string rmcV = NmeaLine("GPRMC,083600.00,V,4717.11437,N,00833.91522,E,,,091202,,,N");
    const std::string ggaNext = NmeaLine("GPGGA,083600.00,4717.11500,N,00833.91600,E,1,05,2.0,501.0,M,48.0,M,,");
    const std::string rmcNext = NmeaLine("GPRMC,083600.00,A,4717.11500,N,00833.91600,E,0.004,77.52,091202,,,A");
    const std::string ggaOther = NmeaLine("GPGGA,083601.00,4717.11500,N,00833.91600,E,1,05,2.0,777.0,M,48.0,M,,");
    struct Case {
        const char* what;
        std::string stream;
        std::size_t points;
        bool altitude;   // the first point has the GGA's height
    } cases[] = {
        {"GGA after RMC", Rmc + Gga, 1, true},
        {"GGA before RMC", Gga + Rmc, 1, true},
        {"RMC alone", Rmc, 1, false},
        {"GGA alone makes no point", Gga, 0, false},
        {"a void RMC makes no point", rmcV + ggaNext, 0, false},
        {"two seconds", Gga + Rmc + ggaNext + rmcNext, 2, true},
        {"a GGA of another second is not joined", Rmc + ggaOther, 1, false},
        {"a broken checksum is no sentence", Rmc.substr(0, Rmc.size() - 4) + "00\r\n", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto points = Read(c.stream);
        ASSERT_EQ(points.size(), c.points);
        if (c.points > 0) {
            EXPECT_EQ(points[0].HasAltitude, c.altitude);
        }
    }
}

TEST(TrackRecorder, PointCarriesTimeHeightFixSatellitesHdop)
{
    const auto points = Read(Gsa3d + Gga + Rmc);
    ASSERT_EQ(points.size(), 1u);
    const TTrackPoint& p = points[0];
    EXPECT_NEAR(p.Latitude, 47 + 17.11437 / 60, 1e-9);
    EXPECT_NEAR(p.Longitude, 8 + 33.91522 / 60, 1e-9);
    EXPECT_EQ(p.Time, "2002-12-09T08:35:59Z");
    EXPECT_DOUBLE_EQ(p.Altitude, 499.6);
    EXPECT_EQ(p.Fix, TTrackFix::Dgps);   // GGA quality 2 outranks the GSA's 3D
    EXPECT_EQ(p.Satellites, 8);
    EXPECT_DOUBLE_EQ(p.Hdop, 1.01);

    const auto plain = Read(Gsa3d + NmeaLine("GPGGA,083559.00,4717.11437,N,00833.91522,E,1,08,1.01,499.6,M,48.0,M,,") + Rmc);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].Fix, TTrackFix::Fix3D);
}

// Values from the wire outside their ranges never reach a document.
TEST(TrackRecorder, OutOfRangeValuesAreLeftOut)
{
    struct Case {
        const char* what;
        std::string stream;
        std::size_t points;
    } cases[] = {
        {"latitude above 90", NmeaLine("GPRMC,083559.00,A,9117.11437,N,00833.91522,E,0.0,0.0,091202,,,A"), 0},
        {"longitude above 180", NmeaLine("GPRMC,083559.00,A,4717.11437,N,18133.91522,E,0.0,0.0,091202,,,A"), 0},
        {"month 13", NmeaLine("GPRMC,083559.00,A,4717.11437,N,00833.91522,E,0.0,0.0,091302,,,A"), 0},
        {"hour 25", NmeaLine("GPRMC,253559.00,A,4717.11437,N,00833.91522,E,0.0,0.0,091202,,,A"), 0},
        {"no date", NmeaLine("GPRMC,083559.00,A,4717.11437,N,00833.91522,E,0.0,0.0,,,,A"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Read(c.stream).size(), c.points);
    }
    const auto points = Read(NmeaLine("GPGGA,083559.00,4717.11437,N,00833.91522,E,1,08,999.0,9e99,M,48.0,M,,") + Rmc);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_FALSE(points[0].HasAltitude);
    EXPECT_LT(points[0].Hdop, 0);
}

// The documents of a southern, western position: signed numbers with a point
// even where the locale's decimal separator is a comma, and markup in the
// name escaped.
TEST(TrackExport, DocumentsInCommaLocale)
{
    const fs::path dir = TempDir("locale");
    const std::string make = "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    const bool haveLocale = std::system(make.c_str()) == 0 && ::setenv("LOCPATH", dir.c_str(), 1) == 0 &&
                            std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    if (haveLocale) {
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", 1.5);
        ASSERT_STREQ(text, "1,5");   // the locale took effect
    }
    const auto points =
        Read(NmeaLine("GPGGA,120000.50,3352.12800,S,15112.56000,W,1,07,0.9,-12.5,M,20.0,M,,") +
             NmeaLine("GPRMC,120000.50,A,3352.12800,S,15112.56000,W,0.0,0.0,010124,,,A") +
             NmeaLine("GPRMC,120001.50,A,3352.13000,S,15112.56200,W,0.0,0.0,010124,,,A"));
    const std::string gpx = tarvos::GpxDocument(points, "drive <1> & \"2\"");
    const std::string kml = tarvos::KmlDocument(points, "drive");
    std::setlocale(LC_ALL, "C");
    ASSERT_EQ(points.size(), 2u);
    EXPECT_NE(gpx.find("<trkpt lat=\"-33.8688\" lon=\"-151.2093333\"><ele>-12.5</ele>"
                       "<time>2024-01-01T12:00:00.500Z</time><sat>7</sat><hdop>0.9</hdop></trkpt>"),
              std::string::npos)
        << gpx;
    EXPECT_NE(gpx.find("<name>drive &lt;1&gt; &amp; &quot;2&quot;</name>"), std::string::npos);
    EXPECT_NE(kml.find("-151.2093333,-33.8688,-12.5\n-151.2093667,-33.8688333\n"), std::string::npos) << kml;
    EXPECT_NE(kml.find("<when>2024-01-01T12:00:01.500Z</when>"), std::string::npos);
    fs::remove_all(dir);
    if (!haveLocale)
        GTEST_SKIP() << "no comma-decimal locale could be made; checked in the C locale only";
}

// A real receiver's capture exports to documents xmllint accepts.
TEST(TrackExport, CaptureGivesWellFormedDocuments)
{
    if (!HaveXmlLint())
        GTEST_SKIP() << "xmllint is not installed (setup.sh installs libxml2-utils)";
    const fs::path capture = TestData() / "modern" / "ublox-8.log";
    if (!fs::exists(capture))
        GTEST_SKIP() << "no receiver captures at " << capture;
    TTrackReader reader;
    reader.Feed(ReadFile(capture));
    reader.Finish();
    const auto& points = reader.Recorder().Points();
    ASSERT_GT(points.size(), 10u);
    const fs::path dir = TempDir("lint");
    std::string error;
    for (const auto& [name, text] : {std::pair{"t.gpx", tarvos::GpxDocument(points, "ublox-8")},
                                     std::pair{"t.kml", tarvos::KmlDocument(points, "ublox-8")},
                                     std::pair{"live.kml", tarvos::LiveKmlDocument(points)},
                                     std::pair{"empty.gpx", tarvos::GpxDocument({}, "")},
                                     std::pair{"empty.kml", tarvos::KmlDocument({}, "")}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(tarvos::WriteFileAtomically((dir / name).string(), text, error)) << error;
        EXPECT_EQ(XmlLint(dir / name), "");
    }
    fs::remove_all(dir);
}

// A reader of the live file sees one whole version or the other while it is
// rewritten, never part of one; a folder that cannot take the file says why
// and leaves no temporary file.
TEST(TrackExport, AtomicRewrite)
{
    const fs::path dir = TempDir("atomic");
    const fs::path file = dir / "NL.kml";
    const std::string a(64 * 1024, 'a');
    const std::string b(3 * 1024, 'b');
    std::string error;
    ASSERT_TRUE(tarvos::WriteFileAtomically(file.string(), a, error)) << error;

    std::atomic<bool> done{false};
    std::thread writer([&] {
        std::string e;
        for (int i = 0; i < 300; ++i)
            if (!tarvos::WriteFileAtomically(file.string(), i % 2 ? a : b, e))
                break;
        done = true;
    });
    int reads = 0;
    int torn = 0;
    while (!done || reads < 10) {
        const std::string text = ReadFile(file);
        ++reads;
        if (text != a && text != b)
            ++torn;
    }
    writer.join();
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    EXPECT_FALSE(tarvos::WriteFileAtomically((dir / "missing" / "NL.kml").string(), a, error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    fs::remove_all(dir);
}

// The settings: the two files in the folder given by default, sources other
// than tcp:// and udp:// left out, and what is saved read back the same.
TEST(TrackSettings, DefaultsAndRoundTrip)
{
    const auto defaults = tarvos::LoadTrackSettings(std::nullopt, "/data/tarvos");
    EXPECT_EQ(defaults.trackFile, "/data/tarvos/RMC2KML.kml");
    EXPECT_EQ(defaults.liveFile, "/data/tarvos/NL.kml");
    EXPECT_FALSE(defaults.live);

    auto file = tarvos::IniFile::parse("[NetworkSources]\nCount=3\nSource0=tcp://127.0.0.1:2000\n"
                                       "Source1=/dev/ttyS0\nSource2=udp://:10110\n[Track]\nTrackFile= \n");
    auto loaded = tarvos::LoadTrackSettings(file, "/data/tarvos/");
    EXPECT_EQ(loaded.trackFile, "/data/tarvos/RMC2KML.kml");   // blank keeps the default
    EXPECT_EQ(loaded.networkSources, (std::vector<std::string>{"tcp://127.0.0.1:2000", "udp://:10110"}));

    loaded.live = true;
    loaded.liveFile = "/tmp/live.kml";
    loaded.networkSources.pop_back();
    tarvos::SaveTrackSettings(file, loaded);
    const auto again = tarvos::LoadTrackSettings(tarvos::IniFile::parse(file.serialize()), "/elsewhere");
    EXPECT_TRUE(again.live);
    EXPECT_EQ(again.liveFile, "/tmp/live.kml");
    EXPECT_EQ(again.trackFile, "/data/tarvos/RMC2KML.kml");
    EXPECT_EQ(again.networkSources, std::vector<std::string>{"tcp://127.0.0.1:2000"});
}

// A program folder that takes no files sends them to the data folder, made
// when missing. Runs as root too: a file stands where the folder would be.
TEST(TrackSettings, WritableFolder)
{
    const fs::path dir = TempDir("folder");
    EXPECT_EQ(tarvos::WritableFolder(dir.string(), "/nowhere"), dir.string() + "/");
    std::ofstream(dir / "not-a-folder") << "x";
    const fs::path data = dir / "data" / "tarvos";
    EXPECT_EQ(tarvos::WritableFolder((dir / "not-a-folder").string(), data.string()), data.string() + "/");
    EXPECT_TRUE(fs::is_directory(data));
    fs::remove_all(dir);
}
