// The main window TFrmTarvos: shows what the engine (TarvosCore) says and
// hands the user's clicks and edits to it. It creates the engine, reads the
// settings at first show, lays out the top bar at each activation and runs
// the orderly close (disconnect, save the settings, stop the timers).
#pragma once

#include "core/main_view.h"
#include "base/settings.h"
#include "families/restart_kind.h"

#include <QMainWindow>
#include <QPixmap>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QToolBar;
class QToolButton;

namespace tarvos {

class ClockSetter;
struct CoreEnvironment;
class FmMonitorPanel;
class FmSpinBox;
class ListingDockSite;
class PortWatcher;
class TfrmGS;
class TInfoUSB;
class TTarvosAboutBox;
class NaviInfoPanel;
class NmeaListingView;
class QtClockSetter;
class SatellitePanel;
class SkyPlotView;
class StatisticsWindow;
class CompareWindow;
class SpeedInstrument;
class PortList;
class Prompter;
class QtDownloader;
class QtPrompter;
class TfmEPO;
class Scheduler;
class SerialPort;
class TarvosCore;
class TLogReplay;
class TReplaySwitchPort;
class TwsNMEA;

// What the window is built on; everything here outlives the window.
struct MainWindowEnvironment {
    Scheduler& scheduler;
    SerialPort& port;
    TwsNMEA& decoder;
    PortList& portList;
    // Where the settings file is and whether saving and logging are allowed.
    SettingsPlace settings;
    // Folder of the program file, ending in "/" (start folder of "Load NMEA Log").
    std::string programFolder;
    // Folder the log's save dialog proposes first, ending in "/"; empty: the
    // program's folder when it takes files, else the home folder.
    std::string logFolder{};
    // Folder for the EPO reply file; empty: the current folder, then the
    // temporary one.
    std::string cacheFolder{};
    // Null: the window's own message boxes.
    Prompter* prompter = nullptr;
    // Null: the system's time service.
    ClockSetter* clockSetter = nullptr;
    // Tells when serial devices come and go; null: the port list changes
    // only when the selector drops down.
    PortWatcher* portWatcher = nullptr;
    // From the command line: select these and connect at first show.
    std::optional<std::string> startPort;
    std::optional<std::string> startBaud;
    // False: the port and rate of this run are not written to the settings
    // file (the demo's temporary terminal).
    bool savePortAndRate = true;
    // From the command line: play this log into the views at first show, at
    // this speed (0: as fast as possible); open the statistics window too.
    std::optional<std::string> replayLog{};
    double replaySpeed = 1;
    bool showStatistics = false;
    // From the command line: the compare window opens on this second receiver
    // (at startBaud, or 9600) at first show.
    std::optional<std::string> startCompare = std::nullopt;
    // The compare window's second receiver's line; null: one of its own.
    SerialPort* comparePort = nullptr;
};

class TFrmTarvos : public QMainWindow, public MainView {
    Q_OBJECT
public:
    static constexpr int WindowWidth = 952;
    static constexpr int WindowHeight = 720;
    static constexpr int PanelsWidth = 945;
    static constexpr int MinimumWindowHeight = 400;
    static constexpr int StatusPanelCount = 16;

    explicit TFrmTarvos(MainWindowEnvironment env, QWidget* parent = nullptr);
    ~TFrmTarvos() override;

    TarvosCore& core() { return *core_; }
    NmeaListingView& listing() { return *lbxNMEA; }

    // The last chance before the program quits (session end, a quit that did
    // not come through the window): disconnects, saves the settings and a
    // running log at once, without questions. Does nothing once the close
    // has finished.
    void shutdownNow();
    bool closeFinished() const { return closeStage_ == CloseStage::Done; }

    // "Load NMEA Log" with the file chosen: the listing becomes the file's
    // lines and its full path. The file is read and cut into lines on a
    // worker thread, with a progress box for large files; done(false) after
    // an error box when it cannot be read.
    void loadListingFile(const QString& path, std::function<void(bool)> done = {});

    // "Load NMEA Log" asks, once the file is chosen, whether it goes into the
    // listing only (the default) or is played into every view.
    enum class LoadLogMode { Listing, Replay };
    void loadLogChosen(const QString& path, LoadLogMode mode);
    // Plays the log into every view, as if a receiver sent it, at speed (1:
    // the log's own pace; 0: as fast as possible); the replay bar shows while
    // it runs. done(false) after an error box when the log cannot be read,
    // is empty, or a receiver is connected. A disconnect ends the replay.
    void startReplay(const QString& path, double speed = 1, std::function<void(bool)> done = {});
    bool replaying() const { return replayActive_; }
    TLogReplay& replay() { return *replay_; }
    QToolBar& replayBar() { return *replayBar_; }

