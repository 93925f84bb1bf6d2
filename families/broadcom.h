// Broadcom receivers: they answer no query, but their "$PGLOR" status
// sentences name them. They have no restart dialect.
#pragma once

#include "families/version_reply.h"

#include <optional>
#include <string_view>

namespace tarvos {

std::optional<VersionReply> ParseBroadcomVersion(std::string_view s);

} // namespace tarvos
