// The receive path fed arbitrary bytes in arbitrary pieces: the port
// announces each piece, the drain runs after it, exactly as the program's
// received event and drain timer do. Properties:
//   - no byte is lost or taken twice: the drains take exactly what arrived;
//   - how the stream is cut into pieces does not matter: the pieces give the
//     same listing, the same decoded sentences and the same unfinished tail as
//     the whole stream delivered at once;
//   - the listing holds whole lines from "$" to their line end.
#include "check.h"

#include "testing/core_fixture.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace tarvos;
using namespace tarvos::testing;

namespace {

const std::string Preamble = "$GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,*76\r\n";

// A connected core whose stream is already recognised as NMEA and split.
struct Receiver : CoreFixture {
    std::int64_t taken = 0;

    explicit Receiver(bool paused)
    {
        connect();
        port.inject(Preamble);
        core->TimerCTimer();   // recognises NMEA; the text waits
        port.inject(Preamble);
        core->TimerCTimer();   // splits both
        FUZZ_CHECK(core->session().protocol() == TProtocolKind::NMEA);
        FUZZ_CHECK(CoreAccess(*core).ReceiveText().empty());
        CoreAccess(*core).Listing().clear();
        view.decodedKinds.clear();
        taken = CoreAccess(*core).TotalBytes();
        if (paused)
            core->TBPauseClick(true);
    }
    void deliver(std::string_view bytes)
    {
        port.inject(bytes);
        core->TimerCTimer();
    }
    // Drains until the port and the ring are empty.
    void finish(std::size_t size)
    {
        for (std::size_t round = 0; round <= size / TarvosCore::RxRingSize + 2; ++round)
            core->TimerCTimer();
        FUZZ_CHECK(port.bytesAvailable() == 0);
        FUZZ_CHECK(CoreAccess(*core).RxCount() == 0);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const bool paused = input.ConsumeBool();
    std::vector<std::size_t> cuts(input.ConsumeIntegralInRange<std::size_t>(0, 24));
    for (auto& cut : cuts)
        cut = input.ConsumeIntegralInRange<std::size_t>(1, 3 * TarvosCore::RxRingSize);
    const std::string stream = input.ConsumeRemainingBytesAsString();

    Receiver whole(paused);
    whole.deliver(stream);
    whole.finish(stream.size());

    Receiver pieces(paused);
    std::size_t at = 0;
    for (std::size_t cut : cuts) {
        if (at >= stream.size())
            break;
        pieces.deliver(std::string_view(stream).substr(at, cut));
        at += cut;
    }
    if (at < stream.size())
        pieces.deliver(std::string_view(stream).substr(at));
    pieces.finish(stream.size());

    for (const Receiver* r : {&whole, &pieces})
        FUZZ_CHECK(CoreAccess(*r->core).TotalBytes() - r->taken == static_cast<std::int64_t>(stream.size()));
    FUZZ_CHECK(whole.core->listing().lines() == pieces.core->listing().lines());
    FUZZ_CHECK(whole.core->listing().appendedCount() == pieces.core->listing().appendedCount());
    FUZZ_CHECK(whole.view.decodedKinds == pieces.view.decodedKinds);
    FUZZ_CHECK(CoreAccess(*whole.core).ReceiveText() == CoreAccess(*pieces.core).ReceiveText());
    FUZZ_CHECK(whole.decoder.Gga.RawText == pieces.decoder.Gga.RawText);
    FUZZ_CHECK(whole.decoder.Gsv.InView == pieces.decoder.Gsv.InView);

    for (const std::string& line : whole.core->listing().lines()) {
        FUZZ_CHECK(line.size() >= 10 && line[0] == '$');
        FUZZ_CHECK(line.find("\r\n") == std::string::npos);
    }
    if (paused)
        FUZZ_CHECK(whole.core->listing().size() == 0);
    // What waits for its line end starts with "$" (or nothing waits).
    FUZZ_CHECK(CoreAccess(*whole.core).ReceiveText().empty() || CoreAccess(*whole.core).ReceiveText()[0] == '$');
    return 0;
}
