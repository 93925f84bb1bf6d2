// What differs between receiver chip families, one row per family: the
// restart dialect, the banners by which a receiver announces a restart, what
// a factory reset does to the link and the ways the program treats the
// family's receivers. Each family's commands, replies and banners live in its
// own file; this table is what the rest of the program reads, so the program
// asks a family's row rather than naming the family.
#pragma once

#include "base/vocabulary.h"
#include "families/broadcom.h"
#include "families/restart_kind.h"
#include "families/mtk.h"
#include "families/sirf.h"
#include "families/st.h"
#include "families/tmc.h"
#include "families/ublox.h"
#include "families/unav.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarvos {

// What a family needs to know to build its restart command.
struct RestartOptions {
    bool sirfRomPatch = false;   // SiRF IV with a ROM patch: its own factory reset
};

// One query of the identification burst: its place in the burst, the wait
// after the query before it, and its bytes.
struct BurstQuery {
    int place;
    std::int64_t waitBeforeMs;
    std::string (*bytes)();
};

// What a version parser reads, and what it asks of identification besides
// its answer.
struct VersionInput {
    std::string_view text;         // the text received so far
    std::string_view binaryTail;   // the last bytes received, for binary replies
    bool probeWindow = false;      // a restart probe may be sent now
    bool incomplete = false;       // out: a reply began but is not whole yet
    bool sendRestartProbe = false; // out: the family's restart probe is to be sent
};

struct FamilyTraits {
    TChipFamily id;
    // The restart command for a kind, as the receiver takes it but without a
    // line end; empty when the family has none.
    std::string (*restartCommand)(TRestartKind kind, const RestartOptions& options);
    // The command is a binary frame: sent as it is, without CR LF.
    bool restartIsBinary;
    // Texts of which any one, contained in a sentence, tells that the
    // receiver has restarted.
    std::span<const std::string_view> restartBanners;
    // The banner also means the receiver talks NMEA again at the current
    // rate: it ends a running baud-rate search.
    bool bannerEndsDetection;
    // A factory reset may bring the receiver back at another rate: the link
    // returns to protocol and rate detection.
    bool factoryResetSearchesRate = false;
    // ...after a software reset two seconds on, which makes the restored
    // parameters take effect.
    bool factoryResetNeedsSoftwareReset = false;
    // An FM tuner module, no positioning receiver: no position, restarts,
    // unit or instruments; typed commands go out as plain text, without a
    // "$" added or a checksum.
    bool tunerModule = false;
    // The satellite views are cleared once, two seconds after a restart
    // command.
    bool satellitesClearedAfterRestart = false;
    // With a valid fix the satellite chart separates the constellations.
    bool chartSeparatorsWithFix = false;
    // A receiver that stays silent too long is disconnected instead of
    // reconnected.
    bool dropsSilentLink = false;
    // A factory reset of a receiver with 14-day assistance data is followed
    // by the EASY query four seconds on.
    bool easyQueryAfterFactoryReset = false;
    // A compass module: its RMC carries the heading as the course and the
    // magnetic variation, and the panel's course row shows both with the
    // compass arrow.
    bool compassModule = false;
    // Texts of the family's version queries and replies (each begins with
    // "P"): sentences holding one stay out of the listing in the first
    // seconds of a connection, while the identification burst is answered.
    std::span<const std::string_view> identificationMarks = {};
    // The family's version queries in the identification burst.
    std::span<const BurstQuery> versionQueries = {};
    // Reads the family's version reply; parsers run by parseOrder, the
    // lowest first, and the first answer identifies the receiver. A family
    // whose replies another row's parser reads has none.
    std::optional<VersionReply> (*parseVersion)(VersionInput& in) = nullptr;
    int parseOrder = 0;
    // ...and this one runs before the SiRF IV restart probe is looked for.
    bool parsedBeforeRestartProbe = false;
};

