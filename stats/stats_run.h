// A log through the statistics engine: its bytes through the program's
// sentence splitter and decoder, each sentence timed by the log's own clock
// (the receiver's UTC of the last RMC, GGA, GLL or GNS, carried over
// midnight), and the restart commands the log recorded handed on as
// restarts. tarvos-stats, the statistics window's replay and the fuzz
// target drive this same code.
#pragma once

#include "families/restart_kind.h"
#include "nmea/nmea_decoder.h"
#include "receive/log_reader.h"
#include "stats/stats_engine.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvos::stats {

// The log's clock: the receiver's UTC of the last RMC, GGA or GNS that
// carried a time, in seconds from the first day's midnight (a time more than
// twelve hours before the last one is the next day's). The live stream uses
// it too, so that the window and a log of the same stream agree.
class TReceiverClock {
public:
    // After the decoder identified a sentence of this kind.
    void Take(TSentenceKind kind, const TwsNMEA& decoder);
    double Now() const { return time_; }
    bool HaveTime() const { return haveTime_; }
    void Reset() { *this = TReceiverClock(); }

private:
    void TakeTime(const TNmeaTime& time);
    bool haveTime_ = false;
    double time_ = 0;
    double dayOffset_ = 0;
    double lastDaySeconds_ = 0;
};

class TStatsRun {
public:
    explicit TStatsRun(TStatsEngine& engine);

    // A new log: nothing carries over from the last one but the engine's samples.
    void BeginStream();
    // Any bytes; lines may end with CR LF or LF alone.
    void Feed(std::string_view bytes);

    // The log's time of the last sentence, in seconds from its first day's midnight.
    double LogTime() const { return clock_.Now(); }
    bool HaveTime() const { return clock_.HaveTime(); }
    std::uint64_t Bytes() const { return bytes_; }
    std::uint64_t Sentences() const { return sentences_; }
    const TwsNMEA& Decoder() const { return decoder_; }
    const TReceiverClock& Clock() const { return clock_; }

    // Called after each sentence the engine took (for a replay's views).
    void (*AfterSentence)(void* context, TSentenceKind kind, std::string_view sentence) = nullptr;
    void* AfterSentenceContext = nullptr;

private:
    void OnSentence(std::string_view sentence);

    TStatsEngine& engine_;
    TwsNMEA decoder_;
    TLogLineReader reader_;
    TReceiverClock clock_;
    std::uint64_t bytes_ = 0;
    std::uint64_t sentences_ = 0;
    struct TCommand {
        std::string text;
        TRestartKind kind;
    };
    std::vector<TCommand> restartCommands_;
};

} // namespace tarvos::stats
