// The views' side of the core: the navigation panel, the satellite chart
// and grid, the sky plot and the speed instrument, when each is handed its
// values, and the user events on them. The values themselves are computed
// by the types in presentation/; the window is handed them when they change.
#pragma once

#include "base/clock_setter.h"
#include "base/prompter.h"
#include "base/scheduler.h"
#include "base/vocabulary.h"
#include "core/main_view.h"
#include "presentation/navigation_panel.h"
#include "presentation/satellite_view.h"
#include "presentation/speed_meter.h"
#include "util/helpers.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tarvos {

class Identification;
class TwsNMEA;
namespace testing {
class CoreAccess;
}

class Displays {
public:
    // What the views read of the connection, owned by the core.
    struct Reads {
        const TwsNMEA& decoder;
        const Identification& identification;
        const bool& portConnected;
        const bool& streamRecognised;
        const bool& paused;
    };
    // The environment's part: the computer's clock as UTC, the zone's bias
    // (none: the panel's default) and the clock setter (may be null).
    struct Environment {
        std::function<double()> utcNow;
        std::function<int(DateTime utc)> timeZoneBias;
        ClockSetter* clockSetter = nullptr;
    };

    // mapPosition is told whether the panel has a position for the web map
    // whenever the panel's update decides it.
    Displays(Scheduler& scheduler, Prompter& prompter, MainView& view, Reads reads, Environment environment,
             std::function<void(bool known)> mapPosition);
    ~Displays();
    Displays(const Displays&) = delete;
    Displays& operator=(const Displays&) = delete;

    // Once a second while identified: the panel, then the meters. True when
    // the panel took the sentences seen since its last update (none for the
    // tuner modules, which report no position).
    bool NavigationUpdate();
    void MeterUpdate();
    // The time labels right after an RMC, and from a GGA (or from a GNS
    // with kind GNS).
    void ShowRmcDateTime();
    void ShowGgaTime(TSentenceKind kind = TSentenceKind::GGA);
    // After a GGA the stamp others read is the computer's clock.
    void StampGgaArrival();
    // Time labels written during a drain are shown once its sentences are
    // all decoded.
    void showPendingReadouts();
    void SetCourseRowMode(CourseRowMode mode);
    // The satellite views: snapshot, chart and grid, sky plot.
    void BuildSatelliteTable();
    void UpdateSI();
    void SetSVChannel(int channels);
    void SetChartRoom(int fieldWidth);
    void DrawSkyPlot();
    void ClearSatelliteView();
    void setSkyPlotSystems(TConstellationMode systems) { SkyPlotSystems = systems; }
    // The compass receivers: the heading arrow on the speed instrument and
    // the heading and magnetic variation beside the course.
    void showCompass();
    // A heading from the motion sensor, on the arrow and the "MN:" label.
    void showHeading(std::int32_t heading);

    // A new connection: every view starts empty, the window's own too.
    void resetForConnect();
    // The views after the connection opened or ended (greyed without one).
    void showViewsConnected();
    // The connection ended: the views grey, the map has no position and
    // the sky plot is back to the systems of a receiver not yet known.
    void connectionEnded();

    // User events of the views.
    // True when the panel took the sentences seen (as NavigationUpdate).
    bool rgUNITClick(int index);
    void setShowDegMinSec(bool on);
    void setDecimalSeparator(char separator);
    void ToggleCoordinateFormat();
    void CopyPositionToClipboard();
    void ToggleSpeedChart();
    void lblMaxSpeedDblClick();
    void lbGPSTimeDblClick();
    void TBGmapClick();
    NaviLayout LayoutNaviPanel(int naviHeight, int panel10Height) const;
    void setMapService(std::string_view address);
    const std::string& mapService() const { return mapService_; }

    const NavigationPanel& navigation() const { return Navigation; }
    const SatelliteTable& satellites() const { return Satellites; }
    const SpeedMeter& meter() const { return Meter; }
    bool mapPositionKnown() const { return MapPositionKnown; }
    // The GPS time the panel last took while the fix is valid, else the
    // computer's clock.
    DateTime referenceTime() const;

private:
    friend class testing::CoreAccess;

    void showReadouts();
    void showSpeedChart();
    void showSatelliteChart();
    void showSkyPlot();
    void showMeter();
    void setMapPosition(bool known);
    TChipFamily family() const;

    Scheduler& scheduler_;
    Prompter& prompter_;
    MainView& view_;
    Reads in_;
    std::function<double()> utcNow_;
    ClockSetter* clockSetter_;
    std::function<void(bool)> mapPositionChanged_;

    NavigationPanel Navigation;
    SatelliteTable Satellites;
    ChannelCountRule Channels;
    TConstellationMode SkyPlotSystems = TConstellationMode::ALL;
    SpeedMeter Meter;
    bool MapPositionKnown = false;
    std::string mapService_;
    // The last GPS date-time from an RMC and when it arrived, for setting
    // the clock.
    DateTime gpsStampTime_ = 0;
    std::int64_t gpsStampTick_ = 0;
    SkyPlotValues sky_;
    SkyDiscPlacer skyDiscs_;
    // What the views were last handed, so that unchanged values are not
    // handed again.
    NavigationReadouts shownReadouts_;
    SpeedChartValues shownChart_;
    SatelliteChartValues shownSatellites_;
    int chartRoom_ = ChartFieldWidth;
    SkyPlotValues shownSky_;
    MeterValues shownMeter_;
    bool viewsShown_ = false;
    bool readoutsPending_ = false;   // time labels written during a drain
    // Alive token for the clock question's answer, which may outlive the part.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tarvos
