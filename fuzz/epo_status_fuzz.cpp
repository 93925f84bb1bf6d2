// The receiver's "$PMTK707" EPO status reply.
#include "check.h"
#include "families/mtk_binary.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view sentence(reinterpret_cast<const char*>(data), size);
    if (const auto status = tarvos::ParseEpoStatus(sentence)) {
        // A parsed reply never gives a negative set count or week, and its time of week stays
        // within one week of seconds.
        FUZZ_CHECK(status->sets >= 0 && status->week >= 0);
        FUZZ_CHECK(status->timeOfWeek >= 0 && status->timeOfWeek < 7 * 86400);
    }
    return 0;
}
