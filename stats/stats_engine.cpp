/*
 * Gathers one receiver's statistics from decoded NMEA sentences: position accuracy about a
 * reference, C/N0 series per signal, top-four means per constellation, fix-quality and fix-type
 * counts, and time to fix after restarts. OnSentence routes GGA/GNS fixes to OnFix, validity to
 * OnFixValid and completed GSV runs to TakeSatellites. Fixes become east/north/up offsets, via
 * ECEF, about an origin fixed at the first fix or the typed reference. They are kept exactly until
 * ExactPositionLimit is passed, then binned into horizontal and vertical cells that double in size
 * to stay within CellLimit. Positions, Scatter and TimeToFix derive summaries from the exact list
 * or from weighted cell centres.
 */
#include "stats/stats_engine.h"

#include "nmea/nmea_decoder.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace tarvos::stats {

namespace {

constexpr double A = 6378137.0;                   // WGS-84 semi-major axis
constexpr double F = 1 / 298.257223563;
constexpr double E2 = F * (2 - F);                // first eccentricity squared
// Degrees to radians.
constexpr double Rad = std::numbers::pi / 180;

struct TEcef {
    double X, Y, Z;
};

// n is the prime-vertical radius of curvature at the latitude; the height adds along the ellipsoid
// normal.
TEcef EcefOf(const TGeodetic& p)
{
    const double lat = p.Latitude * Rad;
    const double lon = p.Longitude * Rad;
    const double s = std::sin(lat);
    const double n = A / std::sqrt(1 - E2 * s * s);
    return {(n + p.Height) * std::cos(lat) * std::cos(lon), (n + p.Height) * std::cos(lat) * std::sin(lon),
            (n * (1 - E2) + p.Height) * s};
}

// Seconds a cold start or factory reset ignores fixes for: the receiver
// may still report the fix it had before.
constexpr double OldFixHoldOff = 5;

// Packs the floor cell indices into one key, east in the high 32 bits and north in the low; east
// -0.3 with cell 1 gives index -1, stored as 0xFFFFFFFF. The clamp keeps huge offsets within
// int32.
std::uint64_t CellKey(double east, double north, double cell)
{
    auto index = [cell](double v) {
        const double i = std::floor(v / cell);
        return static_cast<std::int32_t>(std::clamp(i, -2.0e9, 2.0e9));
    };
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(index(east))) << 32) |
           static_cast<std::uint32_t>(index(north));
}

// Cell -1 of size 2 spans -2..0, so its centre is -1.
double CellCentre(std::int32_t index, double cell) { return (static_cast<double>(index) + 0.5) * cell; }

// The p-th quantile of weighted values (sorted by value), with the same
// rank rule as Quantile over the values repeated by their weights.
double WeightedQuantile(const std::vector<std::pair<double, std::uint32_t>>& sorted, std::uint64_t total, double p)
{
    if (total == 0)
        return 0;
    // Finds the items at ranks floor(h) and floor(h)+1 by walking cumulative weights. Values 1.0
    // weight 2 and 3.0 weight 3, p 0.5: h = 2, lo 2, hi 3; the counts 2 then 5 first pass both at
    // 3.0, giving 3.0, as Quantile over 1,1,3,3,3 does.
    const double h = static_cast<double>(total - 1) * p;
    const auto lo = static_cast<std::uint64_t>(std::floor(h));
    const std::uint64_t hi = std::min<std::uint64_t>(lo + 1, total - 1);
    double vLo = 0, vHi = 0;
    std::uint64_t seen = 0;
    bool haveLo = false;
    for (const auto& [v, w] : sorted) {
        seen += w;
        if (!haveLo && seen > lo) {
            vLo = v;
            haveLo = true;
        }
        if (seen > hi) {
            vHi = v;
            break;
        }
    }
    return vLo + (vHi - vLo) * (h - static_cast<double>(lo));
}

} // namespace

