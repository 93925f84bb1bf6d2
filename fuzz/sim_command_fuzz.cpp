// The simulated receiver's command handling on arbitrary bytes from the
// program's side of the line: NMEA commands, SiRF and UBX frames, MTK binary
// packets, in whatever pieces the line delivers them. Properties:
//   - the pieces do not matter: the receiver takes the same messages, ends
//     in the same state and answers the same bytes as when the whole input
//     arrives at once;
//   - whatever arrives, the receiver keeps a line rate it supports and a
//     tuner frequency inside the FM band.
#include "check.h"

#include "sim/receiver_engine.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace tarvos::sim;

namespace {

constexpr std::int64_t Utc0 = 1'700'000'000'000;   // 2023-11-14
constexpr std::uint64_t Seed = 7;

void CheckSane(const SimState& s)
{
    FUZZ_CHECK(IsSupportedBaud(s.baud));
    FUZZ_CHECK(s.fmFrequency >= 8750 && s.fmFrequency <= 10800);
    FUZZ_CHECK(s.rateHz == 1 || s.rateHz == 5 || s.rateHz == 10);
    FUZZ_CHECK(s.epoSets >= 0);
}

bool SameState(const SimState& a, const SimState& b)
{
    return a.mode == b.mode && a.baud == b.baud && a.rateHz == b.rateHz && a.fix == b.fix && a.silent == b.silent &&
           a.restarts == b.restarts && a.lastRestart == b.lastRestart && a.epoSets == b.epoSets &&
           a.epoFirstWeek == b.epoFirstWeek && a.epoFirstTow == b.epoFirstTow &&
           a.epoPacketsAcked == b.epoPacketsAcked && a.epoPacketsRejected == b.epoPacketsRejected &&
           a.epoLastSequence == b.epoLastSequence && a.epoUploadComplete == b.epoUploadComplete &&
           a.easyOn == b.easyOn && a.fmFrequency == b.fmFrequency && a.fmSeeking == b.fmSeeking;
}

bool SameMessages(const ReceiverEngine& a, const ReceiverEngine& b)
{
    if (a.received().size() != b.received().size())
        return false;
    for (std::size_t i = 0; i < a.received().size(); ++i) {
        const ReceivedMessage& x = a.received()[i];
        const ReceivedMessage& y = b.received()[i];
        if (x.kind != y.kind || x.valid != y.valid || x.bytes != y.bytes)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::vector<Family> families = AllFamilies();
    SimOptions options;
    options.family = families[input.ConsumeIntegralInRange<std::size_t>(0, families.size() - 1)];
    options.startBinary = input.ConsumeBool();
    options.tmcArTuner = input.ConsumeBool();
    options.epoSets = input.ConsumeIntegralInRange(0, 56);
    options.seed = Seed;
    std::vector<std::size_t> cuts(input.ConsumeIntegralInRange<std::size_t>(0, 16));
    for (auto& cut : cuts)
        cut = input.ConsumeIntegralInRange<std::size_t>(1, 512);
    // What the receiver's scanner holds at most: beyond it the oldest bytes
    // go, and then how the input was cut would matter by design.
    const std::string bytes = input.ConsumeBytesAsString(InputScanner::kMaxBuffered);

    const std::int64_t now = 1500;
    ReceiverEngine whole(options, Utc0, Seed);
    ReceiverEngine pieces(options, Utc0, Seed);
    for (ReceiverEngine* e : {&whole, &pieces})
        e->advance(now);

    whole.receive(bytes, now);
    std::size_t at = 0;
    for (std::size_t cut : cuts) {
        if (at >= bytes.size())
            break;
        pieces.receive(std::string_view(bytes).substr(at, cut), now);
        at += cut;
    }
    if (at < bytes.size())
        pieces.receive(std::string_view(bytes).substr(at), now);

    FUZZ_CHECK(SameMessages(whole, pieces));
    FUZZ_CHECK(SameState(whole.state(now), pieces.state(now)));
    FUZZ_CHECK(whole.pendingOutput() == pieces.pendingOutput());

    // Two seconds on: navigation output, seeks and delayed replies.
    for (ReceiverEngine* e : {&whole, &pieces}) {
        for (std::int64_t t = now; t <= now + 2000; t += 100)
            e->advance(t);
        CheckSane(e->state(now + 2000));
    }
    FUZZ_CHECK(SameState(whole.state(now + 2000), pieces.state(now + 2000)));
    FUZZ_CHECK(whole.takeOutput(1 << 20) == pieces.takeOutput(1 << 20));
    return 0;
}
