// The web map link: the address that opens the current position in a public
// web map service.
#pragma once

#include <string>
#include <string_view>

namespace tarvos {

// The service the map button opens unless the settings name another.
inline constexpr std::string_view DefaultMapService = "https://maps.google.com/";

// An address from the settings that the desktop's opener may be handed: an
// http or https address of printable characters with a host, as written
// (blanks around it removed); anything else gives the fallback (the opener
// must not be pointed at files or programs).
std::string WebAddressOr(std::string_view setting, std::string_view fallback);

// The service address from the settings: an http or https address, ending in
// "/"; anything else gives the default (the address is handed to the
// desktop's opener, which must not be pointed at files or programs).
std::string MapServiceBase(std::string_view setting);

// The service address followed by the query for a position, the numbers with
// six decimals and a point whatever the locale, each followed by its letter.
std::string MapAddress(std::string_view service, double latitude, char latLetter, double longitude, char lonLetter);

} // namespace tarvos
