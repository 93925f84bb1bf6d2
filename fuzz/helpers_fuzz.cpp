// The conversion helpers on arbitrary text and numbers. Each property is
// checked against an independent rule (the standard library, or the inverse
// conversion), not against the helper's own formula.
#include "check.h"

#include "util/helpers.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

using namespace tarvos;

namespace {

// Both letter cases count, so SplitInteger accepts "$7f" and "$7F" alike, and CheckHex treats
// mixed-case text as convertible.
bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Only ASCII 'a'..'z' change and every other byte passes through, so a hex string can be compared
// with the uppercase text that BytesToHex is required to produce.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// "  -123" or "+$7f": leading blanks, a sign, and digits of one base only.
struct IntegerText {
    bool wellFormed = false;
    bool negative = false;
    bool hex = false;
    // A view into the caller's text, so it is valid only while that text lives.
    std::string_view digits;
};

// For example, "  -123" skips two blanks, sets negative and leaves digits "123", while "+$7f" sets
// hex and leaves "7f". Blanks after the sign or at the end make the text not well formed.
IntegerText SplitInteger(std::string_view s, bool allowSign)
{
    IntegerText t;
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    // Without allowSign a leading '+' or '-' stays in digits and fails the digit test.
    if (allowSign && i < s.size() && (s[i] == '+' || s[i] == '-'))
        t.negative = s[i++] == '-';
    if (i < s.size() && s[i] == '$') {
        t.hex = true;
        ++i;
    }
    t.digits = s.substr(i);
    // Empty digits, as in "-" or "$", are never well formed.
    t.wellFormed = !t.digits.empty();
    for (char c : t.digits)
        t.wellFormed = t.wellFormed && (t.hex ? IsHexDigit(c) : (c >= '0' && c <= '9'));
    return t;
}

// The magnitude of the digits, or none beyond 64 bits.
bool Magnitude(const IntegerText& t, std::uint64_t& value)
{
    // An overflow past 64 bits makes from_chars report an error, so the magnitude is refused
    // rather than wrapped.
    const auto [ptr, ec] = std::from_chars(t.digits.data(), t.digits.data() + t.digits.size(), value, t.hex ? 16 : 10);
    return ec == std::errc() && ptr == t.digits.data() + t.digits.size();
}

void CheckNumbers(std::string_view s)
{
    {
        const IntegerText t = SplitInteger(s, true);
        std::uint64_t m = 0;
        const bool fits = t.wellFormed && Magnitude(t, m) &&
                          m <= (t.hex ? 0xFFFFFFFFull : (t.negative ? 0x80000000ull : 0x7FFFFFFFull));
        std::int32_t value = 0;
        FUZZ_CHECK(ReadInt(s, value) == fits);
        if (fits) {
            const std::uint32_t bits = static_cast<std::uint32_t>(m);
            // Negation is done in unsigned arithmetic and then converted, so "-$1" gives
            // 0xFFFFFFFF, which reads as -1, and "$FFFFFFFF" reads as -1 too.
            FUZZ_CHECK(value == static_cast<std::int32_t>(t.negative ? 0u - bits : bits));
        }
        // Decimal only, and within the sign's range.
        FUZZ_CHECK(IsIntegerText(s) == (fits && !t.hex));
    }
    {
        const IntegerText t = SplitInteger(s, false);
        std::uint64_t m = 0;
        // No sign is allowed, so "+5" and "-0" must be refused.
        const bool fits = t.wellFormed && Magnitude(t, m) && m <= 0xFFFFFFFFull;
        std::uint32_t value = 0;
        FUZZ_CHECK(ReadUInt(s, value) == fits);
        if (fits)
            FUZZ_CHECK(value == m);
    }
    double d = 0;
    // ReadFloat is only required to never report success with an infinite or NaN value.
    if (ReadFloat(s, d))
        FUZZ_CHECK(std::isfinite(d));
}

void CheckHex(std::string_view s)
{
    const std::string hex = BytesToHex(s);
    FUZZ_CHECK(hex.size() == 2 * s.size());
    FUZZ_CHECK(HexToBytes(hex) == s);
    // Convertible means an even length and hex digits only; the empty text counts as convertible.
    bool convertible = s.size() % 2 == 0;
    for (char c : s)
        convertible = convertible && IsHexDigit(c);
    try {
        const std::string bytes = HexToBytes(s);
        FUZZ_CHECK(convertible);
        std::string upper(s);
        for (char& c : upper)
            c = Upper(c);
        FUZZ_CHECK(BytesToHex(bytes) == upper);
    } catch (const ConversionError& e) {
        FUZZ_CHECK(!convertible);
        FUZZ_CHECK(std::string_view(e.what()) == "Invalid Data !");
    }
}

void CheckChecksum(std::string_view s)
{
    if (!s.empty() && s[0] == '$')
        FUZZ_CHECK(NmeaChecksumOk(std::string(s) + AddChecksum(s)));
    if (NmeaChecksumOk(s)) {
        // A passing sentence ends in three characters of checksum, and regenerating them from the
        // body must reproduce them exactly.
        const std::string_view body = s.substr(0, s.size() - 3);
        FUZZ_CHECK(std::string(body) + AddChecksum(body) == s);
    }
}

void CheckText(std::string_view s, std::string_view sub, std::string_view delimiters, int start)
{
    const int pos = PosFrom(sub, s, start);
    if (sub.empty() || start > static_cast<int>(s.size())) {
        FUZZ_CHECK(pos == 0);
    } else {
        // PosFrom positions are 1-based and a start below 1 means the beginning. For example,
        // "abcabc", "bc" and start 3 search from index 2, find index 4 and expect 5.
        const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start - 1);
        const std::size_t at = s.find(sub, from);
        FUZZ_CHECK(pos == (at == std::string_view::npos ? 0 : static_cast<int>(at + 1)));
    }
    const std::size_t last = s.rfind(sub);
    FUZZ_CHECK(LastPos(sub, s) == (sub.empty() || last == std::string_view::npos ? 0 : static_cast<int>(last + 1)));

