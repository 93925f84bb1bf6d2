/*
 * Builds an epoch index once per loaded log, then hands the log's bytes on as a port would.
 * IndexLogEpochs walks every line and turns the steps between receiver times into play times.
 * step() compares those play times with a clock made from the scheduler's time: anchorPlay_ plus
 * the elapsed milliseconds times speed_. It appends each epoch that has fallen due to waiting_,
 * which read() drains. Play, SetSpeed, Seek and open re-anchor the clock and re-arm the single
 * timer, and Changed runs after each visible change.
 */
#include "receive/log_replay.h"

#include "util/helpers.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tarvos {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The field'th comma-separated field of a sentence (0 is its address), up
// to its checksum; none when the sentence is shorter.
std::optional<std::string_view> Field(std::string_view sentence, int field)
{
    // The checksum is cut off first, so the last field does not carry its "*hh".
    if (const std::size_t star = sentence.find('*'); star != std::string_view::npos)
        sentence = sentence.substr(0, star);
    for (int i = 0; i < field; ++i) {
        const std::size_t comma = sentence.find(',');
        if (comma == std::string_view::npos)
            return std::nullopt;
        sentence.remove_prefix(comma + 1);
    }
    // When no comma follows, find gives npos and substr returns the rest, so the last field comes
    // whole.
    return sentence.substr(0, sentence.find(','));
}

// "hhmmss" with an optional fraction of seconds.
std::optional<double> ReadTimeOfDay(std::string_view text)
{
    // Six digits, then at most a dot and nine fraction digits.
    if (text.size() < 6 || text.size() > 16)
        return std::nullopt;
    for (std::size_t i = 0; i < 6; ++i)
        if (!IsDigit(text[i]))
            return std::nullopt;
    if (text.size() > 6) {
        if (text[6] != '.')
            return std::nullopt;
        for (std::size_t i = 7; i < text.size(); ++i)
            if (!IsDigit(text[i]))
                return std::nullopt;
    }
    const int hours = (text[0] - '0') * 10 + (text[1] - '0');
    const int minutes = (text[2] - '0') * 10 + (text[3] - '0');
    double seconds = 0;
    // Seconds are parsed from "ss" or "ss.fff" as one double; "123456.5" gives 12*3600 + 34*60 +
    // 56.5 = 45296.5.
    const std::string_view rest = text.substr(4);
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), seconds);
    if (error != std::errc() || end != rest.data() + rest.size())
        return std::nullopt;
    // Seconds up to 60.999 are accepted, which lets a leap second through.
    if (hours > 23 || minutes > 59 || !(seconds >= 0 && seconds < 61))
        return std::nullopt;
    return hours * 3600.0 + minutes * 60.0 + seconds;
}

// The sentence a line holds, from its "$" on, without its line end.
std::string_view SentenceOf(std::string_view line)
{
    // Any trailing CR and LF are stripped, so a CR LF line and a bare-LF line give the same
    // sentence.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    const std::size_t dollar = line.find('$');
    // Bytes before the "$" are dropped; a line without one gives an empty view, which both
    // indexing passes skip.
    return dollar == std::string_view::npos ? std::string_view() : line.substr(dollar);
}

// "$GPRMC" of "$GPRMC,...": the address, bounded.
std::string_view AddressOf(std::string_view sentence)
{
    // With no comma, find gives npos and the address is clamped to the first 12 characters.
    return sentence.substr(0, std::min<std::size_t>(sentence.find(','), 12));
}

// Calls onLine(offset, sentence) for every line of the log.
template <typename OnLine>
void ForEachLine(std::string_view log, OnLine&& onLine)
{
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        // A last line without LF runs to the log's end; every offset handed on is a line start,
        // which epoch offsets rely on.
        end = end == std::string_view::npos ? log.size() : end + 1;
        onLine(start, SentenceOf(log.substr(start, end - start)));
        start = end;
    }
}

} // namespace

std::optional<double> SentenceTimeOfDay(std::string_view sentence)
{
    // "$ttRMC," at least.
    if (sentence.size() < 7 || sentence[0] != '$' || sentence[6] != ',')
        return std::nullopt;
    // Characters 3 to 5 follow a two-letter talker, so "$GPRMC" and "$GNRMC" both match RMC.
    const std::string_view kind = sentence.substr(3, 3);
    int field = 0;
    if (kind == "RMC" || kind == "GGA" || kind == "GNS" || kind == "ZDA")
        field = 1;
    else if (kind == "GLL")
        field = 5;
    else
        return std::nullopt;
    // A sentence without "*" is taken unchecked; one with a checksum must pass it.
    if (sentence.find('*') != std::string_view::npos && !NmeaChecksumOk(sentence))
        return std::nullopt;
    const auto text = Field(sentence, field);
    if (!text)
        return std::nullopt;
    return ReadTimeOfDay(*text);
}