// Rotates the ECEF difference into the origin's local frame; returns east, north, up in that
// order.
TEnu EnuOf(const TGeodetic& p, const TGeodetic& origin)
{
    const TEcef a = EcefOf(p);
    const TEcef o = EcefOf(origin);
    const double dx = a.X - o.X, dy = a.Y - o.Y, dz = a.Z - o.Z;
    const double lat = origin.Latitude * Rad, lon = origin.Longitude * Rad;
    const double sl = std::sin(lat), cl = std::cos(lat), so = std::sin(lon), co = std::cos(lon);
    return {-so * dx + co * dy, -sl * co * dx - sl * so * dy + cl * dz, cl * co * dx + cl * so * dy + sl * dz};
}

// Applies the transposed rotation to return to ECEF, then solves latitude and height iteratively.
TGeodetic GeodeticOf(const TEnu& e, const TGeodetic& origin)
{
    const TEcef o = EcefOf(origin);
    const double lat = origin.Latitude * Rad, lon = origin.Longitude * Rad;
    const double sl = std::sin(lat), cl = std::cos(lat), so = std::sin(lon), co = std::cos(lon);
    const double x = o.X - so * e.East - sl * co * e.North + cl * co * e.Up;
    const double y = o.Y + co * e.East - sl * so * e.North + cl * so * e.Up;
    const double z = o.Z + cl * e.North + sl * e.Up;
    // Latitude by fixed-point iteration; a few rounds reach far below a millimetre.
    const double p = std::hypot(x, y);
    // Starting value assumes a height of zero.
    double phi = std::atan2(z, p * (1 - E2));
    double h = 0;
    for (int i = 0; i < 6; ++i) {
        const double s = std::sin(phi);
        const double n = A / std::sqrt(1 - E2 * s * s);
        h = p / std::cos(phi) - n;
        phi = std::atan2(z, p * (1 - E2 * n / (n + h)));
    }
    return {phi / Rad, std::atan2(y, x) / Rad, h};
}

// Linear interpolation at rank (n-1)p: for 1,2,4,8 and p 0.5, h is 1.5, giving 2 + (4-2)*0.5 = 3.
// Empty input gives 0.
double Quantile(const std::vector<double>& sorted, double p)
{
    if (sorted.empty())
        return 0;
    const double h = static_cast<double>(sorted.size() - 1) * p;
    const auto lo = static_cast<std::size_t>(std::floor(h));
    const std::size_t hi = std::min(lo + 1, sorted.size() - 1);
    return sorted[lo] + (sorted[hi] - sorted[lo]) * (h - static_cast<double>(lo));
}

// Welford's update: M2 collects squared deviations without a stored sum of squares, which avoids
// cancellation on large means.
void TRunning::Add(double v)
{
    ++Count;
    if (Count == 1) {
        Min = Max = v;
    } else {
        Min = std::min(Min, v);
        Max = std::max(Max, v);
    }
    const double d = v - Mean;
    Mean += d / static_cast<double>(Count);
    M2 += d * (v - Mean);
}

// Population deviation; fewer than two samples give 0.
double TRunning::StdDev() const { return Count < 2 ? 0 : std::sqrt(M2 / static_cast<double>(Count)); }

// The summary sees every sample, while each plotted point averages stride_ consecutive samples.
// When points_ reaches SeriesPoints, neighbours are merged in pairs and the stride doubles, so the
// plot spans the whole run in bounded memory.
void TSeries::Add(double t, double v)
{
    summary_.Add(v);
    sumT_ += t;
    sumV_ += v;
    if (++pending_ < stride_)
        return;
    const double n = static_cast<double>(pending_);
    points_.push_back({sumT_ / n, sumV_ / n});
    sumT_ = sumV_ = 0;
    pending_ = 0;
    if (points_.size() < SeriesPoints)
        return;
    // Full: every two neighbours become one point of twice the stride.
    for (std::size_t i = 0; i < points_.size() / 2; ++i)
        points_[i] = {(points_[2 * i].T + points_[2 * i + 1].T) / 2, (points_[2 * i].V + points_[2 * i + 1].V) / 2};
    points_.resize(points_.size() / 2);
    stride_ *= 2;
}

