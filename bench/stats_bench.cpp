// Throughput of tarvos-stats's work: log bytes through the splitter, the
// decoder and the statistics engine, in the chunks the tool reads (256 kB),
// on a static receiver's log of known scatter and on every receiver capture
// (older receivers and NMEA 4.1x ones with their many GSV signals). The
// figures are read at the end of each pass, as the tool does once.
#include "stats/stats_engine.h"
#include "stats/stats_run.h"
#include "testing/scatter_log.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace tarvos::stats;

std::string LoadCaptures()
{
    std::string all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(TARVOS_TESTDATA)) {
        if (entry.path().extension() != ".log")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            if (line.back() != '\r')
                line += '\r';
            all += line;
            all += '\n';
        }
    }
    return all;
}

std::string ScatterLog()
{
    tarvos::testing::TScatterLog::TOptions o;
    o.Rate = 10;
    tarvos::testing::TScatterLog log(o);
    std::string text = log.Epochs(60000);   // 100 minutes at 10 Hz, about 21 MB
    return text;
}

void Run(benchmark::State& state, const std::string& log)
{
    constexpr std::size_t Chunk = 256 * 1024;
    for (auto _ : state) {
        TStatsEngine engine;
        TStatsRun run(engine);
        for (std::size_t at = 0; at < log.size(); at += Chunk)
            run.Feed(std::string_view(log).substr(at, Chunk));
        benchmark::DoNotOptimize(engine.Positions());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(log.size()));
}

void BM_StatsScatterLog(benchmark::State& state)
{
    static const std::string log = ScatterLog();
    Run(state, log);
}
BENCHMARK(BM_StatsScatterLog)->Unit(benchmark::kMillisecond);

void BM_StatsCaptures(benchmark::State& state)
{
    static const std::string log = LoadCaptures();
    Run(state, log);
}
BENCHMARK(BM_StatsCaptures)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
