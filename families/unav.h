// uNav receivers and the AH receivers that speak the same protocol: the
// "$PUNV,GETCONFIG,09" query and its "CFG_R,09" reply, restarts and banner.
#pragma once

#include "families/restart_kind.h"
#include "families/version_reply.h"

#include <array>
#include <optional>
#include <string_view>

namespace tarvos {

inline constexpr std::string_view UnavVersionQuery = "$PUNV,GETCONFIG,09*48\r\n";

// "CFG_R,09,UC-…" (uNav: the dash-separated model and firmware, reordered)
// or "CFG_R,09,…" with "UBP" in its seventh field (AH: "AH:" + fields 5 to 7).
std::optional<VersionReply> ParseUnavVersion(std::string_view s);

// Hot start, cold start and factory reset, for uNav and AH; only uNav
// receivers announce the restart.
inline constexpr RestartCommands UnavRestarts{"$PUNV,START,HOT*0E", "$PUNV,START,COLD*59", "$PUNV,START,FACTORY*09"};
inline constexpr std::array<std::string_view, 1> UnavBanners = {"$PUNV,START"};

} // namespace tarvos
