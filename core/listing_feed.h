// The listing as the window shows it: its lines, and when the window is told
// of new ones. While data streams in, the listing view is told of new lines
// at most once a second: the once-a-second step scrolls to them anyway, and
// until then they lie below the visible lines (only the scroll bar would be
// redrawn, and that is the costliest part). The program's own lines and the
// user's actions show at once.
#pragma once

#include "base/scheduler.h"
#include "core/main_view.h"
#include "receive/listing.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvos {

namespace testing {
class CoreAccess;
}

class ListingFeed {
public:
    static constexpr int RefreshMs = 1000;

    ListingFeed(Scheduler& scheduler, MainView& view) : scheduler_(scheduler), view_(view) {}

    const ListingBuffer& lines() const { return lines_; }

    // A received line, shown with the next notice.
    void append(std::string_view line) { lines_.append(line); }
    // One of the program's own lines: shown and selected at once.
    void addLine(std::string_view line);
    // Lines appended without selecting the last (the listing does not scroll).
    template <typename Lines>
    void appendShown(const Lines& lines)
    {
        for (const auto& line : lines)
            lines_.append(line);
        notify();
    }
    // The listing emptied, shown at once.
    void clear();
    // ...and drawn in this style on black from now on.
    void clearAs(ListingBuffer::Style style);
    // Drawn in this style on black from now on.
    void restyle(ListingBuffer::Style style);
    // A loaded log's lines replace the listing, the path last; selected.
    void replace(LoadedLog log, const std::string& path);
    // Old lines dropped beyond the listing's limits.
    void trim();
    // The last line is selected (the listing scrolls to it), after a notice
    // still waiting.
    void catchUp();

    // What has changed since a mark is told within RefreshMs.
    struct Mark {
        std::uint64_t appended;
        std::uint64_t clears;
    };
    Mark mark() const { return {lines_.appendedCount(), lines_.clearCount()}; }
    void notifySoonIfChangedSince(Mark before);
    // A notice held back that is now due.
    void flush();
    // The view catches up now.
    void notify();

private:
    friend class testing::CoreAccess;

    Scheduler& scheduler_;
    MainView& view_;
    ListingBuffer lines_;
    bool pending_ = false;
    std::int64_t notifiedAt_ = 0;
};

} // namespace tarvos