    // Fields put back together with the delimiters between them give the text.
    if (!delimiters.empty()) {
        const int fields = CountDelimiters(s, delimiters) + 1;
        std::size_t at = 0;
        // Each field is consumed, then exactly one delimiter byte, until the whole text is
        // accounted for.
        for (int n = 1; n <= fields; ++n) {
            const std::string_view field = FieldByIndex(n, s, delimiters);
            FUZZ_CHECK(s.substr(at, field.size()) == field);
            at += field.size();
            if (n < fields) {
                FUZZ_CHECK(at < s.size() && delimiters.find(s[at]) != std::string_view::npos);
                ++at;
            }
        }
        FUZZ_CHECK(at == s.size());
        // Indexes outside 1..fields must give an empty field.
        FUZZ_CHECK(FieldByIndex(fields + 1, s, delimiters).empty());
        FUZZ_CHECK(FieldByIndex(0, s, delimiters).empty());
    }

    FUZZ_CHECK(ReverseText(ReverseText(s)) == s);
    FUZZ_CHECK(ReplaceAll(s, sub, sub) == s);
    if (!sub.empty() && s.find(sub) == std::string_view::npos)
        FUZZ_CHECK(ReplaceAll(s, sub, "x") == s);
    // Start lies in -4..300, so count lies in -4..7, and a count below 1 must give an empty
    // result.
    const int count = start % 8;
    FUZZ_CHECK(RepeatText(sub, count).size() == (count < 1 ? 0 : sub.size() * static_cast<std::size_t>(count)));
    FUZZ_CHECK(DecodeHexCipher(s, sub).size() <= s.size() / 2);
    FUZZ_CHECK(UbxChecksum(s).size() == 2);
    const std::string codes = BytesToCodes(s);
    FUZZ_CHECK(static_cast<std::size_t>(std::count(codes.begin(), codes.end(), '#')) == s.size());
}

void CheckTime(FuzzedDataProvider& input)
{
    // The range reaches far beyond a day, so the hours field is unbounded. For example, 90061 must
    // read back as 25 hours, 1 minute and 1 second.
    const std::int64_t seconds = input.ConsumeIntegralInRange<std::int64_t>(0, 100'000'000'000);
    const std::string clock = SecondsToClock(seconds);
    long long h = 0, m = 0, sec = 0;
    FUZZ_CHECK(std::sscanf(clock.c_str(), "%lld:%lld:%lld", &h, &m, &sec) == 3);
    FUZZ_CHECK(m < 60 && sec < 60 && h * 3600 + m * 60 + sec == seconds);

    // A calendar reading to milliseconds survives encoding and decoding.
    const int year = input.ConsumeIntegralInRange(1, 9999);
    const int month = input.ConsumeIntegralInRange(1, 12);
    // Days stop at 28 so that every month and year drawn is a real date.
    const int day = input.ConsumeIntegralInRange(1, 28);
    const int hour = input.ConsumeIntegralInRange(0, 23);
    const int minute = input.ConsumeIntegralInRange(0, 59);
    // Seconds are whole milliseconds, and the 0.0005 tolerance is half of one.
    const double second = input.ConsumeIntegralInRange(0, 59'999) / 1000.0;
    int y = 0, mo = 0, d = 0, hh = 0, mi = 0;
    double s = 0;
    DecodeDateTime(EncodeDateTime(year, month, day, hour, minute, second), y, mo, d, hh, mi, s);
    FUZZ_CHECK(y == year && mo == month && d == day && hh == hour && mi == minute);
    FUZZ_CHECK(std::fabs(s - second) < 0.0005);

    // Any number of days, even nonsense, gives text and no undefined behaviour.
    const double t = input.ConsumeFloatingPoint<double>();
    FUZZ_CHECK(!GpsWeekText(t).empty());
    FUZZ_CHECK(!SecondsToClockTenths(input.ConsumeFloatingPoint<double>()).empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::string sub = input.ConsumeRandomLengthString(8);
    const std::string delimiters = input.ConsumeRandomLengthString(3);
    // Start covers values below 1 and values beyond most texts' length, reaching both PosFrom
    // branches.
    const int start = input.ConsumeIntegralInRange(-4, 300);
    // The time values are drawn before the remaining bytes are taken as s, so this call must stay
    // ahead of ConsumeRemainingBytesAsString.
    CheckTime(input);
    const std::string s = input.ConsumeRemainingBytesAsString();
    CheckNumbers(s);
    CheckHex(s);
    CheckChecksum(s);
    CheckText(s, sub, delimiters, start);
    return 0;
}
