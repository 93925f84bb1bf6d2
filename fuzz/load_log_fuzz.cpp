// "Load NMEA Log" cutting a file into lines, on arbitrary bytes. Properties:
//   - no line holds a CR or an LF, and the lines in order are the bytes with
//     their line ends taken out;
//   - the listing shows exactly those lines, then the path.
#include "check.h"

#include "receive/listing.h"

#include <cstdint>
#include <string>

using namespace tarvos;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    LoadedLog log;
    FUZZ_CHECK(SplitLogLines(bytes, log));
    std::string joined;
    std::string withoutEnds;
    for (const char c : bytes)
        if (c != '\r' && c != '\n')
            withoutEnds += c;
    for (std::size_t i = 0; i < log.lineCount(); ++i) {
        const std::string_view line = log.line(i);
        FUZZ_CHECK(line.find_first_of("\r\n") == std::string_view::npos);
        joined += line;
    }
    FUZZ_CHECK(joined == withoutEnds);
    FUZZ_CHECK(log.lineCount() <= size);

    ListingBuffer listing;
    const std::size_t lines = log.lineCount();
    listing.replace(std::move(log), {"/path"});
    FUZZ_CHECK(listing.size() == lines + 1);
    FUZZ_CHECK(listing.line(lines) == "/path");
    listing.clear();
    FUZZ_CHECK(listing.loadedBytes() == 0);
    return 0;
}
