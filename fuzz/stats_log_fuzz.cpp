// tarvos-stats on arbitrary logs, read in arbitrary pieces. Properties:
//   - the pieces do not matter: the figures equal those of the whole log;
//   - every figure is a finite number, the percentiles in order (CEP50 up to
//     CEP95, vertical 50 % up to 95 %) and no deviation negative;
//   - the time-to-fix figures of each kind are in order (min, median, p90,
//     max) and never negative;
//   - the JSON summary is written whatever the log held.
#include "check.h"

#include "stats/stats_engine.h"
#include "stats/stats_report.h"
#include "stats/stats_run.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace tarvos::stats;
using tarvos::TRestartKind;

namespace {

bool Finite(const TEnu& e) { return std::isfinite(e.East) && std::isfinite(e.North) && std::isfinite(e.Up); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider provider(data, size);
    const bool typed = provider.ConsumeBool();
    std::vector<std::size_t> cuts;
    for (int i = 0; i < 8; ++i)
        cuts.push_back(provider.ConsumeIntegralInRange<std::size_t>(1, 512));
    const std::string bytes = provider.ConsumeRemainingBytesAsString();

    TStatsEngine whole, pieces;
    if (typed) {
        whole.SetReference(TGeodetic{47.5, 8.5, 400});
        pieces.SetReference(TGeodetic{47.5, 8.5, 400});
    }
    TStatsRun(whole).Feed(bytes);
    {
        TStatsRun run(pieces);
        std::size_t at = 0;
        for (std::size_t i = 0; at < bytes.size(); ++i) {
            const std::size_t cut = cuts[i % cuts.size()];
            run.Feed(std::string_view(bytes).substr(at, cut));
            at += cut;
        }
    }

    const TPositionSummary a = whole.Positions(), b = pieces.Positions();
    FUZZ_CHECK(a.Fixes == b.Fixes);
    FUZZ_CHECK(a.Cep50 == b.Cep50 && a.Cep95 == b.Cep95 && a.Drms2 == b.Drms2);
    FUZZ_CHECK(whole.Restarts().size() == pieces.Restarts().size());
    FUZZ_CHECK(whole.Cn0().size() == pieces.Cn0().size());

    FUZZ_CHECK(std::isfinite(a.Cep50) && std::isfinite(a.Cep95) && std::isfinite(a.Drms2));
    FUZZ_CHECK(std::isfinite(a.Vertical50) && std::isfinite(a.Vertical95));
    FUZZ_CHECK(Finite(a.Mean) && Finite(a.StdDev));
    FUZZ_CHECK(a.Cep50 >= 0 && a.Cep50 <= a.Cep95 && a.Vertical50 >= 0 && a.Vertical50 <= a.Vertical95);
    FUZZ_CHECK(a.StdDev.East >= 0 && a.StdDev.North >= 0 && a.StdDev.Up >= 0);
    for (TRestartKind kind : {TRestartKind::Hot, TRestartKind::Cold, TRestartKind::Factory}) {
        const TTtffSummary t = whole.TimeToFix(kind);
        if (t.Count == 0)
            continue;
        FUZZ_CHECK(t.Min >= 0 && t.Min <= t.Median && t.Median <= t.P90 && t.P90 <= t.Max);
    }
    for (const auto& [key, series] : whole.Cn0())
        FUZZ_CHECK(series.Summary().Min >= 1 && series.Summary().Max <= 255);

    tarvos::TJsonOut out;
    WriteSummaryJson(out, whole);
    FUZZ_CHECK(!out.Text().empty() && out.Text().front() == '{' && out.Text().back() == '}');
    return 0;
}
