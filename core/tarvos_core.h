// The main window's logic without the window. The core builds its parts —
// the link, the session with the families' state machines, the listing, the
// displays, the instruments, the window state, the port selection and the
// command box — wires them together, and runs the receive path and the
// one-second supervisor on the scheduler's timers and the serial port's
// received event. The window observes through MainView and answers
// questions through the Prompter.
#pragma once

#include "base/clock_setter.h"
#include "core/core_environment.h"
#include "core/displays.h"
#include "core/hooks.h"
#include "core/instruments.h"
#include "core/link.h"
#include "core/listing_feed.h"
#include "core/router.h"
#include "core/session.h"
#include "core/command_box.h"
#include "core/main_view.h"
#include "core/port_selection.h"
#include "core/window_state.h"
#include "base/prompter.h"
#include "base/scheduler.h"
#include "base/serial_port.h"
#include "base/step_timers.h"
#include "base/vocabulary.h"
#include "logging/data_logger.h"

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

class TarvosCore {
public:
    static constexpr int RxRingSize = Link::RingSize;
    // Longest unfinished text kept from one second to the next (its start).
    static constexpr std::size_t PendingTextLimit = Router::PendingTextLimit;

    TarvosCore(Scheduler& scheduler, SerialPort& port, Prompter& prompter, MainView& view, TwsNMEA& decoder,
               CoreEnvironment environment = {});
    ~TarvosCore();
    TarvosCore(const TarvosCore&) = delete;
    TarvosCore& operator=(const TarvosCore&) = delete;


    // --- selectors and command box (the window reports user edits) ---
    void setPortList(std::vector<std::string> ports, int selected)
    {
        portSelection_.setPortList(std::move(ports), selected);
    }
    void selectPort(int index) { portSelection_.selectPort(index); }
    void selectPortByName(const std::string& name) { portSelection_.selectPortByName(name); }
    void selectBaud(int index) { portSelection_.selectBaud(index); }
    void selectBaudByText(const std::string& text) { portSelection_.selectBaudByText(text); }
    const std::vector<std::string>& portList() const { return portSelection_.portList(); }
    int selectedPort() const { return portSelection_.selectedPort(); }
    int selectedBaud() const { return portSelection_.selectedBaud(); }
    std::string selectedPortName() const { return portSelection_.selectedPortName(); }
    void setCommandText(const std::string& text) { commandBox_.setText(text); }
    const std::string& commandText() const { return commandBox_.text(); }
    void setCommandHistory(std::vector<std::string> history) { commandBox_.setHistory(std::move(history)); }
    const std::vector<std::string>& commandHistory() const { return commandBox_.history(); }
    void setNoDataBypass(bool on) { session_.setNoDataBypass(on); }   // "bypass no data"
    void setNoChecksum(bool on) { window_.setNoChecksum(on); }   // "No_checksum"
    bool noDataBypass() const { return session_.noDataBypass(); }
    void setAccessWord(std::string word) { commandBox_.setAccessWord(std::move(word)); }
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
    void SplitAndDispatch() { router_.SplitAndDispatch(); }
    bool RouteSentence(std::string_view sentence) { return router_.RouteSentence(sentence); }
    void TmGPSDataTimer();
    // The stream jumps (a replay moved to another point): bytes received but
    // not yet split belong to the old point and are dropped.
    void DropReceivedBytes();

    // --- supervisor ---
    void Tm1sTimer();
    bool FindValidSentence() { return router_.FindValidSentence(); }
    void ListingAndLogTick() { router_.ListingAndLogTick(); }

    // --- receiver families ---
    // The stream is identified: coloured listing, connected controls, and a
    // bare line end to a receiver of a known family.
    void FinishIdentification() { session_.finishIdentification(); }
    // The restart buttons and the AGPS button.
    void TBHotStartClick() { SendRestart(TRestartKind::Hot); }
    void TBColdStartClick() { SendRestart(TRestartKind::Cold); }
    void TBFactoryClick() { SendRestart(TRestartKind::Factory); }
    void SendRestart(TRestartKind kind) { session_.sendRestart(kind); }
    void TBTPClick() { session_.agpsButton(); }
    // The receiver's rate is not known (a check started without one): the
    // open port searches the rates as after a factory reset. Only while
    // connected.
    void StartRateSearch() { session_.startRateSearch(); }
    // The state machines, for anyone who observes the receiver without a
    // window: identified? family? version text? time to fix? rate found?
    const Identification& identification() const { return session_.identification(); }
    // The receiver's family (kept by the identification; unknown from a
    // connect until identified, kept after a disconnect).
    TChipFamily chipFamily() const { return session_.family(); }
    const RestartTiming& restartTiming() const { return session_.restartTiming(); }
    const BaudDetection& baudDetection() const { return session_.baudDetection(); }
    const SirfVersionQuery& sirfVersionQuery() const { return session_.sirfVersionQuery(); }
    // The AGPS data update of MTK receivers and its EPO upload; usable
    // without the dialog (see agps_update.h and epo_transfer.h).
    AgpsUpdate& agps() { return session_.agps(); }
    EpoTransfer& epoTransfer() { return session_.epoTransfer(); }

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

