// Time to fix after a restart command. The restart arms it; the router
// reports the receiver's restart banner; every decoded RMC, GGA or GLL is
// offered to the indicator, which shows the time to fix in the status bar;
// once a second the supervisor shows the running time. A time to fix runs
// from the restart command to the first valid fix, whatever happens between
// (a rate search, a banner lost at another rate). Texts for status panel 5
// come back from the calls.
#pragma once

#include "base/vocabulary.h"
#include "families/restart_kind.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tarvos {

class RestartTiming {
public:
    // A restart command was sent at nowMs, second `secondsConnected` of the
    // connection.
    void Arm(TRestartKind kind, int secondsConnected, std::int64_t nowMs);
    // The receiver announced its restart (its banner was seen) at nowMs.
    void Acknowledge(std::int64_t nowMs);
    // The ST factory reset starts its timing again with the last command of
    // its reset sequence, sent at nowMs.
    void Rearm(int secondsConnected, std::int64_t nowMs);
    // The supervisor's second while the stream is NMEA: the running time for
    // panel 5, when one is to be shown.
    std::optional<std::string> SupervisorTick(bool fixValid, bool familyKnown, std::int64_t nowMs);
    // After each decoded sentence: the time to fix for panel 5 when the fix
    // that ends the measurement has come.
    std::optional<std::string> FixTimeIndicator(TSentenceKind kind, bool fixValid, int secondsConnected,
                                                std::int64_t nowMs);
    // A new connection: nothing is armed.
    void ResetForConnect();
    // The user's click: nothing is armed until the next restart.
    void Disarm();

    // Shared with the router, the supervisor and the navigation panel.
    TRestartKind RestartKind = TRestartKind::None;
    std::string RestartKindLabel;
    int RestartHoldOffEnd = 0;          // second of the connection until which old fixes are ignored
    bool RestartPending = false;        // the restart has not taken effect yet
    bool AwaitingFix = false;           // a measurement is armed
    bool RestartTimerActive = false;    // the supervisor counts seconds
    int SecondsSinceRestart = 0;
    std::int64_t RestartAckTick = 0;    // when the banner came; 0 = none yet
    std::int64_t RestartCommandTick = 0;   // when the restart command went out
    bool FixLostSinceRestart = false;   // the receiver was heard without a fix after the command
    int RestartWaitSeconds = 0;         // 3 after a hot start, 15 after the others

    // The last measurement, for anyone who asks without a window.
    std::optional<double> LastTimeToFixSeconds;
    std::string LastFixText;
};

} // namespace tarvos
