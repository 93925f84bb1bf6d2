/*
 * SiRF binary frames are read and built here: length, id and checksum accessors feed
 * SirfFrameValid, which ExtractSirfVersion uses to find a Software Version String in received
 * bytes, and BuildSwitchToNmea patches a stored frame's rate bytes and recomputes its checksum.
 * The NMEA side builds the restart command and parses the ",GS" version reply. A SiRF IV reply may
 * be left pending until its date line is whole.
 */
#include "families/sirf.h"

#include "families/parse_text.h"

namespace tarvos {

using namespace parse;

namespace {
// Cast through unsigned char so bytes such as 0xA0 read as 160 rather than a negative value.
int Byte(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

constexpr std::string_view StartMark("\xA0\xA2", 2);
constexpr std::string_view EndMark("\xB0\xB3", 2);

// Switch to NMEA at 9600 baud; other rates replace offsets 25 to 27.
constexpr std::string_view SwitchToNmea9600(
    "\xA0\xA2\x00\x18\x81\x02\x01\x01\x00\x01\x01\x01\x05\x01\x01\x01\x00\x01\x00\x01\x00\x01\x00\x01\x00\x00"
    "\x25\x80\x01\x39\xB0\xB3",
    32);
constexpr std::string_view SwitchToNmea4800(
    "\xA0\xA2\x00\x18\x81\x02\x01\x01\x00\x01\x01\x01\x05\x01\x01\x01\x00\x01\x00\x01\x00\x01\x00\x01\x00\x01"
    "\x12\xC0\x01\x67\xB0\xB3",
    32);
} // namespace

int SirfPayloadLength(std::string_view frame)
{
    // Big-endian: the high byte is at offset 2.
    return frame.size() < 4 ? 0 : 256 * Byte(frame, 2) + Byte(frame, 3);
}

std::string_view SirfPayload(std::string_view frame)
{
    if (frame.size() <= 4)
        return {};
    // substr clips the count, so a short frame gives fewer bytes instead of throwing.
    return frame.substr(4, static_cast<std::size_t>(SirfPayloadLength(frame)));
}

int SirfMessageId(std::string_view frame) { return frame.size() < 5 ? -1 : Byte(frame, 4); }

int SirfStatedChecksum(std::string_view frame)
{
    if (frame.size() < 4)
        return -1;
    // The two bytes just before the end mark.
    return 256 * Byte(frame, frame.size() - 4) + Byte(frame, frame.size() - 3);
}

int SirfChecksum(std::string_view payload)
{
    unsigned sum = 0;
    for (const char c : payload)
        sum = (sum + static_cast<unsigned char>(c)) & 0xFFFF;
    return static_cast<int>(sum & 0x7FFF);
}

bool SirfFrameValid(std::string_view frame)
{
    // The length field is not compared with the frame size, so SirfPayload may cover the checksum
    // or end mark of a frame whose length field is too large.
    return frame.size() >= 4 && frame.substr(0, 2) == StartMark && frame.substr(frame.size() - 2) == EndMark &&
           SirfStatedChecksum(frame) == SirfChecksum(SirfPayload(frame));
}

std::string BuildSwitchToNmea(int baud)
{
    if (baud == 4800)
        return std::string(SwitchToNmea4800);
    std::string frame(SwitchToNmea9600);
    // The rate goes into three big-endian bytes: 115200 = 0x01C200 gives 01 C2 00 at offsets 25 to
    // 27.
    const auto b = static_cast<std::uint32_t>(baud) & 0xFFFFFF;
    frame[25] = static_cast<char>((b >> 16) & 0xFF);
    frame[26] = static_cast<char>((b >> 8) & 0xFF);
    frame[27] = static_cast<char>(b & 0xFF);
    // The payload is offsets 4 to 27, the 24 bytes the length field states; its checksum goes at
    // offsets 28 and 29.
    const int sum = SirfChecksum(std::string_view(frame).substr(4, 24));
    frame[28] = static_cast<char>(sum >> 8);
    frame[29] = static_cast<char>(sum & 0xFF);
    return frame;
}

std::optional<std::string> ExtractSirfVersion(std::string& buffer)
{
    std::size_t a = buffer.find(StartMark);
    if (a == std::string::npos) {
        buffer.clear();
        return std::nullopt;
    }
    for (;;) {
        // Each candidate runs to the nearest end mark, so a frame whose data holds B0 B3 is cut
        // there and fails validation.
        const std::size_t b = buffer.find(EndMark, a);
        if (b == std::string::npos)
            break;
        const std::string_view candidate = std::string_view(buffer).substr(a, b + 2 - a);
        if (SirfFrameValid(candidate) && SirfMessageId(candidate) == 6) {
            std::string_view text = SirfPayload(candidate);
            // The text starts at the payload's fourth byte, and a payload of three bytes or fewer
            // gives an empty text.
            text = text.size() > 3 ? text.substr(3) : std::string_view();
            return std::string(text.substr(0, text.find('\0')));
        }
        // The next candidate begins right after this end mark, not at the next start mark.
        a = b + 2;
    }
    // The unterminated tail from the last candidate's start is kept so that the next read can
    // complete it.
    if (a > 0)
        buffer.erase(0, std::min(a, buffer.size()));
    return std::nullopt;
}

std::string SirfRestartCommand(int resetFlags)
{
    const std::string body =
        "$PSRF101,-2686700,-4304200,3851624,96000,497260,921,12," + std::to_string(resetFlags);
    // AddChecksum's result is appended to the body; no line end is added.
    return body + AddChecksum(body);
}

std::optional<VersionReply> ParseSirfVersion(std::string_view s, bool* incomplete)
{
    if (incomplete)
        *incomplete = false;
    if (Contains(s, ".TMC"))
        return std::nullopt;
    // For s = "x,GSabc*": g = 2 and e = 8, so the body is positions 3 to 7, "GSabc". The search
    // for "*" starts four characters after the comma.
    const int g = Pos(",GS", s);
    if (g == 0)
        return std::nullopt;
    const int e = PosFrom("*", s, g + 5);
    if (e == 0)
        return std::nullopt;
    std::string body(Slice(s, g + 1, e - 1));

    VersionReply r;
    if (Contains(s, ".CMS")) {
        r.version = body;
        r.family = TChipFamily::CMS;
        r.compass = true;
    } else {
        r.version = "SC-" + body;
        r.family = TChipFamily::SiRF;
    }
    // A "GSD4e_" body becomes SiRF IV even after the ".CMS" branch, and the compass flag set there
    // stays.
    if (Contains(body, "GSD4e_")) {
        r.sirfRomPatch = Contains(body, "RPATCH.");
        if (!Contains(s, "SR,201,")) {
            // The second $PSRF195 line carries the firmware date. The reply is
            // read once it is whole: while the date line is still coming, or
            // nothing has followed the first line yet, the text is looked at
            // again on the next pass (otherwise the version text would depend
            // on where a drain happened to cut the reply).
            const int p = PosFrom("$PSRF195", s, g + 5);
            // The date line only counts as whole once its CR LF has come.
            const int q = p > 0 ? PosFrom("\r\n", s, p + 5) : 0;
            const int lineEnd = PosFrom("\r\n", s, e);
            // What follows the first line may be the date line's beginning,
            // cut before its name was whole ("$PSR").
            constexpr std::string_view DateLine = "$PSRF195";
            // lineEnd is 0 when the first line is unterminated, which makes next 0 and the reply
            // incomplete.
            const int next = lineEnd > 0 ? PosFrom("$", s, lineEnd) : 0;
            const std::string_view following =
                next > 0 ? s.substr(static_cast<std::size_t>(next) - 1, DateLine.size()) : std::string_view();
            if (p > 0 && q > 0) {
                // The second field of the date line, split on "*" and ",", is appended after a
                // comma.
                body += "," + std::string(FieldByIndex(2, Slice(s, p, q), "*,"));
            } else if (p > 0 || next == 0 || DateLine.starts_with(following)) {
                if (incomplete)
                    *incomplete = true;
                return std::nullopt;
            }
        }
        r.version = "SiRF IV: " + body;
        r.family = TChipFamily::SiRF4;
    }
    return r;
}

} // namespace tarvos

namespace tarvos {
std::string MakerVersionQuery()
{
    const std::string body = "$PVZC,201";
    // A line end goes before the query as well as after it.
    return "\r\n" + body + AddChecksum(body) + "\r\n";
}
} // namespace tarvos
