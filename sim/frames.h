// Byte framing on the receiver's side of the line: NMEA sentences, SiRF binary
// frames, MTK binary packets and UBX frames, and the scanner that cuts what
// the program sends into whole messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvos::sim {

// --- NMEA -------------------------------------------------------------------
// XOR of every byte of the body (the text between "$" and "*").
std::uint8_t NmeaChecksum(std::string_view body);
// "$" + body + "*hh" + CR LF, hh upper-case hex.
std::string NmeaSentence(std::string_view body);

// --- SiRF binary: A0 A2, length (2, big-endian), payload, checksum (2, 15 bits), B0 B3
std::uint16_t SirfChecksum(std::string_view payload);
std::string SirfFrame(std::string_view payload);

// --- MTK binary: 04 24, length (2, LE, whole packet), command (2, LE), payload,
// XOR checksum over length, command and payload, CR LF
std::string MtkPacket(std::uint16_t command, std::string_view payload);

// --- UBX: B5 62, class, id, length (2, LE), payload, Fletcher checksum (2)
std::string UbxFrame(std::uint8_t cls, std::uint8_t id, std::string_view payload);

// A message cut from the received bytes.
struct InMessage {
    enum class Kind { Nmea, Sirf, Mtk, Ubx };
    Kind kind = Kind::Nmea;
    bool valid = false;     // checksum and framing right
    std::string bytes;      // Nmea: the sentence from "$" without its line end; others: the whole frame

    // Nmea: the text between "$" and "*" (or the line end when there is no checksum).
    std::string_view body() const;
    // Sirf: payload; Mtk: payload after the command id; Ubx: payload after the length.
    std::string_view payload() const;
    std::uint16_t mtkCommand() const;
};

// Which kinds of message the receiver listens for in its present mode.
struct Listening {
    bool nmea = false;
    bool sirf = false;
    bool mtk = false;
    bool ubx = false;
};

// Accumulates received bytes and hands out whole messages. Bytes that begin
// no message are dropped; the buffer never grows beyond kMaxBuffered.
class InputScanner {
public:
    static constexpr std::size_t kMaxBuffered = 8192;
    static constexpr std::size_t kMaxSentence = 255;

    void feed(std::string_view bytes);
    std::optional<InMessage> next(const Listening& listening);
    void clear() { buffer_.clear(); }
    std::size_t buffered() const { return buffer_.size(); }

private:
    std::string buffer_;
};

} // namespace tarvos::sim
