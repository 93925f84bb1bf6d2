/*
 * Turns SIGINT and SIGTERM into Qt event-loop events: the handler writes one byte into a socket
 * pair, and a notifier on the other end wakes the loop, which reads the byte and runs the
 * callback.
 */
#include "platform/stop_signals.h"

#include <QObject>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvos {

namespace {

int signalPipe[2] = {-1, -1};

extern "C" void OnStopSignal(int)
{
    const char byte = 1;
    // Nothing else is safe here; the event loop reads the byte.
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

void SetStopHandlers(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls the signal interrupts instead of failing them with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace

bool RouteStopSignals(QObject* owner, std::function<void()> onSignal)
{
    // The pair is made on the first call only; a later call reuses it and adds a further notifier
    // on the same end.
    if (signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return false;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [onSignal = std::move(onSignal)] {
        char byte;
        [[maybe_unused]] const auto got = ::read(signalPipe[0], &byte, 1);
        onSignal();
    });
    SetStopHandlers(OnStopSignal);
    return true;
}

void RestoreDefaultStopSignals() { SetStopHandlers(SIG_DFL); }

} // namespace tarvos
