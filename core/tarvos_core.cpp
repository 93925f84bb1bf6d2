// The core's parts built and wired: the timers' and the port's handlers,
// the log's seams, and the environment handed in.
#include "core/tarvos_core.h"

#include "nmea/nmea_decoder.h"

namespace tarvos {

// Members are built in their order of declaration in the header, not the order written here, so
// router_ and session_ are handed session_, displays_ and instruments_ before those are
// constructed; reordering the declarations changes which parts exist when each is built.
TarvosCore::TarvosCore(Scheduler& scheduler, SerialPort& port, Prompter& prompter, MainView& view, TwsNMEA& decoder,
                       CoreEnvironment environment)
    : Log(scheduler, prompter), NmeaDecoder(decoder), Port(port),
      scheduler_(scheduler), prompter_(prompter),
      view_(view), timerC_(scheduler, 70), tm1s_(scheduler, 1000), tmGpsData_(scheduler, 200),
      window_(view, port), link_(port), listing_(scheduler, view),
      router_({scheduler, view, decoder, session_, listing_, Log, displays_, instruments_, window_}),
      commandBox_(view),
      portSelection_(scheduler, view, link_.connectedFlag(), std::move(environment.listPorts),
                     {[this](const std::string& name) { portRemoved(name); }, [this] { portSettled(); }}),
      session_({scheduler, prompter, view, port, decoder, link_, window_, listing_, portSelection_, commandBox_,
                displays_, instruments_, router_.text()},
               {[this](std::function<void()> done) { disconnectReceiver(std::move(done)); },
                [this] { connectReceiver(); }, [this] { StopReceiveTimers(); }, [this] { StartReceiveTimers(); },
                [this] { return tm1s_.running(); }, [this] { tm1s_.stop(); }}),
      displays_(scheduler, prompter, view,
                {decoder, session_.identification(), link_.connectedFlag(), session_.recognisedFlag(),
                 session_.pausedFlag()},
                {std::move(environment.utcNow), std::move(environment.timeZoneBias), environment.clockSetter},
                // The map button follows whether the panel has a position
                // for the map, and is off while paused.
                [this](bool known) { window_.setMapEnabled(known && !session_.paused()); }),
      instruments_(view, port, displays_, [this](std::string_view command) { SendTmcCommand(command); })
{
    // The handlers are attached only after every part is built, so no tick or received event
    // reaches a half-built core.
    timerC_.setHandler([this] { TimerCTimer(); });
    tm1s_.setHandler([this] { Tm1sTimer(); });
    tmGpsData_.setHandler([this] { TmGPSDataTimer(); });
    Port.setReceivedHandler([this](int count) { OnSerialRxChar(count); });
    Port.setLostHandler([this](const std::string& reason) { onPortLost(reason); });
    // The log's status text goes to panel 8 of the status bar.
    Log.ShowStatus = [this](const std::string& text) { window_.setStatus(8, text); };
    Log.ButtonChanged = [this] { window_.showLogButton(Log.ButtonDown(), Log.ButtonImage(), Log.ButtonHint()); };
    Log.CaptureHeader = [this] { return CaptureHeader(); };
    // Without hooks in the environment, hooks_ keeps pointing at noHooks_.
    if (environment.hooks)
        hooks_ = environment.hooks;
    // The log keeps its own files and clock unless the environment supplies them.
    if (environment.logFiles)
        Log.Files = environment.logFiles;
    if (environment.localNow)
        Log.LocalNow = std::move(environment.localNow);
    Log.DefaultFolder = std::move(environment.logFolder);
    Log.HomeFolder = std::move(environment.homeFolder);
    // The first caption carries no receiver version, and panel 3 shows the unknown protocol until
    // a stream is recognised.
    window_.setCaption(std::string(TitleText) + std::string(VersionText));
    window_.setStatus(3, std::string(TextOf(TProtocolKind::Unknow)));
    SetDisconnectedControls();
    // The port watcher is handed over last, after the handlers and the disconnected controls are
    // in place.
    portSelection_.setPortWatcher(environment.portWatcher);
}

TarvosCore::~TarvosCore()
{
    *alive_ = false;
    portSelection_.stopWatching();
    // A SiRF query gives the received event back first, so that nothing of
    // this core stays attached to the port.
    session_.endPortSequences();
    // Empty handlers detach the core, so the port no longer calls into it once it is destroyed.
    Port.setReceivedHandler({});
    Port.setLostHandler({});
}

} // namespace tarvos
