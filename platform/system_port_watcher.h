// Notices serial devices coming and going: the kernel's tty devices as the
// udev daemon announces them (a USB-serial receiver plugged in or pulled),
// or, where no udev daemon runs (containers, minimal systems), a look once a
// second. A burst of udev events is told once, when it has settled.
#pragma once

#include "core/port_watcher.h"

#include <QObject>
#include <QTimer>

struct udev;
struct udev_monitor;
class QSocketNotifier;

namespace tarvos {

class SystemPortWatcher : public QObject, public PortWatcher {
    Q_OBJECT
public:
    enum class Mode {
        Auto,   // udev when its daemon runs, else polling
        Poll,   // always polling
    };
    static constexpr int PollIntervalMs = 1000;
    static constexpr int SettleMs = 150;

    explicit SystemPortWatcher(Mode mode = Mode::Auto, QObject* parent = nullptr);
    ~SystemPortWatcher() override;

    void start(std::function<void()> changed) override;
    void stop() override;
    // True while changes come from udev, false while polling.
    bool usingUdev() const { return monitor_ != nullptr; }

private:
    bool startUdev();
    void stopUdev();
    void udevReadable();

    Mode mode_;
    std::function<void()> changed_;
    struct udev* udev_ = nullptr;
    struct udev_monitor* monitor_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    QTimer poll_;
    QTimer settle_;
};

} // namespace tarvos
