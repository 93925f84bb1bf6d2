// The conversation with the connected receiver: what is known of it (the
// protocol it speaks, identified or suspended, its family's facts, the
// seconds connected) and how far each of the families' state machines has
// come — identification, restart to fix, the rate search, the SiRF version
// query, the ST factory reset, the EPO upload and the AGPS update. It keeps
// the silence watch and its reconnects, and answers what those machines ask
// of the link and the window.
#pragma once

#include "base/prompter.h"
#include "base/scheduler.h"
#include "base/serial_port.h"
#include "base/step_timers.h"
#include "base/vocabulary.h"
#include "core/window_state.h"
#include "families/agps_update.h"
#include "families/epo_transfer.h"
#include "families/identification.h"
#include "families/restart_timing.h"
#include "families/sirf_version_query.h"
#include "receive/baud_detection.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarvos {

class CommandBox;
class Displays;
class Instruments;
class Link;
class ListingFeed;
class MainView;
class PortSelection;
class TwsNMEA;
namespace testing {
class CoreAccess;
}

class Session : private IdentificationHost,
                private SirfVersionQueryHost,
                private EpoTransferHost,
                private AgpsHost {
public:
    // A u-blox receiver silent this many seconds is disconnected.
    static constexpr int UbxSilenceLimit = 6;

    // The parts the session drives, and the stream's text still to be split
    // (owned by the receive path; the families' queries read and clear it).
    struct Parts {
        Scheduler& scheduler;
        Prompter& prompter;
        MainView& view;
        SerialPort& port;
        const TwsNMEA& decoder;
        Link& link;
        WindowState& window;
        ListingFeed& listing;
        PortSelection& ports;
        const CommandBox& commandBox;
        Displays& displays;
        Instruments& instruments;
        std::string& receiveText;
    };
    // What the session asks of the connection.
    struct Connection {
        std::function<void(std::function<void()> done)> disconnect;
        std::function<void()> connect;
        std::function<void()> stopReceiveTimers;
        std::function<void()> startReceiveTimers;
        std::function<bool()> supervisorRunning;
        std::function<void()> stopSupervisor;
    };

    Session(Parts parts, Connection connection);
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // --- what is known of the receiver ---
    bool paused() const { return paused_; }
    const bool& pausedFlag() const { return paused_; }
    TProtocolKind protocol() const { return protocol_; }
    TEdition edition() const { return edition_; }
    bool recognised() const { return recognised_; }
    const bool& recognisedFlag() const { return recognised_; }
    int seconds() const { return secondsConnected_; }
    bool routingHeld() const { return routingHeld_; }
    TChipFamily family() const { return identification_.family(); }
    const Identification& identification() const { return identification_; }
    const RestartTiming& restartTiming() const { return restart_; }
    const BaudDetection& baudDetection() const { return baud_; }
    const SirfVersionQuery& sirfVersionQuery() const { return sirfQuery_; }
    AgpsUpdate& agps() { return agps_; }
    EpoTransfer& epoTransfer() override { return epoTransfer_; }
    WindowState::ConnectedFacts connectedFacts() const;
    bool noDataBypass() const { return noDataBypass_; }
    void setNoDataBypass(bool on) { noDataBypass_ = on; }

    // --- a connection's steps ---
    // The port opened: a new receiver, not paused, not yet recognised.
    void opened();
    // The port closed: the protocol is unknown again.
    void closed();
    void setPaused(bool on) { paused_ = on; }
    // The family found goes (a new connection identifies again).
    void forgetFamily() { identification_.ForgetFamily(); }
    // What identification found goes, and a rate search still running ends.
    void forgetIdentity();
    void setUnrecognised() { recognised_ = false; }
    // The counters of a connection start again.
    void resetCounters();
    // Whatever still runs for the old connection ends, and what
    // identification found of it goes with it.
    void endConnection();
    // A suspended receiver's connection ended: says so, and the program is
    // the user's again.
    bool endSuspension();
    // The device went away: an EPO upload keeps what came back.
    void portLost();
    // Every sequence that drives the port ends.
    void endPortSequences();

    // --- the protocol ---
    void showProtocol(TProtocolKind kind);
    void forgetAsciiProtocol() { protocol_ = TProtocolKind::Unknow; }
    // NMEA heard: the protocol and rate shown, the version queries sent.
    void recogniseNmea();
    void baudDetectionCheck(bool newData);
    // Bytes heard right after a rate search starts or changes rate are noise.
    bool discardsChunk();
    // The receiver's last words at its old rate are not read.
    bool settling() const;
    void observeBytes(std::string_view chunk) { identification_.ObserveBytes(chunk); }
    void identifyReceiver() { identification_.IdentifyReceiver(receiveText_); }
    void sirfBinaryQuestion();

    // --- once a second ---
    // The second counted, the EASY query and its deadline; says whether the
    // satellite views are due to be cleared after a restart.
    bool beginSecond();
    // No bytes this second: after a while the link is reconnected or dropped.
    void silenceWatch(std::size_t bytesThisSecond);
    // The restart-to-fix timer and the identification's query schedule.
    void supervisorTick();

    // --- sentences ---
    // Replies the families wait for; says whether the sentence was one.
    bool routeReply(std::string_view sentence);
    // A restart banner after a restart command: says whether it counted.
    bool restartBanner(std::string_view sentence);
    std::optional<std::string> fixTimeIndicator(TSentenceKind kind);

    // --- the user's operations ---
    void finishIdentification();
    void sendRestart(TRestartKind kind);
    void startRateSearch();
    void agpsButton();

private:
    friend class testing::CoreAccess;

    // IdentificationHost, SirfVersionQueryHost, EpoTransferHost, AgpsHost
    bool supervisorRunning() const override { return connection_.supervisorRunning(); }
    int secondsConnected() const override { return secondsConnected_; }
    bool streamRecognised() const override { return recognised_; }
    bool portConnected() const override;
    bool sendBytes(std::string_view bytes) override;
    void querySirfVersion(std::function<void(std::optional<std::string>)> done) override;
    void receiverSuspended() override;
    void familyFound(const VersionReply& reply) override;
    void identificationSettled(const VersionReply& reply) override;
    void versionQueriesUnanswered() override;
    void versionRepliesClosed() override;
    void stopReceiveTimers() override { connection_.stopReceiveTimers(); }
    void startReceiveTimers() override { connection_.startReceiveTimers(); }
    std::string& receiveBuffer() override { return receiveText_; }
    void rateRefused(int baud) override;
    void rateChangeNotApplicable(std::string_view what) override;
    std::string takeReceivedBytes() override;
    void clearReceiveText() override { receiveText_.clear(); }
    void closeConnection() override { connection_.disconnect({}); }
    void queryEpoStatus() override { agps_.QueryStatus(); }
    int epoDays() const override { return identification_.EpoDays; }
    DateTime referenceTime() const override;
    void openAgpsDialog() override;

    void easyReply(std::string_view sentence);
    void stFactorySequence();
    void dropToRateSearch();
    // The rate search, from the first rate: on a port whose rate is set
    // elsewhere it only watches for the stream at that rate.
    void beginRateSearch();
    void showConnectedControls();

    Scheduler& scheduler_;
    Prompter& prompter_;
    MainView& view_;
    SerialPort& port_;
    const TwsNMEA& decoder_;
    Link& link_;
    WindowState& window_;
    ListingFeed& listing_;
    PortSelection& ports_;
    const CommandBox& commandBox_;
    Displays& displays_;
    Instruments& instruments_;
    std::string& receiveText_;
    Connection connection_;

    bool paused_ = false;
    TProtocolKind protocol_ = TProtocolKind::Unknow;
    TEdition edition_ = TEdition::Kestrin;
    bool recognised_ = false;
    int secondsConnected_ = 0;
    int silentSeconds_ = 0;
    int reconnectCount_ = 0;
    bool noDataBypass_ = true;
    bool tmcReceiver_ = false;
    // The EASY query's schedule.
    int easyQueryTick_ = 0;
    bool easyQueryPending_ = false;
    int easyQueryDeadline_ = 0;
    // The satellite views cleared once, two seconds after a restart command.
    bool stSatelliteResetPending_ = false;
    int stSatelliteResetTick_ = 0;
    bool sirfQuestionOpen_ = false;
    // Sentences are decoded but not routed while the ST factory reset runs.
    bool routingHeld_ = false;
    // Alive token for delayed continuations that outlive the session.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    Identification identification_;
    RestartTiming restart_;
    BaudDetection baud_;
    SirfVersionQuery sirfQuery_;
    StepTimers stFactorySteps_;
    EpoTransfer epoTransfer_;
    AgpsUpdate agps_;
};

} // namespace tarvos