// Room for exact positions up front to avoid early regrowth.
TStatsEngine::TStatsEngine() { exact_.reserve(1024); }

void TStatsEngine::OnSentence(TSentenceKind kind, const TwsNMEA& decoder, double t)
{
    // The satellites of an epoch are complete at the first other sentence
    // after its GSV groups; they carry the time of those groups.
    // Whether the caller has marked the group taken yet or not does not matter.
    if (IsGsvKind(kind))
        gsvTime_ = t;
    else if (IsGsvKind(lastKind_) && decoder.Gsv.GroupState >= GsvGroupComplete)
        TakeSatellites(decoder, gsvTime_);

    if (kind == TSentenceKind::GGA) {
        ggaSeen_ = true;
        const TGgaRecord& g = decoder.Gga;
        // Fix qualities past the last slot are counted in it.
        ++quality_[std::min<std::size_t>(g.FixQuality, quality_.size() - 1)];
        if (g.FixQuality > 0 && g.LatHemisphere != '\0' && g.LonHemisphere != '\0') {
            OnFixValid(t);
            OnFix({g.Latitude, g.Longitude, g.Altitude}, t);
        }
    } else if (kind == TSentenceKind::GNS && !ggaSeen_) {
        // A receiver that sends GNS without GGA: its fix is the GNS one.
        const TGnsRecord& g = decoder.Gns;
        const bool fixed = g.Mode.find_first_not_of("N") != std::string::npos;
        if (fixed && g.LatHemisphere != '\0' && g.LonHemisphere != '\0') {
            OnFixValid(t);
            OnFix({g.Latitude, g.Longitude, g.Altitude}, t);
        }
    } else if (kind == TSentenceKind::RMC) {
        // A valid RMC only ends a time-to-fix wait; it adds no position.
        if (decoder.Rmc.Status == 'A')
            OnFixValid(t);
    } else if (IsGsaKind(kind) && !IsGsaKind(lastKind_)) {
        // The first GSA of an epoch's run of GSA sentences.
        const std::uint8_t type = decoder.Gsa.FixType;
        // Counted once per run of GSA sentences; types outside 1..3 are ignored.
        if (type >= 1 && type <= 3)
            ++fixType_[type];
    }
    lastKind_ = kind;
}

void TStatsEngine::OnRestart(TRestartKind kind, double t)
{
    // Each restart is appended awaiting a fix; only the newest can be given a time.
    if (kind == TRestartKind::None)
        return;
    // A restart sent before the last one's fix leaves that one without a time.
    if (restarts_.size() >= RestartLimit) {
        awaitingFix_ = false;
        return;
    }
    restarts_.push_back({kind, t, std::nullopt});
    awaitingFix_ = true;
}

// A cold start sent at 100 ignores a fix at 103 and records 7 s for one at 107; a hot start
// accepts any fix at or after its sending.
void TStatsEngine::OnFixValid(double t)
{
    if (!awaitingFix_ || restarts_.empty())
        return;
    TRestart& r = restarts_.back();
    const double elapsed = t - r.SentAt;
    if (r.Kind != TRestartKind::Hot && elapsed < OldFixHoldOff)
        return;
    if (elapsed < 0)   // a log whose clock went back: no time can be told
        return;
    r.TimeToFix = elapsed;
    awaitingFix_ = false;
}

void TStatsEngine::OnFix(const TGeodetic& p, double t)
{
    if (!std::isfinite(p.Latitude) || !std::isfinite(p.Longitude) || !std::isfinite(p.Height) ||
        std::fabs(p.Latitude) > 90 || std::fabs(p.Longitude) > 180 || std::fabs(p.Height) > 1.0e6)
        return;
    if (!haveOrigin_) {
        // The origin is set once, by the typed reference if present, else by the first fix, and
        // holds until Reset.
        origin_ = typedReference_ ? *typedReference_ : p;
        haveOrigin_ = true;
    }
    const TEnu e = EnuOf(p, origin_);
    ++fixes_;
    e_.Add(e.East);
    n_.Add(e.North);
    u_.Add(e.Up);
    east_.Add(t, e.East);
    north_.Add(t, e.North);
    up_.Add(t, e.Up);
    // Exact mode lasts until ExactPositionLimit is passed; from then on every fix goes to cells
    // for the rest of the run.
    if (exactMode_) {
        exact_.push_back(e);
        if (exact_.size() > ExactPositionLimit)
            MoveToCells();
    } else {
        AddToCells(e);
    }
}

