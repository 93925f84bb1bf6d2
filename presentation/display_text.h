// Numbers as the program shows them: printf-like widths and precisions with
// the user's decimal separator, the same whatever locale the process runs in
// (a GUI toolkit may switch the C library's locale under us).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace tarvos {

// The degree sign in the program's byte strings (Latin-1).
inline constexpr std::string_view DegreeSign = "\xB0";

// "%<width>.<precision>f" of value, with sep as the decimal separator.
std::string Fixed(double value, int precision, int width = 0, char sep = '.');

// printf for formats with integers and texts only (no floating point), whose
// output does not depend on the locale.
template <typename... Args>
std::string IntText(const char* format, Args... args)
{
    char text[256];
    const int n = std::snprintf(text, sizeof text, format, args...);
    if (n <= 0)
        return {};
    return std::string(text, static_cast<std::size_t>(n) < sizeof text ? static_cast<std::size_t>(n) : sizeof text - 1);
}

// Rounds to the nearest integer, halves to even.
long long RoundHalfEven(double value);

} // namespace tarvos
