// End-to-end test support: the simulated receiver on a pseudo terminal inside
// a test (SimFixture) and the program's end of that line opened the way the
// program opens a serial port (SimPort). Link tarvos_sim_fixture.
//
//     tarvos::testing::SimFixture sim;                  // family mtk, 9600 baud
//     ASSERT_TRUE(sim.start()) << sim.error();
//     tarvos::testing::SimPort port;
//     ASSERT_TRUE(port.open(sim.slavePath(), 9600)) << port.error();
//     port.write(tarvos::testing::WithChecksum("PMTK605"));
//     std::string reply = port.readUntil("$PMTK705", std::chrono::seconds(2));
//     sim->restart(tarvos::sim::RestartKind::Cold);     // script it
//     sim->state().fix ...
#pragma once

#include "sim/frames.h"
#include "sim/simulated_receiver.h"
#include "sim/terminal.h"
#include "testing/nmea_text.h"
#include "util/helpers.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tarvos::testing {

// Bytes from hexadecimal pairs, blanks between pairs allowed: "A0 A2 00 02".
inline std::string Hex(std::string_view hex)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
        i += 2;
    }
    return out;
}

// A simulated receiver running for the lifetime of the fixture.
class SimFixture {
public:
    SimFixture() = default;
    explicit SimFixture(const sim::SimOptions& options) : options_(options) {}
    ~SimFixture() { receiver_.stop(); }

    sim::SimOptions& options() { return options_; }

    // Starts with options(); false with error() on failure.
    bool start() { return receiver_.start(options_, error_); }
    bool start(const sim::SimOptions& options)
    {
        options_ = options;
        return start();
    }
    void stop() { receiver_.stop(); }

    const std::string& error() const { return error_; }
    std::string slavePath() const { return receiver_.slavePath(); }
    sim::SimulatedReceiver& receiver() { return receiver_; }
    sim::SimulatedReceiver* operator->() { return &receiver_; }

    // Waits until the receiver's state satisfies pred; true when it did
    // within the timeout.
    template <typename Pred>
    bool waitState(Pred pred, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!pred(receiver_.state())) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

private:
    sim::SimOptions options_;
    sim::SimulatedReceiver receiver_;
    std::string error_;
};

// The program's end of the line: opened non-blocking, raw, 8N1, at a rate set
// with cfsetospeed/cfsetispeed and tcsetattr on the descriptor, input flushed.
class SimPort {
public:
    SimPort() = default;
    ~SimPort() { close(); }
    SimPort(const SimPort&) = delete;
    SimPort& operator=(const SimPort&) = delete;

    bool open(const std::string& path, int baud)
    {
        close();
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0) {
            error_ = path + ": " + std::strerror(errno);
            return false;
        }
        if (!setBaud(baud)) {
            close();
            return false;
        }
        tcflush(fd_, TCIOFLUSH);
        return true;
    }

    bool setBaud(int baud)
    {
        termios t{};
        if (tcgetattr(fd_, &t) != 0) {
            error_ = std::string("tcgetattr: ") + std::strerror(errno);
            return false;
        }
        if (sim::SpeedOf(baud) == B0) {
            error_ = "no such rate " + std::to_string(baud);
            return false;
        }
        sim::MakeRaw(t, baud, 0);
        if (tcsetattr(fd_, TCSANOW, &t) != 0) {
            error_ = "cannot set rate " + std::to_string(baud) + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }

    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    int fd() const { return fd_; }
    const std::string& error() const { return error_; }
    // The line went away (the other end closed it).
    bool hungUp() const { return hungUp_; }

    bool write(std::string_view bytes)
    {
        std::size_t done = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n < 0 && errno != EAGAIN) {
                return false;
            } else if (std::chrono::steady_clock::now() > deadline) {
                return false;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return true;
    }

    // Everything that arrives within the window.
    std::string read(std::chrono::milliseconds window)
    {
        return readUntil({}, window);
    }

    // Reads until the bytes read contain needle or the timeout passes; an
    // empty needle reads for the whole timeout.
    std::string readUntil(std::string_view needle, std::chrono::milliseconds timeout)
    {
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::array<char, 4096> buffer{};
        for (;;) {
            if (!needle.empty() && got.find(needle) != std::string::npos)
                return got;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || fd_ < 0)
                return got;
            pollfd p{fd_, POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
            if (ready > 0 && (p.revents & POLLIN)) {
                const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
                if (n > 0)
                    got.append(buffer.data(), static_cast<std::size_t>(n));
                else if (n == 0 || (n < 0 && errno == EIO)) {
                    hungUp_ = true;
                    return got;
                }
            } else if (ready > 0 && (p.revents & (POLLHUP | POLLERR))) {
                hungUp_ = true;
                return got;
            }
        }
    }

    // Discards what has arrived so far.
    void drain() { tcflush(fd_, TCIFLUSH); }

private:
    int fd_ = -1;
    bool hungUp_ = false;
    std::string error_;
};

// "$" + body + "*hh" CR LF.
inline std::string WithChecksum(std::string_view body) { return NmeaLine(body); }

// True when the sentence (from "$", line end removed) ends in "*hh" matching
// the XOR of the characters between "$" and "*".
inline bool ChecksumOk(std::string_view sentence) { return NmeaChecksumOk(sentence); }

// The complete lines of a received text that begin with "$", without CR LF.
// A line is complete when CR LF follows it.
inline std::vector<std::string> NmeaLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t dollar = text.find('$', pos);
        if (dollar == std::string_view::npos)
            return lines;
        const std::size_t end = text.find("\r\n", dollar);
        if (end == std::string_view::npos)
            return lines;
        lines.emplace_back(text.substr(dollar, end - dollar));
        pos = end + 2;
    }
}

// Field n (from 0) of a sentence split at ',' and '*'.
inline std::string Field(std::string_view sentence, int n)
{
    std::size_t start = 0;
    for (int i = 0; i < n; ++i) {
        start = sentence.find_first_of(",*", start);
        if (start == std::string_view::npos)
            return {};
        ++start;
    }
    const std::size_t end = sentence.find_first_of(",*", start);
    return std::string(sentence.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

} // namespace tarvos::testing
