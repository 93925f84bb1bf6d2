// Setting the computer's clock. The program asks the system's time service
// (which may ask the user for authorisation); tests use a fake that records.
#pragma once

#include "util/helpers.h"

#include <functional>
#include <string>

namespace tarvos {

class ClockSetter {
public:
    virtual ~ClockSetter() = default;
    // Sets the clock to the UTC date-time. The result arrives later, on the
    // event thread: success, or the reason it was refused.
    virtual void setUtc(DateTime utc, std::function<void(bool ok, const std::string& reason)> done) = 0;
};

} // namespace tarvos
