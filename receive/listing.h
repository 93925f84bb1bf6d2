// The lines of the NMEA listing: every received line that is listed, plus the
// program's own lines (echoes of sent commands, notes). The window shows it
// through a list model; the core appends and trims. Changes are counted so
// that a view can catch up with one batch per drain instead of one update
// per line.
//
// A log loaded from a file ("Load NMEA Log") is held as one buffer plus the
// offsets of its lines, so that a file of hundreds of megabytes costs little
// more than its own size; the lines appended after it are kept one by one.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace tarvos {

// A log file cut into lines: the lines' text one after the other, without
// their line ends, and where each begins (one more offset than lines: the
// last is the end of the text).
struct LoadedLog {
    std::string text;
    std::vector<std::uint32_t> starts;

    std::size_t lineCount() const { return starts.empty() ? 0 : starts.size() - 1; }
    std::string_view line(std::size_t i) const
    {
        return std::string_view(text).substr(starts[i], starts[i + 1] - starts[i]);
    }
};

// Largest file a loaded log can hold (the offsets are 32 bits).
inline constexpr std::size_t LoadedLogLimit = std::numeric_limits<std::uint32_t>::max();

// Cuts bytes into lines in place: a line ends at CR LF, at LF or at CR alone;
// the last line needs no line end. Takes any bytes. False (bytes left as they
// are) when the text is larger than LoadedLogLimit.
bool SplitLogLines(std::string bytes, LoadedLog& log);

class ListingBuffer {
public:
    static constexpr std::size_t TrimAbove = 2400;   // more lines than this are cut back...
    static constexpr std::size_t TrimTo = 1919;      // ...to the newest this many
    // Hard bound for stretches when the once-a-second trim cannot run (a
    // paused supervisor, a burst far faster than any receiver): memory stays
    // bounded whatever happens. A loaded log does not count.
    static constexpr std::size_t HardLimit = 50000;

    enum class Style { Plain, Coloured };

    void append(std::string_view line)
    {
        lines_.emplace_back(line);
        ++appended_;
        if (lines_.size() > HardLimit)
            dropFront(size() - TrimTo);
    }
    // Leaves the newest TrimTo lines when there are more than TrimAbove.
    bool trim()
    {
        if (size() <= TrimAbove)
            return false;
        dropFront(size() - TrimTo);
        return true;
    }
    // Empties the listing; a loaded log's memory goes back at once.
    void clear()
    {
        releaseLoaded();
        lines_.clear();
        ++clears_;
    }
    // The listing becomes the loaded log, followed by the given lines.
    void replace(LoadedLog log, std::deque<std::string> after = {})
    {
        clear();
        loaded_ = std::move(log);
        lines_ = std::move(after);
    }
    void replace(std::deque<std::string> lines)
    {
        clear();
        lines_ = std::move(lines);
    }

    std::size_t size() const { return loadedLines() + lines_.size(); }
    std::string_view line(std::size_t i) const
    {
        const std::size_t loaded = loadedLines();
        return i < loaded ? loaded_.line(firstLoaded_ + i) : std::string_view(lines_[i - loaded]);
    }
    // Every line, copied (for tests and small listings).
    std::vector<std::string> lines() const
    {
        std::vector<std::string> all;
        all.reserve(size());
        for (std::size_t i = 0; i < size(); ++i)
            all.emplace_back(line(i));
        return all;
    }
    // Bytes held by the loaded log (its text and offsets); 0 when none.
    std::size_t loadedBytes() const
    {
        if (loaded_.starts.capacity() == 0)
            return 0;
        return loaded_.text.capacity() + loaded_.starts.capacity() * sizeof(std::uint32_t);
    }

    // Change counters for views: lines appended in all, lines dropped from
    // the front in all, and how many times the whole list was replaced.
    std::uint64_t appendedCount() const { return appended_; }
    std::uint64_t droppedCount() const { return dropped_; }
    std::uint64_t clearCount() const { return clears_; }

    Style style = Style::Plain;
    // Plain style colours: white on grey until the first connect, then on black.
    bool blackBackground = false;

private:
    std::size_t loadedLines() const { return loaded_.lineCount() - firstLoaded_; }

    void releaseLoaded()
    {
        LoadedLog none;
        std::swap(loaded_, none);
        firstLoaded_ = 0;
    }

    void dropFront(std::size_t n)
    {
        dropped_ += n;
        const std::size_t fromLoaded = std::min(n, loadedLines());
        firstLoaded_ += fromLoaded;
        if (loadedLines() == 0)
            releaseLoaded();
        n -= fromLoaded;
        lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(n));
    }

    LoadedLog loaded_;
    std::size_t firstLoaded_ = 0;
    std::deque<std::string> lines_;
    std::uint64_t appended_ = 0;
    std::uint64_t dropped_ = 0;
    std::uint64_t clears_ = 0;
};

} // namespace tarvos
