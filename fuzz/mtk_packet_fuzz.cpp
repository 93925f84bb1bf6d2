// MTK binary packets from the receiver: the packet check and its fields, and
// the search for an acknowledgement in whatever bytes came back.
#include "check.h"
#include "families/mtk_binary.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (tarvos::IsValidMtkPacket(bytes)) {
        // A valid packet has its preamble, its line end and a payload
        // between the command and the checksum.
        FUZZ_CHECK(size >= 10);
        (void)tarvos::MtkPacketLength(bytes);
        (void)tarvos::MtkPacketCommand(bytes);
        FUZZ_CHECK(tarvos::MtkPacketPayload(bytes).size() == size - 9);
        std::uint8_t x = 0;
        for (std::size_t i = 2; i + 3 < size; ++i)
            x ^= data[i];
        FUZZ_CHECK(tarvos::MtkPacketChecksum(bytes) == x);
    }
    // The first two bytes choose the sequence number looked for.
    const int sequence = size >= 2 ? data[0] | (data[1] << 8) : 0;
    for (const bool accepted : {true, false}) {
        const std::string ack = tarvos::EpoAck(sequence, accepted);
        FUZZ_CHECK(tarvos::IsValidMtkPacket(ack));
        // Found only where its bytes stand.
        if (tarvos::ContainsMtkPacket(bytes, ack))
            FUZZ_CHECK(bytes.find(ack) != std::string_view::npos);
    }
    return 0;
}
