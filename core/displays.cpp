#include "core/displays.h"

#include "families/family_traits.h"
#include "families/identification.h"
#include "nmea/nmea_decoder.h"
#include "presentation/display_text.h"
#include "presentation/web_map.h"

#include <algorithm>

namespace tarvos {

namespace {
constexpr std::string_view ClockQuestion = "Do you want to synchronize your PC/NB clock with GPS time ?";
constexpr std::string_view ClockDone = "PC/NB clock has been synchronized with GPS time !";
} // namespace

Displays::Displays(Scheduler& scheduler, Prompter& prompter, MainView& view, Reads reads, Environment environment,
                   std::function<void(bool known)> mapPosition)
    : scheduler_(scheduler), prompter_(prompter), view_(view), in_(reads),
      utcNow_(environment.utcNow ? std::move(environment.utcNow) : [] { return 0.0; }),
      clockSetter_(environment.clockSetter), mapPositionChanged_(std::move(mapPosition))
{
    if (environment.timeZoneBias)
        Navigation.TimeZoneBias = std::move(environment.timeZoneBias);
}

Displays::~Displays() { *alive_ = false; }

TChipFamily Displays::family() const { return in_.identification.family(); }

// ---------------------------------------------------------------------------
// Handing values to the window

void Displays::showReadouts()
{
    readoutsPending_ = false;
    if (viewsShown_ && shownReadouts_ == Navigation.Readouts)
        return;
    shownReadouts_ = Navigation.Readouts;
    view_.showNavigation(shownReadouts_);
}

void Displays::showSpeedChart()
{
    if (viewsShown_ && shownChart_ == Navigation.Chart.Values)
        return;
    shownChart_ = Navigation.Chart.Values;
    view_.showSpeedChart(shownChart_);
}

void Displays::showSatelliteChart()
{
    SatelliteChartValues values =
        ChartValues(Satellites, Channels.ChannelCount,
                    in_.decoder.FixValid && Traits(family()).chartSeparatorsWithFix, in_.decoder.FirstSatIndex,
                    in_.decoder.FirstSystemIndex, chartRoom_);
    // Without a connection the last values are no longer live.
    values.greyed = !in_.portConnected;
    if (viewsShown_ && values == shownSatellites_)
        return;
    shownSatellites_ = std::move(values);
    view_.showSatelliteChart(shownSatellites_);
}

void Displays::showSkyPlot()
{
    sky_.greyed = !in_.portConnected;
    if (viewsShown_ && shownSky_ == sky_)
        return;
    shownSky_ = sky_;
    view_.showSkyPlot(shownSky_);
}

void Displays::showMeter()
{
    Meter.Values.greyed = !in_.portConnected;
    if (viewsShown_ && shownMeter_ == Meter.Values)
        return;
    shownMeter_ = Meter.Values;
    view_.showMeter(shownMeter_);
}

void Displays::showViewsConnected()
{
    // The panel greys as when the fix is lost, and keeps its texts; the
    // chart, the sky plot and the meter are greyed by their views.
    if (!in_.portConnected) {
        Navigation.GreyOutPanel();
        showReadouts();
    }
    showSatelliteChart();
    showSkyPlot();
    showMeter();
}

void Displays::connectionEnded()
{
    showViewsConnected();
    MapPositionKnown = false;
    SkyPlotSystems = TConstellationMode::GPS_GLONASS;
}

void Displays::resetForConnect()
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
    // ...and those whose values only the window holds.
    view_.resetDisplaysForConnect();
}

void Displays::setMapPosition(bool known)
{
    MapPositionKnown = known;
    mapPositionChanged_(known);
}

// ---------------------------------------------------------------------------
// Navigation panel and meters

bool Displays::NavigationUpdate()
{
    // Any receiver whose NMEA gives a fix shows it, identified or not (the
    // caller waits until identification has had its say); the tuner
    // modules report no position.
    if (Traits(family()).tunerModule)
        return false;
    if (const auto map = Navigation.PanelUpdate(in_.decoder, Traits(family()).compassModule))
        setMapPosition(*map);
    showReadouts();
    showSpeedChart();
    MeterUpdate();
    return true;
}

void Displays::MeterUpdate()
{
    Meter.MeterUpdate(in_.decoder, Navigation.SpeedFactor, Navigation.UnitIndex());
    showMeter();
}

void Displays::ShowRmcDateTime()
{
    if (!in_.decoder.FixValid || !in_.streamRecognised || in_.paused)
        return;
    if (Navigation.ShowRmcDateTime(in_.decoder.Rmc.Date, in_.decoder.Rmc.Time)) {
        gpsStampTime_ = Navigation.GpsUtcStamp;
        gpsStampTick_ = scheduler_.nowMs();
    }
    // Shown once the drain's sentences are all decoded.
    readoutsPending_ = true;
}

