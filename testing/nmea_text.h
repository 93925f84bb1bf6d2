// Sentences for tests, framed the one way: "$body*hh" with the checksum of
// body, and the same with its CR LF.
#pragma once

#include "util/helpers.h"

#include <string>
#include <string_view>

namespace tarvos::testing {

inline std::string Nmea(std::string_view body)
{
    std::string s = "$" + std::string(body);
    return s + AddChecksum(s);
}

inline std::string NmeaLine(std::string_view body) { return Nmea(body) + "\r\n"; }

} // namespace tarvos::testing
