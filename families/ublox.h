// u-blox receivers: UBX frames (B5 62, class, id, length in 2 bytes
// little-endian, payload, 8-bit Fletcher checksum over class to payload), the
// MON-VER version poll and reply, the CFG-RST/CFG-CFG restarts and the banner.
#pragma once

#include "families/version_reply.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvos {

// A whole UBX frame around the payload.
std::string UbxFrame(std::uint8_t cls, std::uint8_t id, std::string_view payload);

// MON-VER poll: B5 62 0A 04 00 00 0E 34.
std::string UbloxVersionQuery();

// The first whole, valid MON-VER reply in the bytes: the software and
// hardware version texts, "sw,hw". The reply is a binary frame inside the
// NMEA stream.
std::optional<VersionReply> ParseUbloxVersion(std::string_view bytes);

// CFG-RST for a hot (kind 1) or cold (kind 4) start; for a factory reset
// (kind 8) the cold frame followed by a CFG-CFG that clears and loads every
// section. Sent as they are, without line end.
std::string UbloxRestartCommand(int kind);
inline constexpr std::array<std::string_view, 1> UbloxBanners = {"$GPTXT,01,01,02,Resetting"};

} // namespace tarvos
