// The main window's logic without the window: connection control, the
// receive ring and sentence splitter, the router, the one-second supervisor,
// the command transmitter and the data log. Everything runs on the event thread, driven by
// the scheduler's timers and the serial port's received event; the window
// observes through MainView and answers questions through the Prompter.
#pragma once

#include "base/clock_setter.h"
#include "core/core_environment.h"
#include "core/hooks.h"
#include "core/link.h"
#include "core/main_view.h"
#include "base/port_watcher.h"
#include "base/prompter.h"
#include "base/scheduler.h"
#include "base/serial_port.h"
#include "base/step_timers.h"
#include "base/vocabulary.h"
#include "families/agps_update.h"
#include "families/epo_transfer.h"
#include "families/identification.h"
#include "families/restart_timing.h"
#include "families/sirf_version_query.h"
#include "presentation/fm_monitor.h"
#include "presentation/motion_sensor.h"
#include "presentation/navigation_panel.h"
#include "presentation/satellite_view.h"
#include "presentation/speed_meter.h"
#include "presentation/usb_info.h"
#include "logging/data_logger.h"
#include "receive/baud_detection.h"
#include "receive/listing.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvos {

class TwsNMEA;
namespace testing {
class CoreAccess;
}

class TarvosCore : private IdentificationHost,
                   private SirfVersionQueryHost,
                   private EpoTransferHost,
                   private AgpsHost {
public:
    static constexpr int RxRingSize = Link::RingSize;
    static constexpr int UbxSilenceLimit = 6;
    // Longest unfinished text kept from one second to the next (its start).
    static constexpr std::size_t PendingTextLimit = 512;
    // While data streams in, the listing view is told of new lines at most
    // this often: the once-a-second step scrolls to them anyway, and until
    // then they lie below the visible lines (only the scroll bar would be
    // redrawn, and that is the costliest part). The program's own lines and
    // the user's actions show at once.
    static constexpr int ListingRefreshMs = 1000;

    TarvosCore(Scheduler& scheduler, SerialPort& port, Prompter& prompter, MainView& view, TwsNMEA& decoder,
               CoreEnvironment environment = {});
    ~TarvosCore();
    TarvosCore(const TarvosCore&) = delete;
    TarvosCore& operator=(const TarvosCore&) = delete;


    // --- selectors and command box (the window reports user edits) ---
    void setPortList(std::vector<std::string> ports, int selected);
    void selectPort(int index);
    void selectPortByName(const std::string& name);    // no selection when absent
    void selectBaud(int index);                        // -1: no selection
    void selectBaudByText(const std::string& text);    // no selection when absent
    const std::vector<std::string>& portList() const { return ports_; }
    int selectedPort() const { return portIndex_; }
    int selectedBaud() const { return baudIndex_; }
    std::string selectedPortName() const;
    void setCommandText(const std::string& text) { commandText_ = text; }
    const std::string& commandText() const { return commandText_; }
    void setCommandHistory(std::vector<std::string> history);
    const std::vector<std::string>& commandHistory() const { return history_; }
    void setNoDataBypass(bool on) { ckNoData_ = on; }   // "bypass no data"
    void setNoChecksum(bool on) { Controls.noChecksumChecked = on; }   // "No_checksum"
    bool noDataBypass() const { return ckNoData_; }
    void setAccessWord(std::string word) { accessWord_ = std::move(word); }
    void setLoggingAvailable(bool on);

    // --- connection control ---
    // The connect button: connects when disconnected, else disconnects;
    // done runs when the click has finished (after its closing pause).
    void TBOpenClick(std::function<void()> done = {});
    // The connection opens, or ends, as the button does when it shows that
    // action. When it already is so by the time a click may run, nothing
    // happens and done runs at once.
    void connectReceiver(std::function<void()> done = {});
    void disconnectReceiver(std::function<void()> done = {});
    void TBPauseClick(bool down);
    bool ConnectPort();
    void ClosePort();
    bool OpenPort(const std::string& name, int baud);
    void StopReceiveTimers();
    void StartReceiveTimers();
    void SetDisconnectedControls();
    void SetConnectedControls();
    void SetPausedControls();
    bool clickInProgress() const { return clickBusy_; }

    // --- receive path ---
    void OnSerialRxChar(int count);
    void TimerCTimer();
    void SplitAndDispatch();
    bool RouteSentence(std::string_view sentence);
    void TmGPSDataTimer();
    // The stream jumps (a replay moved to another point): bytes received but
    // not yet split belong to the old point and are dropped.
    void DropReceivedBytes();

    // --- supervisor ---
    void Tm1sTimer();
    bool FindValidSentence();
    void ListingAndLogTick();
    void TrimListing();

    // --- receiver families ---
    // The stream is identified: coloured listing, connected controls, and a
    // bare line end to a receiver of a known family.
    void FinishIdentification();
    // The restart buttons and the AGPS button.
    void TBHotStartClick() { SendRestart(TRestartKind::Hot); }
    void TBColdStartClick() { SendRestart(TRestartKind::Cold); }
    void TBFactoryClick() { SendRestart(TRestartKind::Factory); }
    void SendRestart(TRestartKind kind);
    void TBTPClick();
    // The receiver's rate is not known (a check started without one): the
    // open port searches the rates as after a factory reset. Only while
    // connected.
    void StartRateSearch();
    // The state machines, for anyone who observes the receiver without a
    // window: identified? family? version text? time to fix? rate found?
    const Identification& identification() const { return identification_; }
    // The receiver's family (kept by the identification; unknown from a
    // connect until identified, kept after a disconnect).
    TChipFamily chipFamily() const { return identification_.family(); }
    const RestartTiming& restartTiming() const { return restart_; }
    const BaudDetection& baudDetection() const { return baud_; }
    const SirfVersionQuery& sirfVersionQuery() const { return sirfQuery_; }
    // The AGPS data update of MTK receivers and its EPO upload; usable
    // without the dialog (see agps_update.h and epo_transfer.h).
    AgpsUpdate& agps() { return agps_; }
    EpoTransfer& epoTransfer() override { return epoTransfer_; }

    // --- commands ---
    bool SendText(std::string_view text);
    void SendCommandLine();
    void cbCOMMANDEnter();          // Enter in the command box
    void SendTmcCommand(std::string_view text);
    void ImgLogoMouseDown(bool ctrlHeld);
    void AddListingLine(std::string_view text);
    void popClearClick();
    // "Load NMEA Log": the listing becomes the file's lines (SplitLogLines)
    // and, last and selected, the file's path. Only while disconnected; the
    // next Clear or connect gives the memory back.
    bool LoadListing(LoadedLog log, const std::string& path);

    // --- views (navigation panel, satellite chart and grid, sky plot,
    //     speed instrument, web map); presentation.cpp ---
    // Once a second while identified: the panel, then the meters.
    void NavigationUpdate();
    void MeterUpdate();
    // The time labels right after an RMC or a GGA.
    void ShowRmcDateTime();
    // The time labels from a GGA, or from a GNS with kind GNS.
    void ShowGgaTime(TSentenceKind kind = TSentenceKind::GGA);
    void SetCourseRowMode(CourseRowMode mode);
    // The satellite views: snapshot, chart and grid, sky plot.
    void BuildSatelliteTable();
    void UpdateSI();
    void SetSVChannel(int channels);
    // The width the signal chart's field has on screen: the chart lays its
    // columns out for it.
    void SetChartRoom(int fieldWidth);
    void DrawSkyPlot();
    void ClearSatelliteView();
    // User events of the views.
    void rgUNITClick(int index);
    void setShowDegMinSec(bool on);
    void ToggleCoordinateFormat();      // double-click on a coordinate
    void CopyPositionToClipboard();     // double-click on a coordinate caption
    void ToggleSpeedChart();            // double-click on the speed row or the chart
    void lblMaxSpeedDblClick();
    void lbGPSTimeDblClick();           // set the computer's clock from GPS time
    void TBGmapClick();
    void Label23MouseUp();
    void Button5Click(const std::vector<NaviChild>& children);
    // Placement of the panel's read-outs for the panel's height.
    NaviLayout LayoutNaviPanel(int naviHeight, int panel10Height) const;
    void setMapService(std::string_view address);
    const std::string& mapService() const { return mapService_; }
    // Numbers in the views use this decimal separator.
    void setDecimalSeparator(char separator);

    // --- FM/RDS-TMC monitor (instruments.cpp) ---
    // A routed sentence while the monitor is shown.
    void ProcessTmcSentence(std::string_view s);
    // The tuning tool bar: search down, stay, search up.
    void TBLClick() { SendTmcCommand(FmSearchDownCommand); }
    void TBONClick() { SendTmcCommand(FmStayCommand); }
    void TBRClick() { SendTmcCommand(FmSearchUpCommand); }
    // " Tune to " (and Enter in the spin edit) with the value entered: the
    // value is brought into the spin edit's range and sent. Returns the value
    // the spin edit then shows; none (and nothing sent) while the port is closed.
    std::optional<int> Button6Click(std::int64_t value);
    void Button8Click();   // "Auto"

    // --- motion sensor (instruments.cpp) ---
    // Every routed sentence: the "$PVZR,245" heading and attitude sentences.
    void RouteMotionSentence(std::string_view s);
    // The heading on the compass arrow and the panel's "MN:" label; the
    // information panel and charts while the motion window is shown.
    void ShowHeading(std::string_view s);
    void ApplyAttitude(std::string_view s);

    // --- port discovery and hot-plug (ports.cpp) ---
    // The port list at start; also the list that later changes are compared with.
    void ListSerialPortsAtStart();
    // A device came or went: the list again, and a report when it changed.
    void OnDeviceChange();
    // The port selector drops down: the list again, the selection kept.
    void cbGPSCOMDropDown();
    // The USB connection info window: OK empties its list; activation shows
    // the latest event when the list is empty.
    void UsbInfoOk();
    void UsbInfoActivate();

    // The maker's web site (the logo and the About box).
    void setMakerWebSite(std::string_view address);
    const std::string& makerWebSite() const { return makerWebSite_; }

    // --- data logging ---
    // The log button (no action where logging is unavailable).
    void TBStartLogClick(bool ctrlHeld);
    // Identification has finished: the log button is enabled (again).
    void ReceiverIdentified();
    // The binary capture's header: "[port @ baud bps]==[caption from its
    // ninth character]== " and two CR LF; none until the receiver is identified.
    std::optional<std::string> CaptureHeader() const;

    // The program's exit: the log's question whether to stop, then done;
    // and a log still running finished at once.
    void QuitLogQuestion(std::function<void()> done);
    void FinishLogNow();

    // --- what the window and the tools observe ---
    bool portConnected() const override { return PortConnected; }
    bool paused() const { return Paused; }
    TProtocolKind currentProtocol() const { return CurrentProtocol; }
    TEdition currentEdition() const { return CurrentEdition; }
    bool streamRecognised() const override { return StreamRecognised; }
    bool timersStopped() const { return TimersStopped; }
    int secondsConnected() const override { return SecondsConnected; }
    const NavigationPanel& navigation() const { return Navigation; }
    const SatelliteTable& satellites() const { return Satellites; }
    const SpeedMeter& meter() const { return Meter; }
    const ListingBuffer& listing() const { return Listing; }
    const DataLogger& dataLog() const { return Log; }
    const ControlStates& controls() const { return Controls; }
    const TwsNMEA& decoder() const { return NmeaDecoder; }
    const SerialPort& port() const { return Port; }
    const TmcMonitor& fm() const { return Fm; }
    const MotionSensor& motion() const { return Motion; }
    bool motionWindowVisible() const { return MotionWindowVisible; }
    const std::vector<std::string>& lastPorts() const { return LastPorts; }   // the list as last reported
    const UsbConnectionInfo& usbInfo() const { return UsbInfo; }
    Timer& timerC() { return timerC_; }
    Timer& tm1s() { return tm1s_; }
    Timer& tmGpsData() { return tmGpsData_; }
    const std::string& statusText(int panel) const { return status_[panel]; }
    const std::string& caption() const { return caption_; }

private:
    friend class testing::CoreAccess;

    // --- shared state (names as the rest of the core uses them) ---
    bool PortConnected = false;
    bool Paused = false;
    TProtocolKind CurrentProtocol = TProtocolKind::Unknow;
    TEdition CurrentEdition = TEdition::Kestrin;
    bool StreamRecognised = false;
    bool TimersStopped = true;
    std::string ReceiveText;
    std::size_t ReceiveTextLength = 0;
    int SecondsConnected = 0;
    int SilentSeconds = 0;
    int ReconnectCount = 0;
    int IdleTicks = 0;
    bool NewData = false;
    int ListingQuietUntil = 5;
    bool SentenceSinceTick = false;
    std::int64_t LastSatelliteRefresh = 0;
    bool TmcReceiver = false;
    bool CommandPanelUnlocked = false;
    // EASY query schedule
    int EasyQueryTick = 0;
    bool EasyQueryPending = false;
    int EasyQueryDeadline = 0;
    // Scheduled display reset after a restart command
    bool StSatelliteResetPending = false;
    int StSatelliteResetTick = 0;
    bool MapPositionKnown = false;

    // What the views show.
    NavigationPanel Navigation;
    SatelliteTable Satellites;
    ChannelCountRule Channels;
    TConstellationMode SkyPlotSystems = TConstellationMode::ALL;
    SpeedMeter Meter;

    ListingBuffer Listing;
    DataLogger Log;
    ControlStates Controls;
    TwsNMEA& NmeaDecoder;
    SerialPort& Port;

    TmcMonitor Fm;
    MotionSensor Motion;
    bool MotionWindowVisible = false;
    std::vector<std::string> LastPorts;
    UsbConnectionInfo UsbInfo;
    // The environment handed in at construction.
    std::function<double()> utcNow;
    std::function<std::vector<std::string>()> listPorts;

    void setStatus(int panel, std::string text);
    void setCaption(std::string text);
    void applyControls();
    void resetConnectionCounters();
    enum class LinkRequest { Toggle, Connect, Disconnect };
    void requestLink(LinkRequest request, std::function<void()> done);
    void endConnectionState();
    void disconnectAction();
    void connectAction();
    void finishClick(std::function<void()> done);
    void recogniseNmea();
    void baudDetectionCheck();
    void silenceWatch();
    void sirfBinaryQuestion();
    void restartBannerCheck(std::string_view sentence);
    void easyReply(std::string_view sentence);
    void dropToRateSearch();
    void stFactorySequence();
    void endPortSequences();
    void applyFamilyLayout(const VersionReply& reply);
    void qcVerdict(bool identified);

    // IdentificationHost
    bool supervisorRunning() const override { return tm1s_.running(); }
    bool sendBytes(std::string_view bytes) override { return SendText(bytes); }
    void querySirfVersion(std::function<void(std::optional<std::string>)> done) override;
    void receiverSuspended() override;
    void familyFound(const VersionReply& reply) override;
    void identificationSettled(const VersionReply& reply) override;
    void versionQueriesUnanswered() override;
    void versionRepliesClosed() override;
    // SirfVersionQueryHost
    void stopReceiveTimers() override { StopReceiveTimers(); }
    void startReceiveTimers() override { StartReceiveTimers(); }
    std::string& receiveBuffer() override { return ReceiveText; }
    // EpoTransferHost
    std::string takeReceivedBytes() override;
    void clearReceiveText() override { ReceiveText.clear(); }
    void closeConnection() override { disconnectReceiver(); }
    void queryEpoStatus() override { agps_.QueryStatus(); }
    // AgpsHost
    int epoDays() const override { return identification_.EpoDays; }
    DateTime referenceTime() const override;
    void openAgpsDialog() override { view_.openAgpsDialog(); }
    void rateRefused(int baud) override;
    void rateChangeNotApplicable(std::string_view what) override;
    // The rate search, from the first rate: on a port whose rate is set
    // elsewhere it only watches for the stream at that rate.
    void beginRateSearch();
    void onPortLost(const std::string& reason);
    void showLogButton();
    std::string openText() const;
    void resetViewsForConnect();
    void notifyListing();        // the view catches up now
    void notifyListingSoon();    // ... within ListingRefreshMs
    void flushListing();         // a coalesced notice that is due
    void showReadouts();
    void showSpeedChart();
    void showSatelliteChart();
    void showSkyPlot();
    void showMeter();
    // The views after the connection opened or ended (greyed without one).
    void showViewsConnected();
    void setMapPosition(bool known);
    void PortsChanged(std::vector<std::string> current);
    void portChangeStep(std::shared_ptr<const std::vector<std::string>> names, std::size_t next, int result,
                        std::string remembered);
    void showMotionWindow(bool visible);
    // Watches for devices coming and going from now on (null: none).
    void setPortWatcher(PortWatcher* watcher);

    Scheduler& scheduler_;
    Prompter& prompter_;
    MainView& view_;
    ReceiverHooks noHooks_;
    ReceiverHooks* hooks_ = &noHooks_;

    Timer timerC_;
    Timer tm1s_;
    Timer tmGpsData_;

    Link link_;
    std::vector<std::string> ports_;
    int portIndex_ = -1;
    int baudIndex_ = 2;   // "9600"
    std::string commandText_;
    std::vector<std::string> history_;
    bool ckNoData_ = true;
    std::string accessWord_;
    bool loggingAvailable_ = true;
    bool clickBusy_ = false;
    bool sirfQuestionOpen_ = false;
    // Sentences are decoded but not routed while the ST factory reset runs.
    bool routingHeld_ = false;
    std::string mapService_;
    std::string makerWebSite_ = std::string(MakerWebSite);
    PortWatcher* portWatcher_ = nullptr;
    // The waits of the port reports (a quarter second after each plugged port).
    StepTimers portSteps_;
    ClockSetter* clockSetter_ = nullptr;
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
    bool listingPending_ = false;
    bool readoutsPending_ = false;   // time labels written during a drain
    std::int64_t listingNotifiedAt_ = 0;
    std::array<std::string, 16> status_;
    std::string caption_;
    // Alive token for delayed continuations that outlive the core.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    // The receiver families' state machines.
    Identification identification_;
    RestartTiming restart_;
    BaudDetection baud_;
    SirfVersionQuery sirfQuery_;
    StepTimers stFactorySteps_;
    EpoTransfer epoTransfer_;
    AgpsUpdate agps_;
};

} // namespace tarvos