    int unitIndex() const;
    NaviInfoPanel& navigationPanel() { return *plNaviInfo; }
    SatellitePanel& satellitePanel() { return *satellites_; }
    SkyPlotView& skyPlot() { return *skyPlot_; }
    SpeedInstrument& speedInstrument() { return *instrument_; }
    QString statusText(int panel) const;
    FmMonitorPanel& fmMonitor() { return *fmMonitor_; }
    FmSpinBox& fmTuning() { return *SEFM; }
    TfrmGS& motionWindow() { return *frmGS_; }
    TInfoUSB& usbInfoWindow() { return *infoUsb_; }
    TTarvosAboutBox& aboutBox() { return *aboutBox_; }
    int statusPanelWidth(int panel) const;

    // --- MainView ---
    void setStatusText(int panel, const std::string& text) override;
    void setStatusRaised(int panel, bool raised) override;
    void setDataLamp(bool connected, bool lit) override;
    void setCaption(const std::string& caption) override;
    void applyControls(const ControlStates& controls) override;
    void showPorts(const std::vector<std::string>& ports, int selected) override;
    void showBaud(int selected) override;
    void showCommandBox(const std::string& text, const std::vector<std::string>& history) override;
    void focusCommandBox() override;
    void setQcPanelVisible(bool visible) override;
    bool qcPanelVisible() const override;
    int windowWidth() const override { return width(); }
    int windowHeight() const override { return height(); }
    void openUrl(const std::string& url) override;
    void listingChanged() override;
    void selectLastListingLine() override;
    void showNavigation(const NavigationReadouts& readouts) override;
    void showUnit(int unitIndex) override;
    void showSpeedChart(const SpeedChartValues& chart) override;
    void showSatelliteChart(const SatelliteChartValues& chart) override;
    void showSkyPlot(const SkyPlotValues& sky) override;
    void showMeter(const MeterValues& meter) override;
    void copyToClipboard(const std::string& text) override;
    void applyFamilyLayout(const FamilyLayout& layout) override;
    void suspendWindow() override;
    void endSuspension() override;
    void setStatusBarVisible(bool visible) override;
    QcInputs qcInputs() const override;
    void showQcVersion(const std::string& version) override;
    void showQcVerdict(QcVerdict verdict) override;
    void clearQcPanel() override;
    void openAgpsDialog() override;
    // The AGPS dialog, once it has been opened.
    TfmEPO* agpsDialog() { return fmEPO_; }
    void showFmMonitor(const FmMonitorValues& values) override;
    void setMotionWindowVisible(bool visible) override;
    void showMotionInfo(const MotionInfoValues& info) override;
    void showAccelerationCharts(const AccelerationHistory& history) override;
    void showAttitude(const std::array<std::array<float, 4>, 4>& model) override;
    void showUsbInfo(const std::vector<std::string>& lines) override;
    void bringToFront() override;
    void sentenceDecoded(TSentenceKind kind) override;

    // The statistics window (the listing's menu, Ctrl+Shift+S).
    StatisticsWindow& statistics() { return *statistics_; }
    void showStatistics();
    // The compare window (the listing's menu, Ctrl+Shift+C).
    CompareWindow& compare() { return *compare_; }
    void showCompare();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void setWindowSize(int height, bool creating);
    void shareExtraSpace();
    void placeTopBar();
    void fitUnitButtons();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class CloseStage { Open, Running, Done };

    // What the core is handed at construction: the system's clocks, ports and watcher.
    CoreEnvironment coreEnvironment();
    void buildWidgets();
    void buildTopBar(QWidget* panel2);
    void buildInstrumentRow(QWidget* panel2);
    void buildLowerArea(QWidget* panel2);
    void buildStatusBar();
    void FormCreate();
    void FormShow();
    void FormActivate();
    void finishClose();
    void saveSettings();
    void commandEntered();
    void sendClicked();
    void loadLogClicked();
    void lblFwVerDblClick();
    void tuneClicked();
    void buildReplayBar();
    void showReplayState();
    void replaySought(int epoch);
    void finishReplay();

