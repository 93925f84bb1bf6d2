/*
 * Pairs the decoded NMEA streams of two receivers epoch by epoch. It accumulates C/N0 differences
 * per constellation and signal, and horizontal distances between their positions. TCompareRun
 * wraps each side in a TStatsRun whose AfterSentence hook forwards every timed sentence to
 * TCompareEngine::OnSentence, which notices the end of a GSV run or a GGA/GNS fix and hands a
 * snapshot or position to the side's queue. An entry whose millisecond time equals the front of
 * the other side's queue is paired at once, and older entries of that side are dropped. Pairs feed
 * whole-run sums, per-second buckets for span figures, and a last-matched map used to count
 * satellites.
 */
#include "stats/compare.h"

#include "nmea/nmea_decoder.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

namespace tarvos::stats {

namespace {

// Rounds to whole milliseconds so epochs of both sides compare by integer equality; 12.3449999 and
// 12.345 both become 12345.
std::int64_t MillisecondsOf(double t) { return std::llround(t * 1000.0); }

// Rejects non-finite values, latitudes past 90, longitudes past 180 and heights past 1000 km
// before they reach a queue or EnuOf.
bool ValidPosition(const TGeodetic& p)
{
    return std::isfinite(p.Latitude) && std::isfinite(p.Longitude) && std::isfinite(p.Height) &&
           std::fabs(p.Latitude) <= 90 && std::fabs(p.Longitude) <= 180 && std::fabs(p.Height) <= 1.0e6;
}

} // namespace

// The difference is b minus a; Pair passes side A first, so it is B minus A. The per-side sums let
// FiguresOf report each side's mean.
void TDiffSums::Add(double a, double b)
{
    const double d = b - a;
    ++Count;
    Sum += d;
    SumSquares += d * d;
    SumA += a;
    SumB += b;
}

// Every field is a plain sum, so merging equals adding each of the other's samples again; used for
// span buckets and the All figures.
void TDiffSums::Add(const TDiffSums& o)
{
    Count += o.Count;
    Sum += o.Sum;
    SumSquares += o.SumSquares;
    SumA += o.SumA;
    SumB += o.SumB;
}

// The copy is needed because assigning a default engine also clears minElevation_.
void TCompareEngine::Reset()
{
    const std::optional<int> minElevation = minElevation_;
    *this = TCompareEngine();
    minElevation_ = minElevation;
}

// A GSV run's end is noticed on the next non-GSV sentence, while decoder.Gsv still holds the
// finished group. GNS positions are used only until this side's first GGA, so a receiver sending
// both gives one position per epoch.
void TCompareEngine::OnSentence(TCompareSide side, TSentenceKind kind, const TwsNMEA& decoder, double t)
{
    TSideState& s = sides_[static_cast<std::size_t>(side)];
    // An epoch's satellites are complete at the first other sentence after
    // its GSV groups; they carry the time of those groups.
    if (IsGsvKind(kind))
        s.gsvTime = t;
    else if (IsGsvKind(s.lastKind) && decoder.Gsv.GroupState >= GsvGroupComplete)
        TakeSatellites(side, decoder, s.gsvTime);

    if (kind == TSentenceKind::GGA) {
        // Set even when the GGA has no fix, so GNS stays ignored from then on.
        s.ggaSeen = true;
        const TGgaRecord& g = decoder.Gga;
        if (g.FixQuality > 0 && g.LatHemisphere != '\0' && g.LonHemisphere != '\0')
            TakePosition(side, {g.Latitude, g.Longitude, g.Altitude}, t);
    } else if (kind == TSentenceKind::GNS && !s.ggaSeen) {
        const TGnsRecord& g = decoder.Gns;
        // A fix exists when any mode character differs from 'N'; an empty mode counts as no fix.
        const bool fixed = g.Mode.find_first_not_of("N") != std::string::npos;
        if (fixed && g.LatHemisphere != '\0' && g.LonHemisphere != '\0')
            TakePosition(side, {g.Latitude, g.Longitude, g.Altitude}, t);
    }
    // Remembered so the next call can detect the GSV-to-other transition.
    s.lastKind = kind;
}

void TCompareEngine::TakeSatellites(TCompareSide side, const TwsNMEA& decoder, double t)
{
    TSnapshot snap;
    snap.Ms = MillisecondsOf(t);
    // A receiver that repeats an epoch's time: only the first epoch of that
    // time is compared, on both sides alike.
    TSideState& self = sides_[static_cast<std::size_t>(side)];
    // lastSatsMs starts empty, so a side's first epoch never returns here.
    if (self.lastSatsMs == snap.Ms)
        return;
    self.lastSatsMs = snap.Ms;
    const TGsvRecord& gsv = decoder.Gsv;
    // InView can exceed the stored slots or be negative; only filled slots are read.
    const int stored = std::clamp<int>(gsv.InView, 0, GsvSatelliteSlots);
    for (int i = 0; i < stored; ++i) {
        const TGsvSatellite& sat = gsv.Satellites[static_cast<std::size_t>(i)];
        if (sat.Prn == 0)
            continue;
        // One entry per signal id whose bit is set in Signals and whose C/N0 is usable.
        for (int id = 0; id < GsvSignalIds; ++id) {
            const std::uint8_t snr = sat.SignalSnr[static_cast<std::size_t>(id)];
            // C/N0 is 0..99 dB-Hz; 0 (or an empty field) means not tracked.
            if ((sat.Signals & (1u << id)) == 0 || snr == 0 || snr > 99)
                continue;
            TCn0Pair p;
            p.Key = {sat.System, sat.Prn, static_cast<std::uint8_t>(id)};
            p.Cn0A = snr;
            // Elevations above 90 count as unknown (-1); Pair then falls back to side B's value.
            p.Elevation = sat.Elevation <= 90 ? sat.Elevation : -1;
            snap.Sats.push_back(p);
        }
    }
    // Sorting by key and dropping repeated keys (std::unique keeps the first) lets Pair match both
    // lists in one merge pass.
    std::sort(snap.Sats.begin(), snap.Sats.end(), [](const TCn0Pair& x, const TCn0Pair& y) { return x.Key < y.Key; });
    snap.Sats.erase(std::unique(snap.Sats.begin(), snap.Sats.end(),
                                [](const TCn0Pair& x, const TCn0Pair& y) { return x.Key == y.Key; }),
                    snap.Sats.end());

    // The other side's epoch of the same UTC pairs with this one; its older
    // epochs can no longer find a partner.
    TSideState& mine = sides_[static_cast<std::size_t>(side)];
    TSideState& other = sides_[1 - static_cast<std::size_t>(side)];
    // Each queue is ascending in Ms, since a time at or before the back clears it, so a front
    // older than this epoch can never pair.
    while (!other.sats.empty() && other.sats.front().Ms < snap.Ms)
        other.sats.pop_front();
    if (!other.sats.empty() && other.sats.front().Ms == snap.Ms) {
        // Side A always goes first so differences stay B minus A whichever side arrived second.
        if (side == TCompareSide::A)
            Pair(snap, other.sats.front());
        else
            Pair(other.sats.front(), snap);
        other.sats.pop_front();
        return;
    }
    // A clock that went back (a new day's log, a restart) starts afresh.
    if (!mine.sats.empty() && mine.sats.back().Ms >= snap.Ms)
        mine.sats.clear();
    mine.sats.push_back(std::move(snap));
    // At most PendingLimit epochs wait; the oldest is dropped first.
    if (mine.sats.size() > PendingLimit)
        mine.sats.pop_front();
}

// Merge join of two key-sorted lists; lastPairs_ is replaced even when nothing matches, and the
// epoch is still counted below.
void TCompareEngine::Pair(const TSnapshot& a, const TSnapshot& b)
{
    const double t = static_cast<double>(a.Ms) / 1000.0;
    lastEpoch_ = t;
    lastPairs_.clear();
    auto ia = a.Sats.begin();
    auto ib = b.Sats.begin();
    while (ia != a.Sats.end() && ib != b.Sats.end()) {
        if (ia->Key < ib->Key) {
            ++ia;
        } else if (ib->Key < ia->Key) {
            ++ib;
        } else {
            TCn0Pair p;
            p.Key = ia->Key;
            p.Cn0A = ia->Cn0A;
            p.Cn0B = ib->Cn0A;
            p.Elevation = ia->Elevation >= 0 ? ia->Elevation : ib->Elevation;
            lastPairs_.push_back(p);
            ++ia;
            ++ib;
        }
    }

    // Epochs are bucketed by UTC second: 12.0 and 12.5 both go to bucket 12.
    const auto second = static_cast<std::int64_t>(std::floor(t));
    if (buckets_.empty() || buckets_.back().Second != second) {
        // A clock that went back starts the span afresh.
        if (!buckets_.empty() && buckets_.back().Second > second)
            buckets_.clear();
        buckets_.push_back(TBucket{second, 0, {}});
    }
    // Keeps one extra second beyond MaxSpanSeconds: at t = 5000.2 buckets below 1399.2 go, so 1400
    // onward stay.
    while (!buckets_.empty() && static_cast<double>(buckets_.front().Second) < t - MaxSpanSeconds - 1)
        buckets_.pop_front();
    TBucket& bucket = buckets_.back();
    ++bucket.Epochs;
    ++epochs_;
    for (const TCn0Pair& p : lastPairs_) {
        // With a minimum set, a pair of unknown elevation is left out too.
        if (minElevation_ && (p.Elevation < 0 || p.Elevation < *minElevation_))
            continue;
        const TGroupKey group{p.Key.System, p.Key.SignalId};
        bucket.Groups[group].Add(p.Cn0A, p.Cn0B);
        total_[group].Add(p.Cn0A, p.Cn0B);
        // New signals are remembered only while under SeriesLimit; known ones keep getting their
        // time updated.
        auto it = lastMatched_.find(p.Key);
        if (it != lastMatched_.end())
            it->second = t;
        else if (lastMatched_.size() < SeriesLimit)
            lastMatched_.emplace(p.Key, t);
    }
}

// Follows the queue rules of TakeSatellites; a match yields the horizontal part of one side's
// position in the other's local frame.
void TCompareEngine::TakePosition(TCompareSide side, const TGeodetic& p, double t)
{
    if (!ValidPosition(p))
        return;
    const TPosition pos{MillisecondsOf(t), p};
    TSideState& mine = sides_[static_cast<std::size_t>(side)];
    TSideState& other = sides_[1 - static_cast<std::size_t>(side)];
    while (!other.positions.empty() && other.positions.front().Ms < pos.Ms)
        other.positions.pop_front();
    if (!other.positions.empty() && other.positions.front().Ms == pos.Ms) {
        const TEnu e = EnuOf(p, other.positions.front().Where);
        const double d = std::hypot(e.East, e.North);
        other.positions.pop_front();
        ++distance_.Epochs;
        distance_.Last = d;
        // Running mean without a stored sum: with mean 2 after 3 epochs and d = 6, the new mean is
        // 2 + 4/4 = 3.
        distance_.Mean += (d - distance_.Mean) / static_cast<double>(distance_.Epochs);
        distance_.Max = std::max(distance_.Max, d);
        return;
    }
    // A time at or before the last queued one means the clock went back; the queue starts over.
    if (!mine.positions.empty() && mine.positions.back().Ms >= pos.Ms)
        mine.positions.clear();
    mine.positions.push_back(pos);
    if (mine.positions.size() > PendingLimit)
        mine.positions.pop_front();
}

TCompareFigures TCompareEngine::FiguresOf(const std::map<TGroupKey, TDiffSums>& sums, double since) const
{
    auto figuresOf = [](TGroupKey key, const TDiffSums& s, std::size_t satellites) {
        TGroupFigures f;
        f.Key = key;
        f.Samples = s.Count;
        f.Satellites = satellites;
        if (s.Count > 0) {
            const double n = static_cast<double>(s.Count);
            f.MeanA = s.SumA / n;
            f.MeanB = s.SumB / n;
            f.MeanDifference = s.Sum / n;
            // Population variance as E[d²] minus mean²; the max with 0 stops rounding from making
            // it slightly negative.
            f.StdDev = std::sqrt(std::max(0.0, s.SumSquares / n - f.MeanDifference * f.MeanDifference));
        }
        return f;
    };
    TCompareFigures out;
    TDiffSums all;
    for (const auto& [key, s] : sums) {
        if (s.Count == 0)
            continue;
        std::size_t satellites = 0;
        // A satellite counts for a group when its signal last paired after since; the whole run
        // passes -1e300, so every remembered signal counts.
        for (const auto& [sat, last] : lastMatched_) {
            if (sat.System == key.System && sat.SignalId == key.SignalId && last > since)
                ++satellites;
        }
        out.Groups.push_back(figuresOf(key, s, satellites));
        all.Add(s);
    }
    // All together: each satellite once, whatever its signals.
    std::set<std::pair<TGnssSystem, std::uint16_t>> satellites;
    // Each system and number is counted once across its signals, only for groups present in these
    // sums.
    for (const auto& [sat, last] : lastMatched_)
        if (last > since && sums.count(TGroupKey{sat.System, sat.SignalId}) > 0)
            satellites.emplace(sat.System, sat.Prn);
    // The All figures take a default key (Unknown, 0).
    out.All = figuresOf(TGroupKey{}, all, satellites.size());
    return out;
}

TCompareFigures TCompareEngine::Figures() const
{
    TCompareFigures f = FiguresOf(total_, -1e300);
    f.Epochs = epochs_;
    return f;
}

TCompareFigures TCompareEngine::Figures(double span) const
{
    // Spans outside 1..MaxSpanSeconds are clamped, matching what the buckets keep.
    span = std::clamp(span, 1.0, MaxSpanSeconds);
    // In whole seconds of UTC: the seconds after the one the span begins in.
    const double since = lastEpoch_ - span;
    std::map<TGroupKey, TDiffSums> sums;
    std::uint64_t epochs = 0;
    for (const TBucket& b : buckets_) {
        // With lastEpoch_ 100.4 and span 10, since is 90.4: buckets 91 to 100 count, and bucket 90
        // is left out although part of it is in the span.
        if (static_cast<double>(b.Second) <= since)
            continue;
        epochs += b.Epochs;
        for (const auto& [key, s] : b.Groups)
            sums[key].Add(s);
    }
    TCompareFigures f = FiguresOf(sums, since);
    f.Epochs = epochs;
    return f;
}

} // namespace tarvos::stats

