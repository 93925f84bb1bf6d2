// Connection control: connect, disconnect, pause, and the three control
// states of the main window.
#include "core/tarvos_core.h"

#include "families/family_traits.h"
#include "nmea/nmea_decoder.h"
#include "util/helpers.h"

#include <cstdio>
#include <strings.h>

namespace tarvos {

namespace {
constexpr Rgb Grey{192, 192, 192};
constexpr Rgb CommandBoxColor{185, 255, 255};
constexpr Rgb CommandLabelColor{255, 179, 179};

bool SameText(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}
} // namespace

TarvosCore::TarvosCore(Scheduler& scheduler, SerialPort& port, Prompter& prompter, MainView& view, TwsNMEA& decoder,
                       CoreEnvironment environment)
    : Log(scheduler, prompter), NmeaDecoder(decoder), Port(port),
      listPorts(environment.listPorts ? std::move(environment.listPorts) : [] { return std::vector<std::string>{}; }),
      scheduler_(scheduler), prompter_(prompter),
      view_(view), timerC_(scheduler, 70), tm1s_(scheduler, 1000), tmGpsData_(scheduler, 200),
      link_(port), portSteps_(scheduler), identification_(scheduler, *this), sirfQuery_(scheduler, port, *this), stFactorySteps_(scheduler),
      epoTransfer_(scheduler, port, *this), agps_(scheduler, prompter, *this),
      displays_(scheduler, prompter, view, {decoder, identification_, PortConnected, StreamRecognised, Paused},
                {std::move(environment.utcNow), std::move(environment.timeZoneBias), environment.clockSetter},
                [this](bool known) { enableMap(known); }),
      instruments_(view, port, displays_, [this](std::string_view command) { SendTmcCommand(command); })
{
    timerC_.setHandler([this] { TimerCTimer(); });
    tm1s_.setHandler([this] { Tm1sTimer(); });
    tmGpsData_.setHandler([this] { TmGPSDataTimer(); });
    Port.setReceivedHandler([this](int count) { OnSerialRxChar(count); });
    Port.setLostHandler([this](const std::string& reason) { onPortLost(reason); });
    Log.ShowStatus = [this](const std::string& text) { setStatus(8, text); };
    Log.ButtonChanged = [this] { showLogButton(); };
    Log.CaptureHeader = [this] { return CaptureHeader(); };
    if (environment.hooks)
        hooks_ = environment.hooks;
    if (environment.logFiles)
        Log.Files = environment.logFiles;
    if (environment.localNow)
        Log.LocalNow = std::move(environment.localNow);
    Log.DefaultFolder = std::move(environment.logFolder);
    Log.HomeFolder = std::move(environment.homeFolder);
    setCaption(std::string(TitleText) + std::string(VersionText));
    setStatus(3, std::string(TextOf(TProtocolKind::Unknow)));
    SetDisconnectedControls();
    setPortWatcher(environment.portWatcher);
}

TarvosCore::~TarvosCore()
{
    *alive_ = false;
    if (portWatcher_)
        portWatcher_->stop();
    // A SiRF query gives the received event back first, so that nothing of
    // this core stays attached to the port.
    endPortSequences();
    Port.setReceivedHandler({});
    Port.setLostHandler({});
}

// ---------------------------------------------------------------------------
// Selectors

void TarvosCore::setPortList(std::vector<std::string> ports, int selected)
{
    ports_ = std::move(ports);
    portIndex_ = (selected >= 0 && selected < static_cast<int>(ports_.size())) ? selected : -1;
    view_.showPorts(ports_, portIndex_);
}

void TarvosCore::selectPort(int index)
{
    portIndex_ = (index >= 0 && index < static_cast<int>(ports_.size())) ? index : -1;
    view_.showPorts(ports_, portIndex_);
}

void TarvosCore::selectPortByName(const std::string& name)
{
    int found = -1;
    for (std::size_t i = 0; i < ports_.size() && found < 0; ++i)
        if (SameText(ports_[i], name))
            found = static_cast<int>(i);
    selectPort(found);
}

void TarvosCore::selectBaud(int index)
{
    baudIndex_ = (index >= 0 && index < static_cast<int>(BaudRates.size())) ? index : -1;
    view_.showBaud(baudIndex_);
}

void TarvosCore::selectBaudByText(const std::string& text)
{
    int found = -1;
    for (std::size_t i = 0; i < BaudRateText.size() && found < 0; ++i)
        if (BaudRateText[i] == text)
            found = static_cast<int>(i);
    selectBaud(found);
}

std::string TarvosCore::selectedPortName() const
{
    return portIndex_ >= 0 ? ports_[static_cast<std::size_t>(portIndex_)] : std::string();
}

void TarvosCore::setCommandHistory(std::vector<std::string> history)
{
    history_ = std::move(history);
    view_.showCommandBox(commandText_, history_);
}

void TarvosCore::setLoggingAvailable(bool on)
{
    loggingAvailable_ = on;
    Controls.logEnabled = on;
    applyControls();
}

// ---------------------------------------------------------------------------
// Status and controls

void TarvosCore::setStatus(int panel, std::string text)
{
    if (status_[panel] == text)
        return;
    status_[panel] = std::move(text);
    view_.setStatusText(panel, status_[panel]);
}

void TarvosCore::setCaption(std::string text)
{
    caption_ = std::move(text);
    view_.setCaption(caption_);
}

void TarvosCore::applyControls()
{
    Controls.rateApplies = !Port.isOpen() || Port.canChangeRate();
    view_.applyControls(Controls);
}

std::string TarvosCore::openText() const
{
    char text[160];
    if (!Port.canChangeRate())
        std::snprintf(text, sizeof text, "Open (%s, network)", Port.portName().c_str());
    else
        std::snprintf(text, sizeof text, "Open (%s,%d bps)", Port.portName().c_str(), Port.baudRate());
    return text;
}

void TarvosCore::SetDisconnectedControls()
{
    Controls.unitEnabled = false;
    Controls.pauseDown = false;
    Controls.pauseEnabled = false;
    Controls.pauseImage = 2;
    Controls.mapEnabled = false;
    Controls.coldStartEnabled = false;
    Controls.hotStartEnabled = false;
    Controls.factoryEnabled = false;
    Controls.agpsEnabled = false;
    Controls.sendEnabled = false;
    Controls.commandLabelColor = Grey;
    Controls.commandBoxEnabled = false;
    Controls.commandBoxColor = Grey;
    Controls.fmTuningEnabled = false;
    Controls.fmTuningVisible = false;
    applyControls();
}

void TarvosCore::SetConnectedControls()
{
    const bool tmcFamily = Traits(chipFamily()).tunerModule;
    if (StreamRecognised) {
        Controls.agpsEnabled = identification_.EpoCapable;
        Controls.unitEnabled = !tmcFamily;
        if (!tmcFamily) {
            Controls.coldStartEnabled = true;
            Controls.hotStartEnabled = true;
            Controls.factoryEnabled = !identification_.StUsbVariant;
        }
        // The maker's TMC modules: the FM tuning controls and the monitor.
        if (TmcReceiver) {
            Controls.fmTuningEnabled = true;
            Controls.fmTuningVisible = true;
        }
        Controls.tmcPanelVisible = TmcReceiver;
        Controls.mapEnabled = displays_.mapPositionKnown();
    }
    Controls.listingEnabled = true;
    Controls.sendEnabled = true;
    Controls.commandBoxEnabled = true;
    Controls.commandBoxColor = CommandBoxColor;
    Controls.commandPanelEnabled = true;
    Controls.commandLabelColor = CommandLabelColor;
    Controls.commandPanelVisible = TmcReceiver || CommandPanelUnlocked;
    Controls.tmcInfoVisible = TmcReceiver;
    applyControls();
}

void TarvosCore::enableMap(bool positionKnown)
{
    const bool enabled = positionKnown && !Paused;
    if (Controls.mapEnabled != enabled) {
        Controls.mapEnabled = enabled;
        applyControls();
    }
}

void TarvosCore::SetPausedControls()
{
    Controls.mapEnabled = false;
    Controls.coldStartEnabled = false;
    Controls.hotStartEnabled = false;
    Controls.factoryEnabled = false;
    Controls.sendEnabled = false;
    Controls.commandBoxEnabled = false;
    Controls.commandBoxColor = Grey;
    Controls.agpsEnabled = false;
    Controls.commandPanelEnabled = false;
    Controls.fmTuningEnabled = false;
    Controls.commandLabelColor = Grey;
    applyControls();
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
    const std::string previous = selectedPortName();
    std::vector<std::string> fresh = listPorts();
    int again = -1;
    for (std::size_t i = 0; i < fresh.size() && again < 0; ++i)
        if (!previous.empty() && SameText(fresh[i], previous))
            again = static_cast<int>(i);
    setPortList(std::move(fresh), again);
    return false;
}

bool TarvosCore::ConnectPort()
{
    const int baud = baudIndex_ >= 0 ? BaudRates[static_cast<std::size_t>(baudIndex_)] : 0;
    PortConnected = OpenPort(selectedPortName(), baud);
    if (!PortConnected) {
        setStatus(2, "Connection Fail");
        return false;
    }
    ReceiveText.clear();
    timerC_.tag = 0;
    setStatus(2, openText());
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
    setStatus(3, std::string(TextOf(CurrentProtocol)));
    PortConnected = false;
    setStatus(2, Port.portName() + " Close");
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
    endConnectionState();
    if (disconnect)
        disconnectAction();
    else
        connectAction();
    finishClick(std::move(done));
}

// What a connection carries is cleared, by a disconnect and before a
// connect alike.
void TarvosCore::endConnectionState()
{
    LastSatelliteRefresh = 0;
    commandText_.clear();
    view_.showCommandBox(commandText_, history_);
    for (int panel = 10; panel <= 12; ++panel)
        setStatus(panel, "");
    restart_.Disarm();
    link_.resetTakenBytes();
    ReceiveTextLength = 0;
    Controls.noChecksumChecked = false;
    Controls.agpsEnabled = false;
    Controls.openEnabled = false;
    applyControls();
    // Whatever still runs for the old connection ends here, and what
    // identification found of it (the AGPS and TMC marks) goes with it.
    endPortSequences();
    identification_.ResetForConnect();
    agps_.EpoStatusPending = false;
    hooks_->resetForConnect();
}

void TarvosCore::disconnectAction()
{
    Controls.openHint = "Connect to GPS";
    Controls.openDown = false;
    ClosePort();
    // Nothing arrives any more: the views are greyed and the rate reads 0.
    displays_.connectionEnded();
    setStatus(4, " Rx(Bps):0");
    // A running binary capture goes on across the reconnect instead of
    // starting over.
    Controls.loadLogVisible = true;
    SetDisconnectedControls();
    hooks_->resetFamilyControls();
    StopReceiveTimers();
    Controls.openImage = 1;
    Controls.pauseDown = false;
    if (CurrentEdition == TEdition::Brisante) {
        Controls.logEnabled = loggingAvailable_;
        CurrentEdition = TEdition::User;
        Listing.clear();
        notifyListing();
        view_.endSuspension();
    }
    applyControls();
}

void TarvosCore::connectAction()
{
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

    Controls.openImage = 14;
    applyControls();
    resetConnectionCounters();
    setStatus(1, "");
    setStatus(5, "");
    setStatus(6, "");
    SetDisconnectedControls();
    StreamRecognised = false;

    ConnectPort();

    for (int panel = 12; panel <= 15; ++panel)
        setStatus(panel, "");
    link_.clear();

    if (PortConnected) {
        Controls.loadLogVisible = false;
        Listing.clear();
        Listing.style = ListingBuffer::Style::Plain;
        Listing.blackBackground = true;
        notifyListing();
        setCaption(std::string(TitleText) + std::string(VersionText));
        Controls.openImage = 0;
        Controls.openDown = true;
        Controls.openHint = "Disconnect";
        timerC_.start();
        TimersStopped = false;
        CurrentProtocol = TProtocolKind::Unknow;
        setStatus(3, std::string(TextOf(CurrentProtocol)));
        view_.setDataLamp(true, false);
        displays_.showViewsConnected();
    } else {
        Controls.openHint = "Connect to GPS";
        Controls.openImage = 1;
        Controls.openDown = false;
    }
    applyControls();
}

void TarvosCore::finishClick(std::function<void()> done)
{
    Wait(scheduler_, 50, [this, alive = alive_, done = std::move(done)] {
        if (!*alive)
            return;
        Controls.openEnabled = true;
        if (PortConnected && !Controls.pauseEnabled) {
            Controls.pauseEnabled = true;
            Controls.pauseHint = "Click to Pause";
        }
        applyControls();
        clickBusy_ = false;
        if (done)
            done();
    });
}

void TarvosCore::TBPauseClick(bool down)
{
    if (!PortConnected)
        return;
    Controls.pauseDown = down;
    if (down) {
        Paused = true;
        SetPausedControls();
        Controls.pauseHint = "Click to Continue";
        char text[160];
        std::snprintf(text, sizeof text, "Pause (%s,%d bps)", Port.portName().c_str(), Port.baudRate());
        setStatus(2, text);
        view_.setStatusRaised(2, false);
    } else {
        Paused = false;
        if (CurrentEdition != TEdition::Brisante) {
            SetConnectedControls();
            Controls.pauseHint = "Click to Pause";
            setStatus(2, openText());
            view_.setStatusRaised(2, true);
        }
    }
    applyControls();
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

// ---------------------------------------------------------------------------
// Data logging

void TarvosCore::QuitLogQuestion(std::function<void()> done) { Log.QuitQuestion(std::move(done)); }

void TarvosCore::FinishLogNow() { Log.FinishNow(); }

void TarvosCore::TBStartLogClick(bool ctrlHeld)
{
    // A log button that cannot log says why instead of doing nothing.
    if (!loggingAvailable_) {
        prompter_.message(BoxIcon::Information, std::string(LoggingUnavailableText));
        return;
    }
    if (!Controls.logEnabled) {
        prompter_.message(BoxIcon::Information, "Logging is not available while the receiver is suspended.");
        return;
    }
    Log.TBStartLogClick(ctrlHeld);
}

void TarvosCore::ReceiverIdentified()
{
    Controls.logEnabled = loggingAvailable_;
    applyControls();
}

std::optional<std::string> TarvosCore::CaptureHeader() const
{
    if (!StreamRecognised)
        return std::nullopt;
    const std::string from9th = caption_.size() > 8 ? caption_.substr(8) : std::string();
    char header[512];
    std::snprintf(header, sizeof header, "[%s @ %d bps]==[%s]== ", Port.portName().c_str(), Port.baudRate(),
                  from9th.c_str());
    return std::string(header) + "\r\n\r\n";
}

void TarvosCore::showLogButton()
{
    Controls.logDown = Log.ButtonDown();
    Controls.logImage = Log.ButtonImage();
    Controls.logHint = Log.ButtonHint();
    applyControls();
}

} // namespace tarvos
