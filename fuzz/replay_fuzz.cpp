// The replay on arbitrary logs, driven at a fuzzed speed with fuzzed pauses
// and seeks on the fake clock. Properties:
//   - a time read from a sentence is a time of day (0 to 86401 s);
//   - the epochs start at increasing offsets inside the log, the first at 0,
//     and their play times never go back nor jump by more than the longest gap;
//   - played to the end without a seek, the bytes read are the log, unchanged;
//   - a seek hands on that epoch at once (after an ending CR LF);
//   - the replay always reaches its end: it never stalls.
#include "check.h"

#include "receive/log_replay.h"
#include "testing/fake_scheduler.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>

using namespace tarvos;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider provider(data, size);
    static constexpr double Speeds[] = {TLogReplay::MaxSpeed, 1, 2, 10, 100, 1000};
    const double speed = Speeds[provider.ConsumeIntegralInRange<std::size_t>(0, std::size(Speeds) - 1)];
    const bool seek = provider.ConsumeBool();
    const std::size_t seekTo = provider.ConsumeIntegral<std::uint16_t>();
    const int pauseAfter = provider.ConsumeIntegralInRange<int>(0, 50);
    const std::string log = provider.ConsumeRemainingBytesAsString();

    // Each line's time, as the index reads it.
    for (std::size_t start = 0; start < log.size();) {
        std::size_t end = log.find('\n', start);
        end = end == std::string::npos ? log.size() : end;
        std::string_view line = std::string_view(log).substr(start, end - start);
        if (const std::size_t dollar = line.find('$'); dollar != std::string_view::npos)
            line.remove_prefix(dollar);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (const auto time = SentenceTimeOfDay(line))
            FUZZ_CHECK(std::isfinite(*time) && *time >= 0 && *time < 86401);
        start = end + 1;
    }

    const TReplayIndex index = IndexLogEpochs(log);
    FUZZ_CHECK(index.epochs.empty() == log.empty());
    for (std::size_t i = 0; i < index.epochs.size(); ++i) {
        FUZZ_CHECK(index.epochs[i].offset < log.size());
        if (i == 0) {
            FUZZ_CHECK(index.epochs[i].offset == 0 && index.epochs[i].playTime == 0);
        } else {
            FUZZ_CHECK(index.epochs[i].offset > index.epochs[i - 1].offset);
            const double step = index.epochs[i].playTime - index.epochs[i - 1].playTime;
            FUZZ_CHECK(step > 0 && step <= TLogReplay::MaxGapSeconds);
        }
    }
    if (log.empty())
        return 0;

    testing::FakeScheduler scheduler;
    TLogReplay replay(scheduler);
    replay.Load(log, "fuzz.log");
    std::string error;
    FUZZ_CHECK(replay.open(error));
    std::string received;
    replay.setReceivedHandler([&](int count) { received += replay.read(count); });
    replay.SetSpeed(speed);
    replay.Play();
    int steps = 0;
    // At most ten seconds between epochs (MaxGapSeconds): a second a step
    // reaches the end of any log this size.
    for (; !replay.AtEnd() && steps < 100000; ++steps) {
        scheduler.advance(1000);
        // (Play at the end starts over: only a replay under way is paused.)
        if (steps == pauseAfter && !replay.AtEnd()) {
            replay.Pause();
            scheduler.advance(5000);
            replay.Play();
        }
        if (seek && steps == pauseAfter && !replay.AtEnd()) {
            received.clear();
            const std::size_t target = seekTo % replay.EpochCount();
            const std::size_t from = index.epochs[target].offset;
            const std::size_t to = target + 1 < index.epochs.size() ? index.epochs[target + 1].offset : log.size();
            replay.Seek(target);
            FUZZ_CHECK(received.size() >= to - from);
            FUZZ_CHECK(received.compare(received.size() - (to - from), to - from, log, from, to - from) == 0);
            received.clear();
        }
    }
    FUZZ_CHECK(replay.AtEnd());
    FUZZ_CHECK(!replay.Playing());
    if (!seek)
        FUZZ_CHECK(received == log);
    return 0;
}
