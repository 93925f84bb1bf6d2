/*
 * Turns a settings string into a web address that may be opened, and builds the map query for a
 * position from it. MapServiceBase checks the setting through WebAddressOr and ensures a trailing
 * slash. MapAddress then appends the query to that base.
 */
#include "presentation/web_map.h"

#include "presentation/display_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace tarvos {

namespace {
// Both characters go through unsigned char before tolower, since passing a negative char is
// undefined.
bool StartsWithNoCase(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), s.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}
} // namespace

std::string WebAddressOr(std::string_view setting, std::string_view fallback)
{
    while (!setting.empty() && std::isspace(static_cast<unsigned char>(setting.front())))
        setting.remove_prefix(1);
    while (!setting.empty() && std::isspace(static_cast<unsigned char>(setting.back())))
        setting.remove_suffix(1);
    const bool web = StartsWithNoCase(setting, "https://") || StartsWithNoCase(setting, "http://");
    // The host is whatever follows the first "://". It is only tested once the scheme has matched,
    // so the no-scheme branch never decides the result.
    const auto host = setting.substr(setting.find("://") == std::string_view::npos ? 0 : setting.find("://") + 3);
    const bool printable = std::all_of(setting.begin(), setting.end(), [](char c) {
        return static_cast<unsigned char>(c) > ' ' && static_cast<unsigned char>(c) < 0x7F;
    });
    if (!web || host.empty() || host.front() == '/' || !printable)
        return std::string(fallback);
    return std::string(setting);
}

std::string MapServiceBase(std::string_view setting)
{
    std::string base = WebAddressOr(setting, DefaultMapService);
    if (base.back() != '/')
        base += '/';
    return base;
}

std::string MapAddress(std::string_view service, double latitude, char latLetter, double longitude, char lonLetter)
{
    auto part = [](double value, char letter) {
        // The absolute value is written, so the hemisphere comes only from the letter. When the
        // letter is zero, only the number and its "+" are written.
        std::string text = Fixed(std::fabs(value), 6, 6, '.') + "+";
        if (letter)
            text += letter;
        return text;
    };
    return std::string(service) + "maps?q=" + part(latitude, latLetter) + "+" + part(longitude, lonLetter) +
           "&z=18&om=1&t=k";
}

} // namespace tarvos
