// The statistics engine: C/N0 history per satellite and signal, the
// position scatter around a reference (CEP50, CEP95, 2DRMS, vertical
// percentiles, per-axis mean and deviation), the shares of fix types and
// qualities, and the time to fix of every restart of a session. It is fed
// decoded sentences, live or from a log, each with its time in seconds, and
// owns everything it keeps.
//
// Memory stays bounded however long the session runs:
// - positions are kept exactly up to ExactPositionLimit fixes; beyond that
//   they are counted in cells of a grid (horizontal) and of a line
//   (vertical), 1 cm wide to begin with, each doubling its cell size
//   whenever it holds more than CellLimit occupied cells. Percentiles are
//   then read from the cell centres, exact to within a cell's half-diagonal.
//   Means, deviations and 2DRMS come from running sums and stay exact.
// - every series (C/N0 of one satellite signal, a constellation's four
//   strongest, the position over time) keeps at most SeriesPoints points:
//   when full, neighbouring points are merged into their mean and each
//   point then stands for twice as many samples.
// - at most SeriesLimit satellite signals are followed; the restart list
//   keeps the first RestartLimit restarts.
#pragma once

#include "base/vocabulary.h"
#include "families/restart_kind.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarvos {
class TwsNMEA;
}

namespace tarvos::stats {

inline constexpr std::size_t ExactPositionLimit = 100000;
inline constexpr std::size_t CellLimit = 32768;
inline constexpr std::size_t SeriesPoints = 2048;
inline constexpr std::size_t SeriesLimit = 256;
inline constexpr std::size_t RestartLimit = 10000;
inline constexpr double FirstCellSize = 0.01;   // metres

// Degrees and metres: latitude north positive, longitude east positive,
// height as the receiver reports it (GGA altitude).
struct TGeodetic {
    double Latitude = 0;
    double Longitude = 0;
    double Height = 0;
};

struct TEnu {
    double East = 0;
    double North = 0;
    double Up = 0;
};

// WGS-84 conversions between geodetic positions and a local east/north/up
// frame whose origin is `origin`.
TEnu EnuOf(const TGeodetic& p, const TGeodetic& origin);
TGeodetic GeodeticOf(const TEnu& e, const TGeodetic& origin);

// The p-th quantile (0..1) of sorted values by linear interpolation between
// the two nearest ranks: rank (n - 1) p.
double Quantile(const std::vector<double>& sorted, double p);

// Count, mean, deviation, minimum and maximum of a stream of values.
struct TRunning {
    std::uint64_t Count = 0;
    double Mean = 0;
    double M2 = 0;
    double Min = 0;
    double Max = 0;
    void Add(double v);
    double StdDev() const;   // of the population; 0 below two values
};

// A series over time that keeps at most SeriesPoints points, each the mean
// of `Stride` consecutive samples (time and value averaged alike).
class TSeries {
public:
    void Add(double t, double v);
    struct TPoint {
        double T;
        double V;
    };
    const std::vector<TPoint>& Points() const { return points_; }
    std::uint64_t Stride() const { return stride_; }
    const TRunning& Summary() const { return summary_; }

private:
    std::vector<TPoint> points_;
    std::uint64_t stride_ = 1;
    // The samples gathered for the next point.
    double sumT_ = 0;
    double sumV_ = 0;
    std::uint64_t pending_ = 0;
    TRunning summary_;
};

// One satellite signal: constellation, number and GSV signal ID (0 for a
// sentence that names none).
struct TSignalKey {
    TGnssSystem System = TGnssSystem::Unknown;
    std::uint16_t Prn = 0;
    std::uint8_t SignalId = 0;
    auto operator<=>(const TSignalKey&) const = default;
};

// One restart: its kind, when it was sent and, once the fix came, the time
// to fix.
struct TRestart {
    TRestartKind Kind = TRestartKind::None;
    double SentAt = 0;
    std::optional<double> TimeToFix;
};

struct TTtffSummary {
    std::size_t Count = 0;   // restarts with a time to fix
    double Min = 0;
    double Median = 0;
    double P90 = 0;
    double Max = 0;
};

// The figures of the position scatter, relative to the reference.
struct TPositionSummary {
    std::uint64_t Fixes = 0;
    TGeodetic Reference;
    bool ReferenceIsMean = true;
    double Cep50 = 0;
    double Cep95 = 0;
    double Drms2 = 0;          // 2DRMS
    double Vertical50 = 0;     // of |up|
    double Vertical95 = 0;
    TEnu Mean;                 // mean offset from the reference
    TEnu StdDev;
    bool Exact = true;         // percentiles from every sample (false: from the cells)
    double Resolution = 0;     // cell size of the horizontal grid once not exact
};

class TStatsEngine {
public:
    TStatsEngine();

