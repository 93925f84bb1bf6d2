// Replay of a receiver capture on arbitrary file contents. Properties: the
// replay sends every byte of the capture but its comment lines, in order,
// adding only the CR that a bare line feed after a sentence lacks; the pause
// after each epoch is a positive number of seconds, ten at most.
#include "check.h"

#include "sim/replay.h"

#include <cstdint>
#include <string>
#include <string_view>

using namespace tarvos::sim;

namespace {

// The text with every CR that precedes a LF taken out.
std::string WithoutCrBeforeLf(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n'))
            out += s[i];
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string content(reinterpret_cast<const char*>(data), size);
    CaptureReplay replay;
    replay.loadText(content);

    std::string expected;   // the capture without its comment lines
    for (std::size_t pos = 0; pos < content.size();) {
        std::size_t end = content.find('\n', pos);
        end = end == std::string::npos ? content.size() : end + 1;
        if (content[pos] != '#')
            expected.append(content, pos, end - pos);
        pos = end;
    }
    std::string sent;
    for (const CaptureReplay::Epoch& e : replay.epochs()) {
        FUZZ_CHECK(e.secondsToNext > 0 && e.secondsToNext <= 10.0);
        FUZZ_CHECK(!e.bytes.empty());
        sent += e.bytes;
    }
    FUZZ_CHECK(WithoutCrBeforeLf(sent) == WithoutCrBeforeLf(expected));
    FUZZ_CHECK(sent.size() >= expected.size());
    return 0;
}