namespace tarvos::stats {

void TTopFourMeter::OnSentence(TSentenceKind kind, const TwsNMEA& decoder)
{
    if (!IsGsvKind(kind) && IsGsvKind(lastKind_) && decoder.Gsv.GroupState >= GsvGroupComplete) {
        const TGsvRecord& gsv = decoder.Gsv;
        std::vector<int> values;
        const int stored = std::clamp<int>(gsv.InView, 0, GsvSatelliteSlots);
        for (int i = 0; i < stored; ++i) {
            const TGsvSatellite& s = gsv.Satellites[static_cast<std::size_t>(i)];
            if (s.Prn != 0 && s.Snr > 0 && s.Snr <= 99)
                values.push_back(s.Snr);
        }
        if (values.size() >= 4) {
            std::partial_sort(values.begin(), values.begin() + 4, values.end(), std::greater<>());
            // The four largest values are moved to the front; their mean is one epoch's sample for
            // Mean().
            sum_ += (values[0] + values[1] + values[2] + values[3]) / 4.0;
            ++epochs_;
        }
    }
    lastKind_ = kind;
}

// One side: a statistics run (the program's splitter, decoder and receiver
// clock) whose sentences are handed on to the compare engine.
struct TCompareRun::TSide {
    // Declared before run because run is built from a reference to it; member order sets
    // construction order.
    TStatsEngine figures;
    TStatsRun run{figures};
    TCompareEngine* engine = nullptr;
    TCompareSide side = TCompareSide::A;