void TStatsEngine::MoveToCells()
{
    exactMode_ = false;
    for (const TEnu& e : exact_)
        AddToCells(e);
    // Swapping with an empty vector frees the capacity, which clear() would keep.
    std::vector<TEnu>().swap(exact_);
}

void TStatsEngine::AddToCells(const TEnu& e)
{
    ++hCells_[CellKey(e.East, e.North, hCell_)];
    // The clamp keeps the conversion within int64 for extreme heights.
    ++vCells_[static_cast<std::int64_t>(std::clamp(std::floor(e.Up / vCell_), -4.0e18, 4.0e18))];
    if (hCells_.size() > CellLimit)
        CoarsenHorizontal();
    if (vCells_.size() > CellLimit)
        CoarsenVertical();
}

// floor(i/2.0) sends -2 and -1 to -1, and 0 and 1 to 0, where integer division would merge -1 with
// 0. Repeats until the count is within CellLimit.
void TStatsEngine::CoarsenHorizontal()
{
    // Each new cell of twice the size covers exactly four old ones, so a
    // count moves to the cell that contains its old cell.
    while (hCells_.size() > CellLimit) {
        std::unordered_map<std::uint64_t, std::uint32_t> coarse;
        coarse.reserve(hCells_.size() / 2);
        for (const auto& [key, count] : hCells_) {
            const auto ix = static_cast<std::int32_t>(static_cast<std::uint32_t>(key >> 32));
            const auto iy = static_cast<std::int32_t>(static_cast<std::uint32_t>(key));
            const auto cx = static_cast<std::int32_t>(std::floor(ix / 2.0));
            const auto cy = static_cast<std::int32_t>(std::floor(iy / 2.0));
            coarse[(static_cast<std::uint64_t>(static_cast<std::uint32_t>(cx)) << 32) | static_cast<std::uint32_t>(cy)] +=
                count;
        }
        hCells_.swap(coarse);
        hCell_ *= 2;
    }
}

void TStatsEngine::CoarsenVertical()
{
    while (vCells_.size() > CellLimit) {
        std::unordered_map<std::int64_t, std::uint32_t> coarse;
        coarse.reserve(vCells_.size() / 2);
        for (const auto& [index, count] : vCells_)
            coarse[static_cast<std::int64_t>(std::floor(static_cast<double>(index) / 2.0))] += count;
        vCells_.swap(coarse);
        vCell_ *= 2;
    }
}