    MainWindowEnvironment env_;
    std::unique_ptr<QtPrompter> ownPrompter_;
    std::unique_ptr<QtDownloader> downloader_;
    QtClockSetter* ownClockSetter_ = nullptr;
    // The core reads from the live port or, while a log plays, the replay.
    std::unique_ptr<TLogReplay> replay_;
    std::unique_ptr<TReplaySwitchPort> port_;
    std::unique_ptr<TarvosCore> core_;
    TfmEPO* fmEPO_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool shown_ = false;
    CloseStage closeStage_ = CloseStage::Open;
    bool loggingAvailable_ = true;
    bool logClickCtrl_ = false;

    // Widgets, named as the rest of the program knows them.
    QWidget* Panel2 = nullptr;
    QFrame* Panel11 = nullptr;
    QGroupBox* gbxCOMSetting = nullptr;
    QComboBox* cbGPSCOM = nullptr;
    QComboBox* cbCOMBR = nullptr;
    QWidget* ToolBar1 = nullptr;
    QToolButton* TBOpen = nullptr;
    QToolButton* TBPause = nullptr;
    QToolButton* TBHotStart = nullptr;
    QToolButton* TBColdStart = nullptr;
    QToolButton* TBFactory = nullptr;
    StatisticsWindow* statistics_ = nullptr;
    CompareWindow* compare_ = nullptr;
    void restartSentToStatistics(TRestartKind kind);
    QToolButton* TBStartLog = nullptr;
    QToolButton* TBTP = nullptr;
    QToolButton* TBGmap = nullptr;
    QToolButton* TBAbout = nullptr;
    QGroupBox* rgUNIT = nullptr;
    QButtonGroup* unitButtons_ = nullptr;
    QLabel* ImgLogo = nullptr;
    QFrame* Panel9 = nullptr;
    QSize familySize_;     // the size the receiver's layout last gave the window
    int baseHeight_ = 550; // the least height the window takes
    QFrame* Panel5 = nullptr;
    QFrame* Panel6 = nullptr;
    QFrame* Panel3 = nullptr;
    QFrame* Panel13 = nullptr;
    FmMonitorPanel* fmMonitor_ = nullptr;
    QWidget* Panel17 = nullptr;
    QFrame* Panel7 = nullptr;
    QLabel* Label3DBorder1 = nullptr;
    QComboBox* cbCOMMAND = nullptr;
    QPushButton* btnCMDSend = nullptr;
    QCheckBox* ckNoData = nullptr;
    QCheckBox* ckNoCK = nullptr;
    QFrame* Panel22 = nullptr;
    FmSpinBox* SEFM = nullptr;
    QPushButton* Button6 = nullptr;
    QPushButton* Button8 = nullptr;
    QPushButton* Button5 = nullptr;
    QWidget* Panel12 = nullptr;
    ListingDockSite* plNMEA = nullptr;
    QFrame* plQC = nullptr;
    QLabel* lblFwVer = nullptr;
    QLineEdit* edFwVer = nullptr;
    QCheckBox* ckChkVer = nullptr;
    QLabel* lblPassFail = nullptr;
    QCheckBox* ckAutoConnect = nullptr;
    NmeaListingView* lbxNMEA = nullptr;
    NaviInfoPanel* plNaviInfo = nullptr;
    SatellitePanel* satellites_ = nullptr;
    SkyPlotView* skyPlot_ = nullptr;
    SpeedInstrument* instrument_ = nullptr;
    TfrmGS* frmGS_ = nullptr;
    TInfoUSB* infoUsb_ = nullptr;
    TTarvosAboutBox* aboutBox_ = nullptr;
    std::array<QLabel*, StatusPanelCount> statusPanels_{};
    QLabel* connectionLamp_ = nullptr;
    QLabel* dataLamp_ = nullptr;
    std::optional<std::pair<bool, bool>> lamps_;   // connected, lit
    std::array<QPixmap, 4> lampPictures_;          // connection off, on; data off, on

    // The replay bar: play/pause, speed, position, the log's time.
    QToolBar* replayBar_ = nullptr;
    QToolButton* replayPlay_ = nullptr;
    QComboBox* replaySpeed_ = nullptr;
    QSlider* replaySlider_ = nullptr;
    QLabel* replayTime_ = nullptr;
    bool replayActive_ = false;
    QString replayPath_;
    std::string portBeforeReplay_;   // the selection the replay took the place of
};

} // namespace tarvos