namespace family_data {
inline std::string NoRestart(TRestartKind, const RestartOptions&) { return {}; }
inline std::string Sirf(TRestartKind k, const RestartOptions& o)
{
    if (k == TRestartKind::None)
        return {};
    return SirfRestartCommand(k == TRestartKind::Factory && o.sirfRomPatch ? 9 : static_cast<int>(k));
}
inline std::string Ublox(TRestartKind k, const RestartOptions&) { return UbloxRestartCommand(static_cast<int>(k)); }
inline std::string Unav(TRestartKind k, const RestartOptions&) { return std::string(UnavRestarts.of(k)); }
inline std::string Mtk(TRestartKind k, const RestartOptions&) { return std::string(MtkRestarts.of(k)); }
inline std::string St(TRestartKind k, const RestartOptions&) { return std::string(StRestarts.of(k)); }

// The burst: the maker's own query first, then each query 70 ms after the
// one before, the uNav query after a further 190 ms, the u-blox poll last.
inline constexpr BurstQuery SirfQueries[] = {
    {1, 0, MakerVersionQuery},
    {5, 70, [] { return std::string(SirfNmeaVersionQuery); }},
};
inline constexpr BurstQuery StQueries[] = {{2, 70, StVersionQuery}};
inline constexpr BurstQuery TmcQueries[] = {{3, 70, [] { return std::string(TmcVersionQuery); }}};
inline constexpr BurstQuery MtkQueries[] = {{4, 70, [] { return std::string(MtkVersionQuery); }}};
inline constexpr BurstQuery UnavQueries[] = {{6, 70 + 190, [] { return std::string(UnavVersionQuery); }}};
inline constexpr BurstQuery UbloxQueries[] = {{7, 70, UbloxVersionQuery}};

inline std::optional<VersionReply> SirfParse(VersionInput& in) { return ParseSirfVersion(in.text, &in.incomplete); }
inline std::optional<VersionReply> MtkParse(VersionInput& in) { return ParseMtkVersion(in.text); }
inline std::optional<VersionReply> UnavParse(VersionInput& in) { return ParseUnavVersion(in.text); }
inline std::optional<VersionReply> TmcParse(VersionInput& in) { return ParseTmcVersion(in.text); }
inline std::optional<VersionReply> BroadcomParse(VersionInput& in) { return ParseBroadcomVersion(in.text); }
inline std::optional<VersionReply> UbloxParse(VersionInput& in) { return ParseUbloxVersion(in.binaryTail); }
inline std::optional<VersionReply> StParseReply(VersionInput& in)
{
    StParse st = ParseStVersion(in.text, in.probeWindow);
    in.sendRestartProbe = in.sendRestartProbe || st.sendProbe;
    return st.reply;
}
} // namespace family_data

