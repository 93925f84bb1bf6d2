#include "families/tmc.h"

#include "families/parse_text.h"

#include <algorithm>

namespace tarvos {

using namespace parse;

std::optional<VersionReply> ParseTmcVersion(std::string_view s)
{
    const int m1 = Pos("VZTMC", s);
    int m2 = Pos("VZTech", s);
    int m3 = 0;
    if (m2 == 0) {
        const std::string upper = UpperAscii(s);
        m2 = Pos("VZTECH", upper);
        m3 = Pos("KESTRIN,", upper);
    }
    if (m1 == 0 && m2 == 0 && m3 == 0)
        return std::nullopt;

    std::optional<VersionReply> found;
    auto base = [&] {
        VersionReply r;
        r.tmcReceiver = true;
        r.arTuner = m1 > 0 && Contains(s, "_R");
        return r;
    };
    if (m1 > 0 || m3 > 0) {
        const int start = std::max(m1, m3);
        const int q = PosFrom("\"", s, start + 8);
        // The closing quote belongs to the reply only on the reply's line: a
        // reply cut short by noise must not take in the sentences after it.
        if (q > 0 && !Contains(Slice(s, start, q), "\r\n")) {
            VersionReply r = base();
            r.version = std::string(Slice(s, start, q - 1));
            r.family = TChipFamily::TMC;
            r.layout = FamilyLayoutKind::TmcMonitor;
            found = r;
        }
    }
    if (m2 > 0) {
        // The TMC firmware on a SiRF receiver: its SiRF version follows.
        const int e = PosFrom("*", s, m2 + 8);
        const int g = Pos(",GSW", s);
        if (e > 0 && g > 0) {
            VersionReply r = base();
            r.version = "RSC-" + std::string(Slice(s, g + 1, e - 1));
            r.family = TChipFamily::SiRF;
            r.layout = FamilyLayoutKind::TmcGnss;
            found = r;
        }
    }
    return found;
}

} // namespace tarvos
