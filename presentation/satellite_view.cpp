#include "presentation/satellite_view.h"

#include "nmea/nmea_decoder.h"
#include "presentation/display_text.h"

#include <algorithm>
#include <cmath>

namespace tarvos {

SatelliteTable BuildSatelliteTable(const TwsNMEA& nmea)
{
    SatelliteTable table;
    BuildSatelliteTable(nmea, table);
    return table;
}

void BuildSatelliteTable(const TwsNMEA& nmea, SatelliteTable& table)
{
    table.UsedCount = nmea.Gsa.PrnCount;
    table.InViewCount = nmea.Gsv.InView;
    const int stored = std::min(table.InViewCount, GsvSatelliteSlots);
    // The entries keep their storage from one cycle to the next.
    table.Entries.resize(static_cast<std::size_t>(stored));
    for (int i = 0; i < stored; ++i) {
        const TGsvSatellite& s = nmea.Gsv.Satellites[static_cast<std::size_t>(i)];
        SatelliteEntry& e = table.Entries[static_cast<std::size_t>(i)];
        e = {s.Prn, s.Elevation, s.Azimuth, s.Snr, Rgb{}, s.System, {}};
        // Signal ID 0 names no signal; the others fall in their bands.
        for (int id = 1; id < GsvSignalIds; ++id) {
            if ((s.Signals >> id & 1) == 0)
                continue;
            if (const auto band = BandOf(s.System, id)) {
                std::uint8_t& cn0 = e.BandCn0[static_cast<std::size_t>(*band)];
                cn0 = std::max(cn0, s.SignalSnr[static_cast<std::size_t>(id)]);
            }
        }
    }
    // Used in the fix: the numbers of the GSA list; a number counts only for
    // a satellite of the same constellation. Numbers below 256 are marked in
    // one bit each per constellation; a higher one is looked for in the list.
    const int usedSlots = std::min<int>(nmea.Gsa.PrnCount, GsaPrnSlots);
    std::array<std::array<std::uint64_t, 4>, GnssSystemCount> used{};
    bool highUsed = false;
    for (int u = 0; u < usedSlots; ++u) {
        const int prn = nmea.Gsa.Prns[static_cast<std::size_t>(u)];
        const auto system = static_cast<std::size_t>(nmea.Gsa.Systems[static_cast<std::size_t>(u)]);
        if (prn == 0 || system >= used.size())
            continue;
        if (prn < 256)
            used[system][static_cast<std::size_t>(prn / 64)] |= std::uint64_t{1} << (prn % 64);
        else
            highUsed = true;
    }
    const auto inUsedList = [&](const SatelliteEntry& e) {
        const auto system = static_cast<std::size_t>(e.System);
        if (e.Prn == 0 || system >= used.size())
            return false;
        if (e.Prn < 256)
            return (used[system][e.Prn / 64] >> (e.Prn % 64) & 1) != 0;
        if (!highUsed)
            return false;
        for (int u = 0; u < usedSlots; ++u)
            if (nmea.Gsa.Prns[static_cast<std::size_t>(u)] == e.Prn &&
                nmea.Gsa.Systems[static_cast<std::size_t>(u)] == e.System)
                return true;
        return false;
    };
    for (auto& e : table.Entries)
        e.Colour = inUsedList(e) ? SatUsedColour : e.Cn0 > 0 ? SatTrackedColour : SatInViewColour;
}

std::string SatelliteLabel(TGnssSystem system, int prn)
{
    const bool ownNumbers = system == TGnssSystem::Galileo || system == TGnssSystem::BeiDou ||
                            system == TGnssSystem::NavIC || (system == TGnssSystem::QZSS && (prn < 193 || prn > 202));
    std::string label = std::to_string(prn);
    if (ownNumbers)
        label.insert(label.begin(), LetterOf(system));
    return label;
}

ConstellationStyle StyleOf(TGnssSystem system, int prn)
{
    switch (system) {
    case TGnssSystem::GPS:
        if (prn >= 33 && prn <= 64)
            return {'S', {200, 200, 200}};
        return {'G', {120, 230, 120}};
    case TGnssSystem::GLONASS: return {'R', {255, 120, 120}};
    case TGnssSystem::Galileo: return {'E', {120, 175, 255}};
    case TGnssSystem::BeiDou: return {'C', {255, 205, 70}};
    case TGnssSystem::QZSS: return {'J', {235, 140, 255}};
    case TGnssSystem::NavIC: return {'I', {255, 160, 90}};
    case TGnssSystem::Unknown: break;
    }
    return {'?', {255, 255, 255}};
}

std::optional<SignalBand> BandOf(TGnssSystem system, int signalId)
{
    using B = SignalBand;
    const int id = signalId;
    switch (system) {
    case TGnssSystem::GPS:   // L1 C/A, P, M; L2 P, CM, CL; L5 I, Q
        if (id >= 1 && id <= 3) return B::L1;
        if (id >= 4 && id <= 6) return B::L2;
        if (id == 7 || id == 8) return B::L5;
        break;
    case TGnssSystem::GLONASS:   // G1 C/A, P; G2 C/A, P
        if (id == 1 || id == 2) return B::L1;
        if (id == 3 || id == 4) return B::L2;
        break;
    case TGnssSystem::Galileo:   // E5a, E5b, E5 a+b, E6 A, E6 BC, E1 A, E1 BC
        if (id == 1 || id == 3) return B::L5;
        if (id == 2 || id == 4 || id == 5) return B::L2;
        if (id == 6 || id == 7) return B::L1;
        break;
    case TGnssSystem::BeiDou:   // B1I, B1Q, B1C, B1A; B2a, B2b, B2 a+b; B3I, B3Q, B3A; B2I, B2Q
        if (id >= 1 && id <= 4) return B::L1;
        if (id == 5 || id == 7) return B::L5;
        if (id == 6 || (id >= 8 && id <= 12)) return B::L2;
        break;
    case TGnssSystem::QZSS:   // L1 C/A, L1C D, L1C P, LIS; L2C M, L; L5 I, Q; L6 D, E
        if (id >= 1 && id <= 4) return B::L1;
        if (id == 5 || id == 6 || id == 9 || id == 10) return B::L2;
        if (id == 7 || id == 8) return B::L5;
        break;
    case TGnssSystem::NavIC:   // L5 SPS, S SPS, L5 RS, S RS, L1 SPS
        if (id == 1 || id == 3) return B::L5;
        if (id == 5) return B::L1;
        break;
    case TGnssSystem::Unknown: break;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------

bool ChannelCountRule::Update(int n)
{
    const int before = ChannelCount;
    // Grow at once; beyond 28 a column for each satellite, in steps of four.
    if (ChannelCount < n)
        ChannelCount = n > MaxChannels   ? std::min((n + 3) / 4 * 4, MostChannels)
                       : n > 24 ? 28
                       : n > 20 ? 24
                       : n > 16 ? 20
                                : 16;
    // Count the class of n; above 28 no class counts.
    if (n <= MaxChannels) {
        std::size_t cls = 0;
        while (n > ChannelCounts[cls])
            ++cls;
        for (std::size_t i = 0; i < ClassCounters.size(); ++i)
            ClassCounters[i] = i == cls ? ClassCounters[i] + 1 : 0;
    }
    // Shrink after six cycles in a smaller class.
    for (std::size_t i = 0; i < ClassCounters.size(); ++i)
        if (ClassCounters[i] > 5) {
            ChannelCount = ChannelCounts[i];
            break;
        }
    return ChannelCount != before;
}

void ChannelCountRule::Reset()
{
    ChannelCount = ChannelCounts[0];
    ClassCounters.fill(0);
}

ColumnSpec ColumnSpecFor(int channelCount, int column)
{
    switch (channelCount) {
    case 16:
        return {8, column % 5 == 0 ? 29 : 28};
    case 20:
        return {8, column % 2 == 0 ? 23 : 22};
    case 24:
        return {7, column % 2 == 0 ? 19 : 18};
    case 28:
        return {6, column % 4 == 0 ? 15 : 16};
    default:
        return {9, 38};
    }
}

ChartColumns ColumnsFor(int channelCount, int room, int bands)
{
    ChartColumns c;
    channelCount = std::clamp(channelCount, 1, MostChannels);
    room = std::max(room, 1);
    if (room == ChartFieldWidth && channelCount <= MaxChannels && bands <= 1) {
        c.count = channelCount;
        c.slotWidth = static_cast<double>(ChartFieldWidth) / channelCount;
        c.fieldWidth = ChartFieldWidth;
        c.defaultGeometry = true;
        return c;
    }
    const int minSlot = std::max(MinSlotWidth, bands * MinSlotWidthPerBand + 6);
    c.defaultGeometry = false;
    // Wider room shows more columns, none wider than WideSlotWidth.
    c.count = std::clamp(room / WideSlotWidth, channelCount, MostChannels);
    c.slotWidth = std::max(static_cast<double>(minSlot), static_cast<double>(room) / c.count);
    c.fieldWidth = static_cast<int>(std::lround(c.slotWidth * c.count));
    return c;
}

std::pair<int, int> ColumnSpan(const ChartColumns& columns, int c)
{
    const int left = static_cast<int>(std::lround(columns.slotWidth * (c - 1)));
    const int right = static_cast<int>(std::lround(columns.slotWidth * c));
    return {left, right - left};
}

int FontSizeForSlot(double slotWidth)
{
    return slotWidth >= 38 ? 9 : slotWidth >= 28 ? 8 : slotWidth >= 22 ? 7 : 6;
}

std::optional<SignalBar> BarFor(int index, int cn0, int channelCount)
{
    if (channelCount <= 0)
        return std::nullopt;
    const int a = static_cast<int>(cn0 * 2.122 - 3);   // truncated toward zero
    int top = BarPictureHeight - a;
    if (top >= 133)
        return std::nullopt;
    top = std::max(top, 5);
    const float w = static_cast<float>(ChartFieldWidth) / static_cast<float>(channelCount);
    SignalBar bar;
    bar.left = static_cast<int>(RoundHalfEven(static_cast<double>(w) * index) +
                                RoundHalfEven(static_cast<double>(w) * 0.28)) +
               ChartFieldLeft;
    bar.width = static_cast<int>(RoundHalfEven(static_cast<double>(w) * 0.45));
    bar.top = top;
    return bar;
}

int SeparatorX(int slot, int channelCount)
{
    return static_cast<int>(RoundHalfEven(static_cast<double>(ChartFieldWidth) / channelCount * (slot - 1))) +
           ChartFieldLeft;
}

namespace {
// Top of a bar of a C/N0; none when it gives no bar.
std::optional<int> BarTop(int cn0)
{
    const int a = static_cast<int>(cn0 * 2.122 - 3);   // truncated toward zero
    const int top = BarPictureHeight - a;
    if (top >= 133)
        return std::nullopt;
    return std::max(top, 5);
}
} // namespace

SatelliteChartValues ChartValues(const SatelliteTable& table, int channelCount, bool separators,
                                 const std::array<int, 4>& firstSatIndex, const std::array<int, 3>& firstSystemIndex,
                                 int room)
{
    SatelliteChartValues v;
    const int shown = std::min(table.Shown(), std::max(channelCount, 0));
    // The bands any satellite shown has a signal on: drawn side by side when
    // there are two or more.
    std::vector<int> bands;
    for (int b = 0; b < SignalBandCount; ++b)
        for (int i = 0; i < shown; ++i)
            if (table.Entries[static_cast<std::size_t>(i)].BandCn0[static_cast<std::size_t>(b)] > 0) {
                bands.push_back(b);
                break;
            }
    if (bands.size() < 2)
        bands.clear();
    const ChartColumns layout = ColumnsFor(channelCount, room, static_cast<int>(bands.size()));
    v.layout = layout;
    v.channelCount = layout.count;
    v.bands = bands;
    const int count = layout.count;
    // The default geometry keeps the float arithmetic of its fixed table.
    const double slotWidth =
        layout.defaultGeometry ? static_cast<double>(static_cast<float>(ChartFieldWidth) / static_cast<float>(count))
                               : layout.slotWidth;
    const auto slotLeft = [&](int i) {
        return layout.defaultGeometry ? static_cast<int>(RoundHalfEven(slotWidth * i))
                                      : static_cast<int>(std::lround(slotWidth * i));
    };
    for (int i = 0; i < shown; ++i) {
        const SatelliteEntry& e = table.Entries[static_cast<std::size_t>(i)];
        if (bands.empty()) {
            if (layout.defaultGeometry) {
                if (const auto bar = BarFor(i, e.Cn0, count))
                    v.bars.push_back(*bar);
            } else if (const auto top = BarTop(e.Cn0)) {
                v.bars.push_back({slotLeft(i) + static_cast<int>(std::lround(slotWidth * 0.28)) + ChartFieldLeft,
                                  static_cast<int>(std::lround(slotWidth * 0.45)), *top, -1});
            }
        } else {
            // One bar per band in the middle 70 % of the slot.
            const double area = slotWidth * 0.7;
            const double pitch = area / static_cast<double>(bands.size());
            const int width = std::max(2, static_cast<int>(pitch) - 1);
            for (std::size_t k = 0; k < bands.size(); ++k) {
                const auto top = BarTop(e.BandCn0[static_cast<std::size_t>(bands[k])]);
                if (!top)
                    continue;
                const int left = slotLeft(i) + static_cast<int>(std::lround(slotWidth * 0.15 + pitch * static_cast<double>(k)));
                v.bars.push_back({left + ChartFieldLeft, width, *top, bands[k]});
            }
        }
        const int centre = (layout.defaultGeometry ? static_cast<int>(RoundHalfEven(slotWidth * (i + 0.5)))
                                                   : static_cast<int>(std::lround(slotWidth * (i + 0.5)))) +
                           ChartFieldLeft;
        const ConstellationStyle style = StyleOf(e.System, e.Prn);
        v.marks.push_back({centre, style});
        if (std::find(v.constellations.begin(), v.constellations.end(), style) == v.constellations.end())
            v.constellations.push_back(style);
    }
    if (v.constellations.size() < 2)
        v.constellations.clear();

    // Lines between the constellations: before the first slot of each PRN
    // range after the first (then of Galileo, BeiDou and NavIC), and after
    // the last satellite; none beyond the chart's last slot.
    if (separators && table.InViewCount > 0) {
        const std::array<int, 8> slots{firstSatIndex[0],    firstSatIndex[1],    firstSatIndex[2],
                                       firstSatIndex[3],    firstSystemIndex[0], firstSystemIndex[1],
                                       firstSystemIndex[2], table.InViewCount + 1};
        bool first = true;
        for (int b : slots) {
            if (b == 0)
                continue;
            if (first) {
                first = false;
                continue;
            }
            if (b <= count + 1)
                v.separators.push_back(layout.defaultGeometry ? SeparatorX(b, count)
                                                              : slotLeft(b - 1) + ChartFieldLeft);
        }
    }

    v.columns.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < shown; ++i) {
        const SatelliteEntry& e = table.Entries[static_cast<std::size_t>(i)];
        GridColumn& c = v.columns[static_cast<std::size_t>(i)];
        c.cells = {std::to_string(e.Cn0), SatelliteLabel(e.System, e.Prn), std::to_string(e.Azimuth),
                   std::to_string(e.Elevation)};
        for (int b : bands) {
            const int cn0 = e.BandCn0[static_cast<std::size_t>(b)];
            c.signalCn0.push_back(cn0 > 0 ? std::to_string(cn0) : "-");
        }
        c.satellite = true;
        c.stateColour = e.Colour;
    }
    return v;
}

// ---------------------------------------------------------------------------

std::pair<int, int> PolarToXY(double azimuth, int radius, int width, int height)
{
    constexpr double deg = 3.14159265358979323846 / 180.0;
    const int x = static_cast<int>(radius * std::sin(azimuth * deg) + width / 2.0);
    // Measured from the width, not the height: the layer is two pixels wider
    // than high and the background's centre lies there.
    const int y = width - static_cast<int>(radius * std::cos(azimuth * deg) + height / 2.0);
    return {x, y};
}

int SkyRadius(int elevation)
{
    // Elevations beyond the zenith (bad data) are drawn at the zenith.
    const int e = std::clamp(elevation, 0, 90);
    return static_cast<int>((90.0 - e) / 90.0 * 180.0 / 2.0);
}

bool PassesSkyPlotSystems(int prn, TConstellationMode systems)
{
    const bool gps = prn >= 1 && prn <= 32;
    const bool glonass = prn >= 65 && prn <= 96;
    const bool bds = prn >= 201 && prn <= 263;
    switch (systems) {
    case TConstellationMode::GPS:
        return gps;
    case TConstellationMode::GLONASS:
        return glonass;
    case TConstellationMode::BDS:
        return bds;
    case TConstellationMode::GPS_GLONASS:
        return gps || glonass;
    case TConstellationMode::GPS_BDS:
        return gps || bds;
    case TConstellationMode::GLONASS_BDS:
        return glonass || bds;
    case TConstellationMode::GPS_GLONASS_BDS:
        return gps || glonass || bds;
    case TConstellationMode::ALL:
        return true;
    }
    return true;
}

bool PassesSkyPlotSystems(const SatelliteEntry& satellite, TConstellationMode systems)
{
    if (systems == TConstellationMode::ALL)
        return true;
    switch (satellite.System) {
    case TGnssSystem::GPS:
    case TGnssSystem::Unknown:
        return PassesSkyPlotSystems(satellite.Prn, systems);
    case TGnssSystem::GLONASS:
        return PassesSkyPlotSystems(65, systems);
    case TGnssSystem::BeiDou:
        return PassesSkyPlotSystems(201, systems);
    default:
        return false;   // no choice but ALL names the others
    }
}

namespace {
// The discs at their satellites' own places, before crowded ones are moved.
void DiscsAtSatellites(const SatelliteTable& table, TConstellationMode systems, std::vector<SkyDisc>& discs)
{
    discs.clear();
    const int shown = table.Shown();
    for (int i = 0; i < shown; ++i) {
        const SatelliteEntry& e = table.Entries[static_cast<std::size_t>(i)];
        if (!PassesSkyPlotSystems(e, systems))
            continue;
        const auto [x, y] = PolarToXY(e.Azimuth % 360, SkyRadius(e.Elevation), SkyLayerWidth, SkyLayerHeight);
        discs.push_back({x, y, e.Colour, e.Prn, SatelliteLabel(e.System, e.Prn), e.System, x, y});
    }
}
} // namespace

std::vector<SkyDisc> SkyDiscs(const SatelliteTable& table, TConstellationMode systems)
{
    std::vector<SkyDisc> discs;
    DiscsAtSatellites(table, systems, discs);
    NudgeDiscs(discs);
    return discs;
}

const std::vector<SkyDisc>& SkyDiscPlacer::Discs(const SatelliteTable& table, TConstellationMode systems)
{
    // The moved places depend only on the discs at their own places (their
    // order included), so equal ones give the same result.
    DiscsAtSatellites(table, systems, scratch_);
    if (known_ && scratch_ == atSatellites_)
        return placed_;
    atSatellites_.swap(scratch_);
    placed_ = atSatellites_;
    NudgeDiscs(placed_);
    known_ = true;
    return placed_;
}

void NudgeDiscs(std::vector<SkyDisc>& discs, int minDistance)
{
    const std::size_t n = discs.size();
    if (n < 2)
        return;
    std::vector<double> x(n), y(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = discs[i].x;
        y[i] = discs[i].y;
    }
    // Aim a little beyond the distance so that rounding keeps it.
    const double want = minDistance + 1.5;
    const double farEnough = want * want * (1 + 1e-9);
    const double lo = SkyDiscRadius;
    const double hiX = SkyLayerWidth - 1 - SkyDiscRadius;
    const double hiY = SkyLayerHeight - 1 - SkyDiscRadius;
    for (int round = 0; round < 200; ++round) {
        bool moved = false;
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = i + 1; j < n; ++j) {
                double dx = x[j] - x[i];
                double dy = y[j] - y[i];
                // Most pairs lie far apart: their squared distance tells so
                // (with a margin for its rounding) without the root.
                if (dx * dx + dy * dy > farEnough)
                    continue;
                double d = std::hypot(dx, dy);
                if (d >= want)
                    continue;
                if (d < 1e-6) {
                    // The same place: part them along a direction that
                    // depends only on their order.
                    const double a = static_cast<double>(j) * 2.39996;
                    dx = std::cos(a);
                    dy = std::sin(a);
                    d = 1.0;
                    x[j] = x[i];
                    y[j] = y[i];
                }
                const double push = (want - std::hypot(x[j] - x[i], y[j] - y[i])) / 2.0;
                x[i] -= dx / d * push;
                y[i] -= dy / d * push;
                x[j] += dx / d * push;
                y[j] += dy / d * push;
                moved = true;
            }
        for (std::size_t i = 0; i < n; ++i) {
            x[i] = std::clamp(x[i], lo, hiX);
            y[i] = std::clamp(y[i], lo, hiY);
        }
        if (!moved)
            break;
    }
    for (std::size_t i = 0; i < n; ++i) {
        discs[i].x = static_cast<int>(std::lround(x[i]));
        discs[i].y = static_cast<int>(std::lround(y[i]));
    }
}

} // namespace tarvos
