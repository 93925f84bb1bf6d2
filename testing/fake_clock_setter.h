// A clock setter for tests: records the times it is asked to set and
// answers with the result a test chooses. Tests never set the machine's clock.
#pragma once

#include "base/clock_setter.h"

#include <string>
#include <vector>

namespace tarvos::testing {

class FakeClockSetter : public ClockSetter {
public:
    std::vector<DateTime> set;
    bool ok = true;
    std::string reason;
    void setUtc(DateTime utc, std::function<void(bool, const std::string&)> done) override
    {
        set.push_back(utc);
        done(ok, reason);
    }
};

} // namespace tarvos::testing
