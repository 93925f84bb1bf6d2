// The main window's logic without the window: the core builds its parts and
// wires them together, and runs the drain and the one-second supervisor on
// the scheduler's timers and the port's received event. The window observes
// through MainView and answers questions through the Prompter.
#pragma once

#include "base/prompter.h"
#include "base/scheduler.h"
#include "base/serial_port.h"
#include "core/command_box.h"
#include "core/core_environment.h"
#include "core/displays.h"
#include "core/hooks.h"
#include "core/instruments.h"
#include "core/link.h"
#include "core/listing_feed.h"
#include "core/port_selection.h"
#include "core/router.h"
#include "core/session.h"
#include "core/window_state.h"
#include "logging/data_logger.h"

#include <functional>
#include <memory>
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
    static constexpr int RxRingSize = Link::RingSize;   // the receive ring's bytes
    static constexpr std::size_t PendingTextLimit = Router::PendingTextLimit;

    TarvosCore(Scheduler& scheduler, SerialPort& port, Prompter& prompter, MainView& view, TwsNMEA& decoder,
               CoreEnvironment environment = {});
    ~TarvosCore();
    TarvosCore(const TarvosCore&) = delete;
    TarvosCore& operator=(const TarvosCore&) = delete;

    // --- the parts the window talks to directly ---
    // The port and rate selectors, port discovery and hot-plug.
    PortSelection& portSelection() { return portSelection_; }
    const PortSelection& portSelection() const { return portSelection_; }
    // The command box: its text, its history and its access word.
    CommandBox& commandBox() { return commandBox_; }
    const CommandBox& commandBox() const { return commandBox_; }
    // The views: navigation panel, satellite table, speed meter and their events.
    Displays& displays() { return displays_; }
    const Displays& displays() const { return displays_; }
    // FM tuning and the motion sensor.
    Instruments& instruments() { return instruments_; }
    const Instruments& instruments() const { return instruments_; }
    // What is known of the receiver and its families' state machines:
    // identified? family? version text? time to fix? rate found?
    const Session& session() const { return session_; }
    // The AGPS data update of MTK receivers and its EPO upload; usable
    // without the dialog (see agps_update.h and epo_transfer.h).
    AgpsUpdate& agps() { return session_.agps(); }
    EpoTransfer& epoTransfer() { return session_.epoTransfer(); }

    // --- options ---
    void setNoDataBypass(bool on) { session_.setNoDataBypass(on); }   // "bypass no data"
    void setNoChecksum(bool on) { window_.setNoChecksum(on); }        // "No_checksum"
    void setLoggingAvailable(bool on);
    // The maker's web site (the logo and the About box).
    void setMakerWebSite(std::string_view address);
    const std::string& makerWebSite() const { return makerWebSite_; }

    // --- connection control ---
    // The connect button: connects when disconnected, else disconnects;
    // done runs when the click has finished (after its closing pause).
    void TBOpenClick(std::function<void()> done = {});
    // The connection opens, or ends, as the button does for that action;
    // when it already is so, nothing happens and done runs at once.
    void connectReceiver(std::function<void()> done = {});
    void disconnectReceiver(std::function<void()> done = {});
    void TBPauseClick(bool down);
    bool clickInProgress() const { return clickBusy_; }
    // The window closes: no more draining nor once-a-second steps.
    void StopReceiveTimers();
    void SetDisconnectedControls();

    // --- receive path: the drain timer's tick and the supervisor's second ---
    void TimerCTimer();
    void Tm1sTimer();
    // The stream jumps (a replay moved to another point): bytes received but
    // not yet split belong to the old point and are dropped.
    void DropReceivedBytes();

    // --- the restart buttons, the AGPS button and the rate search ---
    void TBHotStartClick() { session_.sendRestart(TRestartKind::Hot); }
    void TBColdStartClick() { session_.sendRestart(TRestartKind::Cold); }
    void TBFactoryClick() { session_.sendRestart(TRestartKind::Factory); }
    void SendRestart(TRestartKind kind) { session_.sendRestart(kind); }
    void TBTPClick() { session_.agpsButton(); }
    // The receiver's rate is not known: the open port searches the rates as
    // after a factory reset.
    void StartRateSearch() { session_.startRateSearch(); }

    // --- commands and the listing ---
    void SendCommandLine();
    void cbCOMMANDEnter();          // Enter in the command box
    void ImgLogoMouseDown(bool ctrlHeld);
    void AddListingLine(std::string_view text) { listing_.addLine(text); }
    void popClearClick();
    // "Load NMEA Log" (while disconnected): the listing becomes the file's
    // lines and, last and selected, its path, until the next Clear or connect.
    bool LoadListing(LoadedLog log, const std::string& path);

    // --- the views' events that reach beyond the displays part ---
    void rgUNITClick(int index);
    // Numbers in the views use this decimal separator.
    void setDecimalSeparator(char separator);
    void Label23MouseUp() { AddListingLine("Drift Panel !!"); }
    void Button5Click(const std::vector<NaviChild>& children);

    // --- data logging ---
    // The log button (no action where logging is unavailable).
    void TBStartLogClick(bool ctrlHeld);
    // The program's exit: the log's question whether to stop, then done; or
    // a running log finished at once.
    void QuitLogQuestion(std::function<void()> done) { Log.QuitQuestion(std::move(done)); }
    void FinishLogNow() { Log.FinishNow(); }

    // --- what the window and the tools observe ---
    bool portConnected() const { return link_.connected(); }
    bool timersStopped() const { return TimersStopped; }
    const ListingBuffer& listing() const { return listing_.lines(); }
    const DataLogger& dataLog() const { return Log; }
    const ControlStates& controls() const { return window_.controls(); }
    const TwsNMEA& decoder() const { return NmeaDecoder; }
    const SerialPort& port() const { return Port; }
    const std::string& statusText(int panel) const { return window_.status(panel); }
    const std::string& caption() const { return window_.caption(); }

