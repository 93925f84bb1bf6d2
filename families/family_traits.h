// What differs between receiver chip families, one entry per family. Each
// family's restart dialect, version replies and banners live in its entry;
// the rest of the program looks them up here.
#pragma once

#include "core/vocabulary.h"

#include <array>
#include <span>
#include <string_view>

namespace tarvos {

struct FamilyTraits {
    TChipFamily id;
    // Texts of which any one, contained in a sentence, tells that the
    // receiver has restarted.
    std::span<const std::string_view> restartBanners;
    // The banner also means the receiver talks NMEA again at the current
    // rate: it ends a running baud-rate search.
    bool bannerEndsDetection;
};

namespace family_data {
inline constexpr std::array<std::string_view, 3> SirfBanners = {"$PSRF150,1*3E", "$PSRFTXT,Version", "$PVZR,OkToSend"};
inline constexpr std::array<std::string_view, 1> UbloxBanners = {"$GPTXT,01,01,02,Resetting"};
inline constexpr std::array<std::string_view, 1> UnavBanners = {"$PUNV,START"};
inline constexpr std::array<std::string_view, 1> MtkBanners = {"$PMTK010,001*2E"};
inline constexpr std::array<std::string_view, 3> StBanners = {"TXT,ST-", "VER,GNSSLIB", "TXT,DEFAULT CONF"};
} // namespace family_data

inline constexpr std::array<FamilyTraits, 11> FamilyTable = {{
    {TChipFamily::Unknow, {}, false},
    {TChipFamily::SiRF, family_data::SirfBanners, false},
    {TChipFamily::Ublox, family_data::UbloxBanners, false},
    {TChipFamily::UNav, family_data::UnavBanners, false},
    {TChipFamily::MTK, family_data::MtkBanners, true},
    {TChipFamily::TMC, {}, false},
    {TChipFamily::CMS, family_data::SirfBanners, false},
    {TChipFamily::SiRF4, family_data::SirfBanners, false},
    {TChipFamily::AH, {}, false},
    {TChipFamily::BCM, {}, false},
    {TChipFamily::ST, family_data::StBanners, true},
}};

inline constexpr const FamilyTraits& Traits(TChipFamily f) { return FamilyTable[Index(f)]; }

// True when the sentence carries the family's restart banner.
inline bool IsRestartBanner(TChipFamily f, std::string_view sentence)
{
    for (std::string_view banner : Traits(f).restartBanners)
        if (sentence.find(banner) != std::string_view::npos)
            return true;
    return false;
}

} // namespace tarvos
