// The receiver's "$PMTK707" EPO status reply.
#include "families/mtk_binary.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view sentence(reinterpret_cast<const char*>(data), size);
    if (const auto status = tarvos::ParseEpoStatus(sentence)) {
        if (status->sets < 0 || status->week < 0 || status->timeOfWeek < 0 || status->timeOfWeek > 604799)
            __builtin_trap();
    }
    return 0;
}
