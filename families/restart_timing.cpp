#include "families/restart_timing.h"

#include "util/helpers.h"

namespace tarvos {

void RestartTiming::Arm(TRestartKind kind, int secondsConnected)
{
    RestartAckTick = 0;
    AwaitingFix = true;
    RestartWaitSeconds = kind == TRestartKind::Hot ? 3 : 15;
    RestartTimerActive = true;
    RestartPending = true;
    SecondsSinceRestart = 0;
    RestartHoldOffEnd = secondsConnected + 5;
    RestartKind = kind;
    RestartKindLabel = std::string(LabelOf(kind));
    LastTimeToFixSeconds.reset();
    LastFixText.clear();
}

void RestartTiming::Rearm(int secondsConnected)
{
    RestartAckTick = 0;
    RestartHoldOffEnd = secondsConnected + 5;
}

void RestartTiming::Acknowledge(std::int64_t nowMs)
{
    RestartAckTick = nowMs;
    SecondsSinceRestart = 0;
    RestartPending = false;
    AwaitingFix = true;
}

std::optional<std::string> RestartTiming::SupervisorTick(bool fixValid, bool familyKnown)
{
    if (!RestartTimerActive)
        return std::nullopt;
    ++SecondsSinceRestart;
    // Without a banner the restart counts as taken once the settle time has
    // passed with a fix.
    if (RestartPending && SecondsSinceRestart > RestartWaitSeconds && fixValid) {
        RestartPending = false;
        SecondsSinceRestart = 1;
    }
    if (RestartPending)
        return std::nullopt;
    if (fixValid && familyKnown) {
        RestartTimerActive = false;
        SecondsSinceRestart = 0;
        return std::nullopt;
    }
    if (AwaitingFix)
        return "Timer:" + SecondsToClock(SecondsSinceRestart);
    return std::nullopt;
}

std::optional<std::string> RestartTiming::FixTimeIndicator(TSentenceKind kind, bool fixValid, int secondsConnected,
                                                           std::int64_t nowMs)
{
    if (kind != TSentenceKind::RMC && kind != TSentenceKind::GGA && kind != TSentenceKind::GLL &&
        kind != TSentenceKind::GNS)
        return std::nullopt;
    // After anything but a hot start, the fix the receiver still reports from
    // before the restart is ignored for five seconds.
    if (Index(RestartKind) > Index(TRestartKind::Hot) && secondsConnected < RestartHoldOffEnd)
        return std::nullopt;
    std::optional<std::string> shown;
    if (!RestartPending && AwaitingFix && fixValid) {
        AwaitingFix = false;
        double seconds = 0;
        if (RestartAckTick != 0) {
            seconds = static_cast<double>(nowMs - RestartAckTick) / 1000.0;
            shown = "Fix " + RestartKindLabel + ":+" + SecondsToClockTenths(seconds);
        } else {
            if (SecondsSinceRestart == 0)
                SecondsSinceRestart = 1;
            seconds = SecondsSinceRestart;
            shown = "Fix " + RestartKindLabel + ":" + SecondsToClock(SecondsSinceRestart);
        }
        LastTimeToFixSeconds = seconds;
        LastFixText = *shown;
    }
    if (RestartPending && !fixValid) {
        // The restart has taken effect: the receiver lost its fix.
        RestartPending = false;
        AwaitingFix = true;
        SecondsSinceRestart = 0;
    }
    return shown;
}

void RestartTiming::ResetForConnect()
{
    AwaitingFix = false;
    RestartAckTick = 0;
    RestartTimerActive = false;
    RestartPending = false;
    SecondsSinceRestart = 0;
}

void RestartTiming::Disarm()
{
    AwaitingFix = false;
    RestartAckTick = 0;
}

} // namespace tarvos
