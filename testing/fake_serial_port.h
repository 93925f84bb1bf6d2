// A serial port for tests: records what the program writes, lets the test
// inject received bytes (delivered through the received event like a real
// port) and faults.
#pragma once

#include "base/serial_port.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace tarvos::testing {

class FakeSerialPort : public SerialPort {
public:
    // Ports that exist; open() fails for any other name. Empty means any name opens.
    std::vector<std::string> existingPorts;
    bool failWrites = false;
    // Set: open() fails with this reason even for an existing port (busy,
    // no permission).
    std::string openRefusal;
    // Rates setBaudRate refuses.
    std::vector<int> refusedRates;
    // Set: a port whose rate is not the program's to change, as a network
    // source's; setBaudRate still keeps the number.
    bool fixedRate = false;
    std::string written;          // everything written while open, in order
    int openCount = 0;
    std::vector<int> baudHistory; // every rate set, in order
    // Called with every write that went out: a scripted receiver's ear.
    std::function<void(std::string_view)> onWrite;

    void setPortName(const std::string& name) override { name_ = name; }
    std::string portName() const override { return name_; }
    bool setBaudRate(int baud) override
    {
        // As a real port: no rate below 1, and the refused ones, change nothing.
        if (baud <= 0 || std::find(refusedRates.begin(), refusedRates.end(), baud) != refusedRates.end())
            return false;
        baud_ = baud;
        baudHistory.push_back(baud);
        return true;
    }
    int baudRate() const override { return baud_; }
    bool canChangeRate() const override { return !fixedRate; }

    bool open(std::string& errorText) override
    {
        bool known = existingPorts.empty() && !name_.empty();
        for (const auto& p : existingPorts)
            known = known || p == name_;
        if (!known) {
            errorText = "No such device.";
            return false;
        }
        if (!openRefusal.empty()) {
            errorText = openRefusal;
            return false;
        }
        open_ = true;
        ++openCount;
        return true;
    }
    void close() override
    {
        open_ = false;
        input_.clear();
    }
    bool isOpen() const override { return open_; }

    int write(std::string_view bytes) override
    {
        if (!open_ || failWrites)
            return failWrites ? static_cast<int>(bytes.size() / 2) : 0;
        written.append(bytes);
        if (onWrite)
            onWrite(bytes);
        return static_cast<int>(bytes.size());
    }
    std::string read(int maxCount) override
    {
        const std::size_t n = std::min<std::size_t>(input_.size(), maxCount < 0 ? 0 : maxCount);
        std::string out = input_.substr(0, n);
        input_.erase(0, n);
        return out;
    }
    int bytesAvailable() const override { return static_cast<int>(input_.size()); }

    void setReceivedHandler(ReceivedHandler h) override { received_ = std::move(h); }
    ReceivedHandler receivedHandler() const override { return received_; }
    void setLostHandler(LostHandler h) override { lost_ = std::move(h); }

    unsigned lineErrors() const override { return errors_; }
    void clearLineErrors() override { errors_ = 0; }

    // --- test side ---
    // Bytes arrive on the line; the received event fires when attached.
    void inject(std::string_view bytes)
    {
        if (!open_)
            return;
        input_.append(bytes);
        if (received_)
            received_(static_cast<int>(input_.size()));
    }
    void setLineErrors(unsigned e) { errors_ = e; }
    // The device goes away: the loss is reported while what arrived before
    // it can still be read, then the port closes.
    void vanish(const std::string& reason = "Resource error")
    {
        if (!open_)
            return;
        if (lost_)
            lost_(reason);
        close();
    }
    std::string takeWritten()
    {
        std::string w;
        w.swap(written);
        return w;
    }

private:
    std::string name_;
    int baud_ = 9600;
    bool open_ = false;
    std::string input_;
    ReceivedHandler received_;
    LostHandler lost_;
    unsigned errors_ = 0;
};

} // namespace tarvos::testing
