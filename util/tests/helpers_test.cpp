/*
 * Table-driven checks of the shared helpers, grouped by TEST: checksums and hexadecimal digits,
 * field splitting, integer and float parsing, text search and replacing, hex and byte codes, clock
 * and date texts, GPS weeks and the hex cipher. Most tests keep an array of input and expected
 * output and loop over it, streaming the input after each EXPECT so that a failing row names
 * itself. The parsing rows also record what the output argument holds after a failed read, so
 * those partial values are part of what is checked.
 */
#include "util/helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarvos {
namespace {

using namespace std::string_literals;

// The rows fix the accepted form: a leading "$", then a "*" exactly third from the end, then two
// upper-case hexadecimal digits equal to the XOR of the bytes between the "$" and the "*". Any
// byte after those two digits makes the check fail.
TEST(Checksum, NmeaChecksumOk)
{
    const struct {
        std::string_view text;
        bool ok;
    } cases[] = {
        {"$GPRMC,,*4B", true},
        {"$GPRMC,,*4b", false},   // lower-case digits never match
        {"$GPRMC,,*4C", false},
        {"$GPGGA,202640.000,4404.1306,N,12118.8515,W,2,10,0.98,1127.7,M,-19.6,M,0000,0000*6C", true},
        {"$*00", true},           // nothing between "$" and "*": XOR 0
        {"$*0", false},           // too short
        {"", false},
        {"GPRMC,,*4B", false},    // no "$"
        {"$GPRMC,,4B*", false},   // "*" not third from the end
        {"$GPRMC,,*4B\r", false}, // the CR is not part of a sentence
    };
    for (const auto& c : cases)
        EXPECT_EQ(NmeaChecksumOk(c.text), c.ok) << c.text;
}

// AddChecksum returns only the "*" and two digits for the caller to append. A leading "$" is left
// out of the XOR, so "$" and "" both give "*00", and "$GPRMC,," gives the same 4B that the first
// NmeaChecksumOk row accepts.
TEST(Checksum, AddChecksumAndHexDigits)
{
    EXPECT_EQ(AddChecksum("$PMTK101"), "*32");
    EXPECT_EQ(AddChecksum("$"), "*00");
    EXPECT_EQ(AddChecksum(""), "*00");
    EXPECT_EQ(AddChecksum("$GPRMC,,"), "*4B");
    // A text with its own checksum appended passes the check.
    const std::string sentence = "$PMTK605";
    EXPECT_TRUE(NmeaChecksumOk(sentence + AddChecksum(sentence)));

    // HexDigits treats count as a minimum width padded with zeros, and it never cuts digits:
    // 0x12345 with count 2 still gives five digits, and 0 with count 0 still gives "0".
    const struct {
        std::uint32_t value;
        int count;
        std::string_view text;
    } hex[] = {{0x1F, 4, "001F"}, {0xAB, 2, "AB"}, {0x12345, 2, "12345"}, {0, 0, "0"}, {0xFFFFFFFF, 8, "FFFFFFFF"}};
    for (const auto& c : hex)
        EXPECT_EQ(HexDigits(c.value, c.count), c.text) << c.value;
}

// UbxChecksum returns two bytes, the running sum A and the sum of the A values B, each kept mod
// 256. For "\xFF\xFF" the first byte gives A = FF and B = FF; the second gives A = 1FE, which
// wraps to FE, and B = FF + FE = 1FD, which wraps to FD.
TEST(Checksum, UbxChecksumOfResetMessage)
{
    EXPECT_EQ(UbxChecksum("\x06\x04\x04\x00\x00\x00\x02\x00"s), "\x10\x68"s);
    EXPECT_EQ(UbxChecksum(""), "\x00\x00"s);
    // Both sums wrap at 256.
    EXPECT_EQ(UbxChecksum("\xFF\xFF"s), "\xFE\xFD"s);
}

// Fields count from 1, and index 0 or an index past the last field gives "". Two adjacent
// delimiters hold an empty field. Each character of delimiters splits on its own: with ",*",
// "$GPGGA" is field 1, "1" to "13" are fields 2 to 14, "0000" is 15 and "6C" is 16, while with ","
// alone field 15 keeps its "*6C".
TEST(Fields, FieldByIndexAndCountDelimiters)
{
    const struct {
        int n;
        std::string_view text, delimiters, field;
    } cases[] = {
        {3, "a,,c", ",", "c"},
        {2, "a,,c", ",", ""},
        {4, "a,,c", ",", ""},
        {1, "a,,c", ",", "a"},
        {0, "a,,c", ",", ""},
        {1, "", ",", ""},
        {15, "$GPGGA,1,2,3,4,5,6,7,8,9,10,11,12,13,0000*6C", ",*", "0000"},
        {15, "$GPGGA,1,2,3,4,5,6,7,8,9,10,11,12,13,0000*6C", ",", "0000*6C"},
        {16, "$GPGGA,1,2,3,4,5,6,7,8,9,10,11,12,13,0000*6C", ",*", "6C"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FieldByIndex(c.n, c.text, c.delimiters), c.field) << c.n << " of " << c.text;

    // Every occurrence of any listed character counts: two commas and one "*" make 3.
    EXPECT_EQ(CountDelimiters("$GPRMC,,*4B", ",*"), 3);
    EXPECT_EQ(CountDelimiters("abc", ",*"), 0);
}

// ReadInt allows leading spaces, a sign, and "$" for hexadecimal, with the sign written before the
// "$". Eight hex digits fill all 32 bits, so "$FFFFFFFF" reads as -1. On failure the value holds
// the digits read so far: "2147483648" stops at 214748364 because the next digit would overflow,
// and "25*7F" leaves 25.
TEST(Numbers, ReadIntAndReadUInt)
{
    const struct {
        std::string_view text;
        bool ok;
        std::int32_t value;
    } ints[] = {
        {"123", true, 123},
        {"  -45", true, -45},
        {"+7", true, 7},
        {"$1F", true, 31},
        {"$ff", true, 255},
        {"-$10", true, -16},
        {"$FFFFFFFF", true, -1},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"25*7F", false, 25},   // the last GSV field with its checksum
        {"12a", false, 12},
        {"2147483648", false, 214748364},
        {"1 ", false, 1},
        {"", false, 0},
        {" ", false, 0},
        {"-", false, 0},
        {"$", false, 0},
        {"1.5", false, 1},
    };
    for (const auto& c : ints) {
        // Starting at 99 shows what ReadInt writes on every path; input without a single digit
        // leaves 0, not 99.
        std::int32_t value = 99;
        EXPECT_EQ(ReadInt(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }

    // ReadUInt reads the same forms without a sign, so "-1" fails with 0. A leading zero is
    // accepted, and 4294967296 stops at 429496729, one digit short of overflowing.
    const struct {
        std::string_view text;
        bool ok;
        std::uint32_t value;
    } uints[] = {
        {"4294967295", true, 4294967295u},
        {"$FFFFFFFF", true, 4294967295u},
        {"4294967296", false, 429496729u},
        {"-1", false, 0},
        {"07", true, 7},
    };
    for (const auto& c : uints) {
        std::uint32_t value = 99;
        EXPECT_EQ(ReadUInt(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

// ReadFloat accepts spaces on both sides, unlike ReadInt, as well as a bare leading "." and an
// exponent. It rejects infinities, NaN, a result that overflows such as "1e999", a decimal comma,
// and trailing text such as a checksum. Only the rows that succeed check the value.
TEST(Numbers, ReadFloatAndIsIntegerText)
{
    const struct {
        std::string_view text;
        bool ok;
        double value;
    } floats[] = {
        {"4404.1306", true, 4404.1306},
        {"-19.6", true, -19.6},
        {"+0.5", true, 0.5},
        {" 2.5 ", true, 2.5},
        {".5", true, 0.5},
        {"1e3", true, 1000.0},
        {"225", true, 225.0},
        {"", false, 0},
        {"1,5", false, 0},
        {"abc", false, 0},
        {"inf", false, 0},
        {"nan", false, 0},
        {"--1", false, 0},
        {"1.5*7F", false, 0},
        {"1e999", false, 0},
    };
    for (const auto& c : floats) {
        double value = 0;
        EXPECT_EQ(ReadFloat(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        }
    }

    // IsIntegerText accepts only a decimal with optional leading spaces and sign that fits 32
    // signed bits. It rejects the "$" hexadecimal form that ReadInt reads, a fraction even when it
    // is ".0", and a lone sign.
    const struct {
        std::string_view text;
        bool ok;
    } integers[] = {
        {"123", true}, {" -5", true}, {"+0", true}, {"-2147483648", true},
        {"2147483648", false}, {"", false}, {"12.0", false}, {"$10", false}, {"-", false},
    };
    for (const auto& c : integers)
        EXPECT_EQ(IsIntegerText(c.text), c.ok) << c.text;
}

TEST(Text, PositionsAndReplacing)
{
    // Positions count from 1 and 0 means not found. A start of 3 skips the first "b" and finds the
    // one at 4, a start past the end or an empty needle gives 0, and a start of 0 still finds a
    // match at 1.
    EXPECT_EQ(PosFrom("b", "abcb", 1), 2);
    EXPECT_EQ(PosFrom("b", "abcb", 3), 4);
    EXPECT_EQ(PosFrom("b", "abcb", 5), 0);
    EXPECT_EQ(PosFrom("x", "abcb", 1), 0);
    EXPECT_EQ(PosFrom("", "abcb", 1), 0);
    EXPECT_EQ(PosFrom("ab", "abcb", 0), 1);
    EXPECT_EQ(LastPos("b", "abcb"), 4);
    EXPECT_EQ(LastPos("x", "abcb"), 0);

    // Replacing runs left to right without overlap and is case-sensitive: in "aaa" the first "aa"
    // becomes "b" and the last "a" stays, giving "ba". An empty pattern leaves the text unchanged.
    EXPECT_EQ(ReplaceAll("a,b,,c", ",", ";"), "a;b;;c");
    EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
    EXPECT_EQ(ReplaceAll("Aa", "a", "x"), "Ax");
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(RepeatText("ab", 3), "ababab");
    EXPECT_EQ(RepeatText("ab", 0), "");
    EXPECT_EQ(RepeatText("", 5), "");
    EXPECT_EQ(ReverseText("abc"), "cba");
}

TEST(Text, HexAndCodes)
{
    // The s literals keep the embedded zero byte as part of the data. BytesToHex writes two
    // upper-case digits for each byte, HexToBytes also reads lower case, and BytesToCodes writes
    // "#" and the unsigned decimal of each byte, so 0xFF becomes 255.
    EXPECT_EQ(BytesToHex("\x01\xAB\x00"s), "01AB00");
    EXPECT_EQ(HexToBytes("01ab00"), "\x01\xAB\x00"s);
    EXPECT_EQ(HexToBytes(""), "");
    EXPECT_EQ(BytesToCodes("A\x01\xFF"), "#65#1#255");

    // An odd length, a character that is not a hex digit, spaces and a "0x" prefix each throw
    // ConversionError with the same message.
    for (const std::string_view bad : {"ABC", "0G", "  ", "0x"}) {
        try {
            HexToBytes(bad);
            ADD_FAILURE() << "no error for " << bad;
        } catch (const ConversionError& e) {
            EXPECT_STREQ(e.what(), "Invalid Data !");
        }
    }
}

TEST(Time, Clocks)
{
    // 3725 s = 1 h (3600) + 2 min (120) + 5 s. Hours are not wrapped at 24, so 100 hours print as
    // "100".
    EXPECT_EQ(SecondsToClock(3725), "01:02:05");
    EXPECT_EQ(SecondsToClock(0), "00:00:00");
    EXPECT_EQ(SecondsToClock(100 * 3600 + 59), "100:00:59");
    EXPECT_EQ(SecondsToClockTenths(3725.34), "01:02:05.3");
    EXPECT_EQ(SecondsToClockTenths(3725.25), "01:02:05.2");   // halves to even
    EXPECT_EQ(SecondsToClockTenths(59.96), "00:01:00.0");     // the carry reaches the minutes
    // Values that are no time at all give text, not undefined behaviour:
    // no number reads as zero, anything huge stops at the largest value.
    const double huge = 900719925474099.2;   // 2^53 tenths
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(SecondsToClockTenths(std::nan("")), "00:00:00.0");
    // Infinity and 1e300 clamp to the same text as 2^53 tenths, and the negative values clamp to
    // its negative.
    for (double wild : {inf, 1e300})
        EXPECT_EQ(SecondsToClockTenths(wild), SecondsToClockTenths(huge)) << wild;
    for (double wild : {-inf, -1e300})
        EXPECT_EQ(SecondsToClockTenths(wild), SecondsToClockTenths(-huge)) << wild;
    // A NaN date gives the same week text as GpsEpoch, and infinity gives the same text as any
    // huge finite date.
    EXPECT_EQ(GpsWeekText(std::nan("")), GpsWeekText(GpsEpoch));
    EXPECT_EQ(GpsWeekText(inf), GpsWeekText(1e300));
}

TEST(Time, DateTimesAndGpsWeeks)
{
    // Dates are days since 1899-12-30, with the time of day as the fraction: noon adds .5, so
    // 2015-04-13 12:00 is 42107.5.
    EXPECT_EQ(EncodeDateTime(1899, 12, 30, 0, 0, 0), 0.0);
    EXPECT_EQ(EncodeDateTime(1980, 1, 6, 0, 0, 0), GpsEpoch);
    EXPECT_EQ(EncodeDateTime(2015, 4, 13, 12, 0, 0), 42107.5);
    EXPECT_EQ(EncodeDateTime(2000, 3, 1, 0, 0, 0) - EncodeDateTime(2000, 2, 28, 0, 0, 0), 2.0);   // leap day

    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double second = 0;
    DecodeDateTime(EncodeDateTime(2015, 4, 13, 20, 26, 40.5), year, month, day, hour, minute, second);
    EXPECT_EQ((std::array{year, month, day, hour, minute}), (std::array{2015, 4, 13, 20, 26}));
    EXPECT_DOUBLE_EQ(second, 40.5);
    // Decoding rounds the seconds, and 59.9996 s rounds up far enough to carry through the minute,
    // hour, day, month and year.
    DecodeDateTime(EncodeDateTime(2024, 12, 31, 23, 59, 59.9996), year, month, day, hour, minute, second);
    EXPECT_EQ((std::array{year, month, day, hour, minute}), (std::array{2025, 1, 1, 0, 0}));
    EXPECT_DOUBLE_EQ(second, 0.0);

    // The offset is in minutes, and LocalToUtc adds it as a fraction of a day: -480 gives 42107.5
    // - 480/1440, about 42107.1667. UtcToLocal undoes this exactly.
    EXPECT_DOUBLE_EQ(LocalToUtc(42107.5, -480), 42107.5 - 480 / 1440.0);
    EXPECT_DOUBLE_EQ(UtcToLocal(LocalToUtc(42107.5, 120), 120), 42107.5);

    // The week counts from GpsEpoch, and TOW is seconds into the week. For 2015-04-13 20:26:40 the
    // week 1840 began the day before, so TOW = 86400 + 20·3600 + 26·60 + 40 = 160000.
    EXPECT_EQ(GpsWeekText(GpsEpoch), "[Week:0, TOW:0]");
    EXPECT_EQ(GpsWeekText(EncodeDateTime(2015, 4, 13, 20, 26, 40)), "[Week:1840, TOW:160000]");
    // Just short of a week boundary rounds into the next week, not to TOW 604800.
    EXPECT_EQ(GpsWeekText(GpsEpoch + 7 - 0.4 / 86400), "[Week:1, TOW:0]");
}

// The first hex pair is only the seed and produces no character, so "10" and "" both decode to
// nothing. Each later pair produces one byte.
TEST(Cipher, DecodeHexCipher)
{
    const struct {
        std::string_view text, key;
        std::string plain;
    } cases[] = {
        // Seed 10; 00 ^ "A" = 41 > 10 gives 31; then 41 ^ "A" = 00 is not above
        // the previous 00, so 0 - 0 + 255 = FF.
        {"100041", "A", "1\xFF"},
        {"100000", "A", "1A"},
        {"10000000", "AB", "1BA"},   // the key starts again after its last character
        {"10ff", "A", "\xAE"},       // lower-case hexadecimal is read too
        {"10004", "A", "1"},         // a single leftover character is ignored
        {"10", "A", ""},
        {"", "A", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeHexCipher(c.text, c.key), c.plain) << c.text;
}

} // namespace
} // namespace tarvos