TReplayIndex IndexLogEpochs(std::string_view log)
{
    TReplayIndex index;
    if (log.empty())
        return index;
    // The first epoch starts at offset 0 with play time 0, so every line before the first timed
    // one joins it.
    index.epochs.push_back(TReplayEpoch{});

    // Paced by the receiver's times.
    double last = 0;
    ForEachLine(log, [&](std::size_t offset, std::string_view sentence) {
        const auto time = SentenceTimeOfDay(sentence);
        if (!time)
            return;
        if (!index.timed) {
            index.timed = true;
            index.epochs.front().logTime = *time;
            last = *time;
            return;
        }
        // Several sentences with the same time (within half a millisecond) stay in the current
        // epoch.
        if (std::fabs(*time - last) < 0.0005)
            return;
        double step = *time - last;
        // Across midnight, last 86399 and time 1 give a step of -86398, which becomes 2.
        if (step < -43200)
            step += 86400;   // past midnight
        // A step back of under twelve hours, or a gap over MaxGapSeconds, plays as one second.
        if (!(step > 0 && step <= TLogReplay::MaxGapSeconds))
            step = 1;
        // Play times add up the steps, so they count replay seconds since the first epoch, not the
        // log's UTC.
        index.epochs.push_back(TReplayEpoch{offset, index.epochs.back().playTime + step, *time});
        last = *time;
    });
    if (index.timed)
        return index;

    // No times: an epoch a second, each starting where the first sentence's
    // kind comes again.
    std::string first;
    bool firstLine = true;
    ForEachLine(log, [&](std::size_t offset, std::string_view sentence) {
        if (sentence.empty())
            return;
        const std::string_view address = AddressOf(sentence);
        if (first.empty()) {
            first = address;
        } else if (address == first && !firstLine) {
            // The play time is the epoch count before the push, so epochs fall due at 1, 2, 3
            // seconds after the first.
            index.epochs.push_back(TReplayEpoch{offset, static_cast<double>(index.epochs.size()), -1});
        }
        firstLine = false;
    });
    return index;
}

TLogReplay::TLogReplay(Scheduler& scheduler) : scheduler_(scheduler) {}

TLogReplay::~TLogReplay() { disarm(); }

void TLogReplay::Load(std::string bytes, std::string name)
{
    // No timer armed for the old log may fire once the new one is in place.
    disarm();
    log_ = std::move(bytes);
    name_ = std::move(name);
    index_ = IndexLogEpochs(log_);
    next_ = 0;
    waiting_.clear();
    waitingFrom_ = 0;
    playing_ = false;
    // open_ is kept as it was; the new log waits paused until Play.
    notify();
}

std::optional<double> TLogReplay::LogTime() const
{
    // The time of the last epoch handed on; next_ 0 means none has been.
    if (next_ == 0 || !index_.timed)
        return std::nullopt;
    return index_.epochs[next_ - 1].logTime;
}

bool TLogReplay::open(std::string& errorText)
{
    if (!Loaded()) {
        errorText = "The log is empty.";
        return false;
    }
    open_ = true;
    // Opening while playing restarts the clock at the current epoch and steps at once.
    if (playing_) {
        anchor();
        arm(0);
    }
    return true;
}

void TLogReplay::close()
{
    open_ = false;
    disarm();
    waiting_.clear();
    waitingFrom_ = 0;
    if (playing_) {
        playing_ = false;
        notify();
    }
}

void TLogReplay::Play()
{
    if (!Loaded() || playing_)
        return;
    if (AtEnd()) {
        next_ = 0;
        waiting_.clear();
        waitingFrom_ = 0;
    }
    playing_ = true;
    // The clock starts at the current epoch; disarm comes before arm(0) because arm does nothing
    // while a timer is pending.
    anchor();
    disarm();
    arm(0);
    notify();
}

void TLogReplay::Pause()
{
    if (!playing_)
        return;
    playing_ = false;
    disarm();
    notify();
}

void TLogReplay::SetSpeed(double speed)
{
    // Negative, NaN and infinite speeds are ignored; 0 means MaxSpeed.
    if (!(speed >= 0) || !std::isfinite(speed))
        return;
    // The replay goes on from where its clock is now, at the new pace.
    if (playing_ && speed_ != MaxSpeed && next_ < index_.epochs.size()) {
        // The clock's play time under the old speed, capped at the next epoch's; anchorPlay_ 10
        // with 500 ms gone at speed 2 gives 11.
        const double now = anchorPlay_ + static_cast<double>(scheduler_.nowMs() - anchorMs_) * speed_ / 1000.0;
        anchorPlay_ = std::min(now, index_.epochs[next_].playTime);
        anchorMs_ = scheduler_.nowMs();
    } else {
        // At MaxSpeed the clock did not run, so it is anchored at the last epoch handed on.
        anchor();
    }
    speed_ = speed;
    if (playing_) {
        disarm();
        arm(0);
    }
    notify();
}