    // A decoded sentence at time t (seconds), after the decoder identified
    // it; sentences it did not identify are not handed on.
    void OnSentence(TSentenceKind kind, const TwsNMEA& decoder, double t);
    // A restart command was sent at time t.
    void OnRestart(TRestartKind kind, double t);

    // A reference typed by the user; std::nullopt goes back to the running mean.
    void SetReference(std::optional<TGeodetic> reference);
    // The running mean as the fixed reference ("Reference from mean"); false
    // while there is no fix.
    bool ReferenceFromMean();
    // Forgets every sample; a typed reference stays.
    void Reset();

    TPositionSummary Positions() const;
    // Horizontal samples relative to the reference: every fix while exact,
    // else one entry per occupied cell with its count.
    struct TScatterPoint {
        double East;
        double North;
        std::uint32_t Weight;
    };
    std::vector<TScatterPoint> Scatter() const;
    // East, north and up (relative to the origin, not the reference) over time.
    const TSeries& EastSeries() const { return east_; }
    const TSeries& NorthSeries() const { return north_; }
    const TSeries& UpSeries() const { return up_; }
    // The reference in the local frame of the series above.
    TEnu ReferenceEnu() const;

    const std::map<TSignalKey, TSeries>& Cn0() const { return cn0_; }
    // Mean C/N0 of each constellation's four strongest satellites, per
    // epoch with at least four satellites tracked.
    const std::map<TGnssSystem, TSeries>& TopFour() const { return topFour_; }

    // Share of GGA epochs by fix quality (0-8) and of GSA epochs by fix type (1-3).
    const std::array<std::uint64_t, 9>& QualityEpochs() const { return quality_; }
    const std::array<std::uint64_t, 4>& FixTypeEpochs() const { return fixType_; }

    const std::vector<TRestart>& Restarts() const { return restarts_; }
    TTtffSummary TimeToFix(TRestartKind kind) const;

    // Bytes held by the engine's containers (for the bound's check and the window).
    std::size_t HeapBytes() const;

private:
    void OnFix(const TGeodetic& p, double t);
    void OnFixValid(double t);
    void TakeSatellites(const TwsNMEA& decoder, double t);
    void MoveToCells();
    void AddToCells(const TEnu& e);
    void CoarsenHorizontal();
    void CoarsenVertical();

    bool haveOrigin_ = false;
    TGeodetic origin_;
    std::optional<TGeodetic> typedReference_;

    // Positions in the origin's frame.
    std::vector<TEnu> exact_;
    bool exactMode_ = true;
    double hCell_ = FirstCellSize;
    double vCell_ = FirstCellSize;
    std::unordered_map<std::uint64_t, std::uint32_t> hCells_;
    std::unordered_map<std::int64_t, std::uint32_t> vCells_;
    TRunning e_, n_, u_;
    std::uint64_t fixes_ = 0;
    TSeries east_, north_, up_;

    std::map<TSignalKey, TSeries> cn0_;
    std::map<TGnssSystem, TSeries> topFour_;

    std::array<std::uint64_t, 9> quality_{};
    std::array<std::uint64_t, 4> fixType_{};

    std::vector<TRestart> restarts_;
    bool awaitingFix_ = false;

    TSentenceKind lastKind_ = TSentenceKind::NIL;
    double gsvTime_ = 0;
    bool ggaSeen_ = false;
};

} // namespace tarvos::stats
