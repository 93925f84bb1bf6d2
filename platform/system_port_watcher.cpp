/*
 * Watches for serial devices coming and going and calls one callback from the Qt event loop. start
 * picks a source: a udev monitor on the tty subsystem, inotify on the device folder, or a
 * once-a-second listing of that folder. The udev and inotify handlers only restart a single-shot
 * timer, so a burst of events ends in one call. The paths from watchAddedPaths are fetched again
 * and stat'ed each second, and any change there calls back at once.
 */
#include "platform/system_port_watcher.h"

#include <QSocketNotifier>

#include <libudev.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvos {

namespace {
// The folder events that may bring or take a device node.
constexpr std::uint32_t FolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
} // namespace

bool IsSerialDeviceEntry(std::string_view name)
{
    // Only the name prefix is checked: "ttyUSB0" and "rfcomm1" pass, "null" does not.
    return name.starts_with("tty") || name.starts_with("rfcomm");
}

std::vector<std::string> SerialDeviceEntries(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        if (IsSerialDeviceEntry(entry->d_name))
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    // readdir gives no fixed order; sorting lets two listings of the same entries compare equal.
    std::sort(names.begin(), names.end());
    return names;
}

SystemPortWatcher::SystemPortWatcher(Mode mode, Places places, QObject* parent)
    : QObject(parent), mode_(mode), places_(std::move(places))
{
    second_.setInterval(PollIntervalMs);
    connect(&second_, &QTimer::timeout, this, &SystemPortWatcher::lookOnceASecond);
    settle_.setSingleShot(true);
    settle_.setInterval(SettleMs);
    // Each udev or inotify event restarts this timer, so a burst calls back only once, SettleMs
    // after its last event.
    connect(&settle_, &QTimer::timeout, this, [this] {
        if (changed_)
            changed_();
    });
}

SystemPortWatcher::~SystemPortWatcher() { stop(); }

void SystemPortWatcher::watchAddedPaths(std::function<std::vector<std::string>()> paths)
{
    addedPaths_ = std::move(paths);
    // Paths given after start still get the once-a-second look; paths given before start wait for
    // start to run the timer.
    if (changed_ && addedPaths_ && !second_.isActive())
        second_.start();
}

void SystemPortWatcher::start(std::function<void()> changed)
{
    // Stopping first frees any previous source and clears the old callback before a new one is
    // set.
    stop();
    changed_ = std::move(changed);
    // Auto tries udev only when the daemon's control socket exists, and falls back to inotify if
    // udev cannot be opened; DeviceFolder skips udev; FolderListing skips both.
    if (mode_ == Mode::Auto && ::access(places_.udevControl.c_str(), F_OK) == 0 && startUdev())
        source_ = Source::Udev;
    else if (mode_ != Mode::FolderListing && startInotify())
        source_ = Source::Inotify;
    else
        source_ = Source::FolderListing;
    // The first listing is the baseline, so devices already present do not count as a change.
    if (source_ == Source::FolderListing)
        entries_ = SerialDeviceEntries(places_.deviceFolder);
    if (addedPaths_) {
        lastPaths_ = addedPaths_();
        lastPresent_ = addedPathsPresent();
    }
    // The timer is needed only for the listing or the added paths; udev and inotify wake the loop
    // through the notifier.
    if (source_ == Source::FolderListing || addedPaths_)
        second_.start();
}

void SystemPortWatcher::stop()
{
    second_.stop();
    settle_.stop();
    stopUdev();
    stopInotify();
    source_ = Source::None;
    changed_ = {};
}

bool SystemPortWatcher::startUdev()
{
    udev_ = udev_new();
    if (!udev_)
        return false;
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (!monitor_ || udev_monitor_filter_add_match_subsystem_devtype(monitor_, "tty", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor_) < 0) {
        stopUdev();
        return false;
    }
    const int fd = udev_monitor_get_fd(monitor_);
    if (fd < 0) {
        stopUdev();
        return false;
    }
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SystemPortWatcher::udevReadable);
    return true;
}

void SystemPortWatcher::stopUdev()
{
    if (monitor_) {
        delete notifier_;
        notifier_ = nullptr;
        udev_monitor_unref(monitor_);
    }
    monitor_ = nullptr;
    if (udev_)
        udev_unref(udev_);
    udev_ = nullptr;
}

void SystemPortWatcher::udevReadable()
{
    // Every waiting event is taken; what they say is read from the port list.
    while (struct udev_device* device = udev_monitor_receive_device(monitor_))
        udev_device_unref(device);
    settle_.start();
}

bool SystemPortWatcher::startInotify()
{
    // Non-blocking, so the read loop in inotifyReadable ends when the queue is empty instead of
    // waiting.
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ < 0)
        return false;
    if (::inotify_add_watch(inotify_, places_.deviceFolder.c_str(), FolderEvents) < 0) {
        stopInotify();
        return false;
    }
    notifier_ = new QSocketNotifier(inotify_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SystemPortWatcher::inotifyReadable);
    return true;
}

void SystemPortWatcher::stopInotify()
{
    if (inotify_ >= 0) {
        delete notifier_;
        notifier_ = nullptr;
        ::close(inotify_);
    }
    inotify_ = -1;
}

void SystemPortWatcher::inotifyReadable()
{
    // Events are read until none is left; a serial entry among them, or
    // events lost to a full queue, is a change.
    alignas(inotify_event) std::array<char, 4096> buffer;
    bool serial = false;
    for (;;) {
        const ssize_t n = ::read(inotify_, buffer.data(), buffer.size());
        if (n <= 0)
            break;
        // Each record is the fixed header followed by len bytes of padded name, so the next record
        // starts sizeof(inotify_event) + len further on.
        for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(n);) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            // IN_Q_OVERFLOW means events were dropped; the lost ones may have been serial entries,
            // so it counts as a change.
            if ((event->mask & IN_Q_OVERFLOW) != 0 || (event->len > 0 && IsSerialDeviceEntry(event->name)))
                serial = true;
            at += sizeof(inotify_event) + event->len;
        }
    }
    if (serial)
        settle_.start();
}

std::vector<bool> SystemPortWatcher::addedPathsPresent() const
{
    std::vector<bool> present;
    present.reserve(lastPaths_.size());
    for (const std::string& path : lastPaths_) {
        // A link is followed to its device; a dangling one counts as gone.
        struct stat st {};
        present.push_back(::stat(path.c_str(), &st) == 0);
    }
    return present;
}

void SystemPortWatcher::lookOnceASecond()
{
    // Without a callback, either never started or stopped, nothing is compared and no baseline is
    // updated.
    if (!changed_)
        return;
    bool changed = false;
    if (source_ == Source::FolderListing) {
        std::vector<std::string> entries = SerialDeviceEntries(places_.deviceFolder);
        if (entries != entries_) {
            entries_ = std::move(entries);
            changed = true;
        }
    }
    if (addedPaths_) {
        std::vector<std::string> paths = addedPaths_();
        if (paths != lastPaths_) {
            lastPaths_ = std::move(paths);
            changed = true;
        }
        std::vector<bool> present = addedPathsPresent();
        // A path that stays listed but whose device appears or vanishes changes only this vector,
        // not lastPaths_.
        if (present != lastPresent_) {
            lastPresent_ = std::move(present);
            changed = true;
        }
    }
    if (changed)
        changed_();
}

} // namespace tarvos
