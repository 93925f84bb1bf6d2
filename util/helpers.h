// Text, number, checksum, hex and time helpers shared by the whole program.
// Strings are byte strings; positions in them count from 1.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarvos {

// --- NMEA checksum -----------------------------------------------------------
// True when S has at least 4 characters, starts with "$", has "*" third from
// the end, and the XOR of the characters between them, as two upper-case hex
// digits, equals the last two characters exactly.
bool NmeaChecksumOk(std::string_view s);
// "*" and the two upper-case hex digits of the XOR of every character of S
// after the first. A one-character S gives "*00".
std::string AddChecksum(std::string_view s);
// Value in upper-case hex, zero-padded on the left to count digits.
std::string HexDigits(std::uint32_t value, int count);
// The two bytes of the UBX 8-bit Fletcher checksum (A then B).
std::string UbxChecksum(std::string_view bytes);

// --- Fields and numbers ----------------------------------------------------
// Field n (from 1) of s, where every character of delimiters ends a field.
std::string_view FieldByIndex(int n, std::string_view s, std::string_view delimiters);
int CountDelimiters(std::string_view s, std::string_view delimiters);
// Leading blanks, optional sign, decimal digits or "$" and hex digits. On
// failure value holds the digits read so far.
bool ReadInt(std::string_view s, std::int32_t& value);
bool ReadUInt(std::string_view s, std::uint32_t& value);
// "." is the decimal separator whatever the locale.
bool ReadFloat(std::string_view s, double& value);
bool IsIntegerText(std::string_view s);

// --- Text (1-based positions, 0 = not found) --------------------------------
int PosFrom(std::string_view sub, std::string_view s, int start);
int LastPos(std::string_view sub, std::string_view s);
std::string ReplaceAll(std::string_view s, std::string_view oldText, std::string_view newText);
std::string RepeatText(std::string_view s, int count);
std::string ReverseText(std::string_view s);
std::string BytesToHex(std::string_view s);
// The conversion error of HexToBytes; what() is "Invalid Data !".
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
std::string HexToBytes(std::string_view s);
std::string BytesToCodes(std::string_view s);

// --- Time ------------------------------------------------------------------
// A calendar date-time with the day as a real number of days, like the
// program's date-time values: whole days since 1899-12-30 plus the fraction.
using DateTime = double;
inline constexpr DateTime GpsEpoch = 29226.0;   // 1980-01-06 00:00
std::string SecondsToClock(std::int64_t seconds);          // "%.2d:%.2d:%.2d"
std::string SecondsToClockTenths(double seconds);          // "%.2d:%.2d:%.2d.%.1d"
DateTime LocalToUtc(DateTime t, int biasMinutes);
DateTime UtcToLocal(DateTime t, int biasMinutes);
std::string GpsWeekText(DateTime t);                       // "[Week:%d, TOW:%d]"
// Date-time from calendar fields and back.
DateTime EncodeDateTime(int year, int month, int day, int hour, int minute, double second);
void DecodeDateTime(DateTime t, int& year, int& month, int& day, int& hour, int& minute, double& second);

// --- Cipher ----------------------------------------------------------------
std::string DecodeHexCipher(std::string_view text, std::string_view key);

} // namespace tarvos
