#include "families/ublox.h"

#include "util/helpers.h"

namespace tarvos {

namespace {
constexpr std::string_view MonVerStart("\xB5\x62\x0A\x04", 4);
constexpr std::size_t SwVersionSize = 30;
constexpr std::size_t HwVersionSize = 10;
// A MON-VER payload is 40 bytes and up to a handful of 30-byte extensions.
constexpr std::size_t MaxMonVerPayload = 40 + 30 * 16;

// A fixed-size text field: up to its first NUL, printable characters only.
std::optional<std::string> TextField(std::string_view field)
{
    field = field.substr(0, field.find('\0'));
    while (!field.empty() && field.back() == ' ')
        field.remove_suffix(1);
    for (const char c : field)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            return std::nullopt;
    return std::string(field);
}
} // namespace

std::string UbxFrame(std::uint8_t cls, std::uint8_t id, std::string_view payload)
{
    std::string body;
    body += static_cast<char>(cls);
    body += static_cast<char>(id);
    body += static_cast<char>(payload.size() & 0xFF);
    body += static_cast<char>((payload.size() >> 8) & 0xFF);
    body += payload;
    return "\xB5\x62" + body + UbxChecksum(body);
}

std::string UbloxVersionQuery() { return UbxFrame(0x0A, 0x04, {}); }

std::optional<VersionReply> ParseUbloxVersion(std::string_view bytes)
{
    for (std::size_t at = bytes.find(MonVerStart); at != std::string_view::npos;
         at = bytes.find(MonVerStart, at + 1)) {
        const std::string_view frame = bytes.substr(at);
        if (frame.size() < 6)
            return std::nullopt;
        const std::size_t length =
            static_cast<unsigned char>(frame[4]) | (static_cast<std::size_t>(static_cast<unsigned char>(frame[5])) << 8);
        if (length < SwVersionSize + HwVersionSize || length > MaxMonVerPayload)
            continue;
        if (frame.size() < length + 8)
            return std::nullopt;   // not all here yet
        if (UbxChecksum(frame.substr(2, length + 4)) != frame.substr(length + 6, 2))
            continue;
        const std::string_view payload = frame.substr(6, length);
        const auto sw = TextField(payload.substr(0, SwVersionSize));
        const auto hw = TextField(payload.substr(SwVersionSize, HwVersionSize));
        if (!sw || !hw || sw->empty())
            continue;
        VersionReply r;
        r.family = TChipFamily::Ublox;
        r.version = hw->empty() ? *sw : *sw + "," + *hw;
        return r;
    }
    return std::nullopt;
}

std::string UbloxRestartCommand(int kind)
{
    // CFG-RST: navigation data to clear (2 bytes), reset mode 2 (a software
    // reset of the receiver only), a reserved byte.
    const std::string hot = UbxFrame(0x06, 0x04, std::string_view("\x00\x00\x02\x00", 4));
    const std::string cold = UbxFrame(0x06, 0x04, std::string_view("\xFF\x07\x02\x00", 4));
    switch (kind) {
    case 1:
        return hot;
    case 4:
        return cold;
    case 8:
        // CFG-CFG: clear all sections, save none, load all.
        return cold + UbxFrame(0x06, 0x09, std::string_view("\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF", 12));
    default:
        return {};
    }
}

} // namespace tarvos