// In the vocabulary's order of the families: Traits() finds a row by its place.
inline constexpr std::array<FamilyTraits, ChipFamilyText.size()> FamilyTable = {{
    {.id = TChipFamily::Unknow, .restartCommand = family_data::NoRestart, .restartIsBinary = false,
     .restartBanners = {}, .bannerEndsDetection = false},
    {.id = TChipFamily::SiRF, .restartCommand = family_data::Sirf, .restartIsBinary = false,
     .restartBanners = SirfBanners, .bannerEndsDetection = false, .factoryResetSearchesRate = true,
     .identificationMarks = SirfIdentificationMarks, .versionQueries = family_data::SirfQueries,
     .parseVersion = family_data::SirfParse, .parseOrder = 1},
    {.id = TChipFamily::Ublox, .restartCommand = family_data::Ublox, .restartIsBinary = true,
     .restartBanners = UbloxBanners, .bannerEndsDetection = false, .dropsSilentLink = true,
     .versionQueries = family_data::UbloxQueries, .parseVersion = family_data::UbloxParse, .parseOrder = 6},
    {.id = TChipFamily::UNav, .restartCommand = family_data::Unav, .restartIsBinary = false,
     .restartBanners = UnavBanners, .bannerEndsDetection = false, .versionQueries = family_data::UnavQueries,
     .parseVersion = family_data::UnavParse, .parseOrder = 3},
    {.id = TChipFamily::MTK, .restartCommand = family_data::Mtk, .restartIsBinary = false,
     .restartBanners = MtkBanners, .bannerEndsDetection = true, .factoryResetSearchesRate = true,
     .easyQueryAfterFactoryReset = true, .identificationMarks = MtkIdentificationMarks,
     .versionQueries = family_data::MtkQueries, .parseVersion = family_data::MtkParse, .parseOrder = 2},
    {.id = TChipFamily::TMC, .restartCommand = family_data::NoRestart, .restartIsBinary = false,
     .restartBanners = {}, .bannerEndsDetection = false, .tunerModule = true,
     .identificationMarks = TmcIdentificationMarks, .versionQueries = family_data::TmcQueries,
     .parseVersion = family_data::TmcParse, .parseOrder = 0, .parsedBeforeRestartProbe = true},
    {.id = TChipFamily::CMS, .restartCommand = family_data::Sirf, .restartIsBinary = false,
     .restartBanners = SirfBanners, .bannerEndsDetection = false, .factoryResetSearchesRate = true,
     .compassModule = true},
    {.id = TChipFamily::SiRF4, .restartCommand = family_data::Sirf, .restartIsBinary = false,
     .restartBanners = SirfBanners, .bannerEndsDetection = false, .factoryResetSearchesRate = true},
    {.id = TChipFamily::AH, .restartCommand = family_data::Unav, .restartIsBinary = false,
     .restartBanners = {}, .bannerEndsDetection = false},
    {.id = TChipFamily::BCM, .restartCommand = family_data::NoRestart, .restartIsBinary = false,
     .restartBanners = {}, .bannerEndsDetection = false, .parseVersion = family_data::BroadcomParse,
     .parseOrder = 5},
    {.id = TChipFamily::ST, .restartCommand = family_data::St, .restartIsBinary = false,
     .restartBanners = StBanners, .bannerEndsDetection = true, .factoryResetSearchesRate = true,
     .factoryResetNeedsSoftwareReset = true, .satellitesClearedAfterRestart = true, .chartSeparatorsWithFix = true,
     .identificationMarks = StIdentificationMarks, .versionQueries = family_data::StQueries,
     .parseVersion = family_data::StParseReply, .parseOrder = 4},
}};

constexpr bool FamilyRowsInOrder()
{
    for (std::size_t i = 0; i < FamilyTable.size(); ++i)
        if (static_cast<std::size_t>(Index(FamilyTable[i].id)) != i)
            return false;
    return true;
}
static_assert(FamilyRowsInOrder(), "FamilyTable's rows follow TChipFamily's order");

inline constexpr const FamilyTraits& Traits(TChipFamily f) { return FamilyTable[static_cast<std::size_t>(Index(f))]; }

// Every family's identification marks in one list, for the listing.
inline constexpr std::size_t IdentificationMarkCount = [] {
    std::size_t n = 0;
    for (const FamilyTraits& f : FamilyTable)
        n += f.identificationMarks.size();
    return n;
}();
inline constexpr std::array<std::string_view, IdentificationMarkCount> IdentificationMarks = [] {
    std::array<std::string_view, IdentificationMarkCount> all{};
    std::size_t n = 0;
    for (const FamilyTraits& f : FamilyTable)
        for (std::string_view m : f.identificationMarks)
            all[n++] = m;
    return all;
}();

// True when the sentence carries the family's restart banner.
inline bool IsRestartBanner(TChipFamily f, std::string_view sentence)
{
    for (std::string_view banner : Traits(f).restartBanners)
        if (sentence.find(banner) != std::string_view::npos)
            return true;
    return false;
}

} // namespace tarvos
