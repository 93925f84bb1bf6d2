/*
 * Holds the window's status texts and control states, moves them through the connection phases
 * (connecting, opened, connected, paused, disconnecting, disconnected), and pushes them to the
 * view. Each phase method changes some fields of controls_ and then calls applyControls, which
 * recomputes rateApplies from the port and hands the whole state to the view. Fields a method does
 * not touch keep their earlier values, so the order of phase calls decides what the view shows.
 * Status texts are cached, so the view is only called when one changes; family layout and QC
 * results go straight to the view.
 */
#include "core/window_state.h"

#include "families/family_traits.h"

namespace tarvos {

namespace {
// Colour for the command box and label while they are disabled.
constexpr Rgb Grey{192, 192, 192};
constexpr Rgb CommandBoxColor{185, 255, 255};
constexpr Rgb CommandLabelColor{255, 179, 179};
constexpr const char* ConnectHint = "Connect to GPS";
constexpr const char* PauseHint = "Click to Pause";
} // namespace

void WindowState::setStatus(int panel, std::string text)
{
    // The panel number indexes status_ directly.
    auto& shown = status_[static_cast<std::size_t>(panel)];
    // Setting the same text again does not call the view.
    if (shown == text)
        return;
    shown = std::move(text);
    // Passes the stored copy, because text has been moved from.
    view_.setStatusText(panel, shown);
}

void WindowState::setCaption(std::string text)
{
    // Unlike status texts, the caption is always forwarded, even when unchanged.
    caption_ = std::move(text);
    view_.setCaption(caption_);
}

void WindowState::applyControls()
{
    // The rate control applies while the port is closed, or while it is open on a port that can
    // change its rate.
    controls_.rateApplies = !port_.isOpen() || port_.canChangeRate();
    view_.applyControls(controls_);
}

// Disables every action that needs a connection. listingEnabled, logEnabled and the panel
// visibilities keep their current values.
void WindowState::setDisconnectedControls()
{
    ControlStates& c = controls_;
    c.unitEnabled = false;
    c.pauseDown = false;
    c.pauseEnabled = false;
    c.pauseImage = 2;
    c.mapEnabled = false;
    c.coldStartEnabled = false;
    c.hotStartEnabled = false;
    c.factoryEnabled = false;
    c.agpsEnabled = false;
    c.sendEnabled = false;
    c.commandLabelColor = Grey;
    c.commandBoxEnabled = false;
    c.commandBoxColor = Grey;
    c.fmTuningEnabled = false;
    c.fmTuningVisible = false;
    applyControls();
}

void WindowState::setConnectedControls(const ConnectedFacts& facts)
{
    ControlStates& c = controls_;
    // Restart, unit, AGPS, TMC and map controls change only once the stream is recognised; before
    // that they keep what they were.
    if (facts.streamRecognised) {
        c.agpsEnabled = facts.epoCapable;
        c.unitEnabled = !facts.tunerModule;
        // Tuner modules get no unit, cold-start, hot-start or factory controls from this call, and
        // the ST USB variant gets no factory reset.
        if (!facts.tunerModule) {
            c.coldStartEnabled = true;
            c.hotStartEnabled = true;
            c.factoryEnabled = !facts.stUsbVariant;
        }
        // The maker's TMC modules: the FM tuning controls and the monitor.
        if (facts.tmcReceiver) {
            c.fmTuningEnabled = true;
            c.fmTuningVisible = true;
        }
        c.tmcPanelVisible = facts.tmcReceiver;
        c.mapEnabled = facts.mapPositionKnown;
    }
    c.listingEnabled = true;
    c.sendEnabled = true;
    c.commandBoxEnabled = true;
    c.commandBoxColor = CommandBoxColor;
    c.commandPanelEnabled = true;
    c.commandLabelColor = CommandLabelColor;
    // The command panel shows for TMC receivers, or once unlocked, even before the stream is
    // recognised.
    c.commandPanelVisible = facts.tmcReceiver || facts.commandPanelUnlocked;
    c.tmcInfoVisible = facts.tmcReceiver;
    applyControls();
}

void WindowState::setPausedControls()
{
    // Pausing disables what would send to the receiver or move the map, but leaves unitEnabled,
    // listingEnabled and the log button as they are.
    ControlStates& c = controls_;
    c.mapEnabled = false;
    c.coldStartEnabled = false;
    c.hotStartEnabled = false;
    c.factoryEnabled = false;
    c.sendEnabled = false;
    c.commandBoxEnabled = false;
    c.commandBoxColor = Grey;
    c.agpsEnabled = false;
    c.commandPanelEnabled = false;
    c.fmTuningEnabled = false;
    c.commandLabelColor = Grey;
    applyControls();
}

void WindowState::tickNoChecksum()
{
    controls_.noChecksumChecked = true;
    applyControls();
}

void WindowState::setLoggingAvailable(bool on)
{
    // The flag is kept so that enableLogButton and showDisconnected(true) can restore the log
    // button after suspend has cleared it.
    loggingAvailable_ = on;
    controls_.logEnabled = on;
    applyControls();
}

void WindowState::enableLogButton()
{
    controls_.logEnabled = loggingAvailable_;
    applyControls();
}

void WindowState::showLogButton(bool down, int image, std::string hint)
{
    controls_.logDown = down;
    controls_.logImage = image;
    controls_.logHint = std::move(hint);
    applyControls();
}

void WindowState::suspend()
{
    // Undone by showDisconnected(true) for the log button and by setConnectedControls for the
    // panels.
    controls_.logEnabled = false;
    controls_.commandPanelVisible = false;
    controls_.tmcPanelVisible = false;
    applyControls();
}

void WindowState::unlockCommandPanel()
{
    controls_.commandPanelVisible = true;
    applyControls();
}

void WindowState::setMapEnabled(bool enabled)
{
    // No change means no call to the view.
    if (controls_.mapEnabled == enabled)
        return;
    controls_.mapEnabled = enabled;
    applyControls();
}

void WindowState::endConnection()
{
    // Clears only status panels 10 to 12.
    for (int panel = 10; panel <= 12; ++panel)
        setStatus(panel, "");
    controls_.noChecksumChecked = false;
    controls_.agpsEnabled = false;
    // The connect button stays disabled until finishClick enables it again.
    controls_.openEnabled = false;
    applyControls();
}

void WindowState::showDisconnecting()
{
    // These settings reach the view through the applyControls at the end of
    // setDisconnectedControls.
    controls_.openHint = ConnectHint;
    controls_.openDown = false;
    // A running binary capture goes on across the reconnect instead of
    // starting over.
    controls_.loadLogVisible = true;
    setDisconnectedControls();
}

void WindowState::showDisconnected(bool suspensionEnded)
{
    controls_.openImage = 1;
    controls_.pauseDown = false;
    if (suspensionEnded)
        controls_.logEnabled = loggingAvailable_;
    applyControls();
}

void WindowState::showConnecting()
{
    // Open-button images: 14 while connecting, 1 when disconnected, 0 when connected.
    controls_.openImage = 14;
    applyControls();
}

void WindowState::showOpened(bool opened)
{
    if (opened) {
        controls_.loadLogVisible = false;
        controls_.openImage = 0;
        controls_.openDown = true;
        controls_.openHint = "Disconnect";
    } else {
        controls_.openHint = ConnectHint;
        controls_.openImage = 1;
        controls_.openDown = false;
    }
    applyControls();
}

void WindowState::finishClick(bool connected)
{
    controls_.openEnabled = true;
    // The pause button is enabled, and given its hint, only on the first finished click of a
    // connection.
    if (connected && !controls_.pauseEnabled) {
        controls_.pauseEnabled = true;
        controls_.pauseHint = PauseHint;
    }
    applyControls();
}

void WindowState::showPaused()
{
    controls_.pauseDown = true;
    setPausedControls();
    controls_.pauseHint = "Click to Continue";
}

void WindowState::showResumed(const std::optional<ConnectedFacts>& facts)
{
    controls_.pauseDown = false;
    // With facts, the connected controls and the pause hint are restored.
    if (facts) {
        setConnectedControls(*facts);
        controls_.pauseHint = PauseHint;
    }
}

void WindowState::applyFamilyLayout(const VersionReply& reply)
{
    FamilyLayout layout;
    layout.agpsButtonVisible = reply.epoCapable;
    // Instruments are hidden for tuner-module families, read from the family's traits and not from
    // the reply.
    layout.instrumentsVisible = !Traits(reply.family).tunerModule;
    layout.tmcPanelVisible = reply.tmcReceiver;
    layout.compassVisible = reply.compass;
    // Standard keeps the default layout. Both TMC kinds hide the navigation panel, and TmcGnss
    // also sets the TMC panel height (89) and the window height (650).
    switch (reply.layout) {
    case FamilyLayoutKind::Standard:
        break;
    case FamilyLayoutKind::TmcMonitor:
        layout.navigationPanelVisible = false;
        break;
    case FamilyLayoutKind::TmcGnss:
        layout.navigationPanelVisible = false;
        layout.tmcPanelHeight = 89;
        layout.windowHeight = 650;
        break;
    }
    view_.applyFamilyLayout(layout);
}

void WindowState::showQcVerdict(bool identified, const std::string& firmwareVersion)
{
    const QcInputs qc = view_.qcInputs();
    // Nothing is shown while the QC panel is hidden.
    if (!qc.panelVisible)
        return;
    // An unidentified receiver gets a Fail only when version checking is on.
    if (!identified) {
        if (qc.checkVersion)
            view_.showQcVerdict(QcVerdict::Fail);
        return;
    }
    view_.showQcVersion(firmwareVersion);
    // A verdict needs a non-empty expected version and is Pass only on an exact text match.
    if (qc.checkVersion && !qc.expectedVersion.empty())
        view_.showQcVerdict(qc.expectedVersion == firmwareVersion ? QcVerdict::Pass : QcVerdict::Fail);
}

} // namespace tarvos
