// SIGINT and SIGTERM as events of the Qt event loop: the signal handler only
// writes a byte to a socket pair, and the loop runs the program's own stop
// (closing the window, ending the checks) when it reads it.
#pragma once

#include <functional>

class QObject;

namespace tarvos {

// From now on SIGINT and SIGTERM run onSignal on the event loop of owner's
// thread. False when the socket pair cannot be made (the signals then keep
// their default action).
bool RouteStopSignals(QObject* owner, std::function<void()> onSignal);
// SIGINT and SIGTERM end the program again at once.
void RestoreDefaultStopSignals();

} // namespace tarvos
