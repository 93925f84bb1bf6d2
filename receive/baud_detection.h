// Baud-rate detection: after a factory reset (or the switch of a SiRF
// receiver back to NMEA) the receiver may come back at another rate. While
// the received text shows neither NMEA nor SiRF binary, the open port is
// switched through a fixed list of rates, one rate per drain tick that brings
// data, nine passes at most. The drain timer drives it; it has no timer of
// its own.
#pragma once

#include "base/serial_port.h"

#include <array>
#include <cstdint>
#include <string>

namespace tarvos {

class BaudDetection {
public:
    static constexpr std::array<int, 6> DetectRates = {9600, 38400, 19200, 57600, 4800, 115200};
    static constexpr int LastRound = 8;              // passes 0 to 8
    static constexpr std::int64_t DiscardMs = 150;   // bytes heard this soon after the start are noise
    static constexpr std::int64_t FirstStepMs = 2000;
    static constexpr std::size_t KeepBytes = 180;
    // A rate is given up only on text long enough to hold a whole sentence
    // wherever the stream was cut (two of the longest, 82 characters each),
    // or once it has had this long: at 4800 baud a drain tick brings about
    // 34 bytes, often without a sentence start even at the right rate.
    static constexpr std::size_t JudgeBytes = 2 * 82;
    static constexpr std::int64_t JudgeAfterMs = 800;

    enum class Step {
        Idle,        // the text was empty, or too short to judge the rate by: nothing happened
        NextRate,    // no sign yet: the port now runs at the next rate (never on a port whose rate is fixed)
        FoundNmea,   // NMEA at the current rate
        FoundSirf,   // SiRF binary at the current rate
        Failed,      // nine passes without a sign
    };

    // rateFixed: the port's rate is not the program's to change (a network
    // source); the search then only watches for a stream at that rate.
    void StartDetection(std::int64_t nowMs, bool rateFixed = false);
    // The first two seconds after the start the receiver may still finish
    // its output at its old rate while it acts on the reset (one more epoch,
    // a few hundred milliseconds after the command). Such text is no sign of
    // the rate it comes back at: what arrives meanwhile is not read at all.
    // Only text that arrived at the rate being tried, after that rate was set
    // and settled, may end the search.
    bool Settling(std::int64_t nowMs) const { return BaudDetectRunning && nowMs - BaudSwitchTime < FirstStepMs; }
    // The receiver's restart banner says it talks NMEA at the current rate.
    void Stop(std::int64_t nowMs);

    // A drained chunk that arrives this soon after the start, or after a rate
    // change, is dropped: those bytes were heard at the rate before.
    bool DiscardsChunk(std::int64_t nowMs) const
    {
        return BaudDetectRunning && (nowMs - BaudSwitchTime <= DiscardMs || nowMs - RateSetTime <= DiscardMs);
    }
    // The step runs on ticks with data from two seconds after the start.
    bool StepDue(std::int64_t nowMs) const { return BaudDetectRunning && nowMs - BaudSwitchTime >= FirstStepMs; }

    // One look at the received text. It is emptied when the rate changes or
    // the search fails; it is kept short otherwise, and kept whole while it
    // is too short to give the current rate up.
    Step DetectionStep(std::string& receiveText, SerialPort& port, std::int64_t nowMs);

    // Status panel 1 while detecting ("GPS Baud Rate Detection" and a dot
    // per rate tried) and after a failure.
    const std::string& StatusText() const { return statusText_; }

    bool BaudDetectRunning = false;
    std::int64_t BaudSwitchTime = 0;
    int DetectAttempt = 0;
    int DetectRound = 0;
    std::int64_t RateSetTime = 0;   // when the last rate of the list was set

private:
    std::string statusText_;
};

} // namespace tarvos
