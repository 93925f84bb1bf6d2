/*
 * Builds outgoing frames in four wire formats (NMEA text, SiRF, MTK and UBX binary) and cuts
 * incoming bytes back into messages. Each builder wraps a body or payload in its start mark,
 * length, checksum and end bytes, and the InMessage accessors undo that wrapping for a message
 * already cut out. InputScanner keeps one byte buffer: feed appends to it and caps its size, and
 * each call to next finds the earliest start mark among the kinds enabled in Listening, drops what
 * lies before it, and returns one whole message, or nothing while more bytes are needed. Messages
 * that fail their checksum are still returned, marked not valid.
 */
#include "sim/frames.h"

#include <array>

namespace tarvos::sim {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Reads byte i as unsigned, so bytes from 0x80 up compare and shift as 128..255 rather than as
// negative chars.
std::uint8_t Byte(std::string_view s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }

// Returns the value of one hex digit in either case, or -1 for any other character, which the
// caller turns into a failed checksum.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Position of the checksum star of an NMEA sentence ("...*hh"), or npos.
std::size_t ChecksumStar(std::string_view sentence)
{
    // Only a star exactly three from the end counts, leaving room for two digits; the size check
    // keeps the index in range, and "$*hh" gives 1.
    if (sentence.size() >= 4 && sentence[sentence.size() - 3] == '*')
        return sentence.size() - 3;
    return std::string_view::npos;
}

} // namespace

std::uint8_t NmeaChecksum(std::string_view body)
{
    std::uint8_t x = 0;
    for (char c : body)
        x ^= static_cast<std::uint8_t>(c);
    return x;
}

std::string NmeaSentence(std::string_view body)
{
    const std::uint8_t cs = NmeaChecksum(body);
    std::string s;
    s.reserve(body.size() + 6);
    s += '$';
    s += body;
    s += '*';
    s += kHex[cs >> 4];
    s += kHex[cs & 0x0F];
    s += "\r\n";
    return s;
}

std::uint16_t SirfChecksum(std::string_view payload)
{
    unsigned sum = 0;
    for (char c : payload)
        sum += static_cast<std::uint8_t>(c);
    // The sum is cut to 15 bits, so a byte sum of 0x8001 gives 0x0001.
    return static_cast<std::uint16_t>(sum & 0x7FFF);
}

std::string SirfFrame(std::string_view payload)
{
    const auto n = static_cast<std::uint16_t>(payload.size() & 0x7FFF);
    const std::uint16_t cs = SirfChecksum(payload);
    // Start mark A0 A2, then the 15-bit payload length big-endian; the big-endian checksum and the
    // B0 B3 end mark follow, eight bytes besides the payload.
    std::string f = {'\xA0', '\xA2', static_cast<char>(n >> 8), static_cast<char>(n & 0xFF)};
    f += payload;
    f += static_cast<char>(cs >> 8);
    f += static_cast<char>(cs & 0xFF);
    f += "\xB0\xB3";
    return f;
}

std::string MtkPacket(std::uint16_t command, std::string_view payload)
{
    // The length field counts the whole packet: two mark bytes, two length, two command, the
    // payload, one checksum byte and CR LF, so an empty payload gives 9.
    const auto length = static_cast<std::uint16_t>(payload.size() + 9);
    std::string p = {'\x04', '\x24', static_cast<char>(length & 0xFF), static_cast<char>(length >> 8),
                     static_cast<char>(command & 0xFF), static_cast<char>(command >> 8)};
    p += payload;
    std::uint8_t x = 0;
    // The XOR covers length, command and payload, but not the 04 24 mark.
    for (std::size_t i = 2; i < p.size(); ++i)
        x ^= Byte(p, i);
    p += static_cast<char>(x);
    p += "\r\n";
    return p;
}

std::string UbxFrame(std::uint8_t cls, std::uint8_t id, std::string_view payload)
{
    const auto n = static_cast<std::uint16_t>(payload.size());
    std::string f = {'\xB5', '\x62', static_cast<char>(cls), static_cast<char>(id), static_cast<char>(n & 0xFF),
                     static_cast<char>(n >> 8)};
    f += payload;
    std::uint8_t a = 0, b = 0;
    // Two running 8-bit sums over class, id, length and payload; the B5 62 mark is left out.
    for (std::size_t i = 2; i < f.size(); ++i) {
        a = static_cast<std::uint8_t>(a + Byte(f, i));
        b = static_cast<std::uint8_t>(b + a);
    }
    f += static_cast<char>(a);
    f += static_cast<char>(b);
    return f;
}

