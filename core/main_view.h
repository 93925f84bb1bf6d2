// What the main window shows of the core's state. The window implements this
// interface and only draws; the core decides every text, colour and state.
#pragma once

#include "base/colour.h"
#include "base/vocabulary.h"

#include <array>
#include <string>
#include <vector>

namespace tarvos {

struct NavigationReadouts;
struct SpeedChartValues;
struct SatelliteChartValues;
struct SkyPlotValues;
struct MeterValues;
struct FmMonitorValues;
struct MotionInfoValues;
struct AccelerationHistory;

// Enablement and visibility of the main window's controls. The control
// states of the connection (disconnected, connected, paused) are computed
// on this record and handed to the window whole.
struct ControlStates {
    // Tool bar
    bool openEnabled = true;
    bool openDown = false;
    int openImage = 1;                 // 14 connecting, 0 connected, 1 disconnected
    std::string openHint = "Connect to GPS";
    bool pauseEnabled = false;
    bool pauseDown = false;
    int pauseImage = 2;
    std::string pauseHint = "Click to Pause";
    bool hotStartEnabled = false;
    bool coldStartEnabled = false;
    bool factoryEnabled = false;
    bool agpsEnabled = false;          // TBTP
    bool mapEnabled = false;           // TBGmap
    bool logEnabled = true;            // TBStartLog
    bool logDown = false;
    int logImage = 19;                 // 18 while logging, 19 idle
    std::string logHint = "Start to Log data";
    // Unit selector
    bool unitEnabled = false;
    // Baud rate selector: false while a port whose rate is set elsewhere (a
    // network source) is open; the selector then says it does not apply.
    bool rateApplies = true;
    // Command panel
    bool commandPanelEnabled = false;
    bool commandPanelVisible = false;
    bool commandBoxEnabled = false;
    Rgb commandBoxColor{192, 192, 192};
    bool sendEnabled = false;
    Rgb commandLabelColor{192, 192, 192};   // Label3DBorder1
    bool noChecksumChecked = false;          // ckNoCK, cleared at every connect and disconnect
    // FM/TMC panel and tuning controls
    bool fmTuningEnabled = false;
    bool fmTuningVisible = false;
    bool tmcPanelVisible = false;            // Panel13
    bool tmcInfoVisible = false;             // Panel22
    // Listing
    bool listingEnabled = true;
    bool loadLogVisible = true;              // popLoadLog
    friend bool operator==(const ControlStates&, const ControlStates&) = default;
};

// How the main window is laid out for the identified family.
struct FamilyLayout {
    bool agpsButtonVisible = false;       // TBTP: the receiver takes EPO data
    bool instrumentsVisible = true;       // Panel9 (satellites, sky plot, speed) and Panel10
    bool navigationPanelVisible = true;   // plNaviInfo
    bool tmcPanelVisible = false;         // Panel13, the FM/TMC monitor
    int tmcPanelHeight = 170;
    int windowHeight = 550;
    bool compassVisible = false;          // the compass meter and the motion-sensor window
    friend bool operator==(const FamilyLayout&, const FamilyLayout&) = default;
};

// The QC panel's production check of the firmware version.
struct QcInputs {
    bool panelVisible = false;            // plQC is shown
    bool checkVersion = false;            // ckChkVer
    std::string expectedVersion;          // edFwVer
    bool autoConnect = false;             // ckAutoConnect: connect to a port plugged in
};
enum class QcVerdict { Pass, Fail };

class MainView {
public:
    virtual ~MainView() = default;

    // Status bar panels 1..15 (panel 0 is the data lamp).
    virtual void setStatusText(int panel, const std::string& text) = 0;
    virtual void setStatusRaised(int panel, bool raised) = 0;
    // The data lamp in panel 0: connected, and lit while data flows.
    virtual void setDataLamp(bool connected, bool lit) = 0;
    virtual void setCaption(const std::string& caption) = 0;
    virtual void applyControls(const ControlStates& controls) = 0;

