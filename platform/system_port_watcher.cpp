#include "platform/system_port_watcher.h"

#include <QSocketNotifier>

#include <libudev.h>
#include <unistd.h>

namespace tarvos {

namespace {
// The udev daemon's control socket: without the daemon, no events come.
constexpr char UdevDaemonSocket[] = "/run/udev/control";
} // namespace

SystemPortWatcher::SystemPortWatcher(Mode mode, QObject* parent) : QObject(parent), mode_(mode)
{
    poll_.setInterval(PollIntervalMs);
    connect(&poll_, &QTimer::timeout, this, [this] {
        if (changed_)
            changed_();
    });
    settle_.setSingleShot(true);
    settle_.setInterval(SettleMs);
    connect(&settle_, &QTimer::timeout, this, [this] {
        if (changed_)
            changed_();
    });
}

SystemPortWatcher::~SystemPortWatcher() { stop(); }

void SystemPortWatcher::start(std::function<void()> changed)
{
    stop();
    changed_ = std::move(changed);
    if (mode_ == Mode::Auto && ::access(UdevDaemonSocket, F_OK) == 0 && startUdev())
        return;
    poll_.start();
}

void SystemPortWatcher::stop()
{
    poll_.stop();
    settle_.stop();
    stopUdev();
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
    delete notifier_;
    notifier_ = nullptr;
    if (monitor_)
        udev_monitor_unref(monitor_);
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

} // namespace tarvos
