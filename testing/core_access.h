// The one door through which tests reach inside the core: state that the
// program reaches only through a long session is set here, by name, and
// nowhere else. Code outside the tests reads the core through its const
// observers and changes it through the user's operations.
#pragma once

#include "core/tarvos_core.h"

#include <optional>
#include <string>
#include <string_view>

namespace tarvos::testing {

// Forwards to the core's own fields and steps without caching anything, so a temporary built for
// one statement, as the fixture does, works as well as one kept for a whole test. It holds only a
// reference and must not outlive the core it was made on.
class CoreAccess {
public:
    // The core is not copied, and nothing is checked or changed at construction.
    explicit CoreAccess(TarvosCore& core) : core_(core) {}

    // The receiver's family, as if identification had found it.
    void setFamily(TChipFamily family) { core_.session_.identification_.family_ = family; }
    // What the program hands in at construction, handed in later.
    void setHooks(ReceiverHooks* hooks) { core_.hooks_ = hooks ? hooks : &core_.noHooks_; }
    // A null setter is stored as it is, unlike setHooks just above, which falls back to the core's
    // noHooks_ when handed null.
    void setClockSetter(ClockSetter* setter) { core_.displays_.clockSetter_ = setter; }
    // Goes through the port selection's own setter rather than writing a field, so whatever that
    // setter does alongside the assignment still happens.
    void setPortWatcher(PortWatcher* watcher) { core_.portSelection_.setPortWatcher(watcher); }

    // The core's fields, by their names.
    auto& PortConnected() { return core_.link_.connected_; }
    // Each accessor from here on returns a reference into the core, so a test can read the value
    // or assign to it, and the core sees the change at once.
    auto& Paused() { return core_.session_.paused_; }
    auto& CurrentProtocol() { return core_.session_.protocol_; }
    auto& CurrentEdition() { return core_.session_.edition_; }
    auto& StreamRecognised() { return core_.session_.recognised_; }
    auto& TimersStopped() { return core_.TimersStopped; }
    auto& SecondsConnected() { return core_.session_.secondsConnected_; }
    auto& Navigation() { return core_.displays_.Navigation; }
    auto& Satellites() { return core_.displays_.Satellites; }
    auto& Meter() { return core_.displays_.Meter; }
    auto& Listing() { return core_.listing_.lines_; }
    auto& Log() { return core_.Log; }
    auto& Controls() { return core_.window_.controls_; }
    auto& NmeaDecoder() { return core_.NmeaDecoder; }
    auto& Port() { return core_.Port; }
    auto& Fm() { return core_.instruments_.Fm; }
    auto& Motion() { return core_.instruments_.Motion; }
    auto& MotionWindowVisible() { return core_.instruments_.MotionWindowVisible; }
    auto& LastPorts() { return core_.portSelection_.lastPorts_; }
    auto& UsbInfo() { return core_.portSelection_.usbInfo_; }
    // The text the router has gathered but not yet split into sentences.
    auto& ReceiveText() { return core_.router_.text_; }
    // Reaches the router's bytesThisSecond_, not the size of ReceiveText, so setting one leaves
    // the other as it was.
    auto& ReceiveTextLength() { return core_.router_.bytesThisSecond_; }
    auto& SilentSeconds() { return core_.session_.silentSeconds_; }
    auto& ReconnectCount() { return core_.session_.reconnectCount_; }
    auto& IdleTicks() { return core_.IdleTicks; }
    auto& NewData() { return core_.NewData; }
    auto& RxBusy() { return core_.link_.busy_; }
    // RxWritePos, RxReadPos and RxCount are three separate fields of the link. Setting one sets
    // only that one, so a test that fakes a buffered state must keep the three in agreement
    // itself.
    auto& RxWritePos() { return core_.link_.writePos_; }
    auto& RxReadPos() { return core_.link_.readPos_; }
    auto& RxCount() { return core_.link_.count_; }
    auto& ListingQuietUntil() { return core_.router_.listingQuietUntil_; }
    auto& SentenceSinceTick() { return core_.router_.sentenceSinceTick_; }
    auto& LastSatelliteRefresh() { return core_.router_.lastSatelliteRefresh_; }
    auto& TmcReceiver() { return core_.session_.tmcReceiver_; }
    auto& CommandPanelUnlocked() { return core_.commandBox_.unlocked_; }
    auto& EasyQueryTick() { return core_.session_.easyQueryTick_; }
    auto& EasyQueryPending() { return core_.session_.easyQueryPending_; }
    auto& EasyQueryDeadline() { return core_.session_.easyQueryDeadline_; }
    auto& StSatelliteResetPending() { return core_.session_.stSatelliteResetPending_; }
    auto& StSatelliteResetTick() { return core_.session_.stSatelliteResetTick_; }
    auto& MapPositionKnown() { return core_.displays_.MapPositionKnown; }
    auto& Channels() { return core_.displays_.Channels; }
    auto& SkyPlotSystems() { return core_.displays_.SkyPlotSystems; }
    auto& TotalBytes() { return core_.link_.totalBytes_; }
    // Both return the core's field as it is declared, so a test can put its own function there;
    // CoreFixture replaces listPorts with a lambda that answers from the fake port.
    auto& utcNow() { return core_.displays_.utcNow_; }
    auto& listPorts() { return core_.portSelection_.listPorts_; }

    // The core's own steps, by their names.
    bool ConnectPort() { return core_.ConnectPort(); }
    void ClosePort() { core_.ClosePort(); }
    void StartReceiveTimers() { core_.StartReceiveTimers(); }
    void SetConnectedControls() { core_.SetConnectedControls(); }
    void SetPausedControls() { core_.SetPausedControls(); }
    void OnSerialRxChar(int count) { core_.OnSerialRxChar(count); }
    // SplitAndDispatch and the router calls below run one stage of the router directly, without
    // the timer that would normally drive them.
    void SplitAndDispatch() { core_.router_.SplitAndDispatch(); }
    bool RouteSentence(std::string_view sentence) { return core_.router_.RouteSentence(sentence); }
    void TmGPSDataTimer() { core_.TmGPSDataTimer(); }
    bool FindValidSentence() { return core_.router_.FindValidSentence(); }
    void ListingAndLogTick() { core_.router_.ListingAndLogTick(); }
    void TrimListing() { core_.listing_.trim(); }
    void FinishIdentification() { core_.session_.finishIdentification(); }
    bool SendText(std::string_view text) { return core_.link_.send(text); }
    void SendTmcCommand(std::string_view text) { core_.SendTmcCommand(text); }
    // Only enables the log button in the window. It does not run identification, which
    // FinishIdentification does through the session.
    void ReceiverIdentified() { core_.window_.enableLogButton(); }
    // Const, so a test can read the header the core would write without changing anything.
    std::optional<std::string> CaptureHeader() const { return core_.CaptureHeader(); }
    // The timers come back by reference, so a test can inspect or drive the core's own instances.
    Timer& timerC() { return core_.timerC_; }
    Timer& tm1s() { return core_.tm1s_; }
    Timer& tmGpsData() { return core_.tmGpsData_; }

private:
    // A reference, so each accessor above reaches the one core handed in at construction.
    TarvosCore& core_;
};

} // namespace tarvos::testing
