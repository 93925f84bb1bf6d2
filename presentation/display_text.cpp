/*
 * Formats numbers without the C locale: Fixed builds printf-style fixed-point text with
 * std::to_chars and a chosen separator, and RoundHalfEven rounds through llrint.
 */
#include "presentation/display_text.h"

#include <charconv>
#include <cmath>

namespace tarvos {

std::string Fixed(double value, int precision, int width, char sep)
{
    // Infinities and NaN print as zero with the requested precision.
    if (!std::isfinite(value))
        value = 0;
    char digits[400];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, precision);
    // A buffer too small falls back to a bare "0"; for example Fixed(3.14159, 2, 6, ',') gives "
    // 3,14", padded on the left to width 6.
    std::string text = ec == std::errc() ? std::string(digits, end) : std::string("0");
    if (sep != '.')
        if (const auto dot = text.find('.'); dot != std::string::npos)
            text[dot] = sep;
    if (static_cast<int>(text.size()) < width)
        text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
    return text;
}

long long RoundHalfEven(double value)
{
    // Values beyond ±9e18 give 0, staying within long long; otherwise 2.5 rounds to 2 and 3.5 to
    // 4.
    if (!std::isfinite(value) || std::fabs(value) > 9.0e18)
        return 0;
    // The default floating-point rounding mode rounds halves to even.
    return std::llrint(value);
}

} // namespace tarvos
