// SiRF receivers (SiRF III, SiRF IV and the maker's compass firmware on SiRF):
// the binary frame and its routines, the messages the program sends and
// reads, the NMEA restart command, the version reply and the banners.
//
// Frame: A0 A2, payload length (2 bytes, big-endian, 15 bits used), payload
// (its first byte is the message id), checksum (2 bytes: the payload's byte
// sum, low 15 bits), B0 B3. Frames are byte strings.
#pragma once

#include "families/version_reply.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvos {

// --- Frame routines (offsets from 0) ------------------------------------------
// 256 × byte 2 + byte 3; 0 when the frame is shorter.
int SirfPayloadLength(std::string_view frame);
// The SirfPayloadLength bytes from offset 4, fewer when the frame is shorter.
std::string_view SirfPayload(std::string_view frame);
// Byte 4; -1 when the frame is shorter.
int SirfMessageId(std::string_view frame);
// 256 × (byte at length − 4) + (byte at length − 3); -1 for fewer than 4 bytes.
int SirfStatedChecksum(std::string_view frame);
// The payload's byte sum in 16 bits, then only its low 15 bits.
int SirfChecksum(std::string_view payload);
// Begins with A0 A2, ends with B0 B3 and the stated checksum is the payload's.
// The length field is not checked against the frame's length.
bool SirfFrameValid(std::string_view frame);

// --- Messages the program sends -----------------------------------------------
// Poll Software Version (message 132).
inline constexpr std::string_view SirfPollSoftwareVersion("\xA0\xA2\x00\x02\x84\x00\x00\x84\xB0\xB3", 10);
// Initialize Data Source with a factory reset (message 128): ECEF 0, clock
// drift 96250 Hz, time of week 0, week 0, 12 channels, reset flags 0x38.
inline constexpr std::string_view SirfFactoryResetFrame(
    "\xA0\xA2\x00\x19\x80\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x77\xFA\x00\x00\x00\x00\x00"
    "\x00\x0C\x38\x02\x36\xB0\xB3",
    33);
// Switch to NMEA Protocol (message 129) with GGA, GSA and RMC every second
// and GSV every five, at baud rate b.
std::string BuildSwitchToNmea(int baud);
// The NMEA command that switches the receiver to SiRF binary at 38400 baud.
inline constexpr std::string_view SirfEnterBinary = "$PSRF100,0,38400,8,1,0*3C\r\n";
inline constexpr int SirfBinaryBaud = 38400;

// --- Messages the program reads -----------------------------------------------
// The start of message 9 (CPU throughput): a receiver talking SiRF binary.
inline constexpr std::string_view SirfMessage9Start("\xA0\xA2\x00\x09\x09", 5);
// Looks through buffer for a valid Software Version String (message 6) and
// returns its text (from the payload's fourth byte up to the first zero).
// Frames are expected back to back: each candidate runs from a start mark, or
// from just after the previous end mark, to the next end mark. Without a
// start mark the buffer is emptied; without a version the bytes before the
// last candidate's start are dropped; with one the buffer is left as it is.
std::optional<std::string> ExtractSirfVersion(std::string& buffer);

// --- NMEA side ----------------------------------------------------------------
inline constexpr std::string_view SirfNmeaVersionQuery = "$PSRF125*21\r\n";
// The maker's own query and the NMEA version query, with their replies, kept
// out of the listing while identification runs.
inline constexpr std::string_view SirfIdentificationMarks[] = {"PVZC,201", "PSRF125"};
// A hot start without position: its start-up messages name SiRF IV receivers.
inline constexpr std::string_view SirfRestartProbe = "$PSRF101,0,0,0,96000,0,0,12,1*1A\r\n";
// Restart with the initialisation values the receiver gets every time; the
// last field is the reset flags (1 hot, 4 cold, 8 factory, 9 factory for a
// SiRF IV with a ROM patch). Returned with its checksum, without line end.
std::string SirfRestartCommand(int resetFlags);

// Sentences by which a SiRF receiver announces a (re)start.
inline constexpr std::array<std::string_view, 3> SirfBanners = {"$PSRF150,1*3E", "$PSRFTXT,Version", "$PVZR,OkToSend"};
// The start-up text that makes identification read a SiRF IV's version
// through binary mode once the restart probe has gone out.
inline constexpr std::string_view SirfStartupMark = "$PSRF15";

// The version reply ",GS…" up to its "*": SiRF, the compass firmware (".CMS")
// or SiRF IV ("GSD4e_", with the date line of a second $PSRF195 reply, read
// once the reply is whole).
// Replies of the TMC firmware (".TMC") are not SiRF's.
// incomplete, when given, tells whether a SiRF IV reply has begun but is not
// whole yet (the caller keeps the text and offers it again with what follows).
std::optional<VersionReply> ParseSirfVersion(std::string_view s, bool* incomplete = nullptr);

} // namespace tarvos

namespace tarvos {
// The maker's own firmware (the compass receivers on SiRF): "$PVZC,201" with
// its checksum, between line ends.
std::string MakerVersionQuery();
} // namespace tarvos
