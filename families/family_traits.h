// What differs between receiver chip families, one entry per family: the
// restart dialect, the banners by which a receiver announces a restart and
// what a factory reset does to the link. Each family's commands, replies and
// banners live in its own file; this table is what the rest of the program
// reads.
#pragma once

#include "base/vocabulary.h"
#include "families/restart_kind.h"
#include "families/mtk.h"
#include "families/sirf.h"
#include "families/st.h"
#include "families/ublox.h"
#include "families/unav.h"

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace tarvos {

// What a family needs to know to build its restart command.
struct RestartOptions {
    bool sirfRomPatch = false;   // SiRF IV with a ROM patch: its own factory reset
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
    bool factoryResetSearchesRate;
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
} // namespace family_data

inline constexpr std::array<FamilyTraits, 11> FamilyTable = {{
    {TChipFamily::Unknow, family_data::NoRestart, false, {}, false, false},
    {TChipFamily::SiRF, family_data::Sirf, false, SirfBanners, false, true},
    {TChipFamily::Ublox, family_data::Ublox, true, UbloxBanners, false, false},
    {TChipFamily::UNav, family_data::Unav, false, UnavBanners, false, false},
    {TChipFamily::MTK, family_data::Mtk, false, MtkBanners, true, true},
    {TChipFamily::TMC, family_data::NoRestart, false, {}, false, false},
    {TChipFamily::CMS, family_data::Sirf, false, SirfBanners, false, true},
    {TChipFamily::SiRF4, family_data::Sirf, false, SirfBanners, false, true},
    {TChipFamily::AH, family_data::Unav, false, {}, false, false},
    {TChipFamily::BCM, family_data::NoRestart, false, {}, false, false},
    {TChipFamily::ST, family_data::St, false, StBanners, true, true},
}};

inline constexpr const FamilyTraits& Traits(TChipFamily f) { return FamilyTable[static_cast<std::size_t>(Index(f))]; }

// True when the sentence carries the family's restart banner.
inline bool IsRestartBanner(TChipFamily f, std::string_view sentence)
{
    for (std::string_view banner : Traits(f).restartBanners)
        if (sentence.find(banner) != std::string_view::npos)
            return true;
    return false;
}

} // namespace tarvos
