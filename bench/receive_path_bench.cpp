// Throughput of the receive path: bytes through the ring, the drain, the
// splitter, the decoder and the router into the listing, as the program runs
// it, with the fake port and scheduler standing in for the line and the clock.
#include "testing/core_fixture.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace tarvos;
using namespace tarvos::testing;

// Every capture's receiver lines, the older receivers' and the NMEA 4.1x
// ones in modern/, concatenated (their '#' header lines left out).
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

void BM_ReceivePath(benchmark::State& state)
{
    static const std::string capture = LoadCaptures();
    // What a 921600-baud line delivers in one 70 ms drain is about 6.5 kB;
    // bursts of the ring's size are the worst case the drain sees.
    const std::size_t chunk = static_cast<std::size_t>(state.range(0));
    CoreFixture f;
    f.connect();
    f.receive(capture.substr(0, 2000));   // the stream is recognised as NMEA
    std::size_t at = 0;
    std::int64_t bytes = 0;
    int ticks = 0;
    for (auto _ : state) {
        if (at + chunk > capture.size())
            at = 0;
        f.port.inject(std::string_view(capture).substr(at, chunk));
        f.core->TimerCTimer();
        at += chunk;
        bytes += static_cast<std::int64_t>(chunk);
        if (++ticks % 14 == 0) {
            f.core->Tm1sTimer();   // trims the listing once a "second"
            // The fake view records every decoded kind for the tests; the
            // program's view keeps none, so the record is emptied here rather
            // than grown (and reallocated) through the whole run.
            f.view.decodedKinds.clear();
        }
    }
    state.SetBytesProcessed(bytes);
    state.counters["listed"] = static_cast<double>(f.core->listing().appendedCount());
}
BENCHMARK(BM_ReceivePath)->Arg(512)->Arg(6500)->Arg(10000);

} // namespace

BENCHMARK_MAIN();
