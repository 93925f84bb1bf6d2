// Setting the computer's clock on Linux: the system's time service
// (systemd-timedated, org.freedesktop.timedate1 SetTime over the system bus),
// which asks the user for authorisation as the desktop does; where that
// service cannot be reached, the kernel's clock directly, which works only
// for a program with the right to set the time.
#pragma once

#include "base/clock_setter.h"

#include <QDBusConnection>
#include <QObject>

#include <ctime>
#include <functional>
#include <optional>

namespace tarvos {

class QtClockSetter : public QObject, public ClockSetter {
    Q_OBJECT
public:
    // Sets CLOCK_REALTIME; returns 0 or an errno value.
    using KernelClock = std::function<int(const timespec&)>;

    // Reads CLOCK_REALTIME: microseconds since 1970-01-01 UTC.
    using SystemClock = std::function<qint64()>;

    // bus: the bus of the time service (the system bus when none is given);
    // kernelClock: the fallback (clock_settime when none is given);
    // systemClock: the clock's reading (clock_gettime when none is given).
    explicit QtClockSetter(QObject* parent = nullptr, std::optional<QDBusConnection> bus = std::nullopt,
                           KernelClock kernelClock = {}, SystemClock systemClock = {});

    // The clock is moved by the difference between utc and its reading now:
    // the time service applies that difference when the user has
    // authorised it, however long that took, so the clock reads the GPS
    // time of that moment, not of the moment the question was answered.
    void setUtc(DateTime utc, std::function<void(bool ok, const std::string& reason)> done) override;

    // Microseconds since 1970-01-01 UTC of a date-time.
    static qint64 UnixMicroseconds(DateTime utc);

private:
    void setKernelClock(qint64 offsetUsec, std::function<void(bool, const std::string&)> done);

    std::optional<QDBusConnection> bus_;
    KernelClock kernelClock_;
    SystemClock systemClock_;
};

} // namespace tarvos
