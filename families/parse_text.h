// Text operations of the version parsers: positions count from 1 and 0 means
// "not found", as in the replies' documented layouts. Every operation stays
// inside the text whatever positions it is given, so a parser can follow a
// reply's layout literally and still take any bytes safely.
#pragma once

#include "util/helpers.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace tarvos::parse {

inline int Pos(std::string_view sub, std::string_view s) { return PosFrom(sub, s, 1); }
inline bool Contains(std::string_view s, std::string_view sub) { return s.find(sub) != std::string_view::npos; }

// s[a..b]: from position a to position b, both included. Positions outside
// the text are clipped; an empty range gives an empty text.
inline std::string_view Slice(std::string_view s, int a, int b)
{
    const int size = static_cast<int>(s.size());
    a = std::max(a, 1);
    b = std::min(b, size);
    if (a > b)
        return {};
    return s.substr(static_cast<std::size_t>(a - 1), static_cast<std::size_t>(b - a + 1));
}

// s from position a to its end.
inline std::string_view From(std::string_view s, int a) { return Slice(s, a, static_cast<int>(s.size())); }

// The character at position a, or NUL outside the text.
inline char At(std::string_view s, int a)
{
    return a >= 1 && a <= static_cast<int>(s.size()) ? s[static_cast<std::size_t>(a - 1)] : '\0';
}

inline std::string UpperAscii(std::string_view s)
{
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return u;
}

inline std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

inline std::string Join(std::initializer_list<std::string_view> parts, std::string_view separator)
{
    std::string out;
    bool first = true;
    for (std::string_view p : parts) {
        if (!first)
            out += separator;
        out += p;
        first = false;
    }
    return out;
}

} // namespace tarvos::parse
