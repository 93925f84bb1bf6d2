// Cutting what the program sends into messages, and the frames the receiver
// builds, checked against command bytes the program sends verbatim.
#include "sim/frames.h"
#include "testing/sim_fixture.h"

#include <gtest/gtest.h>

#include <random>

namespace tarvos::sim {
namespace {

using tarvos::testing::Hex;

// One table row: chunks fed in order, the formats listened for, and the kind and validity of every
// message the scanner must yield, in order.
struct ScanCase {
    const char* name;
    std::vector<std::string> chunks; // fed one after the other
    Listening listening;
    std::vector<std::pair<InMessage::Kind, bool>> expected; // kind, valid
};
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class ScannerTable : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScannerTable, CutsMessages)
{
    const ScanCase& c = GetParam();
    InputScanner scanner;
    std::vector<InMessage> got;
    // Draining next() after each chunk, not once at the end, shows that no message is yielded
    // before its last byte has arrived.
    for (const std::string& chunk : c.chunks) {
        scanner.feed(chunk);
        while (auto m = scanner.next(c.listening))
            got.push_back(*m);
    }
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].kind, c.expected[i].first) << i;
        EXPECT_EQ(got[i].valid, c.expected[i].second) << i << ": " << got[i].bytes;
    }
}

using K = InMessage::Kind;
// Listening flags are positional; the cases use the first for NMEA, the second for SiRF, the third
// for MTK and the fourth for UBX.
constexpr Listening kNmea{true, false, false, false};
constexpr Listening kNmeaUbx{true, false, false, true};
constexpr Listening kSirf{false, true, false, false};
constexpr Listening kMtk{false, false, true, false};