std::string_view InMessage::body() const
{
    std::string_view s = bytes;
    if (kind != Kind::Nmea || s.empty())
        return {};
    s.remove_prefix(1);
    // The star is found in bytes, which still begin with '$'; because s has lost that byte, star -
    // 1 ends the body just before '*'. For example, "$GPGGA*56" has its star at 6 and gives
    // "GPGGA". Without a checksum the body runs to the end.
    const std::size_t star = ChecksumStar(bytes);
    if (star != std::string_view::npos)
        s = s.substr(0, star - 1);
    return s;
}

std::string_view InMessage::payload() const
{
    std::string_view s = bytes;
    // Header and trailer sizes per kind: SiRF 4 and 4, MTK 6 and 3, UBX 6 and 2. Anything shorter
    // than both together gives an empty payload.
    switch (kind) {
    case Kind::Sirf:
        return s.size() >= 8 ? s.substr(4, s.size() - 8) : std::string_view{};
    case Kind::Mtk:
        return s.size() >= 9 ? s.substr(6, s.size() - 9) : std::string_view{};
    case Kind::Ubx:
        return s.size() >= 8 ? s.substr(6, s.size() - 8) : std::string_view{};
    case Kind::Nmea:
        break;
    }
    return {};
}

std::uint16_t InMessage::mtkCommand() const
{
    if (kind != Kind::Mtk || bytes.size() < 6)
        return 0;
    // The command word sits at bytes 4 and 5, little-endian; 0 means no MTK command.
    return static_cast<std::uint16_t>(Byte(bytes, 4) | (Byte(bytes, 5) << 8));
}

void InputScanner::feed(std::string_view bytes)
{
    buffer_ += bytes;
    // Past kMaxBuffered, the oldest bytes are dropped, so the newest input is kept.
    if (buffer_.size() > kMaxBuffered)
        buffer_.erase(0, buffer_.size() - kMaxBuffered);
}

