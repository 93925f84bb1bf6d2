// SiRF binary frames: the routines, the frames the program sends and the
// version read from what comes back.
#include "families/sirf.h"
#include "testing/sim_fixture.h"

#include <gtest/gtest.h>

using namespace tarvos;
using tarvos::testing::Hex;

namespace {

// A frame around a payload, built by hand from the frame layout.
std::string Frame(const std::string& payload, int checksum)
{
    // Lays out a frame as start marks A0 A2, a two-byte big-endian payload length, the payload, a
    // two-byte big-endian checksum and end marks B0 B3. The checksum is taken as given so a test
    // can state a wrong one. Payload 84 00 with checksum 0x84 gives A0 A2 00 02 84 00 00 84 B0 B3,
    // the poll frame checked below.
    std::string f = Hex("A0 A2");
    f += static_cast<char>(payload.size() >> 8);
    f += static_cast<char>(payload.size() & 0xFF);
    f += payload;
    f += static_cast<char>(checksum >> 8);
    f += static_cast<char>(checksum & 0xFF);
    return f + Hex("B0 B3");
}

// Message 6 with the version text and a terminating zero.
std::string VersionFrame(const std::string& text)
{
    // The payload is message id 06, then the text length in a single byte, a zero, the text and a
    // closing zero.
    std::string payload = Hex("06");
    payload += static_cast<char>(text.size());
    payload += '\0';
    payload += text;
    payload += '\0';
    int sum = 0;
    // Bytes are summed as unsigned, so values from 0x80 up add 128 to 255 rather than a negative
    // amount. The sum is then cut to 15 bits to match SirfChecksum.
    for (char c : payload)
        sum += static_cast<unsigned char>(c);
    return Frame(payload, sum & 0x7FFF);
}

TEST(SirfFrames, ChecksumKeepsFifteenBits)
{
    // 0x84 + 0x00 = 0x84 is below the 15-bit limit, so it comes back unchanged.
    EXPECT_EQ(SirfChecksum(Hex("84 00")), 0x0084);
    // 0x81 + 0x80 × 0xFF = 0x8001.
    std::string payload = Hex("81");
    payload += std::string(0xFF, '\x80');
    EXPECT_EQ(SirfChecksum(payload), 0x0001);
    EXPECT_EQ(SirfChecksum({}), 0);
}

TEST(SirfFrames, FieldsOfAFrame)
{
    const std::string poll(SirfPollSoftwareVersion);
    // The poll is message 0x84 with one zero byte, and its stated checksum 0x0084 equals the
    // payload sum.
    EXPECT_EQ(poll, Hex("A0 A2 00 02 84 00 00 84 B0 B3"));
    // The length is read big-endian from the two bytes after the start marks, so 00 02 gives 2.
    EXPECT_EQ(SirfPayloadLength(poll), 2);
    EXPECT_EQ(SirfPayload(poll), Hex("84 00"));
    EXPECT_EQ(SirfMessageId(poll), 0x84);
    EXPECT_EQ(SirfStatedChecksum(poll), 0x0084);
    EXPECT_TRUE(SirfFrameValid(poll));

    const std::string reset(SirfFactoryResetFrame);
    // Worked checksum: 0x80 + 0x01 + 0x77 + 0xFA + 0x0C + 0x38 = 0x236, which is the 02 36 before
    // the end marks. The length 0x19 is 25.
    EXPECT_EQ(reset, Hex("A0 A2 00 19 80 00 00 00 00 00 00 00 00 00 00 00 00 00 01 77 FA 00 00 00 00 00 00 0C 38 "
                         "02 36 B0 B3"));
    EXPECT_EQ(SirfPayloadLength(reset), 25);
    EXPECT_EQ(SirfMessageId(reset), 0x80);
    EXPECT_TRUE(SirfFrameValid(reset));

    // Too short to hold the fields: nothing is read past the end.
    EXPECT_EQ(SirfPayloadLength(Hex("A0 A2 00")), 0);
    // These four bytes end before the message id, which is the fifth byte, so -1 marks it as
    // missing.
    EXPECT_EQ(SirfMessageId(Hex("A0 A2 00 02")), -1);
    EXPECT_EQ(SirfStatedChecksum(Hex("A0 A2")), -1);
    // The length field claims 0x7FFF bytes but none follow, so the payload is empty.
    EXPECT_TRUE(SirfPayload(Hex("A0 A2 7F FF")).empty());
    // The length field may promise more than there is.
    EXPECT_EQ(SirfPayload(Hex("A0 A2 7F FF 84 00")), Hex("84 00"));
}

TEST(SirfFrames, ValidityNeedsBothMarksAndTheRightChecksum)
{
    // The stated checksum is 0x0085 against a payload sum of 0x0084.
    EXPECT_FALSE(SirfFrameValid(Hex("A0 A2 00 02 84 00 00 85 B0 B3")));
    EXPECT_FALSE(SirfFrameValid(Hex("A1 A2 00 02 84 00 00 84 B0 B3")));
    EXPECT_FALSE(SirfFrameValid(Hex("A0 A2 00 02 84 00 00 84 B0 B4")));
    // A stated checksum with its top bit set never matches 15 bits.
    EXPECT_FALSE(SirfFrameValid(Frame(Hex("84 00"), 0x8084)));
    EXPECT_FALSE(SirfFrameValid({}));
    // Both marks are present, but there is no length, payload or checksum between them.
    EXPECT_FALSE(SirfFrameValid(Hex("A0 A2 B0 B3")));
}

TEST(SirfFrames, SwitchToNmeaCarriesTheRate)
{
    // The rate fills the four payload bytes before the checksum, most significant first: 9600 is
    // 0x2580, written 00 00 25 80. Replacing 25 80 with 96 00 for 38400 lowers the sum by 0xA5 −
    // 0x96 = 0x0F, so the checksum 0x139 becomes 0x12A.
    EXPECT_EQ(BuildSwitchToNmea(9600), Hex("A0 A2 00 18 81 02 01 01 00 01 01 01 05 01 01 01 00 01 00 01 00 01 00 01 "
                                           "00 00 25 80 01 39 B0 B3"));
    EXPECT_EQ(BuildSwitchToNmea(38400), Hex("A0 A2 00 18 81 02 01 01 00 01 01 01 05 01 01 01 00 01 00 01 00 01 00 01 "
                                            "00 00 96 00 01 2A B0 B3"));
    EXPECT_EQ(BuildSwitchToNmea(115200), Hex("A0 A2 00 18 81 02 01 01 00 01 01 01 05 01 01 01 00 01 00 01 00 01 00 01 "
                                             "00 01 C2 00 01 57 B0 B3"));
    EXPECT_EQ(BuildSwitchToNmea(4800), Hex("A0 A2 00 18 81 02 01 01 00 01 01 01 05 01 01 01 00 01 00 01 00 01 00 01 "
                                           "00 01 12 C0 01 67 B0 B3"));
    // Rates without a spelled-out frame are only checked to yield a valid frame.
    for (int baud : {2400, 19200, 57600, 230400, 921600})
        EXPECT_TRUE(SirfFrameValid(BuildSwitchToNmea(baud))) << baud;
}

TEST(SirfFrames, RestartCommandsCarryTheirChecksum)
{
    // The checksum after * is the XOR of the characters between $ and *. Swapping the last digit 1
    // (0x31) for 4 (0x34) flips 0x05, so 0x2D becomes 0x28.
    EXPECT_EQ(SirfRestartCommand(1), "$PSRF101,-2686700,-4304200,3851624,96000,497260,921,12,1*2D");
    EXPECT_EQ(SirfRestartCommand(4), "$PSRF101,-2686700,-4304200,3851624,96000,497260,921,12,4*28");
    EXPECT_EQ(SirfRestartCommand(8), "$PSRF101,-2686700,-4304200,3851624,96000,497260,921,12,8*24");
    EXPECT_EQ(SirfRestartCommand(9), "$PSRF101,-2686700,-4304200,3851624,96000,497260,921,12,9*25");
    // Unlike the restart commands, this is a whole line with its CR LF, and its second field is
    // the rate 38400.
    EXPECT_EQ(SirfEnterBinary, "$PSRF100,0,38400,8,1,0*3C\r\n");
}

TEST(SirfVersionText, FoundAmongOtherFramesAndNoise)
{
    // The message 9 frames around the version frame have a byte sum of 0x126, well inside 15 bits.
    const std::string cpu = Frame(Hex("09 00 78 00 28 00 23 02 58"), 0x09 + 0x78 + 0x28 + 0x23 + 0x02 + 0x58);
    // The version frame is neither first nor last, so the search must pass over a valid frame of
    // another message.
    std::string buffer = cpu + VersionFrame("GSD4e_4.1.2-P1") + cpu;
    const std::string before = buffer;
    EXPECT_EQ(ExtractSirfVersion(buffer), "GSD4e_4.1.2-P1");
    EXPECT_EQ(buffer, before) << "the buffer is left as it is";
}

TEST(SirfVersionText, SplitOverTwoReadsIsFoundOnTheSecond)
{
    const std::string frame = VersionFrame("GSW3.5.0_3.5.00.00-SDK-3EP2.01");
    // Twelve bytes hold the marks, length, id, length byte, zero and the first five text
    // characters, so the frame is cut inside its text.
    std::string buffer = "noise" + frame.substr(0, 12);
    EXPECT_FALSE(ExtractSirfVersion(buffer));
    EXPECT_EQ(buffer, frame.substr(0, 12)) << "what came before the frame start is dropped";
    // Appending the rest completes the partial frame that was kept, so the second call finds it.
    buffer += frame.substr(12);
    EXPECT_EQ(ExtractSirfVersion(buffer), "GSW3.5.0_3.5.00.00-SDK-3EP2.01");
}

TEST(SirfVersionText, OnlyNmeaEmptiesTheBuffer)
{
    std::string buffer = "$GPGGA,,,,,,0,00,,,M,,M,,*66\r\n";
    EXPECT_FALSE(ExtractSirfVersion(buffer));
    // With no A0 A2 start anywhere, nothing here can become a frame later, so the whole buffer
    // goes.
    EXPECT_TRUE(buffer.empty());
}

TEST(SirfVersionText, BadFramesAreSkipped)
{
    std::string bad = VersionFrame("WRONG");
    // The last two bytes are B0 B3, so size − 3 is the checksum's low byte. Flipping its lowest
    // bit moves the stated checksum by one.
    bad[bad.size() - 3] ^= 1;   // checksum off by one
    std::string buffer = bad + VersionFrame("GOOD");
    // The bad frame fails its check and the search moves on to the next frame.
    EXPECT_EQ(ExtractSirfVersion(buffer), "GOOD");

    // An end mark inside the payload splits the frame, which then fails.
    std::string split = VersionFrame(std::string("AB\xB0\xB3" "CD", 6));
    EXPECT_FALSE(ExtractSirfVersion(split));

    // Any bytes at all.
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    // Each suffix of the 256 byte values sits between start and end marks, followed by a start
    // mark and one length byte. Results are discarded, so the loop only requires that every call
    // returns.
    for (std::size_t n = 0; n < all.size(); ++n) {
        std::string b = Hex("A0 A2") + all.substr(n) + Hex("B0 B3 A0 A2 00");
        (void)ExtractSirfVersion(b);
    }
}

} // namespace
