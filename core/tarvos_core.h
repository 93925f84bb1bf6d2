// The main window's logic without the window: connection control, the
// receive ring and sentence splitter, the router, the one-second supervisor,
// the command transmitter and the data log. Everything runs on the event thread, driven by
// the scheduler's timers and the serial port's received event; the window
// observes through MainView and answers questions through the Prompter.
#pragma once

#include "base/clock_setter.h"
#include "core/core_environment.h"
#include "core/displays.h"
#include "core/hooks.h"
#include "core/instruments.h"
#include "core/link.h"
#include "core/command_box.h"
#include "core/main_view.h"
#include "core/port_selection.h"
#include "core/window_state.h"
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
    static constexpr int RxRingSize = Link::RingSize;   // the receive ring's bytes
    // Longest unfinished text kept from one second to the next (its start).
    static constexpr std::size_t PendingTextLimit = 512;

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

    // --- options ---
    void setNoDataBypass(bool on) { ckNoData_ = on; }   // "bypass no data"
    bool noDataBypass() const { return ckNoData_; }
    void setNoChecksum(bool on) { window_.setNoChecksum(on); }   // "No_checksum"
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

    // --- receiver families ---
    // The restart buttons and the AGPS button.
    void TBHotStartClick() { SendRestart(TRestartKind::Hot); }
    void TBColdStartClick() { SendRestart(TRestartKind::Cold); }
    void TBFactoryClick() { SendRestart(TRestartKind::Factory); }
    void SendRestart(TRestartKind kind);
    void TBTPClick();
    // The receiver's rate is not known: the open port searches the rates as
    // after a factory reset.
    void StartRateSearch();
    // The state machines, for anyone who observes the receiver without a
    // window: identified? family? version text? time to fix? rate found?
    const Identification& identification() const { return identification_; }
    // Unknown from a connect until identified, kept after a disconnect.
    TChipFamily chipFamily() const { return identification_.family(); }
    const RestartTiming& restartTiming() const { return restart_; }
    const BaudDetection& baudDetection() const { return baud_; }
    const SirfVersionQuery& sirfVersionQuery() const { return sirfQuery_; }
    // The AGPS data update of MTK receivers and its EPO upload; usable
    // without the dialog (see agps_update.h and epo_transfer.h).
    AgpsUpdate& agps() { return agps_; }
    EpoTransfer& epoTransfer() override { return epoTransfer_; }

    // --- commands and the listing ---
    void SendCommandLine();
    void cbCOMMANDEnter();          // Enter in the command box
    void ImgLogoMouseDown(bool ctrlHeld);
    void AddListingLine(std::string_view text);
    void popClearClick();
    // "Load NMEA Log" (while disconnected): the listing becomes the file's
    // lines and, last and selected, its path, until the next Clear or connect.
    bool LoadListing(LoadedLog log, const std::string& path);

    // --- the views' events that reach beyond the displays part ---
    void rgUNITClick(int index);
    // Numbers in the views use this decimal separator.
    void setDecimalSeparator(char separator)
    {
        displays_.setDecimalSeparator(separator);
        instruments_.setDecimalSeparator(displays_.navigation().Chart.DecimalSeparator);
    }
    void Label23MouseUp() { AddListingLine("Drift Panel !!"); }
    void Button5Click(const std::vector<NaviChild>& children);

    // --- data logging ---
    // The log button (no action where logging is unavailable).
    void TBStartLogClick(bool ctrlHeld);
    // The program's exit: the log's question whether to stop, then done; or
    // a running log finished at once.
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
    const ListingBuffer& listing() const { return Listing; }
    const DataLogger& dataLog() const { return Log; }
    const ControlStates& controls() const { return window_.controls(); }
    const TwsNMEA& decoder() const { return NmeaDecoder; }
    const SerialPort& port() const { return Port; }
    const std::string& statusText(int panel) const { return window_.status(panel); }
    const std::string& caption() const { return window_.caption(); }

private:
    // The core's own steps; tests reach them through CoreAccess.
    static constexpr int UbxSilenceLimit = 6;
    // While data streams in, the listing view is told of new lines at most
    // this often: the once-a-second step scrolls to them anyway, and until
    // then they lie below the visible lines (only the scroll bar would be
    // redrawn, and that is the costliest part). The program's own lines and
    // the user's actions show at once.
    static constexpr int ListingRefreshMs = 1000;

    bool ConnectPort();
    void ClosePort();
    bool OpenPort(const std::string& name, int baud);
    void StartReceiveTimers();
    void SetConnectedControls();
    void SetPausedControls();
    void OnSerialRxChar(int count);
    void SplitAndDispatch();
    bool RouteSentence(std::string_view sentence);
    void TmGPSDataTimer();
    bool FindValidSentence();
    void ListingAndLogTick();
    void TrimListing();
    // The stream is identified: coloured listing, connected controls, and a
    // bare line end to a receiver of a known family.
    void FinishIdentification();
    bool SendText(std::string_view text);
    void SendTmcCommand(std::string_view text);
    // Identification has finished: the log button is enabled (again).
    void ReceiverIdentified();
    // The binary capture's header: "[port @ baud bps]==[caption from its
    // ninth character]== " and two CR LF; none until the receiver is identified.
    std::optional<std::string> CaptureHeader() const;
    Timer& timerC() { return timerC_; }
    Timer& tm1s() { return tm1s_; }
    Timer& tmGpsData() { return tmGpsData_; }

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
    // EASY query schedule
    int EasyQueryTick = 0;
    bool EasyQueryPending = false;
    int EasyQueryDeadline = 0;
    // Scheduled display reset after a restart command
    bool StSatelliteResetPending = false;
    int StSatelliteResetTick = 0;

    ListingBuffer Listing;
    DataLogger Log;
    TwsNMEA& NmeaDecoder;
    SerialPort& Port;


    void resetConnectionCounters();
    enum class LinkRequest { Toggle, Connect, Disconnect };
    void requestLink(LinkRequest request, std::function<void()> done);
    void endConnectionState();
    // What a disconnect does, and a connect: each part's step in turn.
    void disconnectLink();
    void connectLink();
    WindowState::ConnectedFacts connectedFacts() const;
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
    void notifyListing();        // the view catches up now
    void notifyListingSoon();    // ... within ListingRefreshMs
    void flushListing();         // a coalesced notice that is due
    // Once a second while identified: the panel, then the meters.
    void NavigationUpdate();
    void ClearSatelliteView();
    // The map button follows whether the panel has a position for the map.
    void enableMap(bool positionKnown);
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
    CommandBox commandBox_;
    PortSelection portSelection_;
    bool ckNoData_ = true;
    bool clickBusy_ = false;
    bool sirfQuestionOpen_ = false;
    // Sentences are decoded but not routed while the ST factory reset runs.
    bool routingHeld_ = false;
    std::string makerWebSite_ = std::string(MakerWebSite);
    bool listingPending_ = false;
    std::int64_t listingNotifiedAt_ = 0;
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

    Displays displays_;
    Instruments instruments_;
};

} // namespace tarvos
