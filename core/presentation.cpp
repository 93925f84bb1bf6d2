// The views' side of the core: when the navigation panel, the satellite
// chart and grid, the sky plot and the speed instrument are updated, and the
// user events on them. The values themselves are computed by the types in
// presentation/; the window is handed them when they change.
#include "core/tarvos_core.h"

#include "families/family_traits.h"
#include "nmea/nmea_decoder.h"

#include <algorithm>
#include "presentation/web_map.h"
#include "util/helpers.h"

namespace tarvos {

namespace {
constexpr std::string_view ClockQuestion = "Do you want to synchronize your PC/NB clock with GPS time ?";
constexpr std::string_view ClockDone = "PC/NB clock has been synchronized with GPS time !";
} // namespace

// ---------------------------------------------------------------------------
// Handing values to the window

void TarvosCore::showReadouts()
{
    readoutsPending_ = false;
    if (viewsShown_ && shownReadouts_ == Navigation.Readouts)
        return;
    shownReadouts_ = Navigation.Readouts;
    view_.showNavigation(shownReadouts_);
}

void TarvosCore::showSpeedChart()
{
    if (viewsShown_ && shownChart_ == Navigation.Chart.Values)
        return;
    shownChart_ = Navigation.Chart.Values;
    view_.showSpeedChart(shownChart_);
}

void TarvosCore::showSatelliteChart()
{
    SatelliteChartValues values =
        ChartValues(Satellites, Channels.ChannelCount,
                    NmeaDecoder.FixValid && Traits(chipFamily()).chartSeparatorsWithFix, NmeaDecoder.FirstSatIndex,
                    NmeaDecoder.FirstSystemIndex, chartRoom_);
    // Without a connection the last values are no longer live.
    values.greyed = !PortConnected;
    if (viewsShown_ && values == shownSatellites_)
        return;
    shownSatellites_ = std::move(values);
    view_.showSatelliteChart(shownSatellites_);
}

void TarvosCore::showSkyPlot()
{
    sky_.greyed = !PortConnected;
    if (viewsShown_ && shownSky_ == sky_)
        return;
    shownSky_ = sky_;
    view_.showSkyPlot(shownSky_);
}

void TarvosCore::showMeter()
{
    Meter.Values.greyed = !PortConnected;
    if (viewsShown_ && shownMeter_ == Meter.Values)
        return;
    shownMeter_ = Meter.Values;
    view_.showMeter(shownMeter_);
}

void TarvosCore::showViewsConnected()
{
    // The panel greys as when the fix is lost, and keeps its texts; the
    // chart, the sky plot and the meter are greyed by their views.
    if (!PortConnected) {
        Navigation.GreyOutPanel();
        showReadouts();
    }
    showSatelliteChart();
    showSkyPlot();
    showMeter();
}

void TarvosCore::resetViewsForConnect()
{
    Navigation.Chart.Reset();
    Navigation.ClearReadouts();
    Navigation.Readouts.courseRow = CourseRowMode::Plain;
    Meter.ResetForConnect();
    Satellites = SatelliteTable{};
    Channels.Reset();
    // Discs of the last receiver go too, though the next one is not yet
    // identified (identification is what lets the plot draw again).
    sky_ = SkyPlotValues{};
    SkyPlotSystems = TConstellationMode::ALL;
    gpsStampTime_ = 0;
    gpsStampTick_ = 0;
    viewsShown_ = true;
    showReadouts();
    showSpeedChart();
    showSatelliteChart();
    showSkyPlot();
    showMeter();
}

void TarvosCore::setMapPosition(bool known)
{
    MapPositionKnown = known;
    const bool enabled = known && !Paused;
    if (Controls.mapEnabled != enabled) {
        Controls.mapEnabled = enabled;
        applyControls();
    }
}

// ---------------------------------------------------------------------------
// Navigation panel and meters

void TarvosCore::NavigationUpdate()
{
    // Any receiver whose NMEA gives a fix shows it, identified or not (the
    // caller waits until identification has had its say); the tuner
    // modules report no position.
    if (Traits(chipFamily()).tunerModule)
        return;
    if (const auto map = Navigation.PanelUpdate(NmeaDecoder, Traits(chipFamily()).compassModule))
        setMapPosition(*map);
    showReadouts();
    showSpeedChart();
    MeterUpdate();
    NmeaDecoder.SeenKinds.fill(false);
}

void TarvosCore::MeterUpdate()
{
    Meter.MeterUpdate(NmeaDecoder, Navigation.SpeedFactor, Navigation.UnitIndex());
    showMeter();
}

void TarvosCore::ShowRmcDateTime()
{
    if (!NmeaDecoder.FixValid || !StreamRecognised || Paused)
        return;
    if (Navigation.ShowRmcDateTime(NmeaDecoder.Rmc.Date, NmeaDecoder.Rmc.Time)) {
        gpsStampTime_ = Navigation.GpsUtcStamp;
        gpsStampTick_ = scheduler_.nowMs();
    }
    // Shown once the drain's sentences are all decoded.
    readoutsPending_ = true;
}

void TarvosCore::ShowGgaTime(TSentenceKind kind)
{
    if (!NmeaDecoder.FixValid || !StreamRecognised || Paused)
        return;
    Navigation.ShowGgaTime(kind == TSentenceKind::GNS ? NmeaDecoder.Gns.Time : NmeaDecoder.Gga.Time, utcNow());
    readoutsPending_ = true;
}

void TarvosCore::SetCourseRowMode(CourseRowMode mode)
{
    Navigation.Readouts.courseRow = mode;
    showReadouts();
}

void TarvosCore::rgUNITClick(int index)
{
    Navigation.SetUnit(index);
    view_.showUnit(Navigation.UnitIndex());
    NavigationUpdate();
    // The coordinate format may have changed without a fix to rewrite them.
    showReadouts();
}

void TarvosCore::setShowDegMinSec(bool on) { Navigation.ShowDegMinSec = on; }

void TarvosCore::setDecimalSeparator(char separator)
{
    Navigation.SetDecimalSeparator(separator);
    Motion.SetDecimalSeparator(Navigation.Chart.DecimalSeparator);
}

void TarvosCore::ToggleCoordinateFormat()
{
    Navigation.ToggleCoordinateFormat(NmeaDecoder.FixValid);
    showReadouts();
}

void TarvosCore::CopyPositionToClipboard() { view_.copyToClipboard(Navigation.ClipboardText()); }

void TarvosCore::ToggleSpeedChart()
{
    Navigation.Chart.Toggle();
    showSpeedChart();
}

void TarvosCore::lblMaxSpeedDblClick()
{
    Navigation.Chart.Reset();
    showSpeedChart();
}

NaviLayout TarvosCore::LayoutNaviPanel(int naviHeight, int panel10Height) const
{
    return tarvos::LayoutNaviPanel(naviHeight, Navigation.Chart.Values.docked, panel10Height, Navigation.DopVisible,
                                   Traits(chipFamily()).compassModule);
}

void TarvosCore::Button5Click(const std::vector<NaviChild>& children)
{
    // Appended without selecting it: the listing does not scroll to it.
    for (const std::string& line : LayoutDump(children))
        Listing.append(line);
    notifyListing();
}

void TarvosCore::Label23MouseUp() { AddListingLine("Drift Panel !!"); }

// ---------------------------------------------------------------------------
// Setting the computer's clock

void TarvosCore::lbGPSTimeDblClick()
{
    if (!NmeaDecoder.FixValid)
        return;
    ConfirmBox(prompter_, std::string(ClockQuestion), [this, alive = alive_](bool yes) {
        if (!*alive || !yes || !NmeaDecoder.FixValid)
            return;
        if (gpsStampTick_ == 0) {
            ErrorBox(prompter_, "The PC/NB clock was not set: no GPS date and time has been received yet.");
            return;
        }
        if (!clockSetter_) {
            ErrorBox(prompter_, "The PC/NB clock was not set: setting the clock is not available.");
            return;
        }
        // The last GPS date-time, moved on by the time since it arrived
        // (the question may have been open a while), plus half a second for
        // the sentence's way from the receiver.
        const double elapsed = static_cast<double>(scheduler_.nowMs() - gpsStampTick_) / 1000.0;
        const DateTime target = gpsStampTime_ + (elapsed + 0.5) / 86400.0;
        clockSetter_->setUtc(target, [this, alive](bool ok, const std::string& reason) {
            if (!*alive)
                return;
            if (ok)
                InfoBox(prompter_, std::string(ClockDone));
            else
                ErrorBox(prompter_, "The PC/NB clock was not set: " + reason);
        });
    });
}

// ---------------------------------------------------------------------------
// Web map

void TarvosCore::setMapService(std::string_view address) { mapService_ = MapServiceBase(address); }

void TarvosCore::TBGmapClick()
{
    if (!NmeaDecoder.FixValid)
        return;
    if (mapService_.empty())
        mapService_ = std::string(DefaultMapService);
    // The RMC position; a receiver that has sent no RMC yet has the one the
    // navigation panel shows.
    const TRmcRecord& rmc = NmeaDecoder.Rmc;
    const bool rmcPosition = rmc.LatHemisphere != '\0' && rmc.LonHemisphere != '\0';
    const CurrentFixRecord& shown = Navigation.CurrentFix;
    if (!rmcPosition && (shown.LatHemisphere == '\0' || shown.LonHemisphere == '\0'))
        return;
    Navigation.LastMapAddress =
        rmcPosition ? MapAddress(mapService_, rmc.Latitude, rmc.LatHemisphere, rmc.Longitude, rmc.LonHemisphere)
                    : MapAddress(mapService_, shown.Latitude, shown.LatHemisphere, shown.Longitude, shown.LonHemisphere);
    if (!Navigation.LastMapAddress.empty())
        view_.openUrl(Navigation.LastMapAddress);
}

// ---------------------------------------------------------------------------
// Satellite views

void TarvosCore::BuildSatelliteTable() { tarvos::BuildSatelliteTable(NmeaDecoder, Satellites); }

void TarvosCore::SetSVChannel(int channels)
{
    Channels.ChannelCount = channels;
    showSatelliteChart();
}

void TarvosCore::SetChartRoom(int fieldWidth)
{
    fieldWidth = std::clamp(fieldWidth, 1, 100000);
    if (fieldWidth == chartRoom_)
        return;
    chartRoom_ = fieldWidth;
    showSatelliteChart();
}

void TarvosCore::UpdateSI()
{
    if (!StreamRecognised)
        return;
    Channels.Update(Satellites.InViewCount);
    showSatelliteChart();
}

void TarvosCore::DrawSkyPlot()
{
    sky_.dgps = NmeaDecoder.Gga.FixQuality == 2;
    if (StreamRecognised) {
        sky_.discs = skyDiscs_.Discs(Satellites, SkyPlotSystems);
        if (NmeaDecoder.Gsv.GroupState == GsvGroupComplete)
            NmeaDecoder.Gsv.GroupState = GsvGroupTaken;
    }
    showSkyPlot();
}

void TarvosCore::ClearSatelliteView()
{
    Satellites = SatelliteTable{};
    showSatelliteChart();
    DrawSkyPlot();
}

} // namespace tarvos
