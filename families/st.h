// The maker's ST-based receivers: the "$PVZTGETSWVER,1" query and its
// "$PVZTVER,STGG.B" reply (or the "$GPTXT,ST-" start-up line), the hot-start
// probe that makes a silent one announce its version, restarts and banners.
// ST commands go out without checksum.
#pragma once

#include "families/restart_kind.h"
#include "families/version_reply.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tarvos {

std::string StVersionQuery();   // "$PVZTGETSWVER,1" with checksum and CR LF
// The query and its reply, kept out of the listing while identification runs.
inline constexpr std::string_view StIdentificationMarks[] = {"PVZTGETSWVER"};
inline constexpr std::string_view StRestartProbe = "$PSTMHOT\r\n";
// The receiver's multi-constellation output that tells the probe may help.
inline constexpr std::string_view StProbeTrigger = "$GNGSA";

struct StParse {
    std::optional<VersionReply> reply;
    bool sendProbe = false;   // send the hot-start probe now
};

// probeWindow: more than a second has passed since the last query burst and
// the probe has not gone out on this connection. Then the text is only
// looked at for the probe's trigger; otherwise for the version line, which
// must be complete (up to its CR LF).
StParse ParseStVersion(std::string_view s, bool probeWindow);

// Hot start, cold start and factory reset. The factory reset (restoring the
// parameters) is followed by a software reset and, two seconds later, a cold
// start.
inline constexpr RestartCommands StRestarts{"$PSTMHOT", "$PSTMCOLD,15", "$PSTMRESTOREPAR"};
inline constexpr std::string_view StSoftwareReset = "$PSTMSRR\r\n";
inline constexpr std::string_view StColdStart = "$PSTMCOLD,15\r\n";
inline constexpr std::array<std::string_view, 3> StBanners = {"TXT,ST-", "VER,GNSSLIB", "TXT,DEFAULT CONF"};

} // namespace tarvos
