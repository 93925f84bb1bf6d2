// The lines of the NMEA listing: every received line that is listed, plus the
// program's own lines (echoes of sent commands, notes). The window shows it
// through a list model; the core appends and trims. Changes are counted so
// that a view can catch up with one batch per drain instead of one update
// per line.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace tarvos {

class ListingBuffer {
public:
    static constexpr std::size_t TrimAbove = 2400;   // more lines than this are cut back...
    static constexpr std::size_t TrimTo = 1919;      // ...to the newest this many
    // Hard bound for stretches when the once-a-second trim cannot run (a
    // paused supervisor, a burst far faster than any receiver): memory stays
    // bounded whatever happens.
    static constexpr std::size_t HardLimit = 50000;

    enum class Style { Plain, Coloured };

    void append(std::string_view line)
    {
        lines_.emplace_back(line);
        ++appended_;
        if (lines_.size() > HardLimit)
            dropFront(lines_.size() - TrimTo);
    }
    // Leaves the newest TrimTo lines when there are more than TrimAbove.
    bool trim()
    {
        if (lines_.size() <= TrimAbove)
            return false;
        dropFront(lines_.size() - TrimTo);
        return true;
    }
    void clear()
    {
        lines_.clear();
        ++clears_;
    }
    void replace(std::deque<std::string> lines)
    {
        lines_ = std::move(lines);
        ++clears_;
    }

    std::size_t size() const { return lines_.size(); }
    const std::string& line(std::size_t i) const { return lines_[i]; }
    const std::deque<std::string>& lines() const { return lines_; }

    // Change counters for views: lines appended in all, lines dropped from
    // the front in all, and how many times the whole list was replaced.
    std::uint64_t appendedCount() const { return appended_; }
    std::uint64_t droppedCount() const { return dropped_; }
    std::uint64_t clearCount() const { return clears_; }

    Style style = Style::Plain;
    // Plain style colours: white on grey until the first connect, then on black.
    bool blackBackground = false;

private:
    void dropFront(std::size_t n)
    {
        lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(n));
        dropped_ += n;
    }

    std::deque<std::string> lines_;
    std::uint64_t appended_ = 0;
    std::uint64_t dropped_ = 0;
    std::uint64_t clears_ = 0;
};

} // namespace tarvos
