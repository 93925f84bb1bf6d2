// Playing a recorded log back through the program's receive path. TLogReplay
// is a port: the core connects to it as to a receiver and reads the log's
// bytes from it as they fall due, so the listing, the views and the
// statistics update exactly as from a live receiver. The bytes come epoch by
// epoch, paced by the receiver's UTC in the log (RMC, GGA, GNS, GLL and ZDA
// times), at a chosen speed or as fast as the receive path takes them. A log
// without times plays one epoch a second, an epoch starting where its first
// sentence's kind comes again.
//
// Nothing is ever sent to a log: write() refuses every byte quietly, as a
// network source without a peer does, and the line shows no error.
#pragma once

#include "base/scheduler.h"
#include "base/serial_port.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvos {

// The UTC time of day a sentence carries, in seconds after midnight, for the
// sentences that carry one (RMC, GGA, GNS, GLL, ZDA, any talker). None for
// other sentences, an empty or malformed time field, a time out of range
// (hours 0-23, minutes 0-59, seconds below 61) or a wrong checksum.
std::optional<double> SentenceTimeOfDay(std::string_view sentence);

// One epoch of a log: where its bytes start and when it falls due.
struct TReplayEpoch {
    std::size_t offset = 0;   // first byte of the epoch's first line
    double playTime = 0;      // seconds after the first epoch, on the replay's clock
    double logTime = -1;      // receiver's UTC time of day; -1 when the log has none
};

struct TReplayIndex {
    std::vector<TReplayEpoch> epochs;
    bool timed = false;   // paced by the log's own times
};

// The epochs of a log. Lines before the first timed one belong to the first
// epoch. A time that goes back by more than twelve hours is the next day's;
// any other step back, and a gap longer than MaxGapSeconds (the receiver was
// off, the log paused), plays as one second, so a replay never stalls.
TReplayIndex IndexLogEpochs(std::string_view log);

class TLogReplay : public SerialPort {
public:
    static constexpr double MaxGapSeconds = 10;
    // Speed for "as fast as possible": the log is handed on as fast as the
    // receive path reads it (a few drains' worth waiting at any time).
    static constexpr double MaxSpeed = 0;
    static constexpr std::size_t MaxSpeedBacklog = 8 * 1024;
    static constexpr std::int64_t MaxSpeedStepMs = 20;

    explicit TLogReplay(Scheduler& scheduler);
    ~TLogReplay() override;
    TLogReplay(const TLogReplay&) = delete;
    TLogReplay& operator=(const TLogReplay&) = delete;

    // A new log, paused at its start. name is what the port is called.
    void Load(std::string bytes, std::string name);
    bool Loaded() const { return !index_.epochs.empty(); }

    // Play and pause; playing at the end starts over.
    void Play();
    void Pause();
    bool Playing() const { return playing_; }
    // 1 is the log's own pace; MaxSpeed (0) is as fast as possible.
    void SetSpeed(double speed);
    double Speed() const { return speed_; }
    // Goes to an epoch's start: its bytes come at once (so the views show
    // that moment), then the replay goes on from there if it was playing.
    void Seek(std::size_t epoch);

    std::size_t EpochCount() const { return index_.epochs.size(); }
    // The epoch handed on last (0 before any).
    std::size_t CurrentEpoch() const { return next_ == 0 ? 0 : next_ - 1; }
    bool AtEnd() const { return Loaded() && next_ >= index_.epochs.size(); }
    bool Timed() const { return index_.timed; }
    // The receiver's UTC time of day of the current epoch; none for a log without times.
    std::optional<double> LogTime() const;
    std::size_t Size() const { return log_.size(); }
    // The log's bytes before an epoch (all of them past the last).
    std::string_view BytesBefore(std::size_t epoch) const
    {
        return std::string_view(log_).substr(0, epoch < index_.epochs.size() ? index_.epochs[epoch].offset : log_.size());
    }

    // Runs after each step: an epoch handed on, play or pause, a seek, the end.
    std::function<void()> Changed;

    // SerialPort
    void setPortName(const std::string&) override {}
    std::string portName() const override { return name_; }
    bool setBaudRate(int baud) override
    {
        baud_ = baud;
        return true;
    }
    int baudRate() const override { return baud_; }
    bool open(std::string& errorText) override;
    void close() override;
    bool isOpen() const override { return open_; }
    int write(std::string_view) override { return 0; }
    std::string read(int maxCount) override;
    int bytesAvailable() const override;
    void setReceivedHandler(ReceivedHandler handler) override { received_ = std::move(handler); }
    ReceivedHandler receivedHandler() const override { return received_; }
    void setLostHandler(LostHandler) override {}
    unsigned lineErrors() const override { return LineErrorNone; }
    void clearLineErrors() override {}

private:
    void step();
    void arm(std::int64_t ms);
    void disarm();
    void release(std::size_t epoch);
    void anchor();
    void notify();
    std::size_t endOf(std::size_t epoch) const;

    Scheduler& scheduler_;
    std::string log_;
    std::string name_;
    TReplayIndex index_;
    int baud_ = 9600;
    bool open_ = false;
    bool playing_ = false;
    double speed_ = 1;
    std::size_t next_ = 0;          // the next epoch to hand on
    std::string waiting_;           // handed on, not yet read
    std::size_t waitingFrom_ = 0;   // read position in waiting_
    // The replay's clock: play time anchorPlay_ was at scheduler time anchorMs_.
    std::int64_t anchorMs_ = 0;
    double anchorPlay_ = 0;
    TimerId timer_ = 0;
    bool armed_ = false;
    ReceivedHandler received_;
};

// The port the core talks through: the live port, or while a log is played
// back, the replay. It switches only while closed; the live port's settings
// (its name, its rate) are left as the user chose them during a replay.
class TReplaySwitchPort : public SerialPort {
public:
    TReplaySwitchPort(SerialPort& live, TLogReplay& replay) : live_(live), replay_(replay) {}

    // Closes the current one first when it is open.
    void UseReplay(bool on)
    {
        SerialPort* next = on ? static_cast<SerialPort*>(&replay_) : &live_;
        if (next != current_ && current_->isOpen())
            current_->close();
        current_ = next;
    }
    bool ReplayInUse() const { return current_ == &replay_; }

    void setPortName(const std::string& name) override { current_->setPortName(name); }
    std::string portName() const override { return current_->portName(); }
    bool setBaudRate(int baud) override { return current_->setBaudRate(baud); }
    int baudRate() const override { return current_->baudRate(); }
    bool open(std::string& errorText) override { return current_->open(errorText); }
    void close() override { current_->close(); }
    bool isOpen() const override { return current_->isOpen(); }
    int write(std::string_view bytes) override { return current_->write(bytes); }
    std::string read(int maxCount) override { return current_->read(maxCount); }
    int bytesAvailable() const override { return current_->bytesAvailable(); }
    void setReceivedHandler(ReceivedHandler handler) override
    {
        replay_.setReceivedHandler(handler);
        live_.setReceivedHandler(std::move(handler));
    }
    ReceivedHandler receivedHandler() const override { return current_->receivedHandler(); }
    void setLostHandler(LostHandler handler) override { live_.setLostHandler(std::move(handler)); }
    unsigned lineErrors() const override { return current_->lineErrors(); }
    void clearLineErrors() override { current_->clearLineErrors(); }

private:
    SerialPort& live_;
    TLogReplay& replay_;
    SerialPort* current_ = &live_;
};

} // namespace tarvos
