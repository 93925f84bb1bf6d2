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

// Lines kept one after the other in one text buffer, oldest first: appending
// a line costs no allocation of its own, and dropping the oldest lines only
// moves a start index (the dropped text is reclaimed in one move once it is
// most of the buffer). A line's view is valid until the next change.
class LineStore {
public:
    std::size_t size() const { return spans_.size() - head_; }
    bool empty() const { return size() == 0; }
    std::string_view operator[](std::size_t i) const
    {
        const Span& s = spans_[head_ + i];
        return std::string_view(text_).substr(s.start - base_, s.length);
    }
    void push_back(std::string_view line)
    {
        spans_.push_back({base_ + text_.size(), line.size()});
        text_.append(line);
    }
    // Drops the oldest n lines.
    void popFront(std::size_t n)
    {
        if (n >= size()) {
            clear();
            return;
        }
        head_ += n;
        if (head_ > size()) {
            // The dropped part is most of the store: reclaim it.
            const std::size_t cut = spans_[head_].start - base_;
            text_.erase(0, cut);
            base_ += cut;
            spans_.erase(spans_.begin(), spans_.begin() + static_cast<std::ptrdiff_t>(head_));
            head_ = 0;
        }
    }
    void clear()
    {
        text_.clear();
        spans_.clear();
        head_ = 0;
        base_ = 0;
    }
    // Gives the memory back too.
    void release()
    {
        LineStore none;
        std::swap(*this, none);
    }

private:
    struct Span {
        std::size_t start;    // counted from the first byte ever stored
        std::size_t length;
    };
    std::string text_;
    std::vector<Span> spans_;
    std::size_t head_ = 0;   // spans before it are dropped
    std::size_t base_ = 0;   // stored bytes erased from text_'s front
};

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
    // bounded whatever happens. A loaded log does not count.
    static constexpr std::size_t HardLimit = 50000;
    static constexpr std::size_t HardLimitBytes = 8 * 1024 * 1024;

    enum class Style { Plain, Coloured };

    void append(std::string_view line)
    {
        lines_.push_back(line);
        bytes_ += line.size();
        ++appended_;
        if (lines_.size() > HardLimit || bytes_ > HardLimitBytes)
            dropFrontTo(TrimTo, TrimToBytes);
    }
    // Leaves the newest TrimTo lines (and at most TrimToBytes of text) when
    // there are more than TrimAbove lines or TrimAboveBytes of text.
    bool trim()
    {
        if (size() <= TrimAbove && bytes_ <= TrimAboveBytes)
            return false;
        return dropFrontTo(TrimTo, TrimToBytes);
    }
    // Empties the listing; a loaded log's memory goes back at once.
    void clear()
    {
        releaseLoaded();
        lines_.release();
        bytes_ = 0;
        ++clears_;
    }
    // The listing becomes the loaded log, followed by the given lines.
    void replace(LoadedLog log, std::deque<std::string> after = {})
    {
        replace(std::move(after));
        loaded_ = std::move(log);
    }
    void replace(const std::deque<std::string>& lines)
    {
        clear();
        for (const auto& line : lines) {
            lines_.push_back(line);
            bytes_ += line.size();
        }
    }

    std::size_t size() const { return loadedLines() + lines_.size(); }
    // Characters of the lines appended (a loaded log not counted).
    std::size_t bytes() const { return bytes_; }
    std::string_view line(std::size_t i) const
    {
        const std::size_t loaded = loadedLines();
        return i < loaded ? loaded_.line(firstLoaded_ + i) : lines_[i - loaded];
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

    // Drops the oldest lines until at most maxLines lines and maxBytes bytes
    // remain; the newest line always stays. A loaded log in front goes first,
    // as a whole.
    bool dropFrontTo(std::size_t maxLines, std::size_t maxBytes)
    {
        bool droppedLoaded = false;
        if (loadedLines() > 0 && size() > maxLines) {
            dropped_ += loadedLines();
            releaseLoaded();
            droppedLoaded = true;
        }
        std::size_t n = 0;
        std::size_t bytes = bytes_;
        while (n + 1 < lines_.size() && (lines_.size() - n > maxLines || bytes > maxBytes))
            bytes -= lines_[n++].size();
        if (n == 0)
            return droppedLoaded;
        lines_.popFront(n);
        bytes_ = bytes;
        dropped_ += n;
        return true;
    }

    LoadedLog loaded_;
    std::size_t firstLoaded_ = 0;
    LineStore lines_;
    std::size_t bytes_ = 0;
    std::uint64_t appended_ = 0;
    std::uint64_t dropped_ = 0;
    std::uint64_t clears_ = 0;
};

} // namespace tarvos
