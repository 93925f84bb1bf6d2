// Connection control: connect, disconnect, pause, the open and close of
// the port and the receive timers.
#include "core/tarvos_core.h"

#include "families/family_traits.h"
#include "nmea/nmea_decoder.h"
#include "util/helpers.h"

#include <cstdio>

namespace tarvos {

// ---------------------------------------------------------------------------
// Status and controls

std::string TarvosCore::openText() const
{
    char text[160];
    if (!Port.canChangeRate())
        std::snprintf(text, sizeof text, "Open (%s, network)", Port.portName().c_str());
    else
        std::snprintf(text, sizeof text, "Open (%s,%d bps)", Port.portName().c_str(), Port.baudRate());
    return text;
}

void TarvosCore::SetDisconnectedControls() { window_.setDisconnectedControls(); }

void TarvosCore::SetConnectedControls() { window_.setConnectedControls(connectedFacts()); }

void TarvosCore::SetPausedControls() { window_.setPausedControls(); }

void TarvosCore::enableMap(bool positionKnown) { window_.setMapEnabled(positionKnown && !Paused); }

WindowState::ConnectedFacts TarvosCore::connectedFacts() const
{
    WindowState::ConnectedFacts facts;
    facts.streamRecognised = StreamRecognised;
    facts.tunerModule = Traits(chipFamily()).tunerModule;
    facts.epoCapable = identification_.EpoCapable;
    facts.stUsbVariant = identification_.StUsbVariant;
    facts.tmcReceiver = TmcReceiver;
    facts.mapPositionKnown = displays_.mapPositionKnown();
    facts.commandPanelUnlocked = commandBox_.unlocked();
    return facts;
}

// ---------------------------------------------------------------------------
// Timers

void TarvosCore::StopReceiveTimers()
{
    tmGpsData_.stop();
    tm1s_.stop();
    timerC_.stop();
    tmGpsData_.tag = 0;
    TimersStopped = true;
}

void TarvosCore::StartReceiveTimers()
{
    tmGpsData_.start();
    tm1s_.start();
    timerC_.start();
    TimersStopped = false;
}

// ---------------------------------------------------------------------------
// Open and close

bool TarvosCore::OpenPort(const std::string& name, int baud)
{
    IdleTicks = 0;
    Port.setPortName(name);
    // A port opened at a rate nobody chose would be saved as the user's: no
    // rate, or one the port refuses, fails the open like a missing device.
    std::string error;
    if (name.empty())
        error = "No port is selected.";
    else if (baud <= 0)
        error = "No baud rate is selected.";
    else if (!Port.setBaudRate(baud))
        error = "The port does not take " + std::to_string(baud) + " baud.";
    else if (Port.open(error))
        return true;
    // The first line as ever, the reason under it.
    ErrorBox(prompter_, name + " Connection Error !" + (error.empty() ? std::string() : "\n" + error));
    Port.close();
    portSelection_.listAfterFailedOpen();
    return false;
}

bool TarvosCore::ConnectPort()
{
    PortConnected = OpenPort(portSelection_.selectedPortName(), portSelection_.selectedBaudRate());
    if (!PortConnected) {
        window_.setStatus(2, "Connection Fail");
        return false;
    }
    ReceiveText.clear();
    timerC_.tag = 0;
    window_.setStatus(2, openText());
    view_.setStatusRaised(2, true);
    Paused = false;
    StreamRecognised = false;
    TmcReceiver = false;
    identification_.ForgetFamily();
    return true;
}

void TarvosCore::ClosePort()
{
    Port.close();
    CurrentProtocol = TProtocolKind::Unknow;
    window_.setStatus(3, std::string(TextOf(CurrentProtocol)));
    PortConnected = false;
    window_.setStatus(2, Port.portName() + " Close");
    view_.setStatusRaised(2, false);
    view_.setDataLamp(false, false);
}

void TarvosCore::resetConnectionCounters()
{
    SecondsConnected = 0;
    ListingQuietUntil = 5;
    link_.resetTakenBytes();
    ReceiveTextLength = 0;
    SilentSeconds = 0;
    NmeaDecoder.SeenKinds.fill(false);
    NmeaDecoder.ResetRecords();
    LastSatelliteRefresh = 0;
    SentenceSinceTick = false;
    EasyQueryTick = 0;
    EasyQueryPending = false;
    StSatelliteResetPending = false;
    restart_.ResetForConnect();
}

void TarvosCore::TBOpenClick(std::function<void()> done)
{
    requestLink(LinkRequest::Toggle, std::move(done));
}

void TarvosCore::connectReceiver(std::function<void()> done)
{
    requestLink(LinkRequest::Connect, std::move(done));
}

void TarvosCore::disconnectReceiver(std::function<void()> done)
{
    requestLink(LinkRequest::Disconnect, std::move(done));
}

void TarvosCore::requestLink(LinkRequest request, std::function<void()> done)
{
    if (clickBusy_) {
        // A click is still finishing; the button is disabled meanwhile, so
        // only an automatic caller can get here. Queue it behind the first;
        // what it asks for is weighed when it runs.
        scheduler_.after(60, [this, alive = alive_, request, done = std::move(done)]() mutable {
            if (*alive)
                requestLink(request, std::move(done));
        });
        return;
    }
    const bool disconnect = request == LinkRequest::Toggle ? PortConnected : request == LinkRequest::Disconnect;
    if (disconnect != PortConnected) {
        // Already connected (or not): a queued request the first click
        // has answered.
        if (done)
            done();
        return;
    }
    clickBusy_ = true;
    if (disconnect)
        disconnectLink();
    else
        connectLink();
    finishClick(std::move(done));
}

// What a connection carries is cleared, by a disconnect and before a
// connect alike.
void TarvosCore::endConnectionState()
{
    LastSatelliteRefresh = 0;
    commandBox_.show("");
    window_.endConnection();
    restart_.Disarm();
    link_.resetTakenBytes();
    ReceiveTextLength = 0;
    // Whatever still runs for the old connection ends here, and what
    // identification found of it (the AGPS and TMC marks) goes with it.
    endPortSequences();
    identification_.ResetForConnect();
    agps_.EpoStatusPending = false;
    hooks_->resetForConnect();
}

void TarvosCore::disconnectLink()
{
    endConnectionState();
    ClosePort();
    // Nothing arrives any more: the views are greyed and the rate reads 0.
    displays_.connectionEnded();
    window_.setStatus(4, " Rx(Bps):0");
    window_.showDisconnecting();
    hooks_->resetFamilyControls();
    StopReceiveTimers();
    const bool suspensionEnded = CurrentEdition == TEdition::Brisante;
    if (suspensionEnded) {
        CurrentEdition = TEdition::User;
        Listing.clear();
        notifyListing();
        view_.endSuspension();
    }
    window_.showDisconnected(suspensionEnded);
}

void TarvosCore::connectLink()
{
    endConnectionState();
    // Reset the displays.
    identification_.ForgetFamily();
    NmeaDecoder.ResetRecords();
    Listing.clear();
    notifyListing();
    displays_.resetForConnect();
    instruments_.resetForConnect();
    view_.clearQcPanel();
    // What identification found goes with the old connection, and a rate
    // search left running by a disconnect ends: the new connection runs at
    // the rate the user chose.
    TmcReceiver = false;
    baud_.Stop(scheduler_.nowMs());

    window_.showConnecting();
    resetConnectionCounters();
    window_.setStatus(1, "");
    window_.setStatus(5, "");
    window_.setStatus(6, "");
    window_.setDisconnectedControls();
    StreamRecognised = false;

    ConnectPort();

    for (int panel = 12; panel <= 15; ++panel)
        window_.setStatus(panel, "");
    link_.clear();

    if (PortConnected) {
        Listing.clear();
        Listing.style = ListingBuffer::Style::Plain;
        Listing.blackBackground = true;
        notifyListing();
        window_.setCaption(std::string(TitleText) + std::string(VersionText));
        timerC_.start();
        TimersStopped = false;
        CurrentProtocol = TProtocolKind::Unknow;
        window_.setStatus(3, std::string(TextOf(CurrentProtocol)));
        view_.setDataLamp(true, false);
        displays_.showViewsConnected();
    }
    window_.showOpened(PortConnected);
}

void TarvosCore::finishClick(std::function<void()> done)
{
    Wait(scheduler_, 50, [this, alive = alive_, done = std::move(done)] {
        if (!*alive)
            return;
        window_.finishClick(PortConnected);
        clickBusy_ = false;
        if (done)
            done();
    });
}

void TarvosCore::TBPauseClick(bool down)
{
    if (!PortConnected)
        return;
    if (down) {
        Paused = true;
        window_.showPaused();
        char text[160];
        std::snprintf(text, sizeof text, "Pause (%s,%d bps)", Port.portName().c_str(), Port.baudRate());
        window_.setStatus(2, text);
        view_.setStatusRaised(2, false);
    } else {
        Paused = false;
        const bool suspended = CurrentEdition == TEdition::Brisante;
        window_.showResumed(suspended ? std::nullopt : std::optional(connectedFacts()));
        if (!suspended) {
            window_.setStatus(2, openText());
            view_.setStatusRaised(2, true);
        }
    }
    window_.applyControls();
}

void TarvosCore::endPortSequences()
{
    sirfQuery_.Abandon();
    epoTransfer_.Abandon("EPO Disconnected !");
    stFactorySteps_.cancelAll();
    routingHeld_ = false;
}

void TarvosCore::onPortLost(const std::string& reason)
{
    // The device went away under an open connection: end it the way the
    // user's disconnect does, once.
    if (!PortConnected)
        return;
    // An EPO upload keeps what came back in its reply file.
    epoTransfer_.Abandon("EPO Port lost !");
    // What arrived before the loss, in the ring and still waiting in the
    // port's buffer (a burst larger than the ring), is listed, logged and
    // captured like any other data. Each drain empties the ring, so this
    // ends once the port has nothing left.
    for (int turns = 0; turns < 100000 && PortConnected && (link_.count() > 0 || Port.bytesAvailable() > 0); ++turns)
        TimerCTimer();
    // ...and goes to the log's writer now, so that it is on disk even if the
    // receiver never comes back.
    Log.HandOver();
    AddListingLine("Port " + Port.portName() + " lost (" + reason + ")");
    disconnectReceiver();
}

void TarvosCore::rateRefused(int baud)
{
    // The port is left at a rate nobody chose: the connection ends, as a
    // failed open does, once the round trip that hit it has let go.
    ErrorBox(prompter_, Port.portName() + " Connection Error !\nThe port does not take " + std::to_string(baud) +
                            " baud.");
    scheduler_.after(0, [this, alive = alive_] {
        if (*alive && PortConnected)
            disconnectReceiver();
    });
}

} // namespace tarvos