    // --- the user's events on the views (the displays part) ---
    void SetCourseRowMode(CourseRowMode mode) { displays_.SetCourseRowMode(mode); }
    void SetSVChannel(int channels) { displays_.SetSVChannel(channels); }
    // The width the signal chart's field has on screen: the chart lays its
    // columns out for it.
    void SetChartRoom(int fieldWidth) { displays_.SetChartRoom(fieldWidth); }
    void rgUNITClick(int index);
    void setShowDegMinSec(bool on) { displays_.setShowDegMinSec(on); }
    void ToggleCoordinateFormat() { displays_.ToggleCoordinateFormat(); }     // double-click on a coordinate
    void CopyPositionToClipboard() { displays_.CopyPositionToClipboard(); }   // ... on a coordinate caption
    void ToggleSpeedChart() { displays_.ToggleSpeedChart(); }   // ... on the speed row or the chart
    void lblMaxSpeedDblClick() { displays_.lblMaxSpeedDblClick(); }
    void lbGPSTimeDblClick() { displays_.lbGPSTimeDblClick(); }   // set the computer's clock from GPS time
    void TBGmapClick() { displays_.TBGmapClick(); }
    void Label23MouseUp() { AddListingLine("Drift Panel !!"); }
    void Button5Click(const std::vector<NaviChild>& children);
    // Placement of the panel's read-outs for the panel's height.
    NaviLayout LayoutNaviPanel(int naviHeight, int panel10Height) const
    {
        return displays_.LayoutNaviPanel(naviHeight, panel10Height);
    }
    void setMapService(std::string_view address) { displays_.setMapService(address); }
    const std::string& mapService() const { return displays_.mapService(); }
    // Numbers in the views use this decimal separator.
    void setDecimalSeparator(char separator)
    {
        displays_.setDecimalSeparator(separator);
        instruments_.setDecimalSeparator(navigation().Chart.DecimalSeparator);
    }

    // --- the instruments part: FM tuning and the motion sensor ---
    void TBLClick() { instruments_.TBLClick(); }
    void TBONClick() { instruments_.TBONClick(); }
    void TBRClick() { instruments_.TBRClick(); }
    std::optional<int> Button6Click(std::int64_t value) { return instruments_.Button6Click(value); }
    void Button8Click() { instruments_.Button8Click(); }
    void RouteMotionSentence(std::string_view s) { instruments_.RouteMotionSentence(s); }

    // --- port discovery and hot-plug (port_selection.h) ---
    void ListSerialPortsAtStart() { portSelection_.listAtStart(); }
    void OnDeviceChange() { portSelection_.onDeviceChange(); }
    void cbGPSCOMDropDown() { portSelection_.listOnDropDown(); }
    void UsbInfoOk() { portSelection_.usbInfoOk(); }
    void UsbInfoActivate() { portSelection_.usbInfoActivate(); }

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
    bool portConnected() const { return link_.connected(); }
    bool paused() const { return session_.paused(); }
    TProtocolKind currentProtocol() const { return session_.protocol(); }
    TEdition currentEdition() const { return session_.edition(); }
    bool streamRecognised() const { return session_.recognised(); }
    bool timersStopped() const { return TimersStopped; }
    int secondsConnected() const { return session_.seconds(); }
    const NavigationPanel& navigation() const { return displays_.navigation(); }
    const SatelliteTable& satellites() const { return displays_.satellites(); }
    const SpeedMeter& meter() const { return displays_.meter(); }
    const ListingBuffer& listing() const { return listing_.lines(); }
    const DataLogger& dataLog() const { return Log; }
    const ControlStates& controls() const { return window_.controls(); }
    const TwsNMEA& decoder() const { return NmeaDecoder; }
    const SerialPort& port() const { return Port; }
    const TmcMonitor& fm() const { return instruments_.fm(); }
    const MotionSensor& motion() const { return instruments_.motion(); }
    bool motionWindowVisible() const { return instruments_.motionWindowVisible(); }
    const std::vector<std::string>& lastPorts() const { return portSelection_.lastPorts(); }
    const UsbConnectionInfo& usbInfo() const { return portSelection_.usbInfo(); }
    Timer& timerC() { return timerC_; }
    Timer& tm1s() { return tm1s_; }
    Timer& tmGpsData() { return tmGpsData_; }
    const std::string& statusText(int panel) const { return window_.status(panel); }
    const std::string& caption() const { return window_.caption(); }

private:
    friend class testing::CoreAccess;

    // The drain: whether the receive timers run, the ticks without data, and
    // data since the last tick that had none.
    bool TimersStopped = true;
    int IdleTicks = 0;
    bool NewData = false;

    DataLogger Log;
    TwsNMEA& NmeaDecoder;
    SerialPort& Port;

    enum class LinkRequest { Toggle, Connect, Disconnect };
    void requestLink(LinkRequest request, std::function<void()> done);
    void endConnectionState();
    // What a disconnect does, and a connect: each part's step in turn.
    void disconnectLink();
    void connectLink();
    void finishClick(std::function<void()> done);
    void onPortLost(const std::string& reason);
    // What a device going or a plugged one settling does to the connection.
    void portRemoved(const std::string& name);
    void portSettled();

    Scheduler& scheduler_;
    Prompter& prompter_;
    MainView& view_;
    ReceiverHooks noHooks_;
    ReceiverHooks* hooks_ = &noHooks_;

    Timer timerC_;
    Timer tm1s_;
    Timer tmGpsData_;

    WindowState window_;
    Link link_;
    ListingFeed listing_;
    Router router_;
    CommandBox commandBox_;
    PortSelection portSelection_;
    bool clickBusy_ = false;
    std::string makerWebSite_ = std::string(MakerWebSite);
    // Alive token for delayed continuations that outlive the core.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    Session session_;
    Displays displays_;
    Instruments instruments_;
};

} // namespace tarvos
