// Two receivers side by side: the reference (side A, the golden unit) and the
// receiver under test (side B). Each side is fed its decoded sentences with
// its receiver's UTC in seconds (TReceiverClock); epochs are paired when both
// sides report the same UTC. Satellites are matched by constellation, number
// and signal; a pair's difference is B minus A.
//
// Figures are kept two ways: over the whole run (running sums) and over the
// last `span` seconds (sums per second of UTC, at most MaxSpanSeconds of
// them). Memory stays bounded however long the run: at most PendingLimit
// unpaired epochs wait per side, at most SeriesLimit satellite signals are
// remembered, the span's buckets are capped.
#pragma once

#include "base/vocabulary.h"
#include "stats/stats_engine.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

namespace tarvos {
class TwsNMEA;
}

namespace tarvos::stats {

inline constexpr std::size_t PendingLimit = 64;
inline constexpr double MaxSpanSeconds = 3600;

enum class TCompareSide : std::uint8_t { A = 0, B = 1 };

// One satellite signal tracked by both receivers in one epoch.
struct TCn0Pair {
    TSignalKey Key;
    std::uint8_t Cn0A = 0;
    std::uint8_t Cn0B = 0;
    int Elevation = -1;   // degrees, the reference's (else the other's); -1 when neither gave one
    int Difference() const { return int(Cn0B) - int(Cn0A); }
};

// Count, sum and sum of squares of the differences of a group.
struct TDiffSums {
    std::uint64_t Count = 0;
    double Sum = 0;
    double SumSquares = 0;
    double SumA = 0;
    double SumB = 0;
    void Add(double a, double b);
    void Add(const TDiffSums& o);
};

// The figures of one constellation and signal.
struct TGroupKey {
    TGnssSystem System = TGnssSystem::Unknown;
    std::uint8_t SignalId = 0;
    auto operator<=>(const TGroupKey&) const = default;
};

struct TGroupFigures {
    TGroupKey Key;
    std::uint64_t Samples = 0;     // satellite-epochs compared
    std::size_t Satellites = 0;    // distinct satellites matched
    double MeanA = 0;              // mean C/N0 of each side over the matched samples
    double MeanB = 0;
    double MeanDifference = 0;     // B - A, dB
    double StdDev = 0;             // of the differences (population)
};

struct TCompareFigures {
    std::vector<TGroupFigures> Groups;   // by constellation, then signal
    TGroupFigures All;                   // every group together (Key: Unknown, 0); each
                                         // satellite counted once whatever its signals
    std::uint64_t Epochs = 0;            // paired satellite epochs
};

// Horizontal distance between the two positions of one UTC epoch.
struct TDistanceFigures {
    std::uint64_t Epochs = 0;
    double Last = 0;
    double Mean = 0;
    double Max = 0;
};

class TCompareEngine {
public:
    // A decoded sentence of one side at that side's receiver UTC t (seconds).
    void OnSentence(TCompareSide side, TSentenceKind kind, const TwsNMEA& decoder, double t);

    // Satellites whose elevation is known and below this are left out of the
    // figures (not of the pairs); nullopt takes every satellite.
    void SetMinElevation(std::optional<int> degrees) { minElevation_ = degrees; }
    // Forgets everything but the settings.
    void Reset();

    // The last paired epoch: its UTC and its pairs.
    double LastEpoch() const { return lastEpoch_; }
    const std::vector<TCn0Pair>& LastPairs() const { return lastPairs_; }

    // Over the whole run, or over the last `span` seconds of UTC before the
    // last paired epoch (clamped to 1..MaxSpanSeconds).
    TCompareFigures Figures() const;
    TCompareFigures Figures(double span) const;

    const TDistanceFigures& Distance() const { return distance_; }

private:
    struct TSnapshot {
        std::int64_t Ms = 0;
        std::vector<TCn0Pair> Sats;   // one side's values in Cn0A, elevation in Elevation
    };
    struct TPosition {
        std::int64_t Ms = 0;
        TGeodetic Where;
    };
    struct TSideState {
        std::deque<TSnapshot> sats;
        std::deque<TPosition> positions;
        TSentenceKind lastKind = TSentenceKind::NIL;
        double gsvTime = 0;
        bool ggaSeen = false;
        // The UTC of the side's last satellite epoch: a second epoch of the
        // same time could pair with either of the other side's.
        std::optional<std::int64_t> lastSatsMs;
    };
    struct TBucket {
        std::int64_t Second = 0;
        std::uint64_t Epochs = 0;
        std::map<TGroupKey, TDiffSums> Groups;
    };

    void TakeSatellites(TCompareSide side, const TwsNMEA& decoder, double t);
    void TakePosition(TCompareSide side, const TGeodetic& p, double t);
    void Pair(const TSnapshot& a, const TSnapshot& b);
    TCompareFigures FiguresOf(const std::map<TGroupKey, TDiffSums>& sums, double since) const;

    std::array<TSideState, 2> sides_;
    std::optional<int> minElevation_;

    double lastEpoch_ = 0;
    std::vector<TCn0Pair> lastPairs_;
    std::map<TGroupKey, TDiffSums> total_;
    std::uint64_t epochs_ = 0;
    std::deque<TBucket> buckets_;
    // Each matched satellite signal's last paired epoch (for the counts).
    std::map<TSignalKey, double> lastMatched_;

    TDistanceFigures distance_;
};

} // namespace tarvos::stats

#include "stats/stats_run.h"

#include <istream>
#include <memory>
#include <string_view>

namespace tarvos::stats {

// The mean C/N0 of the four strongest satellites of each epoch (each
// satellite by its strongest signal, every constellation together), averaged
// over the epochs that had four satellites tracked.
class TTopFourMeter {
public:
    void OnSentence(TSentenceKind kind, const TwsNMEA& decoder);
    std::uint64_t Epochs() const { return epochs_; }
    double Mean() const { return epochs_ > 0 ? sum_ / static_cast<double>(epochs_) : 0; }

private:
    TSentenceKind lastKind_ = TSentenceKind::NIL;
    std::uint64_t epochs_ = 0;
    double sum_ = 0;
};

// Two logs (or two live byte streams) through the program's splitter and
// decoder into a compare engine, each side timed by its own receiver clock.
// Sentences before a side's first UTC are not compared.
class TCompareRun {
public:
    explicit TCompareRun(TCompareEngine& engine);
    void Feed(TCompareSide side, std::string_view bytes);
    double LogTime(TCompareSide side) const;
    bool HaveTime(TCompareSide side) const;
    std::uint64_t Sentences(TCompareSide side) const;

    ~TCompareRun();
    struct TSide;

private:
    TCompareEngine& engine_;
    std::array<std::unique_ptr<TSide>, 2> sides_;
};

// Reads both streams to their ends in slices, always feeding the side whose
// clock is behind, so that their epochs meet while both are still pending.
void CompareStreams(TCompareRun& run, std::istream& a, std::istream& b);

} // namespace tarvos::stats
