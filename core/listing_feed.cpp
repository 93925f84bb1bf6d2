/*
 * Holds the listing's lines and decides when the view is told of them. The program's own changes
 * notify at once. Streamed lines go through mark, notifySoonIfChangedSince and flush, which notify
 * at most once per RefreshMs.
 */
#include "core/listing_feed.h"

namespace tarvos {

void ListingFeed::addLine(std::string_view line)
{
    lines_.append(line);
    notify();
    view_.selectLastListingLine();
}

void ListingFeed::clear()
{
    lines_.clear();
    notify();
}

void ListingFeed::clearAs(ListingBuffer::Style style)
{
    lines_.clear();
    lines_.style = style;
    lines_.blackBackground = true;
    notify();
}

void ListingFeed::restyle(ListingBuffer::Style style)
{
    lines_.style = style;
    lines_.blackBackground = true;
    notify();
}

void ListingFeed::replace(LoadedLog log, const std::string& path)
{
    lines_.replace(std::move(log), {path});
    notify();
    view_.selectLastListingLine();
}

void ListingFeed::trim()
{
    if (lines_.trim())
        notify();
}

void ListingFeed::catchUp()
{
    // The pending notice goes first, so the view has the new lines before it scrolls to the last
    // one.
    if (pending_)
        notify();
    view_.selectLastListingLine();
}

void ListingFeed::notifySoonIfChangedSince(Mark before)
{
    // The clear count catches a clear even when no line was appended since the mark.
    if (lines_.appendedCount() == before.appended && lines_.clearCount() == before.clears)
        return;
    pending_ = true;
    flush();
}

void ListingFeed::flush()
{
    // If the last notice was at 5000 ms, a flush at 5600 keeps the notice pending, and one at 6000
    // sends it.
    if (pending_ && scheduler_.nowMs() - notifiedAt_ >= RefreshMs)
        notify();
}

void ListingFeed::notify()
{
    pending_ = false;
    notifiedAt_ = scheduler_.nowMs();
    view_.listingChanged();
}

} // namespace tarvos