private:
    friend class testing::CoreAccess;

    // The core's own steps (tests reach them through CoreAccess).
    bool ConnectPort();
    void ClosePort();
    void StartReceiveTimers();
    void SetConnectedControls();
    void SetPausedControls();
    void OnSerialRxChar(int count);
    void TmGPSDataTimer();
    void SendTmcCommand(std::string_view text);
    // The binary capture's header: "[port @ baud bps]==[caption from its
    // ninth character]== " and two CR LF; none until the receiver is identified.
    std::optional<std::string> CaptureHeader() const;
    enum class LinkRequest { Toggle, Connect, Disconnect };
    void requestLink(LinkRequest request, std::function<void()> done);
    // What a disconnect does, and a connect: each part's step in turn; and
    // what both clear of a connection.
    void disconnectLink();
    void connectLink();
    void endConnectionState();
    void finishClick(std::function<void()> done);
    void onPortLost(const std::string& reason);
    // What a device going or a plugged one settling does to the connection.
    void portRemoved(const std::string& name);
    void portSettled();

    // The drain: whether the receive timers run, the ticks without data, and
    // data since the last tick that had none.
    bool TimersStopped = true;
    int IdleTicks = 0;
    bool NewData = false;

    DataLogger Log;
    TwsNMEA& NmeaDecoder;
    SerialPort& Port;
    Scheduler& scheduler_;
    Prompter& prompter_;
    MainView& view_;
    ReceiverHooks noHooks_;
    ReceiverHooks* hooks_ = &noHooks_;
    Timer timerC_;
    Timer tm1s_;
    Timer tmGpsData_;
    bool clickBusy_ = false;
    std::string makerWebSite_ = std::string(MakerWebSite);
    // Alive token for delayed continuations that outlive the core.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    WindowState window_;
    Link link_;
    ListingFeed listing_;
    Router router_;
    CommandBox commandBox_;
    PortSelection portSelection_;
    Session session_;
    Displays displays_;
    Instruments instruments_;
};

} // namespace tarvos
