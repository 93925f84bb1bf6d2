// The report of a check: the time-to-fix statistics, the JSON a script reads
// (whatever bytes the receiver put into its version text) and the table.
#include "qc/qc_result.h"

#include <gtest/gtest.h>

using namespace tarvos;

namespace {

// Input times to fix, in seconds and in any order, with the expected statistics.
struct StatsCase {
    std::vector<double> seconds;
    double min, median, max;
};

TEST(QcResult, StatisticsOfTheTimesToFix)
{
    const StatsCase cases[] = {
        {{4.0}, 4.0, 4.0, 4.0},
        {{3.0, 1.0, 2.0}, 1.0, 2.0, 3.0},              // the middle one, whatever the order
        {{5.0, 1.0, 2.0, 30.0}, 1.0, 3.5, 30.0},       // even count: the mean of the middle two
        {{2.5, 2.5, 9.0, 2.5, 2.5}, 2.5, 2.5, 9.0},
    };
    for (const StatsCase& c : cases) {
        // StatisticsOf gives an optional, filled whenever at least one time is given.
        const auto s = StatisticsOf(c.seconds);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->min, c.min);
        EXPECT_EQ(s->median, c.median);
        EXPECT_EQ(s->max, c.max);
    }
    // With no times there are no statistics at all, rather than zeros.
    EXPECT_FALSE(StatisticsOf({}));
}

TEST(QcResult, JsonOfAPassingPort)
{
    QcResult r;
    r.port = "/dev/ttyUSB0";
    r.baud = 115200;
    r.family = "MTK";
    r.version = "MC-GG1613,5632,AXN_3.8_3333_16082200";
    r.expectedVersion = r.version;
    r.versionPass = true;
    r.restart = TRestartKind::Hot;
    r.restartsAsked = 2;
    r.ttffSeconds = {1.948, 1.88};
    r.maxTtffSeconds = 5;
    r.ttffPass = true;
    // The times keep their measured order, and the median is the mean of the two, (1.948 + 1.88) /
    // 2 = 1.914. The limit 5 prints without a decimal point, and "repeat" comes from
    // restartsAsked.
    EXPECT_EQ(ResultJson(r),
              "{\"port\":\"/dev/ttyUSB0\",\"pass\":true,\"reason\":null,\"baud\":115200,\"family\":\"MTK\","
              "\"version\":\"MC-GG1613,5632,AXN_3.8_3333_16082200\","
              "\"checks\":{\"version\":{\"expected\":\"MC-GG1613,5632,AXN_3.8_3333_16082200\",\"pass\":true},"
              "\"max_ttff\":{\"limit\":5,\"pass\":true}},"
              "\"restart\":\"hot\",\"repeat\":2,\"ttff\":[1.948,1.88],"
              "\"ttff_stats\":{\"min\":1.88,\"median\":1.914,\"max\":1.948},\"notes\":[]}");
}

TEST(QcResult, JsonOfAPortThatNeverOpened)
{
    QcResult r;
    r.port = "ttyUSB9";
    r.failures = {"Cannot open ttyUSB9: no such port"};
    // With only a failure set, pass is false, the failure becomes the reason, the unset fields are
    // null, and the checks are empty.
    EXPECT_EQ(ResultJson(r), "{\"port\":\"ttyUSB9\",\"pass\":false,\"reason\":\"Cannot open ttyUSB9: no such port\","
                             "\"baud\":null,\"family\":null,\"version\":null,\"checks\":{},\"restart\":null,"
                             "\"repeat\":0,\"ttff\":[],\"ttff_stats\":null,\"notes\":[]}");
}

TEST(QcResult, ReceiverTextStaysOneValidJsonLine)
{
    QcResult r;
    r.port = "ttyUSB0";
    // A quote, a backslash, a line end, a NUL and a degree sign (0xB0) from
    // the wire.
    r.version = std::string("V\"1\\2\r\n\0\xB0", 9);
    // Several failures are joined into one reason, separated by "; ".
    r.failures = {"version \"x\" is not the expected \"y\"", "second"};
    const std::string json = ResultJson(r);
    EXPECT_NE(json.find("\"version\":\"V\\\"1\\\\2\\u000d\\u000a\\u0000\\u00b0\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"reason\":\"version \\\"x\\\" is not the expected \\\"y\\\"; second\""), std::string::npos)
        << json;
    // The output is one line of pure ASCII, whatever bytes the version held.
    EXPECT_EQ(json.find('\n'), std::string::npos);
    for (char c : json)
        EXPECT_LT(static_cast<unsigned char>(c), 0x80);
}

TEST(QcResult, TableHasOneLinePerPort)
{
    QcResult a;
    a.port = "ttyUSB0";
    a.baud = 9600;
    a.family = "SiRF";
    a.version = "SC-GSW3\r\n";
    a.ttffSeconds = {1.0, 2.0, 4.0};
    QcResult b;
    b.port = "ttyUSB1";
    b.failures = {"no data from the receiver within 60 s"};
    // Columns are padded to their widest cell, absent values print as "-", and TTFF shows min /
    // median / max to one decimal with the count. The PASS row has no reason text.
    const std::string table = ResultTable({a, b});
    EXPECT_EQ(table,
              "PORT     BAUD  FAMILY  VERSION    TTFF min/median/max s  RESULT  REASON\n"
              "ttyUSB0  9600  SiRF    SC-GSW3??  1.0 / 2.0 / 4.0 (3)    PASS\n"
              "ttyUSB1  -     -       -          -                      FAIL    no data from the receiver within 60 s\n");
}

} // namespace
