// A day of a 10 Hz receiver through the statistics engine stays within its
// memory bound. The program counts every byte it allocates (operator new is
// replaced below), so the bound is checked on what the heap really holds,
// not on the engine's own account. The log's clock is the one the engine
// sees: 864 000 epochs of receiver time, no waiting.
#include "stats/stats_engine.h"
#include "stats/stats_run.h"

#include "testing/scatter_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long long> liveBytes{0};
std::atomic<long long> peakBytes{0};

// Each block carries its size in front, 16 bytes to keep the alignment.
void* Allocate(std::size_t size)
{
    void* block = std::malloc(size + 16);
    if (block == nullptr)
        throw std::bad_alloc();
    *static_cast<std::size_t*>(block) = size;
    const long long now = liveBytes += static_cast<long long>(size);
    long long peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
    return static_cast<char*>(block) + 16;
}

void Release(void* p)
{
    if (p == nullptr)
        return;
    void* block = static_cast<char*>(p) - 16;
    liveBytes -= static_cast<long long>(*static_cast<std::size_t*>(block));
    std::free(block);
}

} // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }

namespace tarvos::stats {
namespace {

// Positions in cells of at most CellLimit, series of SeriesPoints points:
// well under this for any length of session.
constexpr long long Bound = 12 * 1024 * 1024;

TEST(Stats, ADayAtTenHertzStaysWithinTheMemoryBound)
{
    testing::TScatterLog::TOptions o;
    o.Rate = 10;
    o.Seed = 11;
    testing::TScatterLog log(o);
    auto engine = std::make_unique<TStatsEngine>();
    auto run = std::make_unique<TStatsRun>(*engine);
    const long long before = liveBytes.load();
    peakBytes = before;
    constexpr std::size_t Epochs = 24 * 3600 * 10;
    constexpr std::size_t Chunk = 500;
    for (std::size_t i = 0; i < Epochs; i += Chunk) {
        std::string text = log.Epochs(Chunk);
        log.ForgetOffsets();
        run->Feed(text);
    }
    // Reading the figures sorts a copy of the cells: count that too.
    const TPositionSummary summary = engine->Positions();
    EXPECT_EQ(summary.Fixes, Epochs);
    EXPECT_FALSE(summary.Exact);
    EXPECT_EQ(engine->UpSeries().Summary().Count, Epochs);
    EXPECT_LE(engine->UpSeries().Points().size(), SeriesPoints);
    // The log's clock ran over midnight into the next day.
    EXPECT_GT(run->LogTime(), 86400);

    const long long held = liveBytes.load() - before;
    const long long peak = peakBytes.load() - before;
    EXPECT_LE(held, Bound) << "held " << held << " bytes";
    EXPECT_LE(peak, Bound + 4 * 1024 * 1024) << "peak " << peak << " bytes";
    RecordProperty("held_bytes", std::to_string(held));
}

} // namespace
} // namespace tarvos::stats
