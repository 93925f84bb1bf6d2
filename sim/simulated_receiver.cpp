#include "sim/simulated_receiver.h"

#include "sim/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace tarvos::sim {

namespace {

// Backlog in the terminal beyond which the reader counts as absent or too
// slow and further output is dropped, as a UART drops what nobody reads.
constexpr int kMaxBacklog = 3072;

std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

} // namespace

SimulatedReceiver::SimulatedReceiver() = default;

SimulatedReceiver::~SimulatedReceiver() { stop(); }

bool SimulatedReceiver::start(const SimOptions& options, std::string& error)
{
    stop();
    if (!IsSupportedBaud(options.baud) || (options.resetBaud != 0 && !IsSupportedBaud(options.resetBaud))) {
        error = "unsupported line rate";
        return false;
    }
    if (!options.replayFile.empty()) {
        CaptureReplay check;
        if (!check.load(options.replayFile, error))
            return false;
    }

    // Close-on-exec: a child process started meanwhile (a program under test)
    // must not hold the line open after the receiver hangs up.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) {
        error = ErrnoText("posix_openpt");
        return false;
    }
    char name[128] = {};
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0) {
        error = ErrnoText("pseudo terminal");
        closeLine();
        return false;
    }
    slavePath_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
        error = ErrnoText(name);
        closeLine();
        return false;
    }
    // Raw before anyone else opens it: no echo, no CR/LF translation, 8N1.
    termios t{};
    if (tcgetattr(slave_, &t) != 0) {
        error = ErrnoText("tcgetattr");
        closeLine();
        return false;
    }
    MakeRaw(t, options.baud, 1);
    if (tcsetattr(slave_, TCSANOW, &t) != 0) {
        error = ErrnoText("tcsetattr");
        closeLine();
        return false;
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = ErrnoText("pipe");
        closeLine();
        return false;
    }
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    fcntl(wakeRead_, F_SETFL, fcntl(wakeRead_, F_GETFL) | O_NONBLOCK);
    fcntl(wakeWrite_, F_SETFL, fcntl(wakeWrite_, F_GETFL) | O_NONBLOCK);

    options_ = options;
    const std::uint64_t seed = options.seed ? *options.seed : std::random_device{}();
    noiseRng_.seed(seed ^ 0x5DEECE66DULL);
    const std::int64_t utc0 =
        options.startTimeUtcMs ? *options.startTimeUtcMs
                               : std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count();
    {
        std::lock_guard lock(mutex_);
        start_ = std::chrono::steady_clock::now();
        engine_ = std::make_unique<ReceiverEngine>(options_, utc0, seed);
        engine_->holdReplay(engine_->replayActive());
        finished_ = false;
        running_ = true;
        programBaud_ = 0;
        bytesSent_ = bytesDropped_ = noiseBytes_ = bytesReceived_ = 0;
    }
    stopRequested_ = false;
    hangupRequested_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
}

void SimulatedReceiver::stop()
{
    stopRequested_ = true;
    wake();
    if (thread_.joinable())
        thread_.join();
    closeLine();
    if (wakeRead_ >= 0)
        ::close(wakeRead_);
    if (wakeWrite_ >= 0)
        ::close(wakeWrite_);
    wakeRead_ = wakeWrite_ = -1;
    std::lock_guard lock(mutex_);
    running_ = false;
}

void SimulatedReceiver::closeLine()
{
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
    master_ = slave_ = -1;
}

void SimulatedReceiver::wake()
{
    if (wakeWrite_ >= 0) {
        const char c = 1;
        [[maybe_unused]] const auto n = ::write(wakeWrite_, &c, 1);
    }
}

std::string SimulatedReceiver::slavePath() const { return slavePath_; }

bool SimulatedReceiver::running() const
{
    std::lock_guard lock(mutex_);
    return running_ && !finished_;
}

bool SimulatedReceiver::waitFinished(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return finished_; });
}

std::int64_t SimulatedReceiver::nowMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
}

int SimulatedReceiver::programBaud() const
{
    termios t{};
    if (master_ < 0 || tcgetattr(master_, &t) != 0)
        return 0;
    return BaudOf(cfgetospeed(&t));
}

void SimulatedReceiver::inject(std::string_view bytes)
{
    {
        std::lock_guard lock(mutex_);
        if (engine_)
            engine_->receive(bytes, nowMs());
    }
    wake();
}

SimState SimulatedReceiver::state() const
{
    std::lock_guard lock(mutex_);
    SimState s;
    if (engine_)
        s = engine_->state(nowMs());
    s.finished = s.finished || finished_;
    s.programBaud = programBaud_;
    s.rateMatched = programBaud_ == s.baud;
    s.bytesSent = bytesSent_;
    s.bytesDropped = bytesDropped_ + (engine_ ? engine_->droppedBytes() : 0);
    s.noiseBytes = noiseBytes_;
    s.bytesReceived = bytesReceived_;
    return s;
}

