// MTK binary packets, the cutting of EPO files into packets and the EPO
// status reply, on byte strings.
#include "families/mtk_binary.h"
#include "families/tests/epo_receiver.h"
#include "testing/sim_fixture.h"

#include <gtest/gtest.h>

using namespace tarvos;
using tarvos::testing::EpoFile;
using tarvos::testing::Hex;

namespace {

// The layout, from the bytes below, is: preamble 04 24, a little-endian 16-bit length counting the
// whole packet, a 16-bit command, the payload, one checksum byte, then CR LF. The switch packet is
// 14 bytes: length 0E 00, command FD 00 (253), five zero payload bytes and checksum F3.
TEST(MtkPacket, BuildsTheSwitchToNmeaPacket)
{
    EXPECT_EQ(MtkSwitchToNmeaPacket(), Hex("04 24 0E 00 FD 00 00 00 00 00 00 F3 0D 0A"));
    // Length counts the whole packet; the checksum covers length, command and payload.
    EXPECT_EQ(BuildMtkPacket(2, Hex("05 00 01")), Hex("04 24 0C 00 02 00 05 00 01 0A 0D 0A"));
    EXPECT_EQ(BuildMtkPacket(2, ""), Hex("04 24 09 00 02 00 0B 0D 0A"));
    // Nine bytes of framing surround the payload, so MtkMaxPacket equals MtkMaxPayload plus nine.
    EXPECT_EQ(BuildMtkPacket(1, std::string(MtkMaxPayload, 'x')).size(), MtkMaxPacket);
    EXPECT_EQ(BuildMtkPacket(1, std::string(MtkMaxPayload + 1, 'x')), "") << "too long for the 8-bit checksum count";
}

// The rate case carries 115200 as 00 C2 01 in payload bytes 2 to 4, and 0E ^ FD ^ C2 ^ 01 = 30
// matches its checksum. The nine-byte packet with no payload is rejected.
TEST(MtkPacket, Validity)
{
    const struct {
        const char* name;
        std::string bytes;
        bool valid;
    } cases[] = {
        {"NMEA at 115200", Hex("04 24 0E 00 FD 00 00 00 C2 01 00 30 0D 0A"), true},
        {"NMEA, rate unchanged", Hex("04 24 0E 00 FD 00 00 00 00 00 00 F3 0D 0A"), true},
        {"acknowledgement", Hex("04 24 0C 00 02 00 05 00 01 0A 0D 0A"), true},
        {"nine bytes", Hex("04 24 09 00 02 00 0B 0D 0A"), false},
        {"no CR LF", Hex("04 24 0C 00 02 00 05 00 01 0A 0D 0D"), false},
        {"LF only", Hex("04 24 0C 00 02 00 05 00 01 0A 00 0A"), false},
        {"wrong preamble", Hex("04 23 0C 00 02 00 05 00 01 0A 0D 0A"), false},
        {"wrong checksum", Hex("04 24 0C 00 02 00 05 00 01 0B 0D 0A"), false},
        {"empty", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidMtkPacket(c.bytes), c.valid) << c.name;
}

TEST(MtkPacket, Fields)
{
    const std::string p = Hex("04 24 0E 00 FD 00 00 00 C2 01 00 30 0D 0A");
    // Fields are read at fixed offsets: length and command little-endian, and the payload from
    // byte 6 up to the checksum.
    EXPECT_EQ(MtkPacketLength(p), 14);
    EXPECT_EQ(MtkPacketCommand(p), 253);
    EXPECT_EQ(MtkPacketPayload(p), Hex("00 00 C2 01 00"));
    EXPECT_EQ(MtkPacketChecksum(p), 0x30);
    // Input too short for a field yields an empty or zero value, not an error.
    EXPECT_EQ(MtkPacketPayload(Hex("04 24")), "") << "short bytes read as empty fields";
    EXPECT_EQ(MtkPacketCommand(Hex("04 24")), 0);
}

TEST(MtkPacket, FindsAWholePacketOfItsOwn)
{
    // otherAck differs only in its sequence number (04 00 against 05 00), with its checksum
    // changed to match.
    const std::string ack = Hex("04 24 0C 00 02 00 05 00 01 0A 0D 0A");
    const std::string otherAck = Hex("04 24 0C 00 02 00 04 00 01 0B 0D 0A");
    // A packet whose payload holds the acknowledgement's bytes.
    std::string carrier = BuildMtkPacket(9, ack);
    // A matching packet is still found after a stray preamble claiming length 255, or after a
    // broken packet. A copy inside another packet's payload does not count.
    const struct {
        const char* name;
        std::string bytes;
        bool found;
    } cases[] = {
        {"alone", ack, true},
        {"after NMEA and another packet", "$GPGGA,1*00\r\n" + otherAck + ack, true},
        {"after a stray preamble", Hex("04 24 FF 00") + ack, true},
        {"after a broken packet", Hex("04 24 0C 00 02 00 05 00 01 0B 0D 0A") + ack, true},
        {"half of it", ack.substr(0, 7), false},
        {"wrong checksum", Hex("04 24 0C 00 02 00 05 00 01 0B 0D 0A"), false},
        {"wrong length", Hex("04 24 0D 00 02 00 05 00 01 0B 0D 0A"), false},
        {"another sequence number", otherAck, false},
        {"inside another packet", carrier, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContainsMtkPacket(c.bytes, ack), c.found) << c.name;
}

// Records are 60 bytes, and each packet carries three (180 bytes), so the packet count rounds up.
// For example, 896 records make 298 full packets plus one with two records, giving 299.
TEST(EpoPackets, Counts)
{
    const struct {
        std::size_t size;
        int records;
        int packets;
    } cases[] = {
        {Epo7DaySize, 896, 299},
        {Epo14DaySize, 1792, 598},
        {EpoSetSize, 32, 11},
        {180, 3, 1},
        {0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EpoRecordCount(c.size), c.records) << c.size;
        EXPECT_EQ(EpoPacketCount(c.size), c.packets) << c.size;
    }
    // Seven days are 896 × 60 = 53760 bytes, which is 28 sets of 32 records; fourteen days double
    // it.
    EXPECT_EQ(EpoExpectedSize(7), 53760u);
    EXPECT_EQ(EpoExpectedSize(14), 107520u);
    EXPECT_TRUE(ValidateEpoSize(53760, 53760));
    EXPECT_FALSE(ValidateEpoSize(53761, 53760));
    EXPECT_FALSE(ValidateEpoSize(53760, 107520));
    // A set is 32 × 60 = 1920 bytes, and 1900 is not a multiple of it, even though it equals the
    // expected size.
    EXPECT_FALSE(ValidateEpoSize(1900, 1900)) << "not whole sets";
}

TEST(EpoPackets, SevenDayFileInPackets)
{
    const std::string data = EpoFile(Epo7DaySize);
    // Packet k: command 722, sequence k, records 3k .. 3k+2.
    for (int k : {0, 1, 150, 297}) {
        const std::string p = BuildEpoPacket(data, k);
        // Each packet is 191 bytes: nine of framing, a two-byte sequence and 180 bytes of data.
        ASSERT_EQ(p.size(), 191u) << k;
        EXPECT_TRUE(IsValidMtkPacket(p)) << k;
        EXPECT_EQ(MtkPacketLength(p), 191);
        EXPECT_EQ(MtkPacketCommand(p), 722);
        const std::string_view payload = MtkPacketPayload(p);
        EXPECT_EQ(static_cast<unsigned char>(payload[0]) | (static_cast<unsigned char>(payload[1]) << 8), k);
        EXPECT_EQ(payload.substr(2), std::string_view(data).substr(static_cast<std::size_t>(k) * 180, 180)) << k;
    }
    // The last data packet: records 894 and 895, then 60 zero bytes.
    const std::string last = BuildEpoPacket(data, 298);
    ASSERT_EQ(last.size(), 191u);
    const std::string_view payload = MtkPacketPayload(last);
    EXPECT_EQ(payload.substr(0, 2), Hex("2A 01"));   // 298
    EXPECT_EQ(payload.substr(2, 120), std::string_view(data).substr(298 * 180, 120));
    EXPECT_EQ(payload.substr(122), std::string(60, '\0'));
    // Then the end packet, 0xFFFF and 180 zero bytes.
    const std::string end = BuildEpoPacket(data, 299);
    EXPECT_TRUE(IsValidMtkPacket(end));
    EXPECT_EQ(MtkPacketPayload(end), Hex("FF FF") + std::string(180, '\0'));
    EXPECT_EQ(EpoSequenceOf(data, 299), 0xFFFF);
    // Past the end packet, and below zero, no packet is built.
    EXPECT_EQ(BuildEpoPacket(data, 300), "");
    EXPECT_EQ(BuildEpoPacket(data, -1), "");
    // The fourteen-day file ends at packet 597 with one record, then 0xFFFF.
    const std::string big = EpoFile(Epo14DaySize);
    // 597 × 180 = 107460 leaves 60 bytes, one record, padded with 120 zeros.
    EXPECT_EQ(MtkPacketPayload(BuildEpoPacket(big, 597)).substr(2),
              std::string(std::string_view(big).substr(597 * 180)) + std::string(120, '\0'));
    EXPECT_EQ(MtkPacketPayload(BuildEpoPacket(big, 598)).substr(0, 2), Hex("FF FF"));
}

TEST(EpoPackets, Acknowledgements)
{
    // An acknowledgement is command 2 carrying the little-endian sequence and a result byte, 1 or
    // 0. The checksum moves from 0A to 0B with that byte.
    EXPECT_EQ(EpoAck(5, true), Hex("04 24 0C 00 02 00 05 00 01 0A 0D 0A"));
    EXPECT_EQ(EpoAck(5, false), Hex("04 24 0C 00 02 00 05 00 00 0B 0D 0A"));
    EXPECT_EQ(EpoAck(0xFFFF, true), Hex("04 24 0C 00 02 00 FF FF 01 0F 0D 0A"));
}

TEST(EpoStatusReply, Fields)
{
    // Only the first three fields are read (sets, week, time of week), so the later pairs in the
    // first sentence are ignored, while two fields are too few. The first three refused cases keep
    // the checksum and differ only in a field; the later ones also lack it.
    const struct {
        const char* sentence;
        std::optional<EpoStatus> status;
    } cases[] = {
        {"$PMTK707,56,1915,86400,1928,64800,1915,86400,1928,64800*1F", EpoStatus{56, 1915, 86400}},
        {"$PMTK707,0,0,0,0,0,0,0,0,0*2E", EpoStatus{0, 0, 0}},
        {"$PMTK707,28,1915,86400*12", EpoStatus{28, 1915, 86400}},
        {"$PMTK707,28,1915,864.5,1,2*12", std::nullopt},
        {"$PMTK707,x,1915,86400,1,2*12", std::nullopt},
        {"$PMTK707,28,,86400,1,2*12", std::nullopt},
        {"$PMTK707,28,1915*12", std::nullopt},
        {"$PMTK707,28,1915,604800,1,2", std::nullopt},
        {"$PMTK707,-1,1915,0,1,2", std::nullopt},
        {"$PMTK707,28,99999999999,0,1,2", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto s = ParseEpoStatus(c.sentence);
        ASSERT_EQ(s.has_value(), c.status.has_value()) << c.sentence;
        // The fields are compared only when a sentence was expected to parse and did.
        if (s) {
            EXPECT_EQ(s->sets, c.status->sets) << c.sentence;
            EXPECT_EQ(s->week, c.status->week) << c.sentence;
            EXPECT_EQ(s->timeOfWeek, c.status->timeOfWeek) << c.sentence;
        }
    }
}

} // namespace
