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
    // The same by bytes, for streams whose lines are long (noise, binary data
    // heard as text): NMEA lines are at most 82 characters, so these never
    // act on a receiver's sentences.
    static constexpr std::size_t TrimAboveBytes = 640 * 1024;
    static constexpr std::size_t TrimToBytes = 512 * 1024;
    // Hard bounds for stretches when the once-a-second trim cannot run (a
    // paused supervisor, a burst far faster than any receiver): memory stays
    // bounded whatever happens.
    static constexpr std::size_t HardLimit = 50000;
    static constexpr std::size_t HardLimitBytes = 8 * 1024 * 1024;

    enum class Style { Plain, Coloured };

    void append(std::string_view line)
    {
        lines_.emplace_back(line);
        bytes_ += line.size();
        ++appended_;
        if (lines_.size() > HardLimit || bytes_ > HardLimitBytes)
            dropFrontTo(TrimTo, TrimToBytes);
    }
    // Leaves the newest TrimTo lines (and at most TrimToBytes of text) when
    // there are more than TrimAbove lines or TrimAboveBytes of text.
    bool trim()
    {
        if (lines_.size() <= TrimAbove && bytes_ <= TrimAboveBytes)
            return false;
        return dropFrontTo(TrimTo, TrimToBytes);
    }
    void clear()
    {
        lines_.clear();
        bytes_ = 0;
        ++clears_;
    }
    void replace(std::deque<std::string> lines)
    {
        lines_ = std::move(lines);
        bytes_ = 0;
        for (const auto& line : lines_)
            bytes_ += line.size();
        ++clears_;
    }

    std::size_t size() const { return lines_.size(); }
    // Characters of all lines together.
    std::size_t bytes() const { return bytes_; }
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
    // Drops the oldest lines until at most maxLines lines and maxBytes bytes
    // remain; the newest line always stays.
    bool dropFrontTo(std::size_t maxLines, std::size_t maxBytes)
    {
        std::size_t n = 0;
        std::size_t bytes = bytes_;
        while (n + 1 < lines_.size() && (lines_.size() - n > maxLines || bytes > maxBytes))
            bytes -= lines_[n++].size();
        if (n == 0)
            return false;
        lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(n));
        bytes_ = bytes;
        dropped_ += n;
        return true;
    }

    std::deque<std::string> lines_;
    std::size_t bytes_ = 0;
    std::uint64_t appended_ = 0;
    std::uint64_t dropped_ = 0;
    std::uint64_t clears_ = 0;
};

} // namespace tarvos