std::vector<ReceivedMessage> SimulatedReceiver::received() const
{
    std::lock_guard lock(mutex_);
    if (!engine_)
        return {};
    return {engine_->received().begin(), engine_->received().end()};
}

void SimulatedReceiver::clearReceived()
{
    std::lock_guard lock(mutex_);
    if (engine_)
        engine_->clearReceived();
}

bool SimulatedReceiver::waitReceived(std::string_view needle, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (engine_)
                for (const ReceivedMessage& m : engine_->received())
                    if (m.valid && m.bytes.find(needle) != std::string::npos)
                        return true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void SimulatedReceiver::restart(RestartKind kind)
{
    {
        std::lock_guard lock(mutex_);
        if (engine_)
            engine_->restart(kind, nowMs());
    }
    wake();
}

void SimulatedReceiver::setSilent(bool silent)
{
    {
        std::lock_guard lock(mutex_);
        if (engine_)
            engine_->setSilent(silent);
    }
    wake();
}

void SimulatedReceiver::setNoiseFraction(double fraction)
{
    std::lock_guard lock(mutex_);
    if (engine_)
        engine_->setNoiseFraction(fraction);
}

void SimulatedReceiver::setEpoFaults(int rejectPacket, int dropAckPacket, int silentAfterPacket)
{
    std::lock_guard lock(mutex_);
    if (engine_)
        engine_->setEpoFaults(rejectPacket, dropAckPacket, silentAfterPacket);
}

void SimulatedReceiver::hangup()
{
    hangupRequested_ = true;
    wake();
}

void SimulatedReceiver::run()
{
    using Clock = std::chrono::steady_clock;
    std::array<char, 4096> buffer{};
    double tokens = 0;
    // What a listener at another rate hears: its UART frames garbage at its
    // own pace at most, and drops the bytes whose frames break.
    double noiseTokens = 0;
    constexpr double FramingErrorShare = 0.25;
    auto lastPace = Clock::now();
    // What the program wrote reaches the receiver at the line rate too: a
    // pseudo terminal passes it at once, a UART takes 10 bits a byte.
    std::string inbound;
    double inboundFreeAt = 0;   // seconds since start_ at which the first byte on its way began
    auto seconds = [this](Clock::time_point t) { return std::chrono::duration<double>(t - start_).count(); };
    std::uniform_int_distribution<int> byteDist(0, 255);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto noiseByte = [&] {
        // Line noise never forms the marks the program searches for.
        for (;;) {
            const char c = static_cast<char>(byteDist(noiseRng_));
            if (c != '$' && c != '\xA0' && c != '\xB0')
                return c;
        }
    };

    // When the program's end has listened at the receiver's rate for a
    // moment (its port opened and set up), a held replay begins.
    constexpr auto ListenerSettle = std::chrono::milliseconds(200);
    bool matchedBefore = false;
    Clock::time_point matchedSince{};
    // Capture bytes the line did not take on the last write: they go out
    // before anything else, since a replay waits instead of dropping.
    const bool replaying = !options_.replayFile.empty();
    std::string unsent;

    while (!stopRequested_) {
        const std::int64_t now = nowMs();
        const bool hangupDue = hangupRequested_ ||
                               (options_.hangupAfterSeconds >= 0 &&
                                now >= static_cast<std::int64_t>(options_.hangupAfterSeconds * 1000.0));
        int program = programBaud();
        int simBaud = 0;
        bool silent = false, pending = false, done = false;
        std::int64_t due = 0;
        {
            std::lock_guard lock(mutex_);
            engine_->advance(now);
            simBaud = engine_->baud();
            silent = engine_->silent();
            pending = engine_->pendingOutput() > 0;
            due = engine_->nextDueMs();
            done = engine_->finished() && unsent.empty();
            programBaud_ = program;
        }
        if (hangupDue || done) {
            if (!hangupDue) {
                // The scenario is over: let the reader take what is on the line
                // before hanging up (a hang-up discards unread input). A reader
                // on a busy machine may pause; only one that has taken nothing
                // for two seconds (or none at all) is given up on.
                const auto giveUpAt = Clock::now() + std::chrono::seconds(30);
                auto progressBy = Clock::now() + std::chrono::seconds(2);
                int backlog = 0;
                int lastBacklog = -1;
                while (!stopRequested_ && ioctl(slave_, FIONREAD, &backlog) == 0 && backlog > 0) {
                    const auto t = Clock::now();
                    if (lastBacklog < 0 || backlog < lastBacklog)
                        progressBy = t + std::chrono::seconds(2);
                    lastBacklog = backlog;
                    if (t >= progressBy || t >= giveUpAt)
                        break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            closeLine();
            std::lock_guard lock(mutex_);
            finished_ = true;
            running_ = false;
            changed_.notify_all();
            return;
        }
        bool matched = program == simBaud;
        if (!matched) {
            matchedBefore = false;
        } else if (!matchedBefore) {
            matchedBefore = true;
            matchedSince = Clock::now();
        } else if (Clock::now() - matchedSince >= ListenerSettle) {
            std::lock_guard lock(mutex_);
            if (engine_->replayHeld())
                engine_->holdReplay(false);
        }

        int timeout = static_cast<int>(std::clamp<std::int64_t>(due - now, 0, 100));
        if (pending || (!matched && !silent))
            timeout = std::min(timeout, 5);
        if (options_.hangupAfterSeconds >= 0)
            timeout = std::min<int>(timeout, 20);
        if (!inbound.empty())
            timeout = std::min(timeout, 1);
        pollfd fds[2] = {{master_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeout);
        if (ready > 0 && (fds[1].revents & POLLIN)) {
            char drain[64];
            while (::read(wakeRead_, drain, sizeof drain) > 0) {
            }
        }
        // The program may have changed its rate while we waited: what
        // arrived, and what goes out now, is judged at the rate in force now.
        if (const int programNow = programBaud(); programNow != program) {
            program = programNow;
            matched = program == simBaud;
            if (!matched)
                matchedBefore = false;
            std::lock_guard lock(mutex_);
            programBaud_ = program;
        }
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            const ssize_t n = ::read(master_, buffer.data(), buffer.size());
            if (n > 0) {
                std::lock_guard lock(mutex_);
                bytesReceived_ += static_cast<std::uint64_t>(n);
                // At the wrong rate what arrives is garbage to the receiver.
                if (matched) {
                    if (inbound.empty())
                        inboundFreeAt = std::max(inboundFreeAt, seconds(Clock::now()));
                    inbound.append(buffer.data(), static_cast<std::size_t>(n));
                }
            }
        }
        if (!inbound.empty() && simBaud > 0) {
            // The bytes whose last bit has arrived by now.
            const double bytesPerSecond = simBaud / 10.0;
            const double arrived = (seconds(Clock::now()) - inboundFreeAt) * bytesPerSecond;
            const std::size_t k = std::min(inbound.size(), static_cast<std::size_t>(std::max(0.0, arrived)));
            if (k > 0) {
                std::lock_guard lock(mutex_);
                engine_->receive(std::string_view(inbound).substr(0, k), nowMs());
                inbound.erase(0, k);
                inboundFreeAt += static_cast<double>(k) / bytesPerSecond;
            }
        }

        // Token bucket: 10 bits per byte at the receiver's rate.
        const auto t = Clock::now();
        const double dt = std::chrono::duration<double>(t - lastPace).count();
        lastPace = t;
        const double bytesPerSecond = simBaud / 10.0;
        // The bucket holds 50 ms of line time, so that a thread held up
        // briefly by a busy machine does not lose line time.
        tokens = std::min(tokens + dt * bytesPerSecond, std::max(32.0, bytesPerSecond * 0.05));
        const double heardPerSecond = std::min(bytesPerSecond, (program > 0 ? program : simBaud) / 10.0);
        noiseTokens = std::min(noiseTokens + dt * heardPerSecond, std::max(32.0, heardPerSecond * 0.05));
        const auto allowance = static_cast<std::size_t>(tokens);
        if (allowance == 0)
            continue;
        int backlog = 0;
        const bool backlogKnown = ioctl(slave_, FIONREAD, &backlog) == 0;
        std::string chunk;
        bool isNoise = false;
        {
            std::lock_guard lock(mutex_);
            // A capture is not dropped for a slow reader: it waits.
            if (matched && engine_->replayActive() && backlogKnown && backlog > kMaxBacklog)
                continue;
            if (!matched) {
                engine_->takeOutput(allowance); // what it sends is heard only as noise
                tokens -= static_cast<double>(allowance);
                const auto heard = static_cast<std::size_t>(noiseTokens);
                noiseTokens -= static_cast<double>(heard);
                if (!engine_->silent()) {
                    for (std::size_t i = 0; i < heard; ++i)
                        if (unit(noiseRng_) >= FramingErrorShare)
                            chunk += noiseByte();
                    isNoise = true;
                }
            } else if (!unsent.empty()) {
                chunk = unsent.substr(0, allowance);
                unsent.erase(0, chunk.size());
            } else {
                chunk = engine_->takeOutput(allowance);
                const double p = engine_->noiseFraction();
                if (p > 0)
                    for (char& c : chunk)
                        if (unit(noiseRng_) < p)
                            c = noiseByte();
            }
        }
        if (chunk.empty())
            continue;
        if (!isNoise)
            tokens -= static_cast<double>(chunk.size());
        std::size_t written = 0;
        if (backlogKnown && backlog <= kMaxBacklog) {
            const ssize_t n = ::write(master_, chunk.data(), chunk.size());
            written = n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        if (replaying && !isNoise && written < chunk.size()) {
            // The line took only part: the rest waits, and its line time
            // is not spent yet.
            unsent.insert(0, chunk, written);
            tokens += static_cast<double>(chunk.size() - written);
            chunk.resize(written);
        }
        std::lock_guard lock(mutex_);
        bytesSent_ += written;
        bytesDropped_ += chunk.size() - written;
        if (isNoise)
            noiseBytes_ += written;
    }
}

} // namespace tarvos::sim
