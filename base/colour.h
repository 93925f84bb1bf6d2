// The colour every layer speaks of: the presentation rules choose it, the
// views are handed it.
#pragma once

namespace tarvos {

struct Rgb {
    int r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

} // namespace tarvos
