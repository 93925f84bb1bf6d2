// A receiver capture cut into epochs for replay. Lines starting with '#' are
// comments (the header of a .log capture); every other byte goes out as it
// was captured, except that a sentence stored with a bare line feed gets
// its CR LF back. An epoch ends where the time carried by a GGA, RMC, GLL, GNS
// or ZDA sentence changes; the pause before the next epoch is the difference
// of their times (one second when that is unknown or implausible).
#pragma once

#include <string>
#include <vector>

namespace tarvos::sim {

class CaptureReplay {
public:
    struct Epoch {
        std::string bytes;
        double secondsToNext = 1.0;
    };

    bool load(const std::string& path, std::string& error);
    void loadText(const std::string& content);
    const std::vector<Epoch>& epochs() const { return epochs_; }

private:
    std::vector<Epoch> epochs_;
};

} // namespace tarvos::sim
