// A main window for tests: keeps what the core shows.
#pragma once

#include "core/main_view.h"
#include "presentation/fm_monitor.h"
#include "presentation/motion_sensor.h"
#include "presentation/navigation_panel.h"
#include "presentation/satellite_view.h"
#include "presentation/speed_meter.h"

#include <array>
#include <string>
#include <vector>

namespace tarvos::testing {

// Keeps the last value of every show call, with counters, so a test can check both what the core
// showed and how often.
class FakeMainView : public MainView {
public:
    // One slot per status panel, indexed directly by the panel number the core passes.
    std::array<std::string, 16> status;
    std::array<bool, 16> raised{};
    bool lampConnected = false;
    bool lampLit = false;
    std::string caption;
    ControlStates controls;
    std::vector<std::string> ports;
    int selectedPort = -1;
    int selectedBaud = -1;
    std::string commandText;
    std::vector<std::string> history;
    bool qcVisible = false;
    std::vector<std::string> urls;
    int listingChanges = 0;
    // Every decoded sentence kind, in the order reported.
    std::vector<TSentenceKind> decodedKinds;
    // The views' values as last handed over, and how often.
    NavigationReadouts navigation;
    int navigationShown = 0;
    int unit = -1;
    SpeedChartValues speedChart;
    SatelliteChartValues satellites;
    int satellitesShown = 0;
    int satelliteClears = 0;   // satellites shown, then none
    SkyPlotValues sky;
    int skyShown = 0;
    MeterValues meter;
    int meterShown = 0;
    std::string clipboard;
    std::vector<FamilyLayout> layouts;
    int suspended = 0;
    bool statusBarVisible = true;
    QcInputs qc;
    std::string qcVersion;
    std::vector<QcVerdict> qcVerdicts;
    int agpsDialogs = 0;
    FmMonitorValues fm;
    int fmShown = 0;
    bool motionWindowVisible = false;
    std::vector<bool> motionWindowShows;   // every show and hide, in order
    MotionInfoValues motionInfo;
    int motionInfoShown = 0;
    AccelerationHistory charts;
    int chartsShown = 0;
    // Starts as the identity matrix, so a test can tell whether showAttitude has been called yet.
    Matrix4 attitude = Identity4;
    int attitudeShown = 0;
    std::vector<std::string> usbInfo;      // the USB info window's lines as last shown
    int usbInfoShown = 0;
    int broughtToFront = 0;
    bool agpsOpen = false;

    void setStatusText(int panel, const std::string& text) override { status[panel] = text; }
    void setStatusRaised(int panel, bool up) override { raised[panel] = up; }
    void setDataLamp(bool connected, bool lit) override
    {
        lampConnected = connected;
        lampLit = lit;
    }
    void setCaption(const std::string& text) override { caption = text; }
    void applyControls(const ControlStates& c) override { controls = c; }
    void showPorts(const std::vector<std::string>& list, int selected) override
    {
        ports = list;
        selectedPort = selected;
    }
    void showBaud(int selected) override { selectedBaud = selected; }
    void showCommandBox(const std::string& text, const std::vector<std::string>& h) override
    {
        commandText = text;
        history = h;
    }
    void setQcPanelVisible(bool v) override { qcVisible = v; }
    bool qcPanelVisible() const override { return qcVisible; }
    // A fixed window size, so any layout the core derives from it comes out the same on every run.
    int windowWidth() const override { return 952; }
    int windowHeight() const override { return 700; }
    void openUrl(const std::string& url) override { urls.push_back(url); }
    void listingChanged() override { ++listingChanges; }
    void sentenceDecoded(TSentenceKind kind) override { decodedKinds.push_back(kind); }
    void showNavigation(const NavigationReadouts& r) override
    {
        navigation = r;
        ++navigationShown;
    }
    void showUnit(int index) override { unit = index; }
    void showSpeedChart(const SpeedChartValues& c) override { speedChart = c; }
    void showSatelliteChart(const SatelliteChartValues& c) override
    {
        // Counts a clear only on a change from satellites to none. If the first column held a
        // satellite before and the new chart is empty or its first column holds none, the counter
        // goes up by one; a second empty chart adds nothing, because the previous chart had no
        // satellite either.
        const bool hadSatellites = !satellites.columns.empty() && satellites.columns[0].satellite;
        satellites = c;
        ++satellitesShown;
        if (hadSatellites && (c.columns.empty() || !c.columns[0].satellite))
            ++satelliteClears;
    }
    void showSkyPlot(const SkyPlotValues& s) override
    {
        sky = s;
        ++skyShown;
    }
    void showMeter(const MeterValues& m) override
    {
        meter = m;
        ++meterShown;
    }
    void copyToClipboard(const std::string& text) override { clipboard = text; }
    void applyFamilyLayout(const FamilyLayout& layout) override { layouts.push_back(layout); }
    // Hiding the window also hides the status bar, and only setStatusBarVisible shows it again.
    void suspendWindow() override
    {
        ++suspended;
        statusBarVisible = false;
    }
    void setStatusBarVisible(bool visible) override { statusBarVisible = visible; }
    // Returns the inputs the test put in qc, but takes panelVisible from qcVisible, so visibility
    // follows setQcPanelVisible whatever qc holds.
    QcInputs qcInputs() const override
    {
        QcInputs in = qc;
        in.panelVisible = qcVisible;
        return in;
    }
    void showQcVersion(const std::string& version) override { qcVersion = version; }
    void showQcVerdict(QcVerdict verdict) override { qcVerdicts.push_back(verdict); }
    // Clears both the version and every verdict, so a test sees an empty panel after a reset.
    void clearQcPanel() override
    {
        qcVersion.clear();
        qcVerdicts.clear();
    }
    // Only counts; agpsOpen is not changed here, so a test that wants the dialog to read as open
    // sets agpsOpen itself.
    void openAgpsDialog() override { ++agpsDialogs; }
    void showFmMonitor(const FmMonitorValues& v) override
    {
        fm = v;
        ++fmShown;
    }
    // Records every call, repeats included, so a test can check the order of shows and hides, not
    // just the final state.
    void setMotionWindowVisible(bool visible) override
    {
        motionWindowVisible = visible;
        motionWindowShows.push_back(visible);
    }
    void showMotionInfo(const MotionInfoValues& info) override
    {
        motionInfo = info;
        ++motionInfoShown;
    }
    void showAccelerationCharts(const AccelerationHistory& h) override
    {
        charts = h;
        ++chartsShown;
    }
    void showAttitude(const std::array<std::array<float, 4>, 4>& model) override
    {
        attitude = model;
        ++attitudeShown;
    }
    // The USB window's lines are replaced as a whole on each show.
    void showUsbInfo(const std::vector<std::string>& lines) override
    {
        usbInfo = lines;
        ++usbInfoShown;
    }
    void bringToFront() override { ++broughtToFront; }
    bool agpsDialogOpen() const override { return agpsOpen; }
};

} // namespace tarvos::testing
