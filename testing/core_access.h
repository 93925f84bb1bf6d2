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

class CoreAccess {
public:
    explicit CoreAccess(TarvosCore& core) : core_(core) {}

    // The receiver's family, as if identification had found it.
    void setFamily(TChipFamily family) { core_.identification_.family_ = family; }
    // What the program hands in at construction, handed in later.
    void setHooks(ReceiverHooks* hooks) { core_.hooks_ = hooks ? hooks : &core_.noHooks_; }
    void setClockSetter(ClockSetter* setter) { core_.displays_.clockSetter_ = setter; }
    void setPortWatcher(PortWatcher* watcher) { core_.portSelection_.setPortWatcher(watcher); }

    // The core's fields, by their names.
    auto& PortConnected() { return core_.PortConnected; }
    auto& Paused() { return core_.Paused; }
    auto& CurrentProtocol() { return core_.CurrentProtocol; }
    auto& CurrentEdition() { return core_.CurrentEdition; }
    auto& StreamRecognised() { return core_.StreamRecognised; }
    auto& TimersStopped() { return core_.TimersStopped; }
    auto& SecondsConnected() { return core_.SecondsConnected; }
    auto& Navigation() { return core_.displays_.Navigation; }
    auto& Satellites() { return core_.displays_.Satellites; }
    auto& Meter() { return core_.displays_.Meter; }
    auto& Listing() { return core_.Listing; }
    auto& Log() { return core_.Log; }
    auto& Controls() { return core_.window_.controls_; }
    auto& NmeaDecoder() { return core_.NmeaDecoder; }
    auto& Port() { return core_.Port; }
    auto& Fm() { return core_.instruments_.Fm; }
    auto& Motion() { return core_.instruments_.Motion; }
    auto& MotionWindowVisible() { return core_.instruments_.MotionWindowVisible; }
    auto& LastPorts() { return core_.portSelection_.lastPorts_; }
    auto& UsbInfo() { return core_.portSelection_.usbInfo_; }
    auto& ReceiveText() { return core_.ReceiveText; }
    auto& ReceiveTextLength() { return core_.ReceiveTextLength; }
    auto& SilentSeconds() { return core_.SilentSeconds; }
    auto& ReconnectCount() { return core_.ReconnectCount; }
    auto& IdleTicks() { return core_.IdleTicks; }
    auto& NewData() { return core_.NewData; }
    auto& RxBusy() { return core_.link_.busy_; }
    auto& RxWritePos() { return core_.link_.writePos_; }
    auto& RxReadPos() { return core_.link_.readPos_; }
    auto& RxCount() { return core_.link_.count_; }
    auto& ListingQuietUntil() { return core_.ListingQuietUntil; }
    auto& SentenceSinceTick() { return core_.SentenceSinceTick; }
    auto& LastSatelliteRefresh() { return core_.LastSatelliteRefresh; }
    auto& TmcReceiver() { return core_.TmcReceiver; }
    auto& CommandPanelUnlocked() { return core_.commandBox_.unlocked_; }
    auto& EasyQueryTick() { return core_.EasyQueryTick; }
    auto& EasyQueryPending() { return core_.EasyQueryPending; }
    auto& EasyQueryDeadline() { return core_.EasyQueryDeadline; }
    auto& StSatelliteResetPending() { return core_.StSatelliteResetPending; }
    auto& StSatelliteResetTick() { return core_.StSatelliteResetTick; }
    auto& MapPositionKnown() { return core_.displays_.MapPositionKnown; }
    auto& Channels() { return core_.displays_.Channels; }
    auto& SkyPlotSystems() { return core_.displays_.SkyPlotSystems; }
    auto& TotalBytes() { return core_.link_.totalBytes_; }
    auto& utcNow() { return core_.displays_.utcNow_; }
    auto& listPorts() { return core_.portSelection_.listPorts_; }

    // The core's own steps, by their names.
    bool ConnectPort() { return core_.ConnectPort(); }
    void ClosePort() { core_.ClosePort(); }
    bool OpenPort(const std::string& name, int baud) { return core_.OpenPort(name, baud); }
    void StartReceiveTimers() { core_.StartReceiveTimers(); }
    void SetConnectedControls() { core_.SetConnectedControls(); }
    void SetPausedControls() { core_.SetPausedControls(); }
    void OnSerialRxChar(int count) { core_.OnSerialRxChar(count); }
    void SplitAndDispatch() { core_.SplitAndDispatch(); }
    bool RouteSentence(std::string_view sentence) { return core_.RouteSentence(sentence); }
    void TmGPSDataTimer() { core_.TmGPSDataTimer(); }
    bool FindValidSentence() { return core_.FindValidSentence(); }
    void ListingAndLogTick() { core_.ListingAndLogTick(); }
    void TrimListing() { core_.TrimListing(); }
    void FinishIdentification() { core_.FinishIdentification(); }
    bool SendText(std::string_view text) { return core_.SendText(text); }
    void SendTmcCommand(std::string_view text) { core_.SendTmcCommand(text); }
    void ReceiverIdentified() { core_.ReceiverIdentified(); }
    std::optional<std::string> CaptureHeader() const { return core_.CaptureHeader(); }
    Timer& timerC() { return core_.timerC(); }
    Timer& tm1s() { return core_.tm1s(); }
    Timer& tmGpsData() { return core_.tmGpsData(); }

private:
    TarvosCore& core_;
};

} // namespace tarvos::testing