    // Port and baud selectors: the list and the selected index (-1 none).
    virtual void showPorts(const std::vector<std::string>& ports, int selected) = 0;
    virtual void showBaud(int selected) = 0;
    // Command box: text and history (newest first).
    virtual void showCommandBox(const std::string& text, const std::vector<std::string>& history) = 0;
    virtual void focusCommandBox() {}
    virtual void setQcPanelVisible(bool /*visible*/) {}
    virtual bool qcPanelVisible() const { return false; }
    // Window size, for the "FORM" command.
    virtual int windowWidth() const { return 0; }
    virtual int windowHeight() const { return 0; }
    virtual void openUrl(const std::string& /*url*/) {}

    // Identification: the layout for the family, the window suspended for
    // the customer edition, the QC panel's version and verdict.
    virtual void applyFamilyLayout(const FamilyLayout& /*layout*/) {}
    virtual void suspendWindow() {}               // height 550, no status bar, no listing menu
    virtual void endSuspension() {}               // the listing menu comes back
    virtual void setStatusBarVisible(bool /*visible*/) {}
    virtual QcInputs qcInputs() const { return {}; }
    virtual void showQcVersion(const std::string& /*version*/) {}      // lblFwVer
    virtual void showQcVerdict(QcVerdict /*verdict*/) {}               // lblPassFail
    virtual void clearQcPanel() {}                                     // at connect
    // The AGPS data dialog of an EPO-capable receiver.
    virtual void openAgpsDialog() {}

    // The NMEA listing changed (lines appended, trimmed or cleared): the
    // window refreshes its view of the listing. Called at most once per
    // drain, not per line.
    virtual void listingChanged() {}
    // Scroll to and select the last listing line.
    virtual void selectLastListingLine() {}

    // Displays reset at connect that the core holds no values for.
    virtual void resetDisplaysForConnect() {}
    // The signal chart's caption strip (Panel21), when a restart is sent.
    virtual void clearSignalChartCaption() {}
    // Every decoded sentence, after the displays have taken it.
    virtual void sentenceDecoded(TSentenceKind /*kind*/) {}

    // What the views show; each is called when its values changed.
    virtual void showNavigation(const NavigationReadouts& /*readouts*/) {}
    // The speed unit (0 KM, 1 ML, 2 NM): dial face, unit label and colours.
    virtual void showUnit(int /*unitIndex*/) {}
    virtual void showSpeedChart(const SpeedChartValues& /*chart*/) {}
    virtual void showSatelliteChart(const SatelliteChartValues& /*chart*/) {}
    virtual void showSkyPlot(const SkyPlotValues& /*sky*/) {}
    virtual void showMeter(const MeterValues& /*meter*/) {}
    virtual void copyToClipboard(const std::string& /*text*/) {}

    // The FM/RDS-TMC monitor's read-outs and spectrum.
    virtual void showFmMonitor(const FmMonitorValues& /*values*/) {}
    // The motion-sensor window: shown at the main window's right edge or
    // hidden; its information panel, charts and the 3D model's orientation
    // (row-major, rows 0-2 the model's axes in the scene).
    virtual void setMotionWindowVisible(bool /*visible*/) {}
    virtual void showMotionInfo(const MotionInfoValues& /*info*/) {}
    virtual void showAccelerationCharts(const AccelerationHistory& /*history*/) {}
    virtual void showAttitude(const std::array<std::array<float, 4>, 4>& /*model*/) {}

    // Port events: the USB connection info window shows the lines, the last
    // one selected.
    virtual void showUsbInfo(const std::vector<std::string>& /*lines*/) {}
    // The main window to the front (a port came or went).
    virtual void bringToFront() {}
    // The AGPS data dialog is open (the main window then stays behind it).
    virtual bool agpsDialogOpen() const { return false; }
};

} // namespace tarvos
