/*
 * Implements the shared helpers: NMEA and UBX checksums, field splitting and strict number
 * parsing, 1-based text search, hex conversions, clock and calendar arithmetic on day-count
 * date-times, and a hex cipher decoder. The integer parsers share ReadMagnitude, which stops any
 * digit string at a limit so results fit 32 bits. The calendar functions share DaysFromCivil and
 * CivilFromDays, which count proleptic Gregorian days with 1970-01-01 as day 0. DateTimeZeroDay
 * shifts that count onto the DateTime scale. No state is kept between calls.
 */
#include "util/helpers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace tarvos {

namespace {

// Indexed by a nibble, 0 to 15.
constexpr char HexUpper[] = "0123456789ABCDEF";

// Value of a hexadecimal digit (either case), -1 for any other character.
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

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::size_t SkipBlanks(std::string_view s, std::size_t i)
{
    // Returns the first index from i on that is not a blank, or s.size() when the rest is blank.
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    return i;
}

// Reads the digits of s from i on into magnitude, decimal or (after "$")
// hexadecimal, stopping at the first character that is not a digit or when
// the next digit would pass limit. Returns true when every character was a
// digit and there was at least one.
bool ReadMagnitude(std::string_view s, std::size_t i, std::uint64_t limit, std::uint64_t& magnitude)
{
    magnitude = 0;
    int base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    }
    // An empty rest, or "$" alone, fails with magnitude 0.
    if (i >= s.size())
        return false;
    for (; i < s.size(); ++i) {
        const int digit = base == 16 ? HexValue(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
        if (digit < 0)
            return false;
        const std::uint64_t next = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        // The check comes before the store, so magnitude never passes limit. Because limit is at
        // most 2^32-1, magnitude*16+15 cannot overflow 64 bits. On failure magnitude keeps the
        // digits accepted so far: "12x" leaves 12.
        if (next > limit)
            return false;
        magnitude = next;
    }
    return true;
}

constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, so a leap day falls at the end of its year. Tracing
    // 1970-01-01: y=1969, era=4, yoe=369, doy=306, doe=135080, and the result is 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day)
{
    // Inverse of DaysFromCivil. Day 0 returns 1970-01-01.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

// x rounded to a whole number, halves to even. Not a number gives 0; beyond
// 2^53 (where doubles stop holding every whole number) it stops there, so
// that no value, however wild, is converted out of range.
long long RoundedWhole(double x)
{
    if (std::isnan(x))
        return 0;
    constexpr double Limit = 9007199254740992.0;   // 2^53
    // Clamping before the cast keeps the conversion in range of long long.
    return static_cast<long long>(std::nearbyint(std::clamp(x, -Limit, Limit)));
}

// Day number of 1899-12-30, the zero of DateTime, counted like DaysFromCivil.
constexpr std::int64_t DateTimeZeroDay = DaysFromCivil(1899, 12, 30);

} // namespace

// --- NMEA checksum -----------------------------------------------------------

bool NmeaChecksumOk(std::string_view s)
{
    const std::size_t n = s.size();
    // "$*00" is the shortest text that passes: no characters are summed, so the sum 0 matches
    // "00".
    if (n < 4 || s[0] != '$' || s[n - 3] != '*')
        return false;
    unsigned sum = 0;
    for (std::size_t i = 1; i < n - 3; ++i)
        sum ^= static_cast<unsigned char>(s[i]);
    // The comparison is case-sensitive, so a sentence ending in lower-case "*1a" fails.
    return s[n - 2] == HexUpper[sum >> 4] && s[n - 1] == HexUpper[sum & 0x0F];
}

std::string AddChecksum(std::string_view s)
{
    unsigned sum = 0;
    // An empty s also gives "*00", since the loop starts at index 1.
    for (std::size_t i = 1; i < s.size(); ++i)
        sum ^= static_cast<unsigned char>(s[i]);
    return std::string{'*', HexUpper[sum >> 4], HexUpper[sum & 0x0F]};
}

std::string HexDigits(std::uint32_t value, int count)
{
    // Eight digits hold any 32-bit value. The do-while makes zero give "0", and count only pads,
    // never truncates: HexDigits(0x1A2, 2) gives "1A2".
    char digits[8];
    int used = 0;
    do {
        digits[used++] = HexUpper[value & 0x0F];
        value >>= 4;
    } while (value != 0);
    std::string result;
    if (count > used)
        result.assign(static_cast<std::size_t>(count - used), '0');
    while (used > 0)
        result.push_back(digits[--used]);
    return result;
}

std::string UbxChecksum(std::string_view bytes)
{
    unsigned a = 0, b = 0;
    for (const char c : bytes) {
        a = (a + static_cast<unsigned char>(c)) & 0xFF;
        // B sums each new A. For the bytes 1 and 2: after the first, A=1 and B=1; after the
        // second, A=3 and B=4.
        b = (b + a) & 0xFF;
    }
    return std::string{static_cast<char>(a), static_cast<char>(b)};
}

// --- Fields and numbers ----------------------------------------------------

std::string_view FieldByIndex(int n, std::string_view s, std::string_view delimiters)
{
    // n below 1, or more fields asked for than s holds, gives an empty view. An empty field gives
    // one too, so the two cases look alike.
    if (n < 1)
        return {};
    std::size_t start = 0;
    // Each delimiter ends exactly one field, so adjacent delimiters make empty fields: in "a,,b"
    // field 2 is "" and field 3 is "b".
    for (int field = 1; field < n; ++field) {
        const std::size_t end = s.find_first_of(delimiters, start);
        if (end == std::string_view::npos)
            return {};
        start = end + 1;
    }
    const std::size_t end = s.find_first_of(delimiters, start);
    // The last field runs to the end of s.
    return s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

int CountDelimiters(std::string_view s, std::string_view delimiters)
{
    int count = 0;
    for (const char c : s)
        if (delimiters.find(c) != std::string_view::npos)
            ++count;
    return count;
}

bool ReadInt(std::string_view s, std::int32_t& value)
{
    value = 0;
    std::size_t i = SkipBlanks(s, 0);
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    const bool hex = i < s.size() && s[i] == '$';
    // Hexadecimal texts may use all 32 bits; decimal ones must fit the sign.
    const std::uint64_t limit = hex ? 0xFFFFFFFFull
                                    : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    std::uint64_t magnitude = 0;
    const bool ok = ReadMagnitude(s, i, limit, magnitude);
    const std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
    // Negating in unsigned arithmetic lets "-2147483648" reach INT32_MIN. A hex text such as
    // "$FFFFFFFF" keeps its bits and gives -1. Trailing blanks fail, since ReadMagnitude takes
    // only digits.
    value = static_cast<std::int32_t>(negative ? 0u - bits : bits);
    return ok;
}

bool ReadUInt(std::string_view s, std::uint32_t& value)
{
    std::uint64_t magnitude = 0;
    // No sign is taken, so "+5" and "-5" both fail.
    const bool ok = ReadMagnitude(s, SkipBlanks(s, 0), 0xFFFFFFFFull, magnitude);
    value = static_cast<std::uint32_t>(magnitude);
    return ok;
}

bool ReadFloat(std::string_view s, double& value)
{
    std::size_t i = SkipBlanks(s, 0);
    std::size_t end = s.size();
    // Trailing blanks are trimmed here, unlike in ReadInt.
    while (end > i && IsBlank(s[end - 1]))
        --end;
    bool negative = false;
    // The sign is removed by hand because std::from_chars takes no '+'. The next check then
    // rejects a second sign, as in "+-5".
    if (i < end && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    // Only plain decimal numbers: no second sign, no "inf" or "nan".
    if (i >= end || !((s[i] >= '0' && s[i] <= '9') || s[i] == '.'))
        return false;
    double parsed = 0;
    const char* first = s.data() + i;
    const char* last = s.data() + end;
    const auto [ptr, ec] = std::from_chars(first, last, parsed, std::chars_format::general);
    // Fails when from_chars reports an error, such as a result out of range, or stops before the
    // end, as in "1.5x". value is left unchanged on every failure, unlike in ReadInt.
    if (ec != std::errc{} || ptr != last)
        return false;
    value = negative ? -parsed : parsed;
    return true;
}

bool IsIntegerText(std::string_view s)
{
    std::size_t i = SkipBlanks(s, 0);
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    // Only decimal text passes, within the same limits as ReadInt: "2147483648" fails and
    // "-2147483648" passes.
    if (i >= s.size() || s[i] == '$')
        return false;
    std::uint64_t magnitude = 0;
    return ReadMagnitude(s, i, negative ? 0x80000000ull : 0x7FFFFFFFull, magnitude);
}

// --- Text ----------------------------------------------------------------------

int PosFrom(std::string_view sub, std::string_view s, int start)
{
    if (sub.empty())
        return 0;
    // A start below 1 acts as 1. Example: PosFrom("b", "abcb", 3) searches from index 2 and
    // returns 4.
    const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start - 1);
    if (from >= s.size())
        return 0;
    const std::size_t at = s.find(sub, from);
    return at == std::string_view::npos ? 0 : static_cast<int>(at + 1);
}

int LastPos(std::string_view sub, std::string_view s)
{
    if (sub.empty())
        return 0;
    // Finds the last occurrence: LastPos("ab", "abab") gives 3.
    const std::size_t at = s.rfind(sub);
    return at == std::string_view::npos ? 0 : static_cast<int>(at + 1);
}

std::string ReplaceAll(std::string_view s, std::string_view oldText, std::string_view newText)
{
    if (oldText.empty())
        return std::string(s);
    std::string result;
    result.reserve(s.size());
    std::size_t from = 0;
    // Each search resumes after the replaced text, so matches never overlap and newText is never
    // searched again: ReplaceAll("aaa", "aa", "b") gives "ba".
    for (std::size_t at = s.find(oldText); at != std::string_view::npos; at = s.find(oldText, from)) {
        result.append(s.substr(from, at - from));
        result.append(newText);
        from = at + oldText.size();
    }
    result.append(s.substr(from));
    return result;
}

std::string RepeatText(std::string_view s, int count)
{
    std::string result;
    if (count < 1 || s.empty())
        return result;
    result.reserve(s.size() * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        result.append(s);
    return result;
}

std::string ReverseText(std::string_view s) { return std::string(s.rbegin(), s.rend()); }

std::string BytesToHex(std::string_view s)
{
    std::string result;
    result.reserve(s.size() * 2);
    for (const char c : s) {
        const auto b = static_cast<unsigned char>(c);
        result.push_back(HexUpper[b >> 4]);
        result.push_back(HexUpper[b & 0x0F]);
    }
    return result;
}

std::string HexToBytes(std::string_view s)
{
    // An empty s gives an empty result. Either case of hex digit is taken.
    if (s.size() % 2 != 0)
        throw ConversionError("Invalid Data !");
    std::string result;
    result.reserve(s.size() / 2);
    for (std::size_t i = 0; i < s.size(); i += 2) {
        const int high = HexValue(s[i]);
        const int low = HexValue(s[i + 1]);
        if (high < 0 || low < 0)
            throw ConversionError("Invalid Data !");
        result.push_back(static_cast<char>(high * 16 + low));
    }
    return result;
}

std::string BytesToCodes(std::string_view s)
{
    std::string result;
    result.reserve(s.size() * 4);
    // Four characters hold the longest code, "255". For example, "A\n" gives "#65#10".
    char buffer[4];
    for (const char c : s) {
        result.push_back('#');
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<unsigned char>(c));
        result.append(buffer, end);
    }
    return result;
}

// --- Time ------------------------------------------------------------------

std::string SecondsToClock(std::int64_t seconds)
{
    char text[64];
    // A precision of 2 pads to two digits but never cuts: 3725 gives "01:02:05" and 360000 gives
    // "100:00:00".
    std::snprintf(text, sizeof text, "%.2lld:%.2lld:%.2lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return text;
}

std::string SecondsToClockTenths(double seconds)
{
    // Round the whole value to tenths first, so 59.96 s becomes 00:01:00.0.
    const long long tenths = RoundedWhole(seconds * 10.0);
    char text[64];
    // nearbyint rounds a half to even: 3661.25 s gives 36612.5 tenths, which becomes 36612 and
    // "01:01:01.2".
    std::snprintf(text, sizeof text, "%.2lld:%.2lld:%.2lld.%.1lld", tenths / 36000, tenths / 600 % 60,
                  tenths / 10 % 60, tenths % 10);
    return text;
}

// The bias is the number of minutes added to local time to get UTC, at 1440 minutes a day. A bias
// of -60 makes UTC one hour earlier.
DateTime LocalToUtc(DateTime t, int biasMinutes) { return t + biasMinutes / 1440.0; }

DateTime UtcToLocal(DateTime t, int biasMinutes) { return t - biasMinutes / 1440.0; }

std::string GpsWeekText(DateTime t)
{
    // Round to whole seconds before splitting, so the time of week stays
    // below one week.
    const long long seconds = RoundedWhole((t - GpsEpoch) * 86400.0);
    constexpr long long week = 7LL * 86400;
    long long weeks = seconds / week;
    long long tow = seconds % week;
    // This step floors the split for times before GpsEpoch: one second before gives weeks=-1 and
    // tow=604799.
    if (tow < 0) {
        tow += week;
        --weeks;
    }
    char text[64];
    std::snprintf(text, sizeof text, "[Week:%lld, TOW:%lld]", weeks, tow);
    return text;
}

DateTime EncodeDateTime(int year, int month, int day, int hour, int minute, double second)
{
    const std::int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                              DateTimeZeroDay;
    // Hour, minute and second are not range-checked but folded into the fraction: (1899, 12, 30,
    // 12, 0, 0) gives 0.5, and hour 36 lands at noon on the next day.
    return static_cast<double>(days) + (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

void DecodeDateTime(DateTime t, int& year, int& month, int& day, int& hour, int& minute, double& second)
{
    // Work in whole milliseconds so that values encoded from exact clock
    // readings decode to the same readings.
    const auto ms = static_cast<long long>(std::llround(t * 86400000.0));
    constexpr long long msPerDay = 86400000LL;
    long long days = ms / msPerDay;
    long long msOfDay = ms % msPerDay;
    // This step floors negative values: t=-0.25 gives day -1 at 18:00, that is 1899-12-29 18:00.
    if (msOfDay < 0) {
        msOfDay += msPerDay;
        --days;
    }
    CivilFromDays(days + DateTimeZeroDay, year, month, day);
    hour = static_cast<int>(msOfDay / 3600000);
    minute = static_cast<int>(msOfDay / 60000 % 60);
    // second keeps milliseconds, such as 45.123.
    second = static_cast<double>(msOfDay % 60000) / 1000.0;
}

// --- Cipher ----------------------------------------------------------------

std::string DecodeHexCipher(std::string_view text, std::string_view key)
{
    std::string plain;
    // With fewer than two characters there is no seed, so the result is empty.
    if (text.size() < 2)
        return plain;
    const int seedHigh = HexValue(text[0]);
    const int seedLow = HexValue(text[1]);
    if (seedHigh < 0 || seedLow < 0)
        return plain;
    // The first hex pair is only the seed for the first difference and yields no byte.
    int prev = seedHigh * 16 + seedLow;
    std::size_t keyIndex = 0;
    // A pair that is not hexadecimal ends the text like a missing pair.
    for (std::size_t i = 2; i + 2 <= text.size(); i += 2) {
        const int high = HexValue(text[i]);
        const int low = HexValue(text[i + 1]);
        if (high < 0 || low < 0)
            break;
        const int b = high * 16 + low;
        // The key, when given, is cycled byte by byte over the pairs.
        int c = b;
        if (!key.empty()) {
            c ^= static_cast<unsigned char>(key[keyIndex]);
            keyIndex = (keyIndex + 1) % key.size();
        }
        // "+ 255", not 256: the stored texts were enciphered with this rule.
        plain.push_back(static_cast<char>(prev < c ? c - prev : c - prev + 255));
        // prev takes the raw pair b, not the key-mixed c. With no key, a seed of 0x10 followed by
        // 0x30 gives 0x20; a next pair of 0x05 gives 5-48+255 = 212. An equal pair gives 255. An
        // odd last digit is ignored.
        prev = b;
    }
    return plain;
}

} // namespace tarvos
