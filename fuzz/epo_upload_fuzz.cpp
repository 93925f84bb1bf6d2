// The EPO upload reading what the receiver sends back (ReadEpoReplies and
// the acknowledgement check) on the fake clock and port: the input is cut
// into replies, one after each packet the program sends. A downloaded file
// of any size is cut into packets first.
#include "check.h"
#include "families/mtk_binary.h"
#include "testing/core_fixture.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace tarvos;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // Any body a server might send goes through the packet cutter.
    const int count = EpoPacketCount(input.size());
    for (int k = 0; k <= count && k < 4; ++k) {
        const std::string packet = BuildEpoPacket(input, k);
        FUZZ_CHECK(packet.size() == 191 && IsValidMtkPacket(packet));
    }
    FUZZ_CHECK(BuildEpoPacket(input, count + 1).empty());

    // Packets are acknowledged one at a time, in order, and the transfer
    // ends once (also when the program closes under it, as the fixture
    // ends, so these outlive it).
    int acked = 0;
    int endings = 0;
    testing::CoreFixture f;
    f.core->epoTransfer().setCurrentFolder([] { return std::string(); });
    f.core->epoTransfer().setTempFolder([] { return std::string(); });
    f.connect();
    std::size_t at = 0;
    f.port.onWrite = [&](std::string_view bytes) {
        if (!IsValidMtkPacket(bytes) || at >= input.size())
            return;
        // The next reply: as long as its first byte says (at most 64 bytes).
        const std::size_t n = std::min<std::size_t>(static_cast<unsigned char>(input[at]) % 64 + 1, input.size() - at);
        const std::string reply(input.substr(at, n));
        at += n;
        f.scheduler.after(3, [&f, reply] { f.port.inject(reply); });
    };
    const int packets = EpoPacketCount(EpoSetSize) + 1;
    f.core->epoTransfer().Start(
        std::string(EpoSetSize, '\1'),
        [&](int n, int) {
            FUZZ_CHECK(n == 0 || n == acked + 1);
            acked = n;
        },
        [&](const EpoTransferResult& r) {
            ++endings;
            FUZZ_CHECK(!r.ok || acked == packets);
        });
    for (int i = 0; i < 400 && f.core->epoTransfer().Running(); ++i)
        f.scheduler.advance(5);
    f.port.onWrite = {};
    FUZZ_CHECK(endings <= 1);
    return 0;
}