void TLogReplay::Seek(std::size_t epoch)
{
    if (!Loaded())
        return;
    // Loaded() guarantees at least one epoch, so size() - 1 cannot wrap.
    epoch = std::min(epoch, index_.epochs.size() - 1);
    const bool handedOn = next_ > 0;
    waiting_.clear();
    waitingFrom_ = 0;
    // A sentence the seek cut short ends here instead of running into the
    // next epoch's first one.
    if (handedOn)
        waiting_ = "\r\n";
    // The target epoch's bytes are queued at once; next_ then points past it, so playing continues
    // with the epoch after.
    release(epoch);
    next_ = epoch + 1;
    anchor();
    disarm();
    if (AtEnd())
        playing_ = false;
    // The handler hears of the queued bytes at once, as it does after a step.
    if (open_ && received_)
        received_(bytesAvailable());
    if (playing_)
        arm(0);
    notify();
}

std::string TLogReplay::read(int maxCount)
{
    // A negative maxCount reads nothing.
    const std::size_t count =
        std::min(static_cast<std::size_t>(std::max(maxCount, 0)), waiting_.size() - waitingFrom_);
    std::string bytes = waiting_.substr(waitingFrom_, count);
    waitingFrom_ += count;
    // A fully read buffer is emptied so it does not keep growing.
    if (waitingFrom_ == waiting_.size()) {
        waiting_.clear();
        waitingFrom_ = 0;
    }
    return bytes;
}

int TLogReplay::bytesAvailable() const
{
    const std::size_t waiting = waiting_.size() - waitingFrom_;
    // Capped at 2^30 so the cast to int cannot overflow.
    return static_cast<int>(std::min<std::size_t>(waiting, 1u << 30));
}

std::size_t TLogReplay::endOf(std::size_t epoch) const
{
    // The last epoch runs to the end of the log.
    return epoch + 1 < index_.epochs.size() ? index_.epochs[epoch + 1].offset : log_.size();
}

void TLogReplay::release(std::size_t epoch)
{
    // The read part is erased only once it exceeds half the buffer; 60 read of 100 is erased, 40
    // of 100 is kept.
    if (waitingFrom_ > 0 && waitingFrom_ * 2 > waiting_.size()) {
        waiting_.erase(0, waitingFrom_);
        waitingFrom_ = 0;
    }
    const std::size_t from = index_.epochs[epoch].offset;
    waiting_.append(log_, from, endOf(epoch) - from);
}

void TLogReplay::anchor()
{
    anchorMs_ = scheduler_.nowMs();
    // Before any epoch is handed on, the clock sits at the first epoch's play time; afterwards at
    // the last handed epoch's.
    anchorPlay_ = next_ == 0 ? index_.epochs.empty() ? 0 : index_.epochs.front().playTime
                             : index_.epochs[std::min(next_, index_.epochs.size()) - 1].playTime;
}

void TLogReplay::arm(std::int64_t ms)
{
    // At most one timer is pending, and a closed port arms none.
    if (armed_ || !open_)
        return;
    armed_ = true;
    timer_ = scheduler_.after(ms, [this] {
        // armed_ is cleared before step() so step can arm the next timer.
        armed_ = false;
        step();
    });
}

void TLogReplay::disarm()
{
    if (armed_)
        scheduler_.cancel(timer_);
    armed_ = false;
}

void TLogReplay::step()
{
    if (!playing_ || !open_)
        return;
    const std::size_t count = index_.epochs.size();
    const std::size_t before = next_;
    // At MaxSpeed the timer comes back every 20 ms and hands on epochs while fewer than
    // MaxSpeedBacklog bytes wait unread.
    std::int64_t wait = MaxSpeedStepMs;
    if (speed_ == MaxSpeed) {
        while (next_ < count && waiting_.size() - waitingFrom_ < MaxSpeedBacklog)
            release(next_++);
    } else {
        const double now = anchorPlay_ + static_cast<double>(scheduler_.nowMs() - anchorMs_) * speed_ / 1000.0;
        // A microsecond's slack for the rounding of the clock's milliseconds.
        while (next_ < count && index_.epochs[next_].playTime <= now + 1e-6)
            release(next_++);
        if (next_ < count)
            wait = static_cast<std::int64_t>(std::ceil((index_.epochs[next_].playTime - now) * 1000.0 / speed_ - 1e-6));
    }
    if (next_ >= count)
        playing_ = false;
    else
        arm(std::max<std::int64_t>(wait, 1));
    if (next_ != before && received_)
        received_(bytesAvailable());
    // Changed runs when epochs were handed on or playing has stopped.
    if (next_ != before || !playing_)
        notify();
}

void TLogReplay::notify()
{
    if (Changed)
        Changed();
}

} // namespace tarvos
