// Notices serial devices coming and going, without walking sysfs while
// nothing changes (the full port listing runs only when told of a change,
// and when the port list is opened):
//   - the kernel's tty devices as the udev daemon announces them (a
//     USB-serial receiver plugged in or pulled);
//   - where no udev daemon runs (containers, minimal systems), the device
//     folder's serial entries (tty*, rfcomm*) coming and going, told by
//     inotify, or, where inotify is not to be had, by a listing of the folder
//     once a second;
//   - in every case, the device paths the program was told about (a pseudo
//     terminal named on the command line, the demo receiver's): they send no
//     device events, so each is looked at once a second (one stat).
// A burst of events is told once, when it has settled.
#pragma once

#include "base/port_watcher.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct udev;
struct udev_monitor;
class QSocketNotifier;

namespace tarvos {

// The serial device entries of a device folder ("/dev"), sorted: what the
// listing fallback compares from one second to the next. Empty when the
// folder cannot be read.
std::vector<std::string> SerialDeviceEntries(const std::string& folder);

// True for a device folder entry that may be a serial port.
bool IsSerialDeviceEntry(std::string_view name);

// Where the system keeps what the port watcher looks at; tests point them
// elsewhere.
struct PortWatchPlaces {
    std::string deviceFolder = "/dev";
    std::string udevControl = "/run/udev/control";   // the udev daemon's socket: no daemon, no events
};

class SystemPortWatcher : public QObject, public PortWatcher {
    Q_OBJECT
public:
    enum class Mode {
        Auto,          // udev when its daemon runs, else the device folder
        DeviceFolder,  // the device folder (inotify, else its listing), never udev
        FolderListing, // the device folder's listing once a second only
    };
    enum class Source { None, Udev, Inotify, FolderListing };
    using Places = PortWatchPlaces;
    static constexpr int PollIntervalMs = 1000;
    static constexpr int SettleMs = 150;

    explicit SystemPortWatcher(Mode mode = Mode::Auto, Places places = {}, QObject* parent = nullptr);
    ~SystemPortWatcher() override;

    // The device paths to look at once a second, asked for at each look.
    void watchAddedPaths(std::function<std::vector<std::string>()> paths);

    void start(std::function<void()> changed) override;
    void stop() override;
    Source source() const { return source_; }
    // True while changes come from udev.
    bool usingUdev() const { return source_ == Source::Udev; }

private:
    bool startUdev();
    void stopUdev();
    void udevReadable();
    bool startInotify();
    void stopInotify();
    void inotifyReadable();
    void lookOnceASecond();
    std::vector<bool> addedPathsPresent() const;

    Mode mode_;
    Places places_;
    Source source_ = Source::None;
    std::function<void()> changed_;
    std::function<std::vector<std::string>()> addedPaths_;
    struct udev* udev_ = nullptr;
    struct udev_monitor* monitor_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    int inotify_ = -1;
    QTimer second_;
    QTimer settle_;
    std::vector<std::string> entries_;        // the folder's serial entries at the last listing
    std::vector<std::string> lastPaths_;      // the added paths at the last look...
    std::vector<bool> lastPresent_;           // ...and whether each led to a device
};

} // namespace tarvos