void TStatsEngine::TakeSatellites(const TwsNMEA& decoder, double t)
{
    const TGsvRecord& gsv = decoder.Gsv;
    // stored is at most the slot count, so tracked[system] can never pass the array size.
    const int stored = std::min<int>(gsv.InView, GsvSatelliteSlots);
    std::array<std::array<std::uint8_t, GsvSatelliteSlots>, GnssSystemCount> strongest{};
    std::array<int, GnssSystemCount> tracked{};
    for (int i = 0; i < stored; ++i) {
        const TGsvSatellite& s = gsv.Satellites[static_cast<std::size_t>(i)];
        if (s.Prn == 0 || s.Snr == 0)
            continue;
        const auto system = static_cast<std::size_t>(s.System);
        // Systems past GnssSystemCount are left out of the top four but still get C/N0 series.
        if (system < GnssSystemCount)
            strongest[system][static_cast<std::size_t>(tracked[system]++)] = s.Snr;
        for (int id = 0; id < GsvSignalIds; ++id) {
            const std::uint8_t snr = s.SignalSnr[static_cast<std::size_t>(id)];
            if ((s.Signals & (1u << id)) == 0 || snr == 0)
                continue;
            const TSignalKey key{s.System, s.Prn, static_cast<std::uint8_t>(id)};
            auto it = cn0_.find(key);
            if (it == cn0_.end()) {
                // New signals start a series only while under SeriesLimit; existing series keep
                // growing.
                if (cn0_.size() >= SeriesLimit)
                    continue;
                it = cn0_.emplace(key, TSeries{}).first;
            }
            it->second.Add(t, snr);
        }
    }
    for (std::size_t system = 0; system < GnssSystemCount; ++system) {
        const int count = tracked[system];
        if (count < 4)
            continue;
        auto& values = strongest[system];
        // Only the filled part of the row is sorted; the rest stays zero.
        std::partial_sort(values.begin(), values.begin() + 4, values.begin() + count, std::greater<>());
        const double mean = (values[0] + values[1] + values[2] + values[3]) / 4.0;
        topFour_[static_cast<TGnssSystem>(system)].Add(t, mean);
    }
}

void TStatsEngine::SetReference(std::optional<TGeodetic> reference) { typedReference_ = reference; }

// Turns the mean offset back into geodetic and makes it the typed reference; the origin stays as
// it was.
bool TStatsEngine::ReferenceFromMean()
{
    if (fixes_ == 0)
        return false;
    typedReference_ = GeodeticOf({e_.Mean, n_.Mean, u_.Mean}, origin_);
    return true;
}

// Keeps the typed reference across the reset; the origin is set again by the next fix.
void TStatsEngine::Reset()
{
    const std::optional<TGeodetic> reference = typedReference_;
    *this = TStatsEngine();
    typedReference_ = reference;
}

// The reference in origin coordinates: a typed one without fixes gives zero offsets, no typed one
// gives the mean.
TEnu TStatsEngine::ReferenceEnu() const
{
    if (typedReference_ && haveOrigin_)
        return EnuOf(*typedReference_, origin_);
    if (typedReference_)
        return {};
    return {e_.Mean, n_.Mean, u_.Mean};
}

TPositionSummary TStatsEngine::Positions() const
{
    TPositionSummary s;
    s.Fixes = fixes_;
    s.ReferenceIsMean = !typedReference_;
    if (typedReference_)
        s.Reference = *typedReference_;
    else if (fixes_ > 0)
        s.Reference = GeodeticOf({e_.Mean, n_.Mean, u_.Mean}, origin_);
    if (fixes_ == 0)
        return s;
    const TEnu r = ReferenceEnu();
    s.Mean = {e_.Mean - r.East, n_.Mean - r.North, u_.Mean - r.Up};
    s.StdDev = {e_.StdDev(), n_.StdDev(), u_.StdDev()};
    // Mean square horizontal distance = variances + the squared mean offset.
    const double ms = e_.StdDev() * e_.StdDev() + n_.StdDev() * n_.StdDev() + s.Mean.East * s.Mean.East +
                      s.Mean.North * s.Mean.North;
    // Twice the root mean square horizontal distance from the reference.
    s.Drms2 = 2 * std::sqrt(ms);
    s.Exact = exactMode_;
    if (exactMode_) {
        std::vector<double> horizontal, vertical;
        horizontal.reserve(exact_.size());
        vertical.reserve(exact_.size());
        for (const TEnu& e : exact_) {
            horizontal.push_back(std::hypot(e.East - r.East, e.North - r.North));
            vertical.push_back(std::fabs(e.Up - r.Up));
        }
        std::sort(horizontal.begin(), horizontal.end());
        std::sort(vertical.begin(), vertical.end());
        s.Cep50 = Quantile(horizontal, 0.5);
        s.Cep95 = Quantile(horizontal, 0.95);
        s.Vertical50 = Quantile(vertical, 0.5);
        s.Vertical95 = Quantile(vertical, 0.95);
        return s;
    }
    // Distances are measured from cell centres weighted by counts; fixes_ equals the sum of all
    // counts, so it is the weighted total.
    s.Resolution = hCell_;
    std::vector<std::pair<double, std::uint32_t>> horizontal, vertical;
    horizontal.reserve(hCells_.size());
    for (const auto& [key, count] : hCells_) {
        const double east = CellCentre(static_cast<std::int32_t>(static_cast<std::uint32_t>(key >> 32)), hCell_);
        const double north = CellCentre(static_cast<std::int32_t>(static_cast<std::uint32_t>(key)), hCell_);
        horizontal.emplace_back(std::hypot(east - r.East, north - r.North), count);
    }
    vertical.reserve(vCells_.size());
    for (const auto& [index, count] : vCells_)
        vertical.emplace_back(std::fabs((static_cast<double>(index) + 0.5) * vCell_ - r.Up), count);
    std::sort(horizontal.begin(), horizontal.end());
    std::sort(vertical.begin(), vertical.end());
    s.Cep50 = WeightedQuantile(horizontal, fixes_, 0.5);
    s.Cep95 = WeightedQuantile(horizontal, fixes_, 0.95);
    s.Vertical50 = WeightedQuantile(vertical, fixes_, 0.5);
    s.Vertical95 = WeightedQuantile(vertical, fixes_, 0.95);
    return s;
}

