/*
 * Any sentence containing "$PGLOR" is reported as a BCM47511 with all constellations; other
 * sentences yield nothing.
 */
#include "families/broadcom.h"

namespace tarvos {

std::optional<VersionReply> ParseBroadcomVersion(std::string_view s)
{
    if (s.find("$PGLOR") == std::string_view::npos)
        return std::nullopt;
    VersionReply r;
    r.family = TChipFamily::BCM;
    r.version = "BCM47511";
    r.allConstellations = true;
    return r;
}

} // namespace tarvos
