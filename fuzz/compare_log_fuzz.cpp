// tarvos-stats --compare on two arbitrary logs. Properties:
//   - every figure is finite, no deviation negative, the satellite counts
//     within the signals followed, each group's difference equal to its
//     means' difference;
//   - a log compared with itself, its lines handed to both sides in step,
//     differs by nothing, and its positions lie 0 m apart (read in large
//     slices, a log whose clock goes back pairs its epochs of a repeated
//     time by the order they are read in, so this holds only in step);
//   - the table and the JSON are written whatever the logs held.
#include "check.h"

#include "stats/compare.h"
#include "stats/stats_report.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>

using namespace tarvos::stats;

namespace {

void CheckFigures(const TCompareFigures& f)
{
    std::uint64_t samples = 0;
    for (const TGroupFigures& g : f.Groups) {
        FUZZ_CHECK(g.Samples > 0);
        FUZZ_CHECK(std::isfinite(g.MeanDifference) && std::isfinite(g.StdDev) && g.StdDev >= 0);
        FUZZ_CHECK(g.MeanA >= 0 && g.MeanA <= 99 && g.MeanB >= 0 && g.MeanB <= 99);
        FUZZ_CHECK(std::fabs(g.MeanDifference - (g.MeanB - g.MeanA)) < 1e-6);
        FUZZ_CHECK(g.Satellites <= SeriesLimit);
        samples += g.Samples;
    }
    FUZZ_CHECK(samples == f.All.Samples);
}

TCompareEngine Compare(const std::string& a, const std::string& b)
{
    TCompareEngine engine;
    TCompareRun run(engine);
    std::istringstream sa(a), sb(b);
    CompareStreams(run, sa, sb);
    return engine;
}

// The same log to both sides, a line at a time, A before B.
TCompareEngine CompareWithItself(const std::string& log)
{
    TCompareEngine engine;
    TCompareRun run(engine);
    std::size_t start = 0;
    while (start < log.size()) {
        const std::size_t end = log.find('\n', start);
        const std::size_t next = end == std::string::npos ? log.size() : end + 1;
        const std::string_view line(log.data() + start, next - start);
        run.Feed(TCompareSide::A, line);
        run.Feed(TCompareSide::B, line);
        start = next;
    }
    return engine;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider provider(data, size);
    const std::size_t split = provider.ConsumeIntegralInRange<std::size_t>(0, size);
    const double span = provider.ConsumeFloatingPointInRange<double>(-10, 5000);
    const std::string bytes = provider.ConsumeRemainingBytesAsString();
    const std::string a = bytes.substr(0, std::min(split, bytes.size()));
    const std::string b = bytes.substr(std::min(split, bytes.size()));

    const TCompareEngine two = Compare(a, b);
    CheckFigures(two.Figures());
    CheckFigures(two.Figures(span));
    FUZZ_CHECK(std::isfinite(two.Distance().Mean) && two.Distance().Max >= 0);
    (void)CompareTable(two.Figures(), two.Distance());
    tarvos::TJsonOut out;
    WriteCompareFiguresJson(out, two.Figures(span));
    WriteDistanceJson(out, two.Distance());

    const TCompareEngine same = CompareWithItself(a);
    const TCompareFigures f = same.Figures();
    CheckFigures(f);
    for (const TGroupFigures& g : f.Groups)
        FUZZ_CHECK(g.MeanDifference == 0 && g.StdDev == 0);
    FUZZ_CHECK(same.Distance().Max < 1e-6);
    return 0;
}
