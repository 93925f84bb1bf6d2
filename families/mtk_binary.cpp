/*
 * Builds, checks and finds MTK binary packets. Each packet has two start bytes, a little-endian
 * length counting the whole packet, a little-endian command, the payload, an XOR byte over length
 * through payload, and CR LF. EPO data is cut into packets of whole records, each padded to one
 * fixed payload size and numbered by index. A last packet with EpoEndSequence follows, with no
 * data. Acks and the EPO status sentence use the same helpers.
 */
#include "families/mtk_binary.h"

#include "util/helpers.h"

namespace tarvos {

namespace {

// Unsigned, so bytes of 0x80 and above are not sign-extended when shifted or compared.
std::uint8_t Byte(std::string_view s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }

std::uint16_t Le16(std::string_view s, std::size_t i)
{
    // Low byte first: bytes 0x34 then 0x12 read as 0x1234.
    return static_cast<std::uint16_t>(Byte(s, i) | (Byte(s, i + 1) << 8));
}

void PutLe16(std::string& s, unsigned value)
{
    s += static_cast<char>(value & 0xFF);
    s += static_cast<char>((value >> 8) & 0xFF);
}

std::uint8_t Xor(std::string_view s)
{
    std::uint8_t x = 0;
    for (char c : s)
        x ^= static_cast<std::uint8_t>(c);
    return x;
}

// A whole integer field within [low, high].
std::optional<int> IntField(std::string_view sentence, int n, int low, int high)
{
    const std::string_view fields = sentence.substr(0, sentence.find('*'));
    const std::string_view field = FieldByIndex(n, fields, ",");
    std::int32_t value = 0;
    if (!IsIntegerText(field) || !ReadInt(field, value) || value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace

std::string BuildMtkPacket(std::uint16_t command, std::string_view payload)
{
    if (payload.size() > MtkMaxPayload)
        return {};
    std::string p = "\x04\x24";
    // The length counts the whole packet, start bytes and CR LF included, as IsValidMtkPacket and
    // ContainsMtkPacket expect.
    PutLe16(p, static_cast<unsigned>(payload.size() + MtkPacketOverhead));
    PutLe16(p, command);
    p += payload;
    // XOR over everything after the two start bytes: length, command and payload.
    p += static_cast<char>(Xor(std::string_view(p).substr(2)));
    p += "\r\n";
    return p;
}

std::string MtkSwitchToNmeaPacket()
{
    // Mode 0 (NMEA), rate 0 (unchanged).
    return BuildMtkPacket(MtkCommandSetNmea, std::string(5, '\0'));
}

bool IsValidMtkPacket(std::string_view packet)
{
    const std::size_t n = packet.size();
    if (n < 10 || Byte(packet, 0) != 0x04 || Byte(packet, 1) != 0x24 || packet.substr(n - 2) != "\r\n")
        return false;
    // Bytes 2 to n-4 are XORed and compared with byte n-3. For a 10-byte packet that is bytes 2 to
    // 6, checksum at 7, and CR LF at 8 and 9.
    return MtkPacketChecksum(packet) == Xor(packet.substr(2, n - 5));
}

std::uint16_t MtkPacketLength(std::string_view packet) { return packet.size() >= 4 ? Le16(packet, 2) : 0; }

std::uint16_t MtkPacketCommand(std::string_view packet) { return packet.size() >= 6 ? Le16(packet, 4) : 0; }

std::string_view MtkPacketPayload(std::string_view packet)
{
    return packet.size() >= MtkPacketOverhead ? packet.substr(6, packet.size() - MtkPacketOverhead) : std::string_view();
}

std::uint8_t MtkPacketChecksum(std::string_view packet)
{
    return packet.size() >= 3 ? Byte(packet, packet.size() - 3) : 0;
}

bool ContainsMtkPacket(std::string_view bytes, std::string_view packet)
{
    std::size_t at = 0;
    // A candidate is taken only if its length field is between 10 and MtkMaxPacket, fits the bytes
    // and frames a valid packet. A valid packet that is not the target is skipped whole.
    while (at + 1 < bytes.size()) {
        const std::size_t start = bytes.find("\x04\x24", at);
        // Start bytes too near the end to hold a length end the search.
        if (start == std::string_view::npos || start + 4 > bytes.size())
            return false;
        const std::size_t length = Le16(bytes, start + 2);
        if (length >= 10 && length <= MtkMaxPacket && start + length <= bytes.size()) {
            const std::string_view candidate = bytes.substr(start, length);
            if (candidate.size() == MtkPacketLength(candidate) && IsValidMtkPacket(candidate)) {
                if (candidate == packet)
                    return true;
                at = start + length;
                continue;
            }
        }
        // After a false start the scan resumes one byte on, so start bytes inside data cannot hide
        // a real packet.
        at = start + 1;
    }
    return false;
}

int EpoRecordCount(std::size_t dataSize) { return static_cast<int>(dataSize / EpoRecordSize); }

// Rounds up: with 3 records per packet, 7 records make (7+2)/3 = 3 packets.
int EpoPacketCount(std::size_t dataSize)
{
    return static_cast<int>((static_cast<std::size_t>(EpoRecordCount(dataSize)) + EpoRecordsPerPacket - 1) /
                            EpoRecordsPerPacket);
}

// Any day count other than 14 takes the 7-day size.
std::size_t EpoExpectedSize(int days) { return days == 14 ? Epo14DaySize : Epo7DaySize; }

bool ValidateEpoSize(std::size_t dataSize, std::size_t expectedSize)
{
    return dataSize > 0 && dataSize % EpoSetSize == 0 && dataSize == expectedSize;
}

int EpoSequenceOf(std::string_view epoData, int index)
{
    // Indexes below the count are their own sequence; the index equal to the count is the closing
    // packet.
    return index == EpoPacketCount(epoData.size()) ? EpoEndSequence : index;
}

std::string BuildEpoPacket(std::string_view epoData, int index)
{
    const int count = EpoPacketCount(epoData.size());
    if (index < 0 || index > count)
        return {};
    std::string payload;
    payload.reserve(2 + EpoPacketDataSize);
    PutLe16(payload, static_cast<unsigned>(EpoSequenceOf(epoData, index)));
    if (index < count) {
        // Whole records only: a stray tail shorter than a record is not sent.
        const std::size_t records = static_cast<std::size_t>(EpoRecordCount(epoData.size()));
        const std::size_t first = static_cast<std::size_t>(index) * EpoRecordsPerPacket;
        // The last data packet may take fewer records than EpoRecordsPerPacket.
        const std::size_t taken = std::min(EpoRecordsPerPacket, records - first);
        payload += epoData.substr(first * EpoRecordSize, taken * EpoRecordSize);
    }
    // Zero padding fills every payload to one size, so the closing packet is its sequence followed
    // by zeros.
    payload.resize(2 + EpoPacketDataSize, '\0');
    return BuildMtkPacket(MtkCommandEpoData, payload);
}

std::string EpoAck(int sequence, bool accepted)
{
    std::string payload;
    PutLe16(payload, static_cast<unsigned>(sequence));
    payload += static_cast<char>(accepted ? 1 : 0);
    return BuildMtkPacket(MtkCommandAck, payload);
}

std::optional<EpoStatus> ParseEpoStatus(std::string_view sentence)
{
    // Any missing, non-integer or out-of-range field gives no status.
    const auto sets = IntField(sentence, 2, 0, 10000);
    const auto week = IntField(sentence, 3, 0, 100000);
    const auto tow = IntField(sentence, 4, 0, 604799);
    if (!sets || !week || !tow)
        return std::nullopt;
    return EpoStatus{*sets, *week, *tow};
}

} // namespace tarvos
