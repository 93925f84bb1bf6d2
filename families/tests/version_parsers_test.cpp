// The families' version parsers on the replies as receivers send them:
// whole, split, truncated, mixed with other traffic and of the wrong family.
#include "families/broadcom.h"
#include "families/mtk.h"
#include "families/sirf.h"
#include "families/st.h"
#include "families/tmc.h"
#include "families/ublox.h"
#include "families/unav.h"
#include "testing/scripted_receiver.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tarvos;
using tarvos::testing::Line;
using tarvos::testing::MonVerReply;
using tarvos::testing::Nmea;

namespace {

using Parser = std::function<std::optional<VersionReply>(std::string_view)>;

// The defaults let a case give only family and version. The four trailing fields stay false or
// zero unless they are listed in order.
struct Expect {
    TChipFamily family;
    std::string version;
    bool epoCapable = false;
    int epoDays = 0;
    bool easyQuerySoon = false;
    bool allConstellations = false;
};

// An empty expect means the parser must return no reply at all.
struct Case {
    const char* name;
    Parser parse;
    std::string text;
    std::optional<Expect> expect;
};

// This lets gtest print a failing case by its name instead of its bytes.
std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

// Each parser is wrapped in one type so the table can hold any of them. St passes false as the
// probe-window flag and keeps only the reply; the probe window is tested separately further down.
const Parser Tmc = ParseTmcVersion;
const Parser Sirf = [](std::string_view s) { return ParseSirfVersion(s); };
const Parser Mtk = ParseMtkVersion;
const Parser Unav = ParseUnavVersion;
const Parser Bcm = ParseBroadcomVersion;
const Parser St = [](std::string_view s) { return ParseStVersion(s, false).reply; };
const Parser Ublox = ParseUbloxVersion;

// Each name becomes the test name, so names must be unique and made of letters, digits and
// underscores. In the expected versions, PSRF195 text gains an SC- prefix and the TMC firmware on
// SiRF gains an RSC- prefix. A maker MTK reply AXN_…,5632,MC-GG1613 is reordered to module,
// number, firmware. uNav's UC-530M-1.2.0-20130521 is cut at its second dash from the end into
// 1.2.0-20130521,UC-530M, while two or five dashes give nothing.
const Case Cases[] = {
    // TMC receivers and the TMC firmware on SiRF
    {"TmcReply", Tmc, Line("PLTCM,V,\"VZTMC_V2.10\",20120312"), Expect{TChipFamily::TMC, "VZTMC_V2.10"}},
    {"TmcMakerNameInAnyCase", Tmc, Line("PLTCM,V,\"Kestrin,FM 1.2\",2013"),
     Expect{TChipFamily::TMC, "Kestrin,FM 1.2"}},
    {"TmcFirmwareOnSirf", Tmc, Line("PVZC,201,VZTech_FM,GSW3.5.0_3.5.00.00"),
     Expect{TChipFamily::SiRF, "RSC-GSW3.5.0_3.5.00.00"}},
    {"TmcWithoutClosingQuote", Tmc, "$PLTCM,V,\"VZTMC_V2.10", std::nullopt},
    // Noise took the closing quote: a quote in a later sentence is not the reply's.
    {"TmcClosingQuoteOnlyOnALaterLine", Tmc, "$PLTCM,V,\"VZTMC_V2.10\r\n" + Line("PLTCM,V,\"X\",1"), std::nullopt},
    {"TmcOtherFamily", Tmc, Line("PMTK705,AXN_3.8_3333_16082200,5632,MC-GG1613,1.0"), std::nullopt},

    // SiRF, the compass firmware and SiRF IV
    {"SirfReply", Sirf, Line("PSRF195,GSW3.5.0_3.5.00.00-SDK-3EP2.01"),
     Expect{TChipFamily::SiRF, "SC-GSW3.5.0_3.5.00.00-SDK-3EP2.01"}},
    {"CompassFirmware", Sirf, Line("PVZC,201,GSW3.5.0_3.5.00.00-SDK-3EP2.01.CMS_1.02"),
     Expect{TChipFamily::CMS, "GSW3.5.0_3.5.00.00-SDK-3EP2.01.CMS_1.02"}},
    {"SirfIvWithItsDateLine", Sirf,
     Line("PSRF195,GSD4e_4.0.4-P1_RPATCH.07-GS008-F-GPS-4R-1201128") + Line("PSRF195,01/12/2012 012"),
     Expect{TChipFamily::SiRF4, "SiRF IV: GSD4e_4.0.4-P1_RPATCH.07-GS008-F-GPS-4R-1201128,01/12/2012 012"}},
    // A SiRF IV reply is read once it is whole.
    {"SirfIvDateLineStillComing", Sirf, Line("PSRF195,GSD4e_4.0.4-P1-GS008") + "$PSRF195,01/12/2012 012*",
     std::nullopt},
    {"SirfIvNothingAfterTheFirstLineYet", Sirf, Line("PSRF195,GSD4e_4.0.4-P1-GS008"), std::nullopt},
    {"SirfIvWithoutDateLine", Sirf, Line("PSRF195,GSD4e_4.0.4-P1-GS008") + Line("GPGGA,,,,,,0,00,,,M,,M,,"),
     Expect{TChipFamily::SiRF4, "SiRF IV: GSD4e_4.0.4-P1-GS008"}},
    {"SirfIvAnsweringTheMakerQuery", Sirf,
     Line("PSRF195,GSD4e_4.0.4-P1-GS008") + Line("PVZC,SR,201,1") + Line("PSRF195,01/12/2012 012"),
     Expect{TChipFamily::SiRF4, "SiRF IV: GSD4e_4.0.4-P1-GS008"}},
    {"TmcFirmwareIsNotSirf", Sirf, Line("PVZC,201,GSW3.5.0.TMC_1.0"), std::nullopt},
    {"SirfWithoutStar", Sirf, "$PSRF195,GSW3.5.0_3.5.00.00-SDK-3EP2.01\r\n", std::nullopt},

    // MTK
    {"MtkGpsGlonassModule", Mtk, Line("PMTK705,AXN_3.8_3333_16082200,5632,MC-GG1613,1.0"),
     Expect{TChipFamily::MTK, "MC-GG1613,5632,AXN_3.8_3333_16082200", true, 14, true, true}},
    {"MtkGpsBeidouModule", Mtk, Line("PMTK705,AXN_5.0_3333_17010100,0001,MC-GB1618,1.0"),
     Expect{TChipFamily::MTK, "MC-GB1618,0001,AXN_5.0_3333_17010100", true, 14, true, true}},
    {"Mt3337", Mtk, Line("PMTK705,AXN_2.31_3337_13101700,5632,MC-1513,1.0"),
     Expect{TChipFamily::MTK, "AXN_2.31_3337_13101700"}},
    {"Mt3337WithoutTheReply", Mtk, "$GPTXT,AXN_2.31_3337_1310*00\r\n", std::nullopt},
    {"MtkRelease2TakesFourteenDays", Mtk, Line("PMTK705,AXN_2.10_3329_12052100,0000,MC-1612A,1.0"),
     Expect{TChipFamily::MTK, "MC-1612A,0000,AXN_2.10_3329_12052100", true, 14, true}},
    {"MtkRelease1TakesSevenDays", Mtk, Line("PMTK705,AXN_1.9_3329_11050900,0000,MC-1612A,1.0"),
     Expect{TChipFamily::MTK, "MC-1612A,0000,AXN_1.9_3329_11050900", true, 7}},
    {"MtkReleaseThatIsNoNumberTakesSevenDays", Mtk, Line("PMTK705,AXN_5.1.7_3333_19020118,0000,MC-1612A,1.0"),
     Expect{TChipFamily::MTK, "MC-1612A,0000,AXN_5.1.7_3333_19020118", true, 7}},
    {"Mtk1513TakesNoEpo", Mtk, Line("PMTK705,AXN_2.10_3329_12052100,0000,MC-1513(A),1.0"),
     Expect{TChipFamily::MTK, "MC-1513(A),0000,AXN_2.10_3329_12052100"}},
    {"MtkMakerModuleTooFewFields", Mtk, Line("PMTK705,AXN_2.10 MC-1612A,1.0"), std::nullopt},
    // A third-party module: the reply's own fields are the version (a real
    // receiver's reply, checksum as sent).
    {"MtkThirdPartyModule", Mtk, "$PMTK705,AXN_1.30,0145,Fastrax IT500,*67\r\n",
     Expect{TChipFamily::MTK, "AXN_1.30,0145,Fastrax IT500", true, 7}},
    {"MtkThirdPartyRelease3", Mtk, Line("PMTK705,AXN_3.8_3333_16070500,0000,GNSS3333,1.0"),
     Expect{TChipFamily::MTK, "AXN_3.8_3333_16070500,0000,GNSS3333,1.0", true, 14, true}},
    {"MtkThirdPartyWrongChecksum", Mtk, "$PMTK705,AXN_1.30,0145,Fastrax IT500,*68\r\n", std::nullopt},
    {"MtkThirdPartyTooFewFields", Mtk, Line("PMTK705,AXN_1.30,0145"), std::nullopt},
    {"MtkReplyWithoutStar", Mtk, "$PMTK705,AXN_1.30,0145,Fastrax IT500,\r\n", std::nullopt},
    {"MtkReplyCutShort", Mtk, "$PMTK705,AXN_3.8_3333_16082200,5632,MC-GG16", std::nullopt},

    // uNav and AH
    {"UnavThreeDashes", Unav, Line("PUNV,CFG_R,09,UC-530M-1.2.0-20130521,2,1,ffff"),
     Expect{TChipFamily::UNav, "1.2.0-20130521,UC-530M"}},
    {"UnavFourDashes", Unav, Line("PUNV,CFG_R,09,UT-12-A-3.4-20140101,2,1,ffff"),
     Expect{TChipFamily::UNav, "3.4-20140101,UT-12-A"}},
    {"UnavTwoDashes", Unav, Line("PUNV,CFG_R,09,UC-530M-1.2.0,2,1,ffff"), std::nullopt},
    {"UnavFiveDashes", Unav, Line("PUNV,CFG_R,09,UC-5-3-0-M-1,2,1,ffff"), std::nullopt},
    {"AhReply", Unav, "$PUNV,CFG_R,09,2,1,EPC.4.2.0-64_DBG_,ffff,UBP_3.0*61\r\n",
     Expect{TChipFamily::AH, "AH:EPC.4.2.0-64_DBG_,ffff,UBP_3.0"}},
    {"AhCutByADrain", Unav, "$PUNV,CFG_R,09,2,1,EPC.4.2.0-64_DBG_,ffff,UBP_3", std::nullopt},
    {"AhWithoutUbp", Unav, Line("PUNV,CFG_R,09,2,1,EPC.4.2.0,ffff,XYZ_3.0"), std::nullopt},

    // ST
    {"StReplyLosesItsChecksum", St, Line("PVZTVER,STGG.B1.0.5"), Expect{TChipFamily::ST, "STGG.B1.0.5", false, 0, false, true}},
    {"StReplyWithoutChecksumKeepsItsBody", St, "$PVZTVER,STGG.B1.0.5.USB  \r\n",
     Expect{TChipFamily::ST, "STGG.B1.0.5.USB", false, 0, false, true}},
    {"StStartupLine", St, Line("GPTXT,ST-STGG.B1.0.5"), Expect{TChipFamily::ST, "ST-STGG.B1.0.5", false, 0, false, true}},
    {"StReplyWithoutLineEnd", St, "$PVZTVER,STGG.B1.0.5*3C", std::nullopt},
    // A short start-up line ends at its own line end, not at the next sentence's.
    {"StShortStartupLine", St, "$GPTXT,ST-\r\n" + Line("GPGGA,,,,,,0,00,,,M,,M,,"),
     Expect{TChipFamily::ST, "ST-", false, 0, false, true}},

    // Broadcom
    {"BroadcomStatus", Bcm, Line("PGLOR,1,FIX,1.0,1.0"), Expect{TChipFamily::BCM, "BCM47511", false, 0, false, true}},
    {"NotBroadcom", Bcm, Line("GPGGA,,,,,,0,00,,,M,,M,,"), std::nullopt},

    // u-blox: a binary reply inside the NMEA stream
    {"UbloxMonVer", Ublox, Line("GPGGA,,,,,,0,00,,,M,,M,,") + MonVerReply("7.03 (45969)", "00070000") + "$GPRMC",
     Expect{TChipFamily::Ublox, "7.03 (45969),00070000"}},
    {"UbloxMonVerCutShort", Ublox, MonVerReply("7.03 (45969)", "00070000").substr(0, 50), std::nullopt},
    {"UbloxMonVerBadChecksum", Ublox, MonVerReply("7.03 (45969)", "00070000").substr(0, 76) + "\x01\x02", std::nullopt},
    {"UbloxMonVerNotText", Ublox, MonVerReply("7.03\x01(45969)", "00070000"), std::nullopt},
    {"UbloxOtherFrame", Ublox, UbxFrame(0x01, 0x07, std::string(92, '\0')), std::nullopt},
};

// The fixture holds no state, and each case arrives through GetParam.
class VersionParsers : public ::testing::TestWithParam<Case> {};

TEST_P(VersionParsers, TakeTheReplyApart)
{
    const Case& c = GetParam();
    const std::optional<VersionReply> r = c.parse(c.text);
    // The presence of a reply is checked first, and a mismatch prints the version found or "no
    // reply".
    ASSERT_EQ(r.has_value(), c.expect.has_value()) << (r ? r->version : std::string("no reply"));
    // Nothing more is compared when no reply was expected and none came.
    if (!r)
        return;
    // Every field of Expect is compared, defaults included, so a case that omits the EPO fields
    // requires them to be false or zero.
    EXPECT_EQ(r->family, c.expect->family);
    EXPECT_EQ(r->version, c.expect->version);
    EXPECT_EQ(r->epoCapable, c.expect->epoCapable);
    // In the MTK cases the release after AXN_ sets the days: 1.9 gives 7, while 2.10, 3.8 and 5.0
    // give 14. 5.1.7 is not a single number and gives 7, and an MC-1513 module gets no EPO at all.
    EXPECT_EQ(r->epoDays, c.expect->epoDays);
    EXPECT_EQ(r->easyQuerySoon, c.expect->easyQuerySoon);
    // In the table this mark is set for the ST and Broadcom replies and for the MTK GPS+GLONASS
    // and GPS+BeiDou modules.
    EXPECT_EQ(r->allConstellations, c.expect->allConstellations);
}

// The name generator reuses each case's name, so results are listed by case.
INSTANTIATE_TEST_SUITE_P(Replies, VersionParsers, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(VersionParsers, FamilyMarksThatTheRestOfTheProgramActsOn)
{
    // The _R ending marks the AR variant, and a PLTCM reply picks the TMC monitor layout.
    const auto tmc = ParseTmcVersion(Line("PLTCM,V,\"VZTMC_V2.10_R\",20120312"));
    ASSERT_TRUE(tmc);
    EXPECT_TRUE(tmc->tmcReceiver);
    EXPECT_TRUE(tmc->arTuner) << "the AR1200 variant";
    EXPECT_EQ(tmc->layout, FamilyLayoutKind::TmcMonitor);

    // TMC firmware on a SiRF chip still counts as a TMC receiver, but it is not the AR variant and
    // gets the GNSS layout.
    const auto vztech = ParseTmcVersion(Line("PVZC,201,VZTech_FM,GSW3.5.0_3.5.00.00"));
    ASSERT_TRUE(vztech);
    EXPECT_TRUE(vztech->tmcReceiver);
    EXPECT_FALSE(vztech->arTuner);
    EXPECT_EQ(vztech->layout, FamilyLayoutKind::TmcGnss);

    // The CMS_ suffix marks compass firmware.
    const auto cms = ParseSirfVersion(Line("PVZC,201,GSW3.5.0_3.5.00.00-SDK-3EP2.01.CMS_1.02"));
    ASSERT_TRUE(cms);
    EXPECT_TRUE(cms->compass);

    const std::string gga = Line("GPGGA,,,,,,0,00,,,M,,M,,");
    // A GGA line follows so the SiRF IV reply counts as whole without a date line. RPATCH in the
    // version sets the ROM-patch mark.
    const auto rpatch = ParseSirfVersion(Line("PSRF195,GSD4e_4.0.4-P1_RPATCH.07-GS008") + gga);
    ASSERT_TRUE(rpatch);
    EXPECT_TRUE(rpatch->sirfRomPatch);
    const auto plain = ParseSirfVersion(Line("PSRF195,GSD4e_4.0.4-P1-GS008") + gga);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->sirfRomPatch);

    // An ST version reply sets noChecksumBox, and a .USB ending in the version sets the USB
    // variant.
    const auto st = ParseStVersion(Line("PVZTVER,STGG.B1.0.5"), false).reply;
    ASSERT_TRUE(st);
    EXPECT_TRUE(st->noChecksumBox);
    EXPECT_FALSE(st->stUsbVariant);
    const auto usb = ParseStVersion("$PVZTVER,STGG.B1.0.5.USB*00\r\n", false).reply;
    ASSERT_TRUE(usb);
    EXPECT_TRUE(usb->stUsbVariant);
}

TEST(VersionParsers, StProbeIsAskedForOnlyInItsWindowAndOnlyByGnssOutput)
{
    // Inside the window, a GNGSA line asks for the probe; a GPGSA line does not, nor does GNGSA
    // outside the window.
    const std::string gngsa = Line("GNGSA,A,3,01,02,03,,,,,,,,,,1.0,1.0,1.0");
    const std::string reply = Line("PVZTVER,STGG.B1.0.5");
    EXPECT_TRUE(ParseStVersion(gngsa, true).sendProbe);
    EXPECT_FALSE(ParseStVersion(gngsa, true).reply) << "the line that triggers the probe is no version";
    // Inside the window the parser only decides on the probe and reads no version.
    EXPECT_FALSE(ParseStVersion(reply, true).reply) << "in the probe window the version is not read";
    EXPECT_FALSE(ParseStVersion(Line("GPGSA,A,3,01,,,,,,,,,,,,1.0,1.0,1.0"), true).sendProbe);
    EXPECT_FALSE(ParseStVersion(gngsa, false).sendProbe);
}

TEST(VersionParsers, AnyBytesAreTakenSafely)
{
    // Every prefix of every reply, and bytes of every value around the marks.
    std::vector<std::string> texts;
    // Prefixes run from empty to the whole text, so every cut point of every reply is tried.
    for (const Case& c : Cases)
        for (std::size_t n = 0; n <= c.text.size(); ++n)
            texts.push_back(c.text.substr(0, n));
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    // The markers the parsers look for are followed by all 256 byte values, including zero, CR,
    // LF, * and $.
    texts.push_back("$PMTK705" + all + "*");
    texts.push_back("CFG_R,09" + all);
    texts.push_back("VZTech*" + all);
    texts.push_back(",GS*$PSRF195\r\n");
    texts.push_back("$PVZTVER,STGG.B,\r\n");
    // This is a UBX start B5 62 with class 0A, id 04 and a little-endian length of FF FF. That
    // length is 65535, far more than the 256 bytes that follow.
    texts.push_back(std::string("\xB5\x62\x0A\x04\xFF\xFF", 6) + all);
    for (const std::string& t : texts) {
        // Every parser sees every text, whatever family it was written for, and ST also runs in
        // its probe window.
        for (const Parser& p : {Tmc, Sirf, Mtk, Unav, St, Bcm, Ublox})
            (void)p(t);
        (void)ParseStVersion(t, true);
    }
    // No result is compared, so reaching this line is the whole test.
    SUCCEED();
}

} // namespace
