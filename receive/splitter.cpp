#include "receive/splitter.h"

namespace tarvos {

bool IsSkippedSentence(std::string_view sentence)
{
    constexpr std::string_view Text = "$GPTXT", UnavError = "$PUNV,ERR,";
    if (sentence == "$PMTK001,-1,0*1F")
        return true;
    // A sentence with no "$" after its first character can hold the marks
    // only at its start (the common case, one search); others are searched
    // throughout.
    if (sentence.find('$', 1) == std::string_view::npos)
        return sentence.starts_with(Text) || sentence.starts_with(UnavError);
    return sentence.find(Text) != std::string_view::npos || sentence.find(UnavError) != std::string_view::npos;
}

} // namespace tarvos

#include "receive/listing.h"

#include <cstring>

namespace tarvos {

bool SplitLogLines(std::string bytes, LoadedLog& log)
{
    if (bytes.size() > LoadedLogLimit)
        return false;
    // Each line is moved down over the line ends before it: the text ends
    // up as the lines one after the other, in the same buffer.
    std::vector<std::uint32_t> starts;
    const std::size_t size = bytes.size();
    char* const data = bytes.data();
    // Count the lines first so that the offsets take their room once.
    std::size_t lines = 0;
    for (std::size_t i = 0; i < size; ++lines) {
        while (i < size && data[i] != '\n' && data[i] != '\r')
            ++i;
        if (i < size)
            i += data[i] == '\r' && i + 1 < size && data[i + 1] == '\n' ? 2 : 1;
    }
    starts.reserve(lines + 1);
    std::size_t read = 0, write = 0;
    while (read < size) {
        starts.push_back(static_cast<std::uint32_t>(write));
        std::size_t end = read;
        while (end < size && data[end] != '\n' && data[end] != '\r')
            ++end;
        const std::size_t length = end - read;
        if (write != read && length > 0)
            std::memmove(data + write, data + read, length);
        write += length;
        read = end;
        // Past the line end: CR LF, LF or a CR alone.
        if (read < size)
            read += data[read] == '\r' && read + 1 < size && data[read + 1] == '\n' ? 2 : 1;
    }
    starts.push_back(static_cast<std::uint32_t>(write));
    // The text keeps its buffer (a copy to shrink it would double the peak).
    bytes.resize(write);
    log.text = std::move(bytes);
    log.starts = std::move(starts);
    return true;
}

} // namespace tarvos
