// Setting the clock through the time service on a private message bus (a
// stand-in service answers), and the fallback to the kernel's clock, which
// the tests replace: no test changes the machine's clock.
#include "platform/clock_setter.h"

#include "event_loop.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

namespace tarvos {
namespace {

using testing::RunEventsUntil;

// Answers SetTime as the system's time service does, or refuses.
class FakeTimeService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.timedate1")
public:
    struct Call {
        qlonglong usec;
        bool relative;
        bool interactive;
    };
    std::vector<Call> calls;
    QString refuseWith;   // an error name; empty: accept
    // The computer's clock the service sets, and how far it moves on while
    // the user types the password before the service sets it.
    qlonglong* clock = nullptr;
    qlonglong authorisationUsec = 0;

public slots:
    void SetTime(qlonglong usec, bool relative, bool interactive)
    {
        calls.push_back({usec, relative, interactive});
        if (!refuseWith.isEmpty()) {
            sendErrorReply(refuseWith, QStringLiteral("Interactive authentication required."));
            return;
        }
        if (clock) {
            *clock += authorisationUsec;
            *clock = relative ? *clock + usec : usec;
        }
    }
};

struct Result {
    bool ok = false;
    std::string reason;
};

// A kernel clock that records instead of setting.
struct KernelCalls {
    std::vector<timespec> calls;
    int error = 0;
    QtClockSetter::KernelClock clock()
    {
        return [this](const timespec& ts) {
            calls.push_back(ts);
            return error;
        };
    }
};

// 2012-05-05 12:00:00.25 UTC as a date-time.
constexpr DateTime Moment = 41034.5 + 0.25 / 86400.0;
constexpr qlonglong MomentUsec = 1336219200LL * 1000000 + 250000;
// The computer's clock when the GPS time Moment is set: three minutes fast.
constexpr qlonglong PcFastUsec = 180LL * 1000000;

std::optional<Result> SetAndWait(QtClockSetter& setter)
{
    std::optional<Result> result;
    setter.setUtc(Moment, [&](bool ok, const std::string& reason) { result = Result{ok, reason}; });
    EXPECT_FALSE(result.has_value()) << "the result comes later, from the event loop";
    RunEventsUntil([&] { return result.has_value(); }, 10000);
    return result;
}

TEST(ClockSetter, WithoutTheServiceTheKernelClockIsSet)
{
    // A day count carries the time to about a microsecond.
    EXPECT_NEAR(QtClockSetter::UnixMicroseconds(Moment), MomentUsec, 2);
    const QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                               QStringLiteral("no-bus"));
    ASSERT_FALSE(none.isConnected());
    KernelCalls kernel;
    const qlonglong pc = MomentUsec + PcFastUsec;
    QtClockSetter setter(nullptr, none, kernel.clock(), [] { return pc; });
    auto result = SetAndWait(setter);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->ok);
    ASSERT_EQ(kernel.calls.size(), 1u);
    EXPECT_EQ(kernel.calls[0].tv_sec, 1336219200);
    EXPECT_NEAR(kernel.calls[0].tv_nsec, 250000000, 2000);

    // Without the right to set it: refused, with the reason.
    kernel.error = EPERM;
    result = SetAndWait(setter);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->ok);
    EXPECT_NE(result->reason.find("Operation not permitted"), std::string::npos) << result->reason;
}

// A private message bus for one test.
class PrivateBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed (setup.sh installs it)";
        ASSERT_TRUE(folder.isValid());
        const QString address = QStringLiteral("unix:path=") + folder.filePath(QStringLiteral("bus"));
        bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                           QStringLiteral("--address=") + address});
        ASSERT_TRUE(bus.waitForStarted(5000));
        // The socket may appear a moment before the daemon accepts on it:
        // try again (a failed named connection must be let go first).
        static int serial = 0;
        auto connect = [&](const QString& name) {
            std::optional<QDBusConnection> c;
            RunEventsUntil(
                [&] {
                    c = QDBusConnection::connectToBus(address, name);
                    if (c->isConnected())
                        return true;
                    QDBusConnection::disconnectFromBus(name);
                    return false;
                },
                10000);
            return c;
        };
        const QString suffix = QString::number(++serial);
        serverBus = connect(QStringLiteral("server") + suffix);
        ASSERT_TRUE(serverBus && serverBus->isConnected()) << serverBus->lastError().message().toStdString();
        clientBus = connect(QStringLiteral("client") + suffix);
        ASSERT_TRUE(clientBus && clientBus->isConnected());
    }
    void TearDown() override
    {
        if (bus.state() != QProcess::NotRunning) {
            bus.terminate();
            bus.waitForFinished(5000);
        }
    }
    void offerService()
    {
        ASSERT_TRUE(serverBus->registerObject(QStringLiteral("/org/freedesktop/timedate1"), &service,
                                              QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(serverBus->registerService(QStringLiteral("org.freedesktop.timedate1")));
    }

    QTemporaryDir folder;
    QProcess bus;
    std::optional<QDBusConnection> serverBus;
    std::optional<QDBusConnection> clientBus;
    FakeTimeService service;
    KernelCalls kernel;
};

TEST_F(PrivateBus, TheClockReadsTheGpsTimeOfTheMomentItIsSetHoweverLongTheAuthorisationTook)
{
    // The GPS time is Moment when the user says Yes; the clock is three
    // minutes fast. The time service sets the clock only once the user has
    // typed the password, which takes from no time to the service's limit.
    offerService();
    for (const qlonglong typing : {0LL, 40LL * 1000000, 299LL * 1000000}) {
        SCOPED_TRACE(typing);
        service.calls.clear();
        qlonglong pc = MomentUsec + PcFastUsec;
        service.clock = &pc;
        service.authorisationUsec = typing;
        QtClockSetter setter(nullptr, *clientBus, kernel.clock(), [&pc] { return pc; });
        const auto result = SetAndWait(setter);
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->ok) << result->reason;
        EXPECT_NEAR(pc, MomentUsec + typing, 2) << "the GPS time when the clock was set";
        ASSERT_EQ(service.calls.size(), 1u);
        EXPECT_TRUE(service.calls[0].interactive) << "the user may be asked for authorisation";
        EXPECT_TRUE(kernel.calls.empty());
    }
}

TEST_F(PrivateBus, ARefusalIsReportedAndNotWorkedAround)
{
    offerService();
    service.refuseWith = QStringLiteral("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired");
    QtClockSetter setter(nullptr, *clientBus, kernel.clock());
    const auto result = SetAndWait(setter);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->ok);
    EXPECT_EQ(result->reason, "Interactive authentication required.");
    EXPECT_TRUE(kernel.calls.empty()) << "a refusal is the user's or the system's answer";
}

TEST_F(PrivateBus, ABusWithoutTheServiceFallsBackToTheKernelClock)
{
    QtClockSetter setter(nullptr, *clientBus, kernel.clock());
    const auto result = SetAndWait(setter);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->ok) << result->reason;
    EXPECT_EQ(kernel.calls.size(), 1u);
}

} // namespace
} // namespace tarvos

#include "clock_setter_test.moc"
