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

void TarvosCore::SetDisconnectedControls() { window_.setDisconnectedControls(); }

void TarvosCore::SetConnectedControls() { window_.setConnectedControls(session_.connectedFacts()); }

void TarvosCore::SetPausedControls() { window_.setPausedControls(); }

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

bool TarvosCore::ConnectPort()
{
    IdleTicks = 0;
    const std::string name = portSelection_.selectedPortName();
    std::string error;
    if (!link_.open(name, portSelection_.selectedBaudRate(), error)) {
        // The first line as ever, the reason under it.
        ErrorBox(prompter_, name + " Connection Error !" + (error.empty() ? std::string() : "\n" + error));
        portSelection_.listAfterFailedOpen();
        window_.setStatus(2, "Connection Fail");
        return false;
    }
    router_.dropText();
    timerC_.tag = 0;
    window_.setStatus(2, link_.openText());
    view_.setStatusRaised(2, true);
    session_.opened();
    return true;
}

void TarvosCore::ClosePort()
{
    link_.close();
    session_.closed();
    window_.setStatus(2, Port.portName() + " Close");
    view_.setStatusRaised(2, false);
    view_.setDataLamp(false, false);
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
    const bool connected = link_.connected();
    const bool disconnect = request == LinkRequest::Toggle ? connected : request == LinkRequest::Disconnect;
    if (disconnect != connected) {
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
    router_.endConnection();
    commandBox_.show("");
    window_.endConnection();
    link_.resetTakenBytes();
    // Whatever still runs for the old connection ends here, and what
    // identification found of it (the AGPS and TMC marks) goes with it.
    session_.endConnection();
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
    const bool suspensionEnded = session_.endSuspension();
    if (suspensionEnded) {
        listing_.clear();
        view_.endSuspension();
    }
    window_.showDisconnected(suspensionEnded);
}

void TarvosCore::connectLink()
{
    endConnectionState();
    // Reset the displays.
    session_.forgetFamily();
    router_.forgetRecords();
    listing_.clear();
    displays_.resetForConnect();
    instruments_.resetForConnect();
    view_.clearQcPanel();
    // What identification found goes with the old connection, and a rate
    // search left running by a disconnect ends: the new connection runs at
    // the rate the user chose.
    session_.forgetIdentity();

    window_.showConnecting();
    // The counters of a connection start again.
    link_.resetTakenBytes();
    router_.resetForConnect();
    session_.resetCounters();
    window_.setStatus(1, "");
    window_.setStatus(5, "");
    window_.setStatus(6, "");
    window_.setDisconnectedControls();
    session_.setUnrecognised();

    ConnectPort();

    for (int panel = 12; panel <= 15; ++panel)
        window_.setStatus(panel, "");
    link_.clear();

    if (link_.connected()) {
        listing_.clearAs(ListingBuffer::Style::Plain);
        window_.setCaption(std::string(TitleText) + std::string(VersionText));
        timerC_.start();
        TimersStopped = false;
        session_.showProtocol(TProtocolKind::Unknow);
        view_.setDataLamp(true, false);
        displays_.showViewsConnected();
    }
    window_.showOpened(link_.connected());
}

void TarvosCore::finishClick(std::function<void()> done)
{
    Wait(scheduler_, 50, [this, alive = alive_, done = std::move(done)] {
        if (!*alive)
            return;
        window_.finishClick(link_.connected());
        clickBusy_ = false;
        if (done)
            done();
    });
}

void TarvosCore::TBPauseClick(bool down)
{
    if (!link_.connected())
        return;
    if (down) {
        session_.setPaused(true);
        window_.showPaused();
        char text[160];
        std::snprintf(text, sizeof text, "Pause (%s,%d bps)", Port.portName().c_str(), Port.baudRate());
        window_.setStatus(2, text);
        view_.setStatusRaised(2, false);
    } else {
        session_.setPaused(false);
        const bool suspended = session_.edition() == TEdition::Brisante;
        window_.showResumed(suspended ? std::nullopt : std::optional(session_.connectedFacts()));
        if (!suspended) {
            window_.setStatus(2, link_.openText());
            view_.setStatusRaised(2, true);
        }
    }
    window_.applyControls();
}

void TarvosCore::onPortLost(const std::string& reason)
{
    // The device went away under an open connection: end it the way the
    // user's disconnect does, once.
    if (!link_.connected())
        return;
    // An EPO upload keeps what came back in its reply file.
    session_.portLost();
    // What arrived before the loss, in the ring and still waiting in the
    // port's buffer (a burst larger than the ring), is listed, logged and
    // captured like any other data. Each drain empties the ring, so this
    // ends once the port has nothing left.
    for (int turns = 0; turns < 100000 && link_.connected() && (link_.count() > 0 || Port.bytesAvailable() > 0); ++turns)
        TimerCTimer();
    // ...and goes to the log's writer now, so that it is on disk even if the
    // receiver never comes back.
    Log.HandOver();
    AddListingLine("Port " + Port.portName() + " lost (" + reason + ")");
    disconnectReceiver();
}

} // namespace tarvos
