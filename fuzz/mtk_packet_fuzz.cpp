// MTK binary packets from the receiver: the packet check and its fields, and
// the search for an acknowledgement in whatever bytes came back.
#include "families/mtk_binary.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (tarvos::IsValidMtkPacket(bytes)) {
        (void)tarvos::MtkPacketLength(bytes);
        (void)tarvos::MtkPacketCommand(bytes);
        (void)tarvos::MtkPacketPayload(bytes);
        (void)tarvos::MtkPacketChecksum(bytes);
    }
    // The first two bytes choose the sequence number looked for.
    const int sequence = size >= 2 ? data[0] | (data[1] << 8) : 0;
    (void)tarvos::ContainsMtkPacket(bytes, tarvos::EpoAck(sequence, true));
    (void)tarvos::ContainsMtkPacket(bytes, tarvos::EpoAck(sequence, false));
    return 0;
}
