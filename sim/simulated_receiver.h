// A simulated GNSS receiver on a pseudo terminal, running on its own thread.
// The program opens slavePath() like any serial device. The receiver paces
// its output to the line rate (10 bits per byte), reads the rate the program
// has set on the terminal and, while the two differ, sends line noise and
// ignores what it receives, as a receiver heard at the wrong rate would.
//
//     tarvos::sim::SimulatedReceiver sim;
//     tarvos::sim::SimOptions options;
//     options.family = tarvos::sim::Family::Sirf;
//     std::string error;
//     if (!sim.start(options, error)) { ... }
//     open(sim.slavePath()) at options.baud ...
//     sim.stop();
#pragma once

#include "sim/receiver_engine.h"
#include "sim/sim_options.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace tarvos::sim {

class SimulatedReceiver {
public:
    SimulatedReceiver();
    ~SimulatedReceiver();
    SimulatedReceiver(const SimulatedReceiver&) = delete;
    SimulatedReceiver& operator=(const SimulatedReceiver&) = delete;

    // Opens the pseudo terminal and starts the receiver thread. False with
    // the reason in error when the terminal cannot be made or an option is
    // wrong (unsupported rate, unreadable replay file).
    bool start(const SimOptions& options, std::string& error);
    // Stops the thread and closes the terminal. Safe to call more than once.
    void stop();

    // "/dev/pts/N"; empty before start.
    std::string slavePath() const;
    // The thread runs and the line is up.
    bool running() const;
    // True once the scenario has ended: replay finished, hung up (by option
    // or by hangup()). Waits up to timeout for it.
    bool waitFinished(std::chrono::milliseconds timeout);

    // --- Scripting ------------------------------------------------------------
    // Bytes handled as if the program had sent them at the right rate.
    void inject(std::string_view bytes);
    SimState state() const;
    std::vector<ReceivedMessage> received() const;
    void clearReceived();
    // Waits until the receiver has taken a valid message whose bytes contain
    // `needle`; true when it came within the timeout.
    bool waitReceived(std::string_view needle, std::chrono::milliseconds timeout);
    void restart(RestartKind kind);
    void setSilent(bool silent);
    void setNoiseFraction(double fraction);
    void setEpoFaults(int rejectPacket, int dropAckPacket, int silentAfterPacket);
    // Closes the line now, as a pulled cable does; the scenario ends.
    void hangup();

private:
    void run();
    std::int64_t nowMs() const;
    int programBaud() const;
    void closeLine();
    void wake();

    SimOptions options_;
    std::unique_ptr<ReceiverEngine> engine_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> hangupRequested_{false};
    bool finished_ = false;
    bool running_ = false;

    int master_ = -1;
    int slave_ = -1;  // held open so the terminal survives the program's closes
    int wakeRead_ = -1, wakeWrite_ = -1;
    std::string slavePath_;
    std::chrono::steady_clock::time_point start_;
    std::mt19937_64 noiseRng_;

    // Line counters (under mutex_)
    int programBaud_ = 0;
    std::uint64_t bytesSent_ = 0, bytesDropped_ = 0, noiseBytes_ = 0, bytesReceived_ = 0;
};

} // namespace tarvos::sim
