/*
 * A SiRF version query runs as a chain of timed steps. Start sends the binary-mode command at the
 * current rate. enterBinary moves the port to 38400 and drains it, poll asks for the version up to
 * Polls times, and switchBack returns the receiver to NMEA at the saved rate. finish restores the
 * rate, the receive timers and the received handler, then calls done once with the version. While
 * the query runs, the port's received handler is empty so the host does not take the binary bytes,
 * and each timed step first checks lost().
 */
#include "families/sirf_version_query.h"

#include "families/sirf.h"

namespace tarvos {

SirfVersionQuery::SirfVersionQuery(Scheduler& scheduler, SerialPort& port, SirfVersionQueryHost& host)
    : port_(port), host_(host), steps_(scheduler)
{
}

SirfVersionQuery::~SirfVersionQuery()
{
    // Only the handler comes back here; done is not called.
    if (running_)
        port_.setReceivedHandler(std::move(savedHandler_));
}

bool SirfVersionQuery::Start(Done done)
{
    // False only when a query is already running. Every other path returns true, even when done
    // has already been called.
    if (running_)
        return false;
    if (!port_.canChangeRate()) {
        // The receiver would answer at the binary rate, which the line
        // behind a network source does not follow: it would be lost.
        host_.rateChangeNotApplicable("SiRF version query (NMEA to binary and back)");
        if (done)
            done(std::nullopt);
        return true;
    }
    running_ = true;
    done_ = std::move(done);
    version_.reset();
    host_.stopReceiveTimers();
    savedHandler_ = port_.receivedHandler();
    // An empty handler keeps the host from consuming the binary replies.
    port_.setReceivedHandler({});
    // The user's rate, used for the switch back and again in finish.
    baud_ = port_.baudRate();
    if (!host_.sendBytes(SirfEnterBinary)) {
        // version_ was reset, so done gets nothing.
        finish();
        return true;
    }
    steps_.after(100, [this] { enterBinary(); });
    return true;
}

bool SirfVersionQuery::lost()
{
    if (host_.portConnected())
        return false;
    finish();
    return true;
}

void SirfVersionQuery::enterBinary()
{
    if (lost())
        return;
    if (!port_.setBaudRate(SirfBinaryBaud)) {
        // The port cannot follow the receiver: no version this way.
        finish();
        return;
    }
    steps_.after(50, [this] {
        if (lost())
            return;
        port_.read(ReadLimit);
        // What arrived during the rate change is discarded.
        host_.receiveBuffer().clear();
        poll(1);
    });
}

void SirfVersionQuery::poll(int attempt)
{
    host_.sendBytes(SirfPollSoftwareVersion);
    steps_.after(230, [this, attempt] {
        if (lost())
            return;
        std::string& buffer = host_.receiveBuffer();
        buffer += port_.read(ReadLimit);
        version_ = ExtractSirfVersion(buffer);
        // attempt counts from 1, so there are exactly Polls polls before giving up.
        if (version_ || attempt >= Polls)
            switchBack();
        else
            poll(attempt + 1);
    });
}

void SirfVersionQuery::switchBack()
{
    host_.sendBytes(BuildSwitchToNmea(baud_));
    steps_.after(100, [this] {
        if (lost())
            return;
        // The read after the rate change drains leftover bytes.
        if (port_.setBaudRate(baud_))
            port_.read(ReadLimit);
        host_.receiveBuffer().clear();
        finish();
    });
}

void SirfVersionQuery::finish()
{
    steps_.cancelAll();
    running_ = false;
    if (host_.portConnected()) {
        // The rate is set only when it differs. A refusal skips restarting the receive timers.
        if (port_.baudRate() != baud_ && !port_.setBaudRate(baud_)) {
            // The port stays at the binary rate, which the user did not
            // choose: the program gives the connection up and says why.
            host_.rateRefused(baud_);
        } else {
            host_.startReceiveTimers();
        }
    }
    port_.setReceivedHandler(std::move(savedHandler_));
    savedHandler_ = {};
    // running_ is already false and done_ is cleared before the call, so the callback may start a
    // new query.
    Done done = std::move(done_);
    done_ = {};
    if (done)
        done(version_);
}

void SirfVersionQuery::Abandon()
{
    // Abandon leaves the port rate and the receive timers as they are, and it drops done without
    // calling it.
    if (!running_)
        return;
    steps_.cancelAll();
    running_ = false;
    port_.setReceivedHandler(std::move(savedHandler_));
    savedHandler_ = {};
    done_ = {};
}

} // namespace tarvos