std::vector<TStatsEngine::TScatterPoint> TStatsEngine::Scatter() const
{
    std::vector<TScatterPoint> points;
    const TEnu r = ReferenceEnu();
    // Exact points carry weight 1; cell points carry their count.
    if (exactMode_) {
        points.reserve(exact_.size());
        for (const TEnu& e : exact_)
            points.push_back({e.East - r.East, e.North - r.North, 1});
        return points;
    }
    points.reserve(hCells_.size());
    for (const auto& [key, count] : hCells_)
        points.push_back({CellCentre(static_cast<std::int32_t>(static_cast<std::uint32_t>(key >> 32)), hCell_) - r.East,
                          CellCentre(static_cast<std::int32_t>(static_cast<std::uint32_t>(key)), hCell_) - r.North,
                          count});
    return points;
}

TTtffSummary TStatsEngine::TimeToFix(TRestartKind kind) const
{
    std::vector<double> times;
    // Restarts still awaiting a fix have no time and are skipped.
    for (const TRestart& r : restarts_)
        if (r.Kind == kind && r.TimeToFix)
            times.push_back(*r.TimeToFix);
    TTtffSummary s;
    s.Count = times.size();
    if (times.empty())
        return s;
    std::sort(times.begin(), times.end());
    s.Min = times.front();
    s.Max = times.back();
    s.Median = Quantile(times, 0.5);
    s.P90 = Quantile(times, 0.9);
    return s;
}

// An estimate of heap use, not an exact count: each map entry adds the series object plus four
// pointer-sized words for its node.
std::size_t TStatsEngine::HeapBytes() const
{
    std::size_t bytes = exact_.capacity() * sizeof(TEnu);
    // An unordered_map node holds the pair and a next pointer, plus a bucket slot.
    bytes += hCells_.size() * (sizeof(std::pair<std::uint64_t, std::uint32_t>) + 2 * sizeof(void*));
    bytes += vCells_.size() * (sizeof(std::pair<std::int64_t, std::uint32_t>) + 2 * sizeof(void*));
    auto seriesBytes = [](const TSeries& s) { return s.Points().capacity() * sizeof(TSeries::TPoint); };
    bytes += seriesBytes(east_) + seriesBytes(north_) + seriesBytes(up_);
    for (const auto& [key, series] : cn0_)
        bytes += sizeof(series) + 4 * sizeof(void*) + seriesBytes(series);
    for (const auto& [key, series] : topFour_)
        bytes += sizeof(series) + 4 * sizeof(void*) + seriesBytes(series);
    bytes += restarts_.capacity() * sizeof(TRestart);
    return bytes;
}

} // namespace tarvos::stats
