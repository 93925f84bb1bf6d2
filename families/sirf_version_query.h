// The SiRF IV version read: a round trip through SiRF binary mode and back to
// NMEA. For its whole length (about a second) it owns the port: the receive
// timers are stopped, the received event is detached and the port is read by
// polling; everything is given back on every way out.
//
//   send "$PSRF100,0,38400,8,1,0" → 100 ms → port at 38400 → 50 ms → drop what came
//   up to three times: Poll Software Version → 230 ms → read, look for message 6
//   Switch to NMEA at the old rate → 100 ms → port back at the old rate → drop what came
#pragma once

#include "base/serial_port.h"
#include "base/step_timers.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarvos {

// What the round trip needs of the program around the port.
class SirfVersionQueryHost {
public:
    virtual ~SirfVersionQueryHost() = default;
    virtual bool portConnected() const = 0;
    virtual bool sendBytes(std::string_view bytes) = 0;      // to the receiver while connected
    virtual void stopReceiveTimers() = 0;
    virtual void startReceiveTimers() = 0;
    virtual std::string& receiveBuffer() = 0;                // the receive text
    // The port could not be set back to the connection's rate.
    virtual void rateRefused(int baud) = 0;
    // The port's rate is set elsewhere (a network source): what names the
    // step that was not made, for the user.
    virtual void rateChangeNotApplicable(std::string_view what) = 0;
};

class SirfVersionQuery {
public:
    using Done = std::function<void(std::optional<std::string> version)>;
    static constexpr int ReadLimit = 2048;
    static constexpr int Polls = 3;

    SirfVersionQuery(Scheduler& scheduler, SerialPort& port, SirfVersionQueryHost& host);
    ~SirfVersionQuery();
    SirfVersionQuery(const SirfVersionQuery&) = delete;
    SirfVersionQuery& operator=(const SirfVersionQuery&) = delete;

    // Starts the round trip; done runs once when it has ended and the port
    // is given back. False (and done is not kept) when one is running. On a
    // port whose rate is not the program's to change the receiver is left
    // alone: the host hears that the round trip is not applicable and done
    // runs at once without a version.
    bool Start(Done done);
    bool Running() const { return running_; }
    // The connection ended under it: give the received event back and stop
    // without a word to the receiver. done is not called.
    void Abandon();

private:
    void enterBinary();
    void poll(int attempt);
    void switchBack();
    void finish();
    // The connection went away meanwhile: stop here.
    bool lost();

    SerialPort& port_;
    SirfVersionQueryHost& host_;
    StepTimers steps_;
    bool running_ = false;
    int baud_ = 0;
    SerialPort::ReceivedHandler savedHandler_;
    std::optional<std::string> version_;
    Done done_;
};

} // namespace tarvos
