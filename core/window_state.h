// What the main window shows of the program besides the views: the
// controls' enablement and looks, the status bar's panels and the caption.
// Every change the window should see is handed to it here; the steps of a
// connection, a pause and the log button are named operations, each handing
// the controls over where the window has always seen them.
#pragma once

#include "base/serial_port.h"
#include "core/main_view.h"
#include "families/version_reply.h"

#include <array>
#include <optional>
#include <string>

namespace tarvos {

namespace testing {
class CoreAccess;
}

class WindowState {
public:
    static constexpr int StatusPanels = 16;

    // What the connected controls depend on.
    struct ConnectedFacts {
        bool streamRecognised = false;
        bool tunerModule = false;
        bool epoCapable = false;
        bool stUsbVariant = false;
        bool tmcReceiver = false;
        bool mapPositionKnown = false;
        bool commandPanelUnlocked = false;
    };

    WindowState(MainView& view, const SerialPort& port) : view_(view), port_(port) {}

    const ControlStates& controls() const { return controls_; }
    const std::string& status(int panel) const { return status_[static_cast<std::size_t>(panel)]; }
    const std::string& caption() const { return caption_; }
    bool loggingAvailable() const { return loggingAvailable_; }

    // A status panel's text; the window hears only of a change.
    void setStatus(int panel, std::string text);
    void setCaption(std::string text);
    // The controls to the window. The rate selector applies unless the open
    // port's rate is set elsewhere.
    void applyControls();

    // The three control states of the connection.
    void setDisconnectedControls();
    void setConnectedControls(const ConnectedFacts& facts);
    void setPausedControls();

    // The user's "No_checksum" box (handed over with the next change).
    void setNoChecksum(bool on) { controls_.noChecksumChecked = on; }
    // A family that sends no checksums ticks the box.
    void tickNoChecksum();
    // Whether the program can log at all; the log button follows.
    void setLoggingAvailable(bool on);
    // The receiver is known: the log button is enabled where logging is available.
    void enableLogButton();
    void showLogButton(bool down, int image, std::string hint);
    // A suspended receiver: no logging, no command or TMC panel.
    void suspend();
    // The access word was given: the command panel shows.
    void unlockCommandPanel();
    void setMapEnabled(bool enabled);
    // The identified family's layout of the window.
    void applyFamilyLayout(const VersionReply& reply);
    // The production panel, where shown: the firmware version read and, when
    // it is checked, the verdict (a receiver not identified fails).
    void showQcVerdict(bool identified, const std::string& firmwareVersion);

    // What a connection carries in the window is cleared, by a disconnect
    // and before a connect alike; the open button is disabled until the
    // click has finished.
    void endConnection();
    // A disconnect: the open button offers to connect, the log can be
    // loaded, the disconnected controls.
    void showDisconnecting();
    // ...and, once the timers stopped, the open button's image; the log
    // button comes back when a suspension ended.
    void showDisconnected(bool suspensionEnded);
    // A connect: the open button shows the connecting image...
    void showConnecting();
    // ...and then whether the port opened.
    void showOpened(bool opened);
    // The click has finished: the open button takes clicks again, and an
    // open connection can be paused.
    void finishClick(bool connected);
    // The pause button went down: the paused controls.
    void showPaused();
    // The pause button came up: the connected controls, unless the receiver
    // is suspended (none given).
    void showResumed(const std::optional<ConnectedFacts>& facts);

private:
    friend class testing::CoreAccess;

    MainView& view_;
    const SerialPort& port_;
    ControlStates controls_;
    std::array<std::string, StatusPanels> status_;
    std::string caption_;
    bool loggingAvailable_ = true;
};

} // namespace tarvos