void Displays::ShowGgaTime(TSentenceKind kind)
{
    if (!in_.decoder.FixValid || !in_.streamRecognised || in_.paused)
        return;
    Navigation.ShowGgaTime(kind == TSentenceKind::GNS ? in_.decoder.Gns.Time : in_.decoder.Gga.Time, utcNow_());
    readoutsPending_ = true;
}

void Displays::StampGgaArrival() { Navigation.GpsUtcStamp = utcNow_(); }

void Displays::showPendingReadouts()
{
    if (readoutsPending_)
        showReadouts();
}

DateTime Displays::referenceTime() const { return in_.decoder.FixValid ? Navigation.GpsUtcStamp : utcNow_(); }

void Displays::SetCourseRowMode(CourseRowMode mode)
{
    Navigation.Readouts.courseRow = mode;
    showReadouts();
}

bool Displays::rgUNITClick(int index)
{
    Navigation.SetUnit(index);
    view_.showUnit(Navigation.UnitIndex());
    const bool updated = NavigationUpdate();
    // The coordinate format may have changed without a fix to rewrite them.
    showReadouts();
    return updated;
}

void Displays::setShowDegMinSec(bool on) { Navigation.ShowDegMinSec = on; }

void Displays::setDecimalSeparator(char separator) { Navigation.SetDecimalSeparator(separator); }

void Displays::ToggleCoordinateFormat()
{
    Navigation.ToggleCoordinateFormat(in_.decoder.FixValid);
    showReadouts();
}

void Displays::CopyPositionToClipboard() { view_.copyToClipboard(Navigation.ClipboardText()); }

void Displays::ToggleSpeedChart()
{
    Navigation.Chart.Toggle();
    showSpeedChart();
}

void Displays::lblMaxSpeedDblClick()
{
    Navigation.Chart.Reset();
    showSpeedChart();
}

NaviLayout Displays::LayoutNaviPanel(int naviHeight, int panel10Height) const
{
    return tarvos::LayoutNaviPanel(naviHeight, Navigation.Chart.Values.docked, panel10Height, Navigation.DopVisible,
                                   Traits(family()).compassModule);
}

// ---------------------------------------------------------------------------
// Setting the computer's clock

void Displays::lbGPSTimeDblClick()
{
    if (!in_.decoder.FixValid)
        return;
    ConfirmBox(prompter_, std::string(ClockQuestion), [this, alive = alive_](bool yes) {
        if (!*alive || !yes || !in_.decoder.FixValid)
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

void Displays::setMapService(std::string_view address) { mapService_ = MapServiceBase(address); }

void Displays::TBGmapClick()
{
    if (!in_.decoder.FixValid)
        return;
    if (mapService_.empty())
        mapService_ = std::string(DefaultMapService);
    // The RMC position; a receiver that has sent no RMC yet has the one the
    // navigation panel shows.
    const TRmcRecord& rmc = in_.decoder.Rmc;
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

void Displays::BuildSatelliteTable() { tarvos::BuildSatelliteTable(in_.decoder, Satellites); }

void Displays::SetSVChannel(int channels)
{
    Channels.ChannelCount = channels;
    showSatelliteChart();
}

void Displays::SetChartRoom(int fieldWidth)
{
    fieldWidth = std::clamp(fieldWidth, 1, 100000);
    if (fieldWidth == chartRoom_)
        return;
    chartRoom_ = fieldWidth;
    showSatelliteChart();
}

void Displays::UpdateSI()
{
    if (!in_.streamRecognised)
        return;
    Channels.Update(Satellites.InViewCount);
    showSatelliteChart();
}

void Displays::DrawSkyPlot()
{
    sky_.dgps = in_.decoder.Gga.FixQuality == 2;
    if (in_.streamRecognised)
        sky_.discs = skyDiscs_.Discs(Satellites, SkyPlotSystems);
    showSkyPlot();
}

void Displays::showCompass()
{
    Meter.Values.compassVisible = true;
    showMeter();
    SetCourseRowMode(CourseRowMode::Compass);
}

void Displays::showHeading(std::int32_t heading)
{
    // The arrow takes the same direction within one turn, so that no
    // number from the wire can overflow its drawing.
    Meter.Values.compassHeading = (heading % 360 + 360) % 360;
    showMeter();
    Navigation.Readouts.lbMN = IntText("MN:%3d", heading) + std::string(DegreeSign);
    showReadouts();
}

void Displays::ClearSatelliteView()
{
    Satellites = SatelliteTable{};
    showSatelliteChart();
    DrawSkyPlot();
}

} // namespace tarvos