std::optional<InMessage> InputScanner::next(const Listening& listening)
{
    using Kind = InMessage::Kind;
    for (;;) {
        // Earliest start mark among the kinds listened for.
        std::size_t start = std::string::npos;
        Kind kind = Kind::Nmea;
        auto consider = [&](bool enabled, std::string_view mark, Kind k) {
            if (!enabled)
                return;
            const std::size_t p = buffer_.find(mark);
            // The marks begin with different bytes, so two kinds never tie, and the lowest
            // position wins.
            if (p < start) {
                start = p;
                kind = k;
            }
        };
        consider(listening.nmea, "$", Kind::Nmea);
        consider(listening.sirf, "\xA0\xA2", Kind::Sirf);
        consider(listening.mtk, std::string_view("\x04\x24", 2), Kind::Mtk);
        consider(listening.ubx, "\xB5\x62", Kind::Ubx);
        if (start == std::string::npos) {
            // Keep a last byte that may be the first half of a two-byte mark.
            const bool keepLast = !buffer_.empty() &&
                                  ((listening.sirf && buffer_.back() == '\xA0') ||
                                   (listening.mtk && buffer_.back() == '\x04') ||
                                   (listening.ubx && buffer_.back() == '\xB5'));
            // With no mark, nothing buffered can start a message; the one byte kept lets a
            // two-byte mark split across two feeds still be found.
            buffer_.erase(0, keepLast ? buffer_.size() - 1 : buffer_.size());
            return std::nullopt;
        }
        buffer_.erase(0, start);

        InMessage m;
        m.kind = kind;
        switch (kind) {
        case Kind::Nmea: {
            // Decided on the first bytes after the "$" only (the longest
            // sentence with its CR and LF), so that how the bytes were cut
            // into reads never changes what is taken.
            constexpr std::size_t window = kMaxSentence + 2;
            const std::string_view head = std::string_view(buffer_).substr(0, window);
            const std::size_t lf = head.find('\n');
            const std::size_t nextDollar = head.find('$', 1);
            // A '$' before the line ends means the sentence was cut short, so scanning resumes at
            // the newer one: "$GP$GPGGA*56\r\n" drops "$GP". The search starts at 1 to skip this
            // sentence's own '$'.
            if (nextDollar != std::string::npos && (lf == std::string::npos || nextDollar < lf)) {
                buffer_.erase(0, nextDollar); // an unfinished sentence followed by a new one
                continue;
            }
            if (lf == std::string::npos) {
                // A full window with no LF cannot hold a sentence, so only its '$' is dropped and
                // the rest is searched again; a shorter buffer waits for more bytes.
                if (buffer_.size() >= window) {
                    buffer_.erase(0, 1); // too long for a sentence: look past its "$"
                    continue;
                }
                return std::nullopt;
            }
            std::string line = buffer_.substr(0, lf);
            buffer_.erase(0, lf + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // Without a CR, a line can be one byte over the limit; such lines are dropped without
            // being returned.
            if (line.size() > kMaxSentence)
                continue;
            bool printable = true;
            for (char c : line)
                printable = printable && c >= 0x20 && c <= 0x7E;
            // A bare "$", or a line with control or non-ASCII bytes, comes back not valid. A
            // printable line without a star-checksum counts as valid. The returned bytes never
            // include CR LF.
            bool valid = printable && line.size() > 1;
            const std::size_t star = ChecksumStar(line);
            if (valid && star != std::string::npos) {
                const int hi = HexValue(line[star + 1]);
                const int lo = HexValue(line[star + 2]);
                valid = hi >= 0 && lo >= 0 &&
                        NmeaChecksum(std::string_view(line).substr(1, star - 1)) == hi * 16 + lo;
            }
            m.valid = valid;
            m.bytes = std::move(line);
            return m;
        }
        case Kind::Sirf: {
            if (buffer_.size() < 4)
                return std::nullopt;
            const std::size_t n = ((Byte(buffer_, 2) & 0x7F) << 8) | Byte(buffer_, 3);
            // A zero or oversized length marks a false start: only the two mark bytes are dropped,
            // so a real mark inside the skipped span is still found on the next pass.
            if (n == 0 || n > 1023) {
                buffer_.erase(0, 2);
                continue;
            }
            const std::size_t total = n + 8;
            if (buffer_.size() < total)
                return std::nullopt;
            // The B0 B3 end mark must sit exactly at n + 8; a payload of 2 bytes gives a 10-byte
            // frame.
            if (Byte(buffer_, total - 2) != 0xB0 || Byte(buffer_, total - 1) != 0xB3) {
                buffer_.erase(0, 2);
                continue;
            }
            m.bytes = buffer_.substr(0, total);
            buffer_.erase(0, total);
            const std::uint16_t stated =
                static_cast<std::uint16_t>((Byte(m.bytes, total - 4) << 8) | Byte(m.bytes, total - 3));
            m.valid = stated == SirfChecksum(m.payload());
            return m;
        }
        case Kind::Mtk: {
            if (buffer_.size() < 4)
                return std::nullopt;
            const std::size_t total = Byte(buffer_, 2) | (Byte(buffer_, 3) << 8);
            // The MTK length counts the whole packet, so below 9 it cannot even hold the fixed
            // fields.
            if (total < 9 || total > 1024) {
                buffer_.erase(0, 2);
                continue;
            }
            if (buffer_.size() < total)
                return std::nullopt;
            if (buffer_[total - 2] != '\r' || buffer_[total - 1] != '\n') {
                buffer_.erase(0, 2);
                continue;
            }
            m.bytes = buffer_.substr(0, total);
            buffer_.erase(0, total);
            std::uint8_t x = 0;
            // The checksum covers bytes 2 up to, but not including, the checksum byte at total -
            // 3.
            for (std::size_t i = 2; i < total - 3; ++i)
                x ^= Byte(m.bytes, i);
            m.valid = x == Byte(m.bytes, total - 3);
            return m;
        }
        case Kind::Ubx: {
            if (buffer_.size() < 6)
                return std::nullopt;
            const std::size_t n = Byte(buffer_, 4) | (Byte(buffer_, 5) << 8);
            // UBX has no end mark, so apart from this bound only the checksum tells a real frame
            // from a false one. The n + 8 bytes are consumed either way, and a false mark comes
            // back not valid.
            if (n > 1024) {
                buffer_.erase(0, 2);
                continue;
            }
            const std::size_t total = n + 8;
            if (buffer_.size() < total)
                return std::nullopt;
            m.bytes = buffer_.substr(0, total);
            buffer_.erase(0, total);
            std::uint8_t a = 0, b = 0;
            for (std::size_t i = 2; i < total - 2; ++i) {
                a = static_cast<std::uint8_t>(a + Byte(m.bytes, i));
                b = static_cast<std::uint8_t>(b + a);
            }
            m.valid = a == Byte(m.bytes, total - 2) && b == Byte(m.bytes, total - 1);
            return m;
        }
        }
    }
}

} // namespace tarvos::sim