// A bad checksum yields a message marked invalid, but some input yields nothing: text when only
// SiRF is listened for, or an MTK packet lacking CR LF or shorter than its fixed parts. A new '$'
// abandons an unfinished sentence, and a SiRF frame lacking its end mark is dropped.
INSTANTIATE_TEST_SUITE_P(
    Input, ScannerTable,
    ::testing::Values(
        ScanCase{"checksummed", {"$PMTK605*31\r\n"}, kNmea, {{K::Nmea, true}}},
        ScanCase{"wrong_checksum", {"$PMTK605*32\r\n"}, kNmea, {{K::Nmea, false}}},
        ScanCase{"no_checksum", {"$PSTMHOT\r\n$PLTCM,H2,9810\r\n"}, kNmea, {{K::Nmea, true}, {K::Nmea, true}}},
        ScanCase{"split_over_reads", {"$PMTK6", "05*31\r", "\n"}, kNmea, {{K::Nmea, true}}},
        ScanCase{"noise_before_and_between", {"\x13\xFFzz$PMTK605*31\r\n\x01\x02$PSRF125*21\r\n"}, kNmea,
                 {{K::Nmea, true}, {K::Nmea, true}}},
        ScanCase{"cut_short_by_new_sentence", {"$PMTK60$PMTK605*31\r\n"}, kNmea, {{K::Nmea, true}}},
        ScanCase{"bare_line_feed", {"$PMTK605*31\n"}, kNmea, {{K::Nmea, true}}},
        ScanCase{"control_bytes_inside", {"$PMTK\x01" "605*31\r\n"}, kNmea, {{K::Nmea, false}}},
        ScanCase{"empty_lines", {"\r\n\r\n$PVZC,201*00\r\n"}, kNmea, {{K::Nmea, true}}},
        ScanCase{"ubx_between_sentences",
                 {"$PMTK605*31\r\n" + Hex("B5 62 06 04 04 00 00 00 02 00 10 68") + "$PMTK605*31\r\n"}, kNmeaUbx,
                 {{K::Nmea, true}, {K::Ubx, true}, {K::Nmea, true}}},
        ScanCase{"ubx_bad_checksum", {Hex("B5 62 06 04 04 00 00 00 02 00 10 69")}, kNmeaUbx, {{K::Ubx, false}}},
        ScanCase{"sirf_poll", {Hex("A0 A2 00 02 84 00 00 84 B0 B3")}, kSirf, {{K::Sirf, true}}},
        ScanCase{"sirf_split_with_noise", {"xx" + Hex("A0 A2 00 02"), Hex("84 00 00 84 B0"), Hex("B3")}, kSirf,
                 {{K::Sirf, true}}},
        ScanCase{"sirf_bad_checksum", {Hex("A0 A2 00 02 84 00 00 85 B0 B3")}, kSirf, {{K::Sirf, false}}},
        ScanCase{"sirf_no_end_mark_then_good", {Hex("A0 A2 00 02 84 00 00 84 00 00") + Hex("A0 A2 00 02 84 00 00 84 B0 B3")},
                 kSirf, {{K::Sirf, true}}},
        ScanCase{"sirf_text_ignored", {"$PSRF125*21\r\n"}, kSirf, {}},
        ScanCase{"mtk_return_to_nmea", {Hex("04 24 0E 00 FD 00 00 00 00 00 00 F3 0D 0A")}, kMtk, {{K::Mtk, true}}},
        ScanCase{"mtk_115200", {Hex("04 24 0E 00 FD 00 00 00 C2 01 00 30 0D 0A")}, kMtk, {{K::Mtk, true}}},
        ScanCase{"mtk_bad_checksum", {Hex("04 24 0E 00 FD 00 00 00 00 00 00 F4 0D 0A")}, kMtk, {{K::Mtk, false}}},
        ScanCase{"mtk_no_line_end", {Hex("04 24 0E 00 FD 00 00 00 00 00 00 F3 0D 0B")}, kMtk, {}},
        ScanCase{"mtk_length_too_small", {Hex("04 24 05 00 FD 00 0D 0A")}, kMtk, {}}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

TEST(Frames, BuildersMatchTheBytesOnTheWire)
{
    // SiRF: A0 A2, big-endian payload length, payload, 15-bit byte-sum checksum, B0 B3; payload 84
    // 00 gives length 00 02 and checksum 0x84 + 0x00 = 00 84.
    EXPECT_EQ(SirfFrame(Hex("84 00")), Hex("A0 A2 00 02 84 00 00 84 B0 B3"));
    EXPECT_EQ(SirfFrame(Hex("80 00 00 00 00 00 00 00 00 00 00 00 00 00 01 77 FA 00 00 00 00 00 00 0C 38")),
              Hex("A0 A2 00 19 80 00 00 00 00 00 00 00 00 00 00 00 00 00 01 77 FA 00 00 00 00 00 00 0C 38 02 36 B0 B3"));
    // MTK: 04 24, little-endian total length 14 (2 start + 2 length + 2 id + 5 payload + 1
    // checksum + 2 CR LF), id 253 as FD 00, and a checksum XOR-ing length, id and payload: 0x0E ^
    // 0xFD = 0xF3.
    EXPECT_EQ(MtkPacket(253, Hex("00 00 00 00 00")), Hex("04 24 0E 00 FD 00 00 00 00 00 00 F3 0D 0A"));
    // UBX: B5 62, class, id, little-endian length, payload, then two running sums over class
    // through payload; for 06 04 04 00 FF 07 02 00 they end at 0x16 and 0x79.
    EXPECT_EQ(UbxFrame(0x06, 0x04, Hex("FF 07 02 00")), Hex("B5 62 06 04 04 00 FF 07 02 00 16 79"));
    EXPECT_EQ(UbxFrame(0x06, 0x09, Hex("FF FF FF FF 00 00 00 00 FF FF FF FF")),
              Hex("B5 62 06 09 0C 00 FF FF FF FF 00 00 00 00 FF FF FF FF 13 5B"));
    EXPECT_EQ(NmeaSentence("PMTK605"), "$PMTK605*31\r\n");
    EXPECT_EQ(NmeaSentence("PSRF100,0,38400,8,1,0"), "$PSRF100,0,38400,8,1,0*3C\r\n");
    // A payload whose bytes sum past 15 bits keeps only the low 15.
    EXPECT_EQ(SirfChecksum(std::string(257, '\x80')), (257 * 0x80) & 0x7FFF);
}

// What the receiver takes must not depend on how the line cut the bytes
// into reads; the hard cases sit at the longest sentence it accepts.
TEST(Frames, SameMessagesHoweverTheBytesArrive)
{
    const std::string sirfPoll = Hex("A0 A2 00 02 84 00 00 84 B0 B3");
    // Exactly kMaxSentence bytes long before its line end; the cases add a byte, a frame or a new
    // '$' right at that length.
    const std::string longest = "$" + std::string(InputScanner::kMaxSentence - 1, 'A');
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"the longest sentence", longest + "\r\n$PMTK605*31\r\n"},
        {"one character more", longest + "A\r\n$PMTK605*31\r\n"},
        {"one more without CR", longest + "A\n$PMTK605*31\r\n"},
        {"a frame inside an overlong text", "$" + std::string(300, 'B') + sirfPoll + "\r\n$PMTK605*31\r\n"},
        {"a sentence start past the longest", longest + "AB$PMTK605*31\r\n"},
        {"a sentence start just inside", longest + "$PMTK605*31\r\n"},
    };
    const Listening listening{true, true, false, false};
    // Each message becomes kind number, '+' or '-' for validity, and bytes, so two runs compare as
    // plain string vectors, order included.
    auto scan = [&](const std::vector<std::string_view>& pieces) {
        InputScanner scanner;
        std::vector<std::string> got;
        for (std::string_view piece : pieces) {
            scanner.feed(piece);
            while (auto m = scanner.next(listening))
                got.push_back(std::to_string(static_cast<int>(m->kind)) + (m->valid ? "+" : "-") + m->bytes);
        }
        return got;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string_view bytes = c.bytes;
        // The unsplit run is the reference; requiring it non-empty keeps the test from passing
        // when every run yields nothing.
        const auto whole = scan({bytes});
        ASSERT_FALSE(whole.empty());
        // Every cut from 1 to size - 1 gets a fresh scanner, so a limit enforced differently at a
        // read boundary shows up at some cut.
        for (std::size_t cut = 1; cut < bytes.size(); ++cut)
            ASSERT_EQ(scan({bytes.substr(0, cut), bytes.substr(cut)}), whole) << "cut at " << cut;
    }
}

