/*
 * Sets the system clock to a given UTC date-time, first by asking the time service on the system
 * bus for a relative SetTime and, when the bus is not connected or the service is absent, by
 * writing CLOCK_REALTIME directly. setUtc turns the target into an offset from the clock's current
 * reading once, at the start, and both paths carry that offset rather than an absolute time.
 * setKernelClock adds the offset to a fresh reading just before writing. The clock reader and the
 * kernel writer are replaceable functions, so the arithmetic runs against whatever they return.
 */
#include "platform/clock_setter.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace tarvos {

namespace {

constexpr double UnixEpochDay = 25569.0;   // 1970-01-01 as a day count
// An authorisation question may stay open a long while.
constexpr int ServiceTimeoutMs = 5 * 60 * 1000;

// Returns errno rather than -1, so setKernelClock can hand the value to strerror and test it for
// EPERM; 0 means the clock was set.
int SetRealtimeClock(const timespec& ts) { return clock_settime(CLOCK_REALTIME, &ts) == 0 ? 0 : errno; }

qint64 ReadRealtimeClock()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Seconds and nanoseconds are folded into one microsecond count; the integer division drops
    // anything below a microsecond.
    return static_cast<qint64>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Errors that mean the service is not there, as opposed to a refusal.
bool ServiceMissing(const QDBusError& e)
{
    // Qt's typed codes cover most absences; the remaining D-Bus error names are checked by name,
    // and all of them lead to the kernel fallback rather than being reported as a refusal.
    switch (e.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::Disconnected:
    case QDBusError::NoServer:
    case QDBusError::UnknownObject:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownMethod:
        return true;
    default:
        return e.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
               e.name() == QLatin1String("org.freedesktop.DBus.Error.Spawn.ChildExited") ||
               e.name() == QLatin1String("org.freedesktop.systemd1.NoSuchUnit");
    }
}

} // namespace

// Empty function arguments fall back to the real clock calls, so tests can replace either or both;
// with no bus given, bus_ stays empty and setUtc takes the system bus on each call.
QtClockSetter::QtClockSetter(QObject* parent, std::optional<QDBusConnection> bus, KernelClock kernelClock,
                             SystemClock systemClock)
    : QObject(parent), bus_(std::move(bus)), kernelClock_(kernelClock ? std::move(kernelClock) : SetRealtimeClock),
      systemClock_(systemClock ? std::move(systemClock) : ReadRealtimeClock)
{
}

qint64 QtClockSetter::UnixMicroseconds(DateTime utc)
{
    // utc is taken as a day count on the same scale as UnixEpochDay, scaled to microseconds and
    // rounded to the nearest: utc 25569.5 gives 0.5 day, 43200 s, 43200000000.
    return static_cast<qint64>(std::llround((utc - UnixEpochDay) * 86400.0 * 1e6));
}

void QtClockSetter::setUtc(DateTime utc, std::function<void(bool, const std::string&)> done)
{
    // How far the clock is off now; applied whenever the clock is set.
    const qint64 usec = UnixMicroseconds(utc) - systemClock_();
    // A bus that is not connected skips the service entirely; the kernel write is posted to the
    // event loop, so done still runs after setUtc has returned.
    const QDBusConnection bus = bus_ ? *bus_ : QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        QTimer::singleShot(0, this, [this, usec, done = std::move(done)]() mutable { setKernelClock(usec, std::move(done)); });
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.timedate1"),
                                                       QStringLiteral("/org/freedesktop/timedate1"),
                                                       QStringLiteral("org.freedesktop.timedate1"), QStringLiteral("SetTime"));
    // A relative adjustment, and the user may be asked for authorisation.
    call << QVariant::fromValue(usec) << true << true;
    // Lets the service put the authorisation question to the user instead of refusing at once; the
    // long ServiceTimeoutMs keeps the call waiting meanwhile.
    call.setInteractiveAuthorizationAllowed(true);
    // The watcher is parented to this object and deleted after its reply is handled; if this
    // object is destroyed first, the watcher goes with it and done is never called.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, ServiceTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, usec, done = std::move(done)](QDBusPendingCallWatcher* w) mutable {
                w->deleteLater();
                const QDBusPendingReply<> reply = *w;
                if (!reply.isError()) {
                    done(true, {});
                    return;
                }
                const QDBusError error = reply.error();
                // Only a missing or unreachable service falls back to the kernel clock, using the
                // offset taken at the start; any other error is reported with the service's
                // message, or its error name when the message is empty.
                if (ServiceMissing(error)) {
                    setKernelClock(usec, std::move(done));
                    return;
                }
                const QString reason = error.message().isEmpty() ? error.name() : error.message();
                done(false, reason.toStdString());
            });
}

void QtClockSetter::setKernelClock(qint64 offsetUsec, std::function<void(bool, const std::string&)> done)
{
    // The offset is added to a reading taken now, so the time spent waiting on the bus is kept:
    // with an offset of 2000000 and a reading of 100000000, the clock is set to 102000000 µs,
    // which is 102 s.
    const qint64 usec = systemClock_() + offsetUsec;
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(usec / 1000000);
    ts.tv_nsec = static_cast<long>(usec % 1000000) * 1000;
    const int error = kernelClock_(ts);
    if (error == 0) {
        done(true, {});
        return;
    }
    std::string reason = std::strerror(error);
    // EPERM gets an explanation because this direct write is reached only when the service could
    // not be used.
    if (error == EPERM)
        reason += " (the system's time service could not be reached, and this program may not set the clock itself)";
    done(false, reason);
}

} // namespace tarvos
