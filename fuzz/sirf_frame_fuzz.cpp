// SiRF binary framing on arbitrary bytes: the frame routines, the search for
// the Software Version String in what a receiver sent back, and the frames
// the program builds. Properties, from the frame layout (A0 A2, 15-bit length,
// payload, 15-bit byte sum, B0 B3) rather than the routines' own steps:
//   - nothing is read outside the bytes, and the fields are what the layout
//     puts at their offsets;
//   - a frame counts as valid only with both marks and the payload's sum;
//   - a version is returned only when a valid message 6 holds it, and then
//     the buffer is left whole; otherwise what is kept is the unfinished end;
//   - a version frame among bytes that hold no marks is always found, with
//     its text;
//   - the switch to NMEA the program sends is a valid frame at any rate.
#include "check.h"

#include "families/sirf.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <string_view>

using namespace tarvos;

namespace {

const std::string_view StartMark("\xA0\xA2", 2);
const std::string_view EndMark("\xB0\xB3", 2);

int U8(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

int Sum15(std::string_view payload)
{
    unsigned long sum = 0;
    for (const char c : payload)
        sum += static_cast<unsigned char>(c);
    return static_cast<int>(sum % 65536 % 32768);
}

// Payload as the length field states it, cut at the frame's end.
std::string_view StatedPayload(std::string_view f)
{
    if (f.size() <= 4)
        return {};
    return f.substr(4, std::min<std::size_t>(f.size() - 4, 256u * U8(f, 2) + U8(f, 3)));
}

bool Valid(std::string_view f)
{
    return f.size() >= 4 && f.substr(0, 2) == StartMark && f.substr(f.size() - 2) == EndMark &&
           256 * U8(f, f.size() - 4) + U8(f, f.size() - 3) == Sum15(StatedPayload(f));
}

// The text of a valid message 6 running from one start mark to the end mark
// that follows it, anywhere in s.
bool HoldsVersion(std::string_view s, std::string_view text)
{
    for (std::size_t a = s.find(StartMark); a != std::string_view::npos; a = s.find(StartMark, a + 1)) {
        for (std::size_t b = s.find(EndMark, a); b != std::string_view::npos; b = s.find(EndMark, b + 1)) {
            const std::string_view f = s.substr(a, b + 2 - a);
            if (!Valid(f) || f.size() < 5 || U8(f, 4) != 6)
                continue;
            std::string_view payload = StatedPayload(f);
            payload = payload.size() > 3 ? payload.substr(3) : std::string_view();
            if (payload.substr(0, payload.find('\0')) == text)
                return true;
        }
    }
    return false;
}

void CheckRoutines(std::string_view s)
{
    FUZZ_CHECK(SirfPayloadLength(s) == (s.size() < 4 ? 0 : 256 * U8(s, 2) + U8(s, 3)));
    const std::string_view payload = SirfPayload(s);
    FUZZ_CHECK(payload == StatedPayload(s));
    FUZZ_CHECK(payload.empty() || (payload.data() == s.data() + 4));
    FUZZ_CHECK(SirfMessageId(s) == (s.size() < 5 ? -1 : U8(s, 4)));
    FUZZ_CHECK(SirfStatedChecksum(s) == (s.size() < 4 ? -1 : 256 * U8(s, s.size() - 4) + U8(s, s.size() - 3)));
    FUZZ_CHECK(SirfChecksum(s) == Sum15(s));
    FUZZ_CHECK(SirfFrameValid(s) == Valid(s));
}

void CheckExtract(std::string_view s)
{
    std::string buffer(s);
    const std::optional<std::string> version = ExtractSirfVersion(buffer);
    if (version) {
        FUZZ_CHECK(buffer == s);
        FUZZ_CHECK(version->find('\0') == std::string::npos);
        FUZZ_CHECK(HoldsVersion(s, *version));
        return;
    }
    if (s.find(StartMark) == std::string_view::npos) {
        FUZZ_CHECK(buffer.empty());
        return;
    }
    // The unfinished end is kept: a suffix with no end mark in it.
    FUZZ_CHECK(buffer.size() <= s.size() && s.substr(s.size() - buffer.size()) == buffer);
    FUZZ_CHECK(buffer.find(EndMark) == std::string::npos);
}

std::string Frame(std::string_view payload)
{
    const int sum = Sum15(payload);
    std::string f(StartMark);
    f += static_cast<char>(payload.size() >> 8);
    f += static_cast<char>(payload.size() & 0xFF);
    f += payload;
    f += static_cast<char>(sum >> 8);
    f += static_cast<char>(sum & 0xFF);
    return f + std::string(EndMark);
}

std::string Without(std::string_view s, std::string_view bytes)
{
    std::string out;
    for (const char c : s)
        if (bytes.find(c) == std::string_view::npos)
            out += c;
    return out;
}

void CheckBuiltFrames(FuzzedDataProvider& input)
{
    const std::string noise = Without(input.ConsumeRandomLengthString(64), std::string_view("\xA0\xB0", 2));
    const std::string text = Without(input.ConsumeRandomLengthString(200), std::string_view("\0\xB0", 2));
    const std::string after = input.ConsumeRandomLengthString(64);
    const int baud = input.ConsumeIntegral<int>();

    std::string payload("\x06", 1);
    payload += static_cast<char>(text.size() & 0xFF);
    payload += '\0';
    payload += text;
    payload += '\0';
    const std::string frame = Frame(payload);
    FUZZ_CHECK(SirfFrameValid(frame));
    FUZZ_CHECK(SirfMessageId(frame) == 6);
    FUZZ_CHECK(SirfPayload(frame) == payload);
    std::string buffer = noise + frame + after;
    const auto version = ExtractSirfVersion(buffer);
    FUZZ_CHECK(version && *version == text);

    const std::string nmea = BuildSwitchToNmea(baud);
    FUZZ_CHECK(SirfFrameValid(nmea));
    FUZZ_CHECK(nmea.size() == 32 && SirfMessageId(nmea) == 0x81);
    if (baud != 4800)
        FUZZ_CHECK(256 * U8(nmea, 26) + U8(nmea, 27) == (static_cast<unsigned>(baud) & 0xFFFF));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view s(reinterpret_cast<const char*>(data), size);
    CheckRoutines(s);
    CheckExtract(s);
    FuzzedDataProvider input(data, size);
    CheckBuiltFrames(input);
    return 0;
}
