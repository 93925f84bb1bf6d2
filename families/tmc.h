// The maker's FM/RDS-TMC receivers and their SiRF-based GNSS variant: the
// answer to the "$PLTCM,V" query. TMC receivers have no restart dialect.
#pragma once

#include "families/version_reply.h"

#include <optional>
#include <string_view>

namespace tarvos {

inline constexpr std::string_view TmcVersionQuery = "$PLTCM,V\r\n";   // sent without checksum
// The query as the listing shows it, kept out of it while identification runs.
inline constexpr std::string_view TmcIdentificationMarks[] = {"PLTCM,V"};

// The TMC receivers' version reply ("VZTMC…" or "KESTRIN,…" up to a double
// quote), or the maker's TMC firmware on a SiRF receiver ("VZTech" with a
// ",GSW" SiRF version before the "*").
std::optional<VersionReply> ParseTmcVersion(std::string_view s);

} // namespace tarvos
