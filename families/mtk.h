// MTK receivers: the "$PMTK605" version query and its "$PMTK705" reply, the
// restart commands and banner, and the EASY status query and reply.
#pragma once

#include "families/restart_kind.h"
#include "families/version_reply.h"

#include <array>
#include <optional>
#include <string_view>

namespace tarvos {

inline constexpr std::string_view MtkVersionQuery = "$PMTK605*31\r\n";
// The version and EASY replies, kept out of the listing while identification runs.
inline constexpr std::string_view MtkIdentificationMarks[] = {"PMTK869", "PMTK705"};

// The "$PMTK705" reply of the maker's MTK modules ("MC…" module names; the
// MT3337 by "_3337_"). A well-formed reply of another module (no "MC" in it,
// for example a third-party MT3333 module) identifies it as MTK too, with the
// reply's fields as the version text.
std::optional<VersionReply> ParseMtkVersion(std::string_view s);

// Hot start, cold start and factory reset, and the start-up message that
// follows each.
inline constexpr RestartCommands MtkRestarts{"$PMTK101*32", "$PMTK103*30", "$PMTK104*37"};
inline constexpr std::array<std::string_view, 1> MtkBanners = {"$PMTK010,001*2E"};

// EASY (self-generated assistance) status.
inline constexpr std::string_view EasyStatusQuery = "$PMTK869,0*29\r\n";
// The reply, exactly: true for "on", false for "off"; empty for anything else.
std::optional<bool> ParseEasyReply(std::string_view sentence);

} // namespace tarvos
