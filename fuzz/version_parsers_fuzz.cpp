// The families' version parsers on arbitrary received text: every parser
// looks at the same bytes. Properties, each from the reply's layout rather
// than the parser's own steps:
//   - a parser answers only with its own families, and only when its reply's
//     mark is in the text;
//   - version texts taken from the reply are pieces of the text (or those
//     pieces behind the family's fixed prefix), and a version read from one
//     line holds no line end;
//   - the EPO facts agree with each other (7 or 14 days only when EPO-capable);
//   - a u-blox reply stands on a frame whose checksum is right;
//   - a reply still coming gives no version; the EASY reply is read exactly.
#include "check.h"

#include "families/broadcom.h"
#include "families/mtk.h"
#include "families/sirf.h"
#include "families/st.h"
#include "families/tmc.h"
#include "families/ublox.h"
#include "families/unav.h"

#include <cstdint>
#include <string>
#include <string_view>

using namespace tarvos;

namespace {

bool Has(std::string_view s, std::string_view mark) { return s.find(mark) != std::string_view::npos; }

bool HasNoCase(std::string_view s, std::string_view upperMark)
{
    std::string upper(s);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return Has(upper, upperMark);
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool Printable(std::string_view s)
{
    for (const char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            return false;
    return true;
}

// A MON-VER frame (B5 62 0A 04, little-endian length, 8-bit Fletcher sum over
// class to payload) lies whole in the bytes.
bool HasCheckedMonVer(std::string_view s)
{
    for (std::size_t at = s.find("\xB5\x62\x0A\x04"); at != std::string_view::npos; at = s.find("\xB5\x62\x0A\x04", at + 1)) {
        if (s.size() - at < 8)
            return false;
        const std::size_t length = static_cast<unsigned char>(s[at + 4]) + 256u * static_cast<unsigned char>(s[at + 5]);
        if (s.size() - at < length + 8)
            continue;
        unsigned a = 0, b = 0;
        for (std::size_t i = at + 2; i < at + 6 + length; ++i) {
            a = (a + static_cast<unsigned char>(s[i])) & 0xFF;
            b = (b + a) & 0xFF;
        }
        if (static_cast<unsigned char>(s[at + 6 + length]) == a && static_cast<unsigned char>(s[at + 7 + length]) == b)
            return true;
    }
    return false;
}

void CheckEpo(const VersionReply& r)
{
    FUZZ_CHECK(r.epoDays == 0 || r.epoDays == 7 || r.epoDays == 14);
    FUZZ_CHECK(r.epoCapable == (r.epoDays != 0));
    if (r.easyQuerySoon)
        FUZZ_CHECK(r.epoDays == 14);
}

void CheckTmc(std::string_view s)
{
    const auto r = ParseTmcVersion(s);
    if (!r)
        return;
    FUZZ_CHECK(r->tmcReceiver);
    if (r->arTuner)
        FUZZ_CHECK(Has(s, "VZTMC") && Has(s, "_R"));
    if (r->family == TChipFamily::TMC) {
        FUZZ_CHECK(r->layout == FamilyLayoutKind::TmcMonitor);
        FUZZ_CHECK(Has(s, r->version));
        FUZZ_CHECK(StartsWith(r->version, "VZTMC") || HasNoCase(r->version.substr(0, 8), "KESTRIN,"));
        // Up to the closing quote, looked for from the eighth character on,
        // and on the reply's own line.
        FUZZ_CHECK(r->version.find('"', 8) == std::string::npos);
        FUZZ_CHECK(!Has(r->version, "\r\n"));
    } else {
        FUZZ_CHECK(r->family == TChipFamily::SiRF);
        FUZZ_CHECK(r->layout == FamilyLayoutKind::TmcGnss);
        FUZZ_CHECK(HasNoCase(s, "VZTECH") && Has(s, ",GSW"));
        FUZZ_CHECK(StartsWith(r->version, "RSC-") && Has(s, std::string_view(r->version).substr(4)));
    }
}

void CheckSirf(std::string_view s)
{
    bool incomplete = true;
    const auto r = ParseSirfVersion(s, &incomplete);
    if (incomplete)
        FUZZ_CHECK(!r && Has(s, "GSD4e_"));
    FUZZ_CHECK(ParseSirfVersion(s).has_value() == r.has_value());
    if (!r)
        return;
    FUZZ_CHECK(!Has(s, ".TMC") && Has(s, ",GS"));
    if (r->sirfRomPatch)
        FUZZ_CHECK(Has(s, "RPATCH."));
    switch (r->family) {
    case TChipFamily::CMS:
        FUZZ_CHECK(r->compass && Has(s, ".CMS") && Has(s, r->version));
        break;
    case TChipFamily::SiRF:
        FUZZ_CHECK(StartsWith(r->version, "SC-") && Has(s, std::string_view(r->version).substr(3)));
        break;
    case TChipFamily::SiRF4:
        FUZZ_CHECK(StartsWith(r->version, "SiRF IV: GS") && Has(r->version, "GSD4e_"));
        break;
    default:
        FUZZ_CHECK(false);
    }
}

void CheckMtk(std::string_view s)
{
    const auto r = ParseMtkVersion(s);
    if (!r)
        return;
    FUZZ_CHECK(r->family == TChipFamily::MTK);
    FUZZ_CHECK(Has(s, "$PMTK705"));
    CheckEpo(*r);
}

void CheckUnav(std::string_view s)
{
    const auto r = ParseUnavVersion(s);
    if (!r)
        return;
    FUZZ_CHECK(Has(s, "CFG_R,09"));
    if (r->family == TChipFamily::AH) {
        FUZZ_CHECK(StartsWith(r->version, "AH:") && Has(r->version, "UBP"));
    } else {
        FUZZ_CHECK(r->family == TChipFamily::UNav);
        FUZZ_CHECK(Has(r->version, ","));
    }
}

void CheckSt(std::string_view s)
{
    const StParse window = ParseStVersion(s, true);
    FUZZ_CHECK(!window.reply);
    FUZZ_CHECK(window.sendProbe == Has(s, "$GNGSA"));

    const StParse p = ParseStVersion(s, false);
    FUZZ_CHECK(!p.sendProbe);
    if (!p.reply)
        return;
    FUZZ_CHECK(p.reply->family == TChipFamily::ST);
    FUZZ_CHECK(Has(s, "$PVZTVER,STGG.B") || Has(s, "$GPTXT,ST-"));
    FUZZ_CHECK(Has(s, p.reply->version));
    FUZZ_CHECK(!Has(p.reply->version, "\r\n"));
    FUZZ_CHECK(p.reply->stUsbVariant == Has(p.reply->version, ".USB"));
}

void CheckOthers(std::string_view s)
{
    const auto bcm = ParseBroadcomVersion(s);
    FUZZ_CHECK(bcm.has_value() == Has(s, "$PGLOR"));
    if (bcm)
        FUZZ_CHECK(bcm->family == TChipFamily::BCM);

    const auto ublox = ParseUbloxVersion(s);
    if (ublox) {
        FUZZ_CHECK(ublox->family == TChipFamily::Ublox);
        FUZZ_CHECK(HasCheckedMonVer(s));
        FUZZ_CHECK(!ublox->version.empty() && Printable(ublox->version));
    }

    const auto easy = ParseEasyReply(s);
    FUZZ_CHECK(easy.has_value() == (s == "$PMTK869,2,0*37" || s == "$PMTK869,2,1*36"));
    if (easy)
        FUZZ_CHECK(*easy == (s.back() == '6'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view s(reinterpret_cast<const char*>(data), size);
    CheckTmc(s);
    CheckSirf(s);
    CheckMtk(s);
    CheckUnav(s);
    CheckSt(s);
    CheckOthers(s);
    return 0;
}
