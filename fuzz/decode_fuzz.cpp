// tarvos-decode on arbitrary capture files, read in arbitrary pieces as its
// file reads deliver them. Properties:
//   - the pieces do not matter: the output equals that of the whole file
//     (a CR LF, or a bare LF read as one, may be split between two reads);
//   - every output line is one JSON object in ASCII with the control
//     characters JSON forbids in a string escaped (DEL may stand as it is),
//     its strings closed and its braces and brackets balanced.
#include "check.h"

#include "tools/decode_run.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace tarvos::decode;

namespace {

// Decodes the pieces as one stream and returns what the tool prints.
std::string Decode(std::string_view bytes, const std::vector<std::size_t>& cuts)
{
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* memory = open_memstream(&text, &size);
    FUZZ_CHECK(memory != nullptr);
    {
        TJsonOut out(memory);
        TDecodeRun run(out, false);
        run.BeginStream();
        std::size_t at = 0;
        for (std::size_t cut : cuts) {
            if (at >= bytes.size())
                break;
            run.Feed(bytes.substr(at, cut));
            at += cut;
        }
        if (at < bytes.size())
            run.Feed(bytes.substr(at));
    }
    std::fclose(memory);
    std::string result(text, size);
    std::free(text);
    return result;
}

void CheckJsonLine(std::string_view line)
{
    FUZZ_CHECK(line.size() >= 2 && line.front() == '{' && line.back() == '}');
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        FUZZ_CHECK(c >= 0x20 && static_cast<unsigned char>(c) < 0x80);
        if (inString) {
            if (c == '\\') {
                FUZZ_CHECK(i + 1 < line.size());
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            FUZZ_CHECK(--depth >= 0);
            FUZZ_CHECK(depth > 0 || i + 1 == line.size());
        }
    }
    FUZZ_CHECK(!inString && depth == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    std::vector<std::size_t> cuts(input.ConsumeIntegralInRange<std::size_t>(0, 16));
    for (auto& cut : cuts)
        cut = input.ConsumeIntegralInRange<std::size_t>(1, 4096);
    // Below the tail limit even when every byte is a bare LF that gains its
    // CR: beyond it the tool cuts an endless line back after each read, so
    // the pieces would matter by design.
    const std::string bytes = input.ConsumeBytesAsString(TailLimit / 2);

    const std::string whole = Decode(bytes, {});
    FUZZ_CHECK(Decode(bytes, cuts) == whole);
    std::size_t start = 0;
    while (start < whole.size()) {
        const std::size_t end = whole.find('\n', start);
        FUZZ_CHECK(end != std::string::npos);
        CheckJsonLine(std::string_view(whole).substr(start, end - start));
        start = end + 1;
    }
    return 0;
}
