/*
 * Keeps one FamilyProfile per simulated receiver family in a function-local static table and
 * resolves a Family value to its entry. The table is built on the first call and lives for the
 * rest of the program, so the references ProfileOf hands out never dangle. Each entry bundles the
 * version replies keyed by query prefix, the power-on and factory banners, the restart dialect,
 * the binary-protocol flags and the shape of the navigation output. ProfileOf searches the entries
 * in order and falls back to the last one, the Generic family that answers nothing, so every
 * Family value yields a usable profile.
 */
#include "sim/family_table.h"

namespace tarvos::sim {

namespace {

// Reply bodies are written without "$" and checksum; the receiver frames them.
const std::vector<FamilyProfile>& Table()
{
    // Entries use designated initializers, which must follow the member order of FamilyProfile;
    // any member left out is value-initialized to an empty view or false. One query may answer
    // with several lines, sent in order, as the SiRF IV entry does with two. The SiRF entries
    // carry their firmware text twice, once in the version reply and once in sirfVersion for
    // message 6, so the two are edited together. An empty fixTalker, as on the TMC entry, means no
    // GNSS output. Bcm and Generic have no dialect, no banner and no version reply, and Bcm adds a
    // $PGLOR status sentence.
    static const std::vector<FamilyProfile> table = {
        {
            .id = Family::Mtk,
            .summary = "MTK GPS+GLONASS module, EPO 14 days",
            .dialect = Dialect::Mtk,
            .fixTalker = "GN", .gsa = GsaStyle::GnPerSystem,
            .glonass = true, .beidou = false, .qzss = false, .beidouTalker = "",
            .versionReplies = {{"PMTK605", {"PMTK705,AXN_3.8_3333_16082200,5632,MC-GG1613,1.0"}}},
            .banner = {"PMTK010,001", "PMTK011,MTKGPS"},
            .factoryBanner = {},
            .sirfBinary = false, .sirfVersion = "", .mtkBinary = true,
            .glorStatus = false, .motionSensor = false, .fmTuner = false,
        },
        {
            .id = Family::Mtk7,
            .summary = "MTK GPS module, EPO 7 days",
            .dialect = Dialect::Mtk,
            .fixTalker = "GP", .gsa = GsaStyle::Single,
            .glonass = false, .beidou = false, .qzss = false, .beidouTalker = "",
            .versionReplies = {{"PMTK605", {"PMTK705,AXN_1.30_2920_11050900,0000,MC-1612A,1.0"}}},
            .banner = {"PMTK010,001", "PMTK011,MTKGPS"},
            .factoryBanner = {},
            .sirfBinary = false, .sirfVersion = "", .mtkBinary = true,
            .glorStatus = false, .motionSensor = false, .fmTuner = false,
        },
        {
            .id = Family::Mtk3337,
            .summary = "MTK MT3337 GPS module",
            .dialect = Dialect::Mtk,
            .fixTalker = "GP", .gsa = GsaStyle::Single,
            .glonass = false, .beidou = false, .qzss = false, .beidouTalker = "",
            .versionReplies = {{"PMTK605", {"PMTK705,AXN_2.31_3337_13101700,5632,MC-1513,1.0"}}},
            .banner = {"PMTK010,001", "PMTK011,MTKGPS"},
            .factoryBanner = {},
            .sirfBinary = false, .sirfVersion = "", .mtkBinary = true,
            .glorStatus = false, .motionSensor = false, .fmTuner = false,
        },
        {
            .id = Family::Sirf,
            .summary = "SiRF III GPS",
            .dialect = Dialect::Sirf,
            .fixTalker = "GP", .gsa = GsaStyle::Single,
            .glonass = false, .beidou = false, .qzss = false, .beidouTalker = "",
            .versionReplies = {{"PSRF125", {"PSRF195,GSW3.5.0_3.5.00.00-SDK-3EP2.01"}}},
            .banner = {"PSRF150,1"},
            .factoryBanner = {},
            .sirfBinary = true, .sirfVersion = "GSW3.5.0_3.5.00.00-SDK-3EP2.01", .mtkBinary = false,
            .glorStatus = false, .motionSensor = false, .fmTuner = false,
        },
        {
            .id = Family::Sirf4,
            .summary = "SiRF IV (GSD4e) GPS",
            .dialect = Dialect::Sirf,
            .fixTalker = "GP", .gsa = GsaStyle::Single,
            .glonass = false, .beidou = false, .qzss = false, .beidouTalker = "",
            .versionReplies = {{"PSRF125",
                                {"PSRF195,GSD4e_4.0.4-P1_RPATCH.07-GS008-F-GPS-4R-1201128", "PSRF195,01/12/2012 012"}}},
            .banner = {"PSRF150,1", "PSRFTXT,Version:GSD4e_4.0.4-P1_RPATCH.07-GS008-F-GPS-4R-1201128"},
            .factoryBanner = {},
            .sirfBinary = true, .sirfVersion = "GSD4e_4.0.4-P1_RPATCH.07-GS008-F-GPS-4R-1201128",
            .mtkBinary = false,
            .glorStatus = false, .motionSensor = false, .fmTuner = false,
        },
        {
            .id = Family::Cms,
            .summary = "SiRF-based GPS with compass and motion sensor",
            .dialect = Dialect::Sirf,
            .fixTalker = "GP", .gsa = GsaStyle::Single,
            .glonass = false, .beidou = false, .qzss = false, .beidouTalker = "",
            .versionReplies = {{"PVZC,201", {"PVZC,201,GSW3.5.0_3.5.00.00-SDK-3EP2.01.CMS_1.02"}}},
            .banner = {"PVZR,OkToSend"},
            .factoryBanner = {},
            .sirfBinary = true, .sirfVersion = "GSW3.5.0_3.5.00.00-SDK-3EP2.01.CMS_1.02", .mtkBinary = false,
            .glorStatus = false, .motionSensor = true, .fmTuner = false,
        },
        {
            .id = Family::Ublox,
            .summary = "u-blox GPS (restarts by UBX frames)",
            .dialect = Dialect::Ublox,
            .fixTalker = "GP", .gsa = GsaStyle::Single,
            .glonass = false, .beidou = false, .qzss = false, .beidouTalker = "",
            .versionReplies = {},
            .banner = {"GPTXT,01,01,02,Resetting receiver", "GPTXT,01,01,02,ROM CORE 7.03 (45969)"},
            .factoryBanner = {},
            .sirfBinary = false, .sirfVersion = "", .mtkBinary = false,
            .glorStatus = false, .motionSensor = false, .fmTuner = false,
        },
        {
            .id = Family::Unav,
            .summary = "uNav GPS+GLONASS",
            .dialect = Dialect::Unav,
            .fixTalker = "GP", .gsa = GsaStyle::PerTalker,
            .glonass = true, .beidou = false, .qzss = false, .beidouTalker = "",
            .versionReplies = {{"PUNV,GETCONFIG,09", {"PUNV,CFG_R,09,UC-530M-1.2.0-20130521,2,1,ffff"}}},
            .banner = {"PUNV,START"},
            .factoryBanner = {},
            .sirfBinary = false, .sirfVersion = "", .mtkBinary = false,
            .glorStatus = false, .motionSensor = false, .fmTuner = false,
        },
        {
            .id = Family::Ah,
            .summary = "uNav-protocol GPS+BeiDou receiver of the AH kind",
            .dialect = Dialect::Unav,
            .fixTalker = "GN", .gsa = GsaStyle::PerTalker,
            .glonass = false, .beidou = true, .qzss = false, .beidouTalker = "BD",
            .versionReplies = {{"PUNV,GETCONFIG,09", {"PUNV,CFG_R,09,2,1,EPC.4.2.0-64_DBG_,ffff,UBP_3.0"}}},
            .banner = {"PUNV,START"},
            .factoryBanner = {},
            .sirfBinary = false, .sirfVersion = "", .mtkBinary = false,
            .glorStatus = false, .motionSensor = false, .fmTuner = false,
        },
        {
            .id = Family::St,
            .summary = "ST-based GPS+GLONASS module",
            .dialect = Dialect::St,
            .fixTalker = "GP", .gsa = GsaStyle::GnPerSystem,
            .glonass = true, .beidou = false, .qzss = false, .beidouTalker = "",
            .versionReplies = {{"PVZTGETSWVER", {"PVZTVER,STGG.B1.0.5"}}},
            .banner = {"PSTMVER,GNSSLIB_8.4.18.25_ARM", "GPTXT,ST-STGG.B1.0.5"},
            .factoryBanner = {"GPTXT,DEFAULT CONFIGURATION"},
            .sirfBinary = false, .sirfVersion = "", .mtkBinary = false,
            .glorStatus = false, .motionSensor = false, .fmTuner = false,
        },
        {
            .id = Family::Bcm,
            .summary = "Broadcom GPS+GLONASS+QZSS",
            .dialect = Dialect::None,
            .fixTalker = "GN", .gsa = GsaStyle::GnPerSystem,
            .glonass = true, .beidou = false, .qzss = true, .beidouTalker = "",
            .versionReplies = {},
            .banner = {},
            .factoryBanner = {},
            .sirfBinary = false, .sirfVersion = "", .mtkBinary = false,
            .glorStatus = true, .motionSensor = false, .fmTuner = false,
        },
        {
            .id = Family::Tmc,
            .summary = "FM/RDS-TMC receiver",
            .dialect = Dialect::Tmc,
            .fixTalker = "", .gsa = GsaStyle::Single,
            .glonass = false, .beidou = false, .qzss = false, .beidouTalker = "",
            .versionReplies = {{"PLTCM,V", {"PLTCM,V,\"VZTMC_V2.10{R}\",20120312"}}},
            .banner = {},
            .factoryBanner = {},
            .sirfBinary = false, .sirfVersion = "", .mtkBinary = false,
            .glorStatus = false, .motionSensor = false, .fmTuner = true,
        },
        {
            .id = Family::Generic,
            .summary = "plain NMEA GPS that answers nothing",
            .dialect = Dialect::None,
            .fixTalker = "GP", .gsa = GsaStyle::Single,
            .glonass = false, .beidou = false, .qzss = false, .beidouTalker = "",
            .versionReplies = {},
            .banner = {},
            .factoryBanner = {},
            .sirfBinary = false, .sirfVersion = "", .mtkBinary = false,
            .glorStatus = false, .motionSensor = false, .fmTuner = false,
        },
    };
    // Generic must stay the last entry because ProfileOf falls back to it; new families go before
    // it.
    return table;
}

} // namespace

// Linear search over the thirteen entries; if two entries shared an id, the earlier one would win.
const FamilyProfile& ProfileOf(Family family)
{
    for (const auto& p : Table())
        if (p.id == family)
            return p;
    // An id with no entry, for example a Family value added to the enum but not to this table,
    // gets the Generic profile instead of an error, so callers never see a missing profile.
    return Table().back();
}

} // namespace tarvos::sim
