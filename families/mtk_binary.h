// MTK binary packets and the EPO assistance data they carry.
//
//   04 24 | length (2, LE) | command (2, LE) | payload | XOR checksum | CR LF
//
// The length counts the whole packet (payload + 9); the checksum is the XOR
// of the length, the command and the payload. EPO data is a sequence of
// 1920-byte sets (32 satellite records of 60 bytes, one set per six hours);
// it goes to the receiver three records a packet (command 722), numbered from
// 0, followed by an end packet numbered 0xFFFF. The receiver answers each with
// an acknowledgement (command 2): the packet's number and 1 (taken) or 0
// (rejected).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvos {

inline constexpr std::size_t MtkPacketOverhead = 9;
// The checksum runs over 4 + payload bytes and is counted in 8 bits.
inline constexpr std::size_t MtkMaxPayload = 251;
inline constexpr std::size_t MtkMaxPacket = MtkMaxPayload + MtkPacketOverhead;

inline constexpr std::uint16_t MtkCommandAck = 2;
inline constexpr std::uint16_t MtkCommandSetNmea = 253;
inline constexpr std::uint16_t MtkCommandEpoData = 722;

// Switches an MTK receiver from NMEA to binary mode at 115200 baud.
inline constexpr std::string_view MtkBinaryModeCommand = "$PMTK253,1,115200*00\r\n";
inline constexpr int MtkBinaryBaud = 115200;
// Asks for the EPO status; the receiver answers "$PMTK707,sets,week,tow,...".
inline constexpr std::string_view EpoStatusQuery = "$PMTK607*33\r\n";

// The packet for a command and its payload; empty when the payload is longer
// than MtkMaxPayload.
std::string BuildMtkPacket(std::uint16_t command, std::string_view payload);
// Back to NMEA output at the current rate: 04 24 0E 00 FD 00 00 00 00 00 00 F3 0D 0A.
std::string MtkSwitchToNmeaPacket();

// At least 10 bytes, 04 24 first, CR LF last, and the byte before CR LF the
// XOR of everything from the length field up to it.
bool IsValidMtkPacket(std::string_view packet);
// Fields of a packet that is at least 10 bytes long (see IsValidMtkPacket).
std::uint16_t MtkPacketLength(std::string_view packet);
std::uint16_t MtkPacketCommand(std::string_view packet);
std::string_view MtkPacketPayload(std::string_view packet);
std::uint8_t MtkPacketChecksum(std::string_view packet);

// True when the bytes hold `packet` as a whole valid packet of their own: a
// packet that only appears inside another valid packet does not count, and
// broken or partial packets around it are passed over.
bool ContainsMtkPacket(std::string_view bytes, std::string_view packet);

// --- EPO data --------------------------------------------------------------
inline constexpr std::size_t EpoRecordSize = 60;
inline constexpr std::size_t EpoSetSize = 1920;
inline constexpr std::size_t EpoRecordsPerPacket = 3;
inline constexpr std::size_t EpoPacketDataSize = EpoRecordSize * EpoRecordsPerPacket;
inline constexpr std::size_t Epo7DaySize = 53760;
inline constexpr std::size_t Epo14DaySize = 107520;
inline constexpr int EpoEndSequence = 0xFFFF;

int EpoRecordCount(std::size_t dataSize);
// Data packets: the record count divided by three, rounded up.
int EpoPacketCount(std::size_t dataSize);
// The expected file size for a receiver that keeps `days` of data (7 or 14;
// anything but 14 is the 7-day file).
std::size_t EpoExpectedSize(int days);
// A size a receiver can take: whole sets and equal to the expected size.
bool ValidateEpoSize(std::size_t dataSize, std::size_t expectedSize);

// Packet `index` of the upload: data packets 0 .. count-1 carry sequence
// number `index` and records 3*index .. 3*index+2 (the last padded with
// zero bytes to 180); index == count is the end packet (0xFFFF, 180 zero
// bytes). Empty for any other index.
std::string BuildEpoPacket(std::string_view epoData, int index);
// The sequence number packet `index` goes out with.
int EpoSequenceOf(std::string_view epoData, int index);
// The receiver's answer to a packet with that sequence number.
std::string EpoAck(int sequence, bool accepted);

// --- EPO status ------------------------------------------------------------
// "$PMTK707,sets,week,tow,...": the number of six-hour sets the receiver
// holds and the GPS week and second of the week the first one starts.
struct EpoStatus {
    int sets = 0;
    int week = 0;
    int timeOfWeek = 0;
};
// The status fields 2, 3 and 4 of a "$PMTK707" sentence when all three are
// integers in range (sets 0..10000, week 0..100000, seconds 0..604799).
std::optional<EpoStatus> ParseEpoStatus(std::string_view sentence);

} // namespace tarvos
