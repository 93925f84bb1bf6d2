/*
 * Reads the reply to the uNav version query in one of two forms: a dash-separated uNav model and
 * firmware, reordered as firmware then model, or an AH reply built from its comma fields 5 to 7.
 */
#include "families/unav.h"

#include "families/parse_text.h"

namespace tarvos {

using namespace parse;

std::optional<VersionReply> ParseUnavVersion(std::string_view s)
{
    const int p = Pos("CFG_R,09", s);
    if (p == 0)
        return std::nullopt;
    const int q = PosFrom(",", s, p + 9);
    // With no comma after the body, the placeholder holds no "UC-" or "UT-", so the AH check below
    // decides.
    const std::string_view body = p < q ? Slice(s, p + 9, q - 1) : std::string_view("uNav++");

    VersionReply r;
    if (Contains(body, "UC-") || Contains(body, "UT-")) {
        const int k = CountDelimiters(body, "-");
        auto w = [&](int n) { return FieldByIndex(n, body, "-"); };
        // Four dash fields, say "UC-10-2-7", give "2-7,UC-10"; with five fields, the model keeps
        // three.
        if (k == 3)
            r.version = Join({w(3), "-", w(4), ",", w(1), "-", w(2)}, "");
        else if (k == 4)
            r.version = Join({w(4), "-", w(5), ",", w(1), "-", w(2), "-", w(3)}, "");
        else
            return std::nullopt;
        r.family = TChipFamily::UNav;
        return r;
    }
    // The reply must be whole (up to its "*"), or a drain that cut it would
    // give a shortened version.
    const std::string_view t = From(s, p);
    if (t.find('*') == std::string_view::npos)
        return std::nullopt;
    auto f = [&](int n) { return FieldByIndex(n, t, "*,"); };
    // The comma count before the '*' ensures that fields 5 to 7 lie inside the sentence, not after
    // its '*'.
    if (!Contains(f(7), "UBP") || CountDelimiters(t.substr(0, t.find('*')), ",") < 6)
        return std::nullopt;
    r.version = "AH:" + Join({f(5), f(6), f(7)}, ",");
    r.family = TChipFamily::AH;
    return r;
}


} // namespace tarvos
