// Compares two byte texts and, when they differ, says where, with a short
// excerpt of both instead of the whole texts (log files run to megabytes).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace tarvos::testing {

inline ::testing::AssertionResult SameBytes(std::string_view actual, std::string_view expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    const std::size_t from = at > 40 ? at - 40 : 0;
    auto excerpt = [&](std::string_view s) {
        return from >= s.size() ? std::string("<end>") : ::testing::PrintToString(std::string(s.substr(from, 100)));
    };
    return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                         << ", first difference at byte " << at << "\n  actual:   " << excerpt(actual)
                                         << "\n  expected: " << excerpt(expected);
}

} // namespace tarvos::testing