TEST(Frames, GarbageNeverGrowsTheBufferNorStopsTheScanner)
{
    std::mt19937 rng(7);
    InputScanner scanner;
    const Listening all{true, true, true, true};
    for (int round = 0; round < 200; ++round) {
        std::string chunk(1000, '\0');
        // About one byte in eight is a start mark of some format or a line feed, so the scanner
        // keeps opening messages that never complete.
        for (char& c : chunk) // biased towards the start marks
            c = static_cast<char>(rng() % 8 == 0 ? "$\xA0\xA2\x04\x24\xB5\x62\n"[rng() % 8] : rng() % 256);
        scanner.feed(chunk);
        while (scanner.next(all)) {
        }
        // Checked every round: 200 rounds of 1000 bytes must never leave more than kMaxBuffered
        // bytes held.
        ASSERT_LE(scanner.buffered(), InputScanner::kMaxBuffered);
    }
    // The last message after the garbage must be this sentence, valid and without its CR LF,
    // showing the scanner was not left stuck inside a partial frame.
    scanner.feed("\r\n$PMTK605*31\r\n");
    std::optional<InMessage> last;
    while (auto m = scanner.next(all))
        last = m;
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->bytes, "$PMTK605*31");
    EXPECT_TRUE(last->valid);
}

} // namespace
} // namespace tarvos::sim