    // Static hook whose context is the TSide set in the constructor; sentences before the side has
    // a receiver time are dropped.
    static void After(void* context, TSentenceKind kind, std::string_view)
    {
        auto* s = static_cast<TSide*>(context);
        if (s->run.HaveTime())
            s->engine->OnSentence(s->side, kind, s->run.Decoder(), s->run.LogTime());
    }
};

// Each TSide is heap allocated, so the address given as hook context stays fixed for its life.
TCompareRun::TCompareRun(TCompareEngine& engine) : engine_(engine)
{
    for (std::size_t i = 0; i < sides_.size(); ++i) {
        sides_[i] = std::make_unique<TSide>();
        sides_[i]->engine = &engine_;
        sides_[i]->side = static_cast<TCompareSide>(i);
        sides_[i]->run.AfterSentence = &TSide::After;
        sides_[i]->run.AfterSentenceContext = sides_[i].get();
    }
}

// Defaulted here, where TSide is complete, as unique_ptr<TSide> requires.
TCompareRun::~TCompareRun() = default;

void TCompareRun::Feed(TCompareSide side, std::string_view bytes)
{
    sides_[static_cast<std::size_t>(side)]->run.Feed(bytes);
}

double TCompareRun::LogTime(TCompareSide side) const { return sides_[static_cast<std::size_t>(side)]->run.LogTime(); }
bool TCompareRun::HaveTime(TCompareSide side) const { return sides_[static_cast<std::size_t>(side)]->run.HaveTime(); }
std::uint64_t TCompareRun::Sentences(TCompareSide side) const
{
    return sides_[static_cast<std::size_t>(side)]->run.Sentences();
}

void CompareStreams(TCompareRun& run, std::istream& a, std::istream& b)
{
    constexpr std::size_t Slice = 4096;
    std::vector<char> buffer(Slice);
    std::array<std::istream*, 2> in{&a, &b};
    std::array<bool, 2> open{true, true};
    while (open[0] || open[1]) {
        // With one stream left, the first open one is picked.
        std::size_t pick = open[0] ? 0 : 1;
        if (open[0] && open[1]) {
            // The side without a time yet, else the one whose clock is behind.
            const bool timeA = run.HaveTime(TCompareSide::A), timeB = run.HaveTime(TCompareSide::B);
            // Equal clocks feed side A.
            if (timeA && timeB)
                pick = run.LogTime(TCompareSide::B) < run.LogTime(TCompareSide::A) ? 1 : 0;
            else
                pick = !timeA ? 0 : 1;
        }
        in[pick]->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::streamsize got = in[pick]->gcount();
        if (got > 0)
            run.Feed(static_cast<TCompareSide>(pick), std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        // A short final read still feeds its bytes; the stream then closes because it has failed.
        if (got <= 0 || !*in[pick])
            open[pick] = false;
    }
}

} // namespace tarvos::stats
