#include "families/restart_timing.h"

#include "util/helpers.h"

#include <algorithm>

namespace tarvos {

void RestartTiming::Arm(TRestartKind kind, int secondsConnected, std::int64_t nowMs)
{
    RestartAckTick = 0;
    RestartCommandTick = nowMs;
    FixLostSinceRestart = false;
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

void RestartTiming::Rearm(int secondsConnected, std::int64_t nowMs)
{
    RestartAckTick = 0;
    RestartCommandTick = nowMs;
    RestartHoldOffEnd = secondsConnected + 5;
}

void RestartTiming::Acknowledge(std::int64_t nowMs)
{
    RestartAckTick = nowMs;
    RestartPending = false;
    AwaitingFix = true;
}

std::optional<std::string> RestartTiming::SupervisorTick(bool fixValid, bool familyKnown, std::int64_t nowMs)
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
    // The running time counts from the command too: the supervisor's seconds
    // stop while a rate search has the link.
    if (AwaitingFix)
        return "Timer:" + SecondsToClock(std::max<std::int64_t>(0, (nowMs - RestartCommandTick) / 1000));
    return std::nullopt;
}

std::optional<std::string> RestartTiming::FixTimeIndicator(TSentenceKind kind, bool fixValid, int secondsConnected,
                                                           std::int64_t nowMs)
{
    if (kind != TSentenceKind::RMC && kind != TSentenceKind::GGA && kind != TSentenceKind::GLL &&
        kind != TSentenceKind::GNS)
        return std::nullopt;
    if (RestartPending && !fixValid) {
        // The restart has taken effect: the receiver lost its fix. This holds
        // also while old fixes are still ignored.
        RestartPending = false;
        AwaitingFix = true;
        FixLostSinceRestart = true;
        return std::nullopt;
    }
    // After anything but a hot start, the fix the receiver still reports from
    // before the restart is ignored for five seconds.
    if (Index(RestartKind) > Index(TRestartKind::Hot) && secondsConnected < RestartHoldOffEnd)
        return std::nullopt;
    std::optional<std::string> shown;
    if (!RestartPending && AwaitingFix && fixValid) {
        AwaitingFix = false;
        const double sinceCommand = static_cast<double>(std::max<std::int64_t>(0, nowMs - RestartCommandTick)) / 1000.0;
        double seconds = sinceCommand;
        if (RestartAckTick != 0) {
            shown = "Fix " + RestartKindLabel + ":+" + SecondsToClockTenths(seconds);
        } else if (FixLostSinceRestart) {
            // Whole seconds without a banner, as a stopwatch shows them.
            const auto whole = std::max<std::int64_t>(1, static_cast<std::int64_t>(sinceCommand));
            shown = "Fix " + RestartKindLabel + ":" + SecondsToClock(whole);
        } else {
            // The fix never went away: the receiver had it again within the
            // first epoch after the command.
            if (SecondsSinceRestart == 0)
                SecondsSinceRestart = 1;
            seconds = SecondsSinceRestart;
            shown = "Fix " + RestartKindLabel + ":" + SecondsToClock(SecondsSinceRestart);
        }
        LastTimeToFixSeconds = seconds;
        LastFixText = *shown;
    }
    return shown;
}

void RestartTiming::ResetForConnect()
{
    AwaitingFix = false;
    RestartAckTick = 0;
    RestartTimerActive = false;
    RestartPending = false;
    FixLostSinceRestart = false;
    SecondsSinceRestart = 0;
}

void RestartTiming::Disarm()
{
    AwaitingFix = false;
    RestartAckTick = 0;
}

} // namespace tarvos
