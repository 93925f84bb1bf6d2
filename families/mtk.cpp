/*
 * Reads MTK "$PMTK705" version replies and the EASY status reply. ParseMtkVersion locates the
 * reply once, then tries the maker's module layouts and, if none matches, a stricter check of any
 * well-formed reply. A found position of 0 counts as no reply. EPO capability and day count come
 * from SetEpo, except for the multi-constellation modules, which are set outright.
 */
#include "families/mtk.h"

#include "families/parse_text.h"

namespace tarvos {

using namespace parse;

namespace {

// EPO-capable firmware: "AXN" and not the MC-1513 module.
bool TakesEpo(std::string_view body) { return !Contains(body, "MC-1513(") && Contains(body, "AXN"); }

// Firmware release 2.0 and later ("AXN_2.10_…") keeps 14 days of EPO data.
bool FourteenDayEpo(std::string_view release)
{
    // Needs a release of at least 8 characters whose second "_" field reads as a number:
    // "AXN_2.10_…" gives 2.10 and 14 days, while a 1.98 release gives 7.
    double version = 0;
    return release.size() >= 8 && ReadFloat(FieldByIndex(2, release, "_"), version) && version >= 2.0;
}

void SetEpo(VersionReply& r, std::string_view body, std::string_view release)
{
    r.epoCapable = TakesEpo(body);
    if (!r.epoCapable)
        return;
    r.epoDays = 7;
    // 14-day data also asks for the EASY query soon; 7-day data does not.
    if (FourteenDayEpo(release)) {
        r.epoDays = 14;
        r.easyQuerySoon = true;
    }
}

std::string ReorderedFields(std::string_view body)
{
    // Reverses the first three comma fields and drops the rest: "a,b,c,d" becomes "c,b,a".
    return Join({FieldByIndex(3, body, ","), FieldByIndex(2, body, ","), FieldByIndex(1, body, ",")}, ",");
}

// The maker's modules, as their replies are laid out.
std::optional<VersionReply> ParseMakerModule(std::string_view s, int p)
{
    VersionReply r;
    r.family = TChipFamily::MTK;
    if (Contains(s, "_3337_")) {
        const int e = p > 0 ? PosFrom("*", s, p + 8) : 0;
        if (e == 0)
            return std::nullopt;
        r.version = std::string(FieldByIndex(2, Slice(s, p, e), ","));
        return r;
    }
    if (Contains(s, "MT-GG") || Contains(s, "MC-GG") || Contains(s, "MC-GB")) {
        // GPS+GLONASS and GPS+BeiDou modules.
        const int e = p > 0 ? PosFrom("*", s, p + 8) : 0;
        if (p == 0 || p >= e)
            return std::nullopt;
        const std::string_view body = Slice(s, p + 9, e - 2);
        r.version = ReorderedFields(body);
        r.allConstellations = true;
        r.epoCapable = true;
        r.epoDays = 14;
        r.easyQuerySoon = true;
        return r;
    }
    if (p == 0)
        return std::nullopt;
    const int e = PosFrom("*", s, p + 8);
    // Without a closing "*" the body becomes "MTK++". That has no "MC", so this returns nothing
    // and the generic check runs.
    const std::string_view body = p < e ? Slice(s, p + 9, e - 2) : std::string_view("MTK++");
    if (!Contains(body, "MC") || CountDelimiters(body, ",") < 2)
        return std::nullopt;
    r.version = ReorderedFields(body);
    SetEpo(r, body, FieldByIndex(1, body, ","));
    return r;
}

// Any other module's complete reply: "$PMTK705,release,build,model…*hh" with
// a right checksum and at least three fields, the first not empty.
std::optional<VersionReply> ParseOtherModule(std::string_view s, int p)
{
    if (p == 0)
        return std::nullopt;
    const std::string_view from = From(s, p);
    if (from.size() < 9 || from[8] != ',')
        return std::nullopt;
    const std::size_t star = from.find('*', 9);
    // The two checksum characters after "*" must be present, and the checksum is checked over the
    // sentence through them.
    if (star == std::string_view::npos || star + 3 > from.size() || !NmeaChecksumOk(from.substr(0, star + 3)))
        return std::nullopt;
    const std::string_view fields = from.substr(9, star - 9);
    if (CountDelimiters(fields, ",") < 2 || FieldByIndex(1, fields, ",").empty())
        return std::nullopt;
    std::string_view version = fields;
    // Trailing commas, spaces and control characters are cut: "1.0,2,, " becomes "1.0,2".
    while (!version.empty() && (version.back() == ',' || static_cast<unsigned char>(version.back()) <= ' '))
        version.remove_suffix(1);
    VersionReply r;
    r.family = TChipFamily::MTK;
    r.version = std::string(version);
    SetEpo(r, fields, FieldByIndex(1, fields, ","));
    return r;
}

} // namespace

std::optional<VersionReply> ParseMtkVersion(std::string_view s)
{
    const int p = Pos("$PMTK705", s);
    if (auto r = ParseMakerModule(s, p))
        return r;
    return ParseOtherModule(s, p);
}


// Only these two exact sentences, checksum included, give an answer; any other text, spacing or
// case gives none.
std::optional<bool> ParseEasyReply(std::string_view sentence)
{
    if (sentence == "$PMTK869,2,0*37")
        return false;
    if (sentence == "$PMTK869,2,1*36")
        return true;
    return std::nullopt;
}

} // namespace tarvos
