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
        table.Entries[static_cast<std::size_t>(i)] = {s.Prn, s.Elevation, s.Azimuth, s.Snr, Rgb{}, s.System};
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

// ---------------------------------------------------------------------------

bool ChannelCountRule::Update(int n)
{
    const int before = ChannelCount;
    // Grow at once.
    if (ChannelCount < n)
        ChannelCount = n > 24 ? 28 : n > 20 ? 24 : n > 16 ? 20 : 16;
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

SatelliteChartValues ChartValues(const SatelliteTable& table, int channelCount, bool separators,
                                 const std::array<int, 4>& firstSatIndex, const std::array<int, 3>& firstSystemIndex)
{
    SatelliteChartValues v;
    v.channelCount = channelCount;
    const int shown = std::min(table.Shown(), channelCount);
    const float slotWidth = channelCount > 0 ? static_cast<float>(ChartFieldWidth) / static_cast<float>(channelCount) : 0;
    for (int i = 0; i < shown; ++i) {
        const SatelliteEntry& e = table.Entries[static_cast<std::size_t>(i)];
        if (const auto bar = BarFor(i, e.Cn0, channelCount))
            v.bars.push_back(*bar);
        const int centre = static_cast<int>(RoundHalfEven(static_cast<double>(slotWidth) * (i + 0.5))) + ChartFieldLeft;
        v.marks.push_back({centre, StyleOf(e.System, e.Prn)});
    }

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
            if (b <= channelCount + 1)
                v.separators.push_back(SeparatorX(b, channelCount));
        }
    }

    v.columns.resize(static_cast<std::size_t>(channelCount));
    for (int i = 0; i < shown; ++i) {
        const SatelliteEntry& e = table.Entries[static_cast<std::size_t>(i)];
        GridColumn& c = v.columns[static_cast<std::size_t>(i)];
        c.cells = {std::to_string(e.Cn0), SatelliteLabel(e.System, e.Prn), std::to_string(e.Azimuth),
                   std::to_string(e.Elevation)};
        c.satellite = true;
        c.stateColour = e.Colour;
    }
    if (table.InViewCount > channelCount)
        v.cornerHeader = "+" + std::to_string(table.InViewCount - channelCount);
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

std::vector<SkyDisc> SkyDiscs(const SatelliteTable& table, TConstellationMode systems)
{
    std::vector<SkyDisc> discs;
    const int shown = table.Shown();
    for (int i = 0; i < shown; ++i) {
        const SatelliteEntry& e = table.Entries[static_cast<std::size_t>(i)];
        if (!PassesSkyPlotSystems(e, systems))
            continue;
        const auto [x, y] = PolarToXY(e.Azimuth % 360, SkyRadius(e.Elevation), SkyLayerWidth, SkyLayerHeight);
        discs.push_back({x, y, e.Colour, e.Prn, SatelliteLabel(e.System, e.Prn)});
    }
    return discs;
}

} // namespace tarvos
