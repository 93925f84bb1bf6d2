// Every family answers the program's burst of version queries the way that
// family's receivers do, over a pseudo terminal opened like the program
// opens a serial port.
#include "testing/sim_fixture.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace tarvos::sim {
namespace {

using namespace std::chrono_literals;
using testing::ChecksumOk;
using testing::NmeaLines;
using testing::SimFixture;
using testing::SimPort;

struct FamilyCase {
    const char* name;
    Family family;
    std::vector<std::string> replies; // a pattern for each reply line expected, in order
    bool arTuner = false;
    bool answerQueries = true;
    std::string alsoInOutput = "";    // what else identifies the family
};
void PrintTo(const FamilyCase& c, std::ostream* os) { *os << c.name; }

class VersionQueries : public ::testing::TestWithParam<FamilyCase> {};

// Sends the query burst with the program's pauses between the queries.
void SendBurst(SimPort& port)
{
    const std::vector<std::pair<std::string, std::chrono::milliseconds>> burst = {
        {"\r\n$PVZC,201*00\r\n", 70ms}, {"$PVZTGETSWVER,1*06\r\n", 70ms}, {"$PLTCM,V\r\n", 70ms},
        {"$PMTK605*31\r\n", 70ms},      {"$PSRF125*21\r\n", 260ms},       {"$PUNV,GETCONFIG,09*48\r\n", 70ms},
    };
    for (const auto& [text, pause] : burst) {
        ASSERT_TRUE(port.write(text));
        std::this_thread::sleep_for(pause);
    }
}

bool IsPeriodicOutput(const std::string& line)
{
    static const std::regex periodic(R"(\$(G[PLNB]|BD|QZ)(GGA|GSA|GSV|RMC|VTG|GLL)|\$PVZR,245,|\$PGLOR|\$PLT(TQ|MT|CH|TM))");
    return std::regex_search(line.substr(0, 10), periodic);
}

TEST_P(VersionQueries, ReplyHasTheFamilysForm)
{
    const FamilyCase& c = GetParam();
    SimFixture sim;
    sim.options().family = c.family;
    sim.options().tmcArTuner = c.arTuner;
    sim.options().answerVersionQueries = c.answerQueries;
    sim.options().seed = 3;
    ASSERT_TRUE(sim.start()) << sim.error();
    SimPort port;
    ASSERT_TRUE(port.open(sim.slavePath(), 9600)) << port.error();
    port.read(300ms); // the power-on banner
    port.drain();

    SendBurst(port);
    const std::string text = port.read(1200ms);
    std::vector<std::string> replies;
    for (const std::string& line : NmeaLines(text)) {
        EXPECT_TRUE(ChecksumOk(line)) << line;
        if (!IsPeriodicOutput(line))
            replies.push_back(line);
    }
    ASSERT_EQ(replies.size(), c.replies.size()) << text;
    for (std::size_t i = 0; i < replies.size(); ++i)
        EXPECT_TRUE(std::regex_match(replies[i], std::regex(c.replies[i]))) << replies[i] << "\n  vs " << c.replies[i];
    if (!c.alsoInOutput.empty()) {
        EXPECT_NE(text.find(c.alsoInOutput), std::string::npos) << text;
    }
    // The receiver took every query of the burst as a valid sentence.
    EXPECT_TRUE(sim->waitReceived("$PUNV,GETCONFIG,09*48", 500ms));
}

const std::string kCs = R"(\*[0-9A-F]{2})";

TEST(UbloxVersion, MonVerPollIsAnsweredWithABinaryFrameInTheNmeaStream)
{
    SimFixture sim;
    sim.options().family = Family::Ublox;
    ASSERT_TRUE(sim.start()) << sim.error();
    SimPort port;
    ASSERT_TRUE(port.open(sim.slavePath(), 9600)) << port.error();
    port.read(300ms);
    port.drain();
    ASSERT_TRUE(port.write(testing::Hex("B5 62 0A 04 00 00 0E 34")));
    std::string text = port.readUntil(testing::Hex("B5 62 0A 04"), 3000ms);
    const std::size_t at = text.find(testing::Hex("B5 62 0A 04"));
    ASSERT_NE(at, std::string::npos) << text;
    // The whole frame, however slowly the line delivers it.
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    auto whole = [&] {
        if (text.size() < at + 6)
            return false;
        const std::size_t n = static_cast<unsigned char>(text[at + 4]) | static_cast<unsigned char>(text[at + 5]) << 8;
        return text.size() >= at + 8 + n;
    };
    while (!whole() && std::chrono::steady_clock::now() < deadline)
        text += port.read(50ms);
    ASSERT_TRUE(whole()) << text.size();
    const std::size_t length = static_cast<unsigned char>(text[at + 4]) | static_cast<unsigned char>(text[at + 5]) << 8;
    ASSERT_GE(length, 40u);
    const std::string frame = text.substr(at, 8 + length);
    EXPECT_EQ(frame, UbxFrame(0x0A, 0x04, frame.substr(6, length))) << "checksum";
    EXPECT_EQ(frame.substr(6, 12), "7.03 (45969)");
    EXPECT_EQ(frame.substr(36, 8), "00070000");
}

INSTANTIATE_TEST_SUITE_P(
    Families, VersionQueries,
    ::testing::Values(
        // GPS+GLONASS module: "MC-GG" in the module field, 14 days of EPO.
        FamilyCase{"mtk", Family::Mtk, {R"(\$PMTK705,AXN_3\.\d+_\d{4}_\d{8},\d{4},MC-GG\w+,\d\.\d)" + kCs}},
        // GPS-only EPO module: "MC" and "AXN" with a firmware number below 2.0.
        FamilyCase{"mtk7", Family::Mtk7, {R"(\$PMTK705,AXN_1\.\d+_\d{4}_\d{8},\d{4},MC-\d{4}[A-Z]?,\d\.\d)" + kCs}},
        FamilyCase{"mtk3337", Family::Mtk3337, {R"(\$PMTK705,AXN_\d\.\d+_3337_\d{8},\d{4},MC-\d{4},\d\.\d)" + kCs}},
        // Another maker's module: no "MC" module name anywhere in the reply.
        FamilyCase{"mtk_generic", Family::MtkGeneric, {R"(\$PMTK705,AXN_3\.\d+_3333_\d{8},\d{4},[A-LN-Z0-9]+,\d\.\d)" + kCs}},
        FamilyCase{"sirf", Family::Sirf, {R"(\$PSRF195,GSW3[\w.\-]+)" + kCs}},
        // SiRF IV: GSD4e with a ROM patch, then a second line with the build date.
        FamilyCase{"sirf4", Family::Sirf4,
                   {R"(\$PSRF195,GSD4e_[\w.\-]*RPATCH\.[\w.\-]+)" + kCs, R"(\$PSRF195,\d\d/\d\d/\d{4} \d+)" + kCs}},
        FamilyCase{"cms", Family::Cms, {R"(\$PVZC,201,GSW[\w.\-]+\.CMS_[\d.]+)" + kCs}, false, true, "$PVZR,245,1,"},
        FamilyCase{"ublox", Family::Ublox, {}},
        // uNav: the module name with exactly three dashes.
        FamilyCase{"unav", Family::Unav, {R"(\$PUNV,CFG_R,09,U[CT]-[^-,]+-[^-,]+-[^-,]+,[^*]*)" + kCs}},
        // AH: the seventh field after "CFG_R" begins with "UBP".
        FamilyCase{"ah", Family::Ah, {R"(\$PUNV,CFG_R,09,2,1,EPC\.4\.2\.0-64_DBG_,ffff,UBP_3\.0\*61)"}},
        FamilyCase{"st", Family::St, {R"(\$PVZTVER,STGG\.B[\w.]+)" + kCs}, false, true, "$GNGSA"},
        FamilyCase{"bcm", Family::Bcm, {}, false, true, "$PGLOR"},
        // TMC: the version in double quotes after "VZTMC"; "_R" only on the AR1200 variant.
        FamilyCase{"tmc", Family::Tmc, {R"(\$PLTCM,V,"VZTMC_V[\d.]+",\d+)" + kCs}, false, true, "$PLTTQ,"},
        FamilyCase{"tmc_ar1200", Family::Tmc, {R"(\$PLTCM,V,"VZTMC_V[\d.]+_R",\d+)" + kCs}, true},
        FamilyCase{"generic", Family::Generic, {}},
        FamilyCase{"mtk_not_answering", Family::Mtk, {}, false, false}),
    [](const ::testing::TestParamInfo<FamilyCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tarvos::sim
