// The program's port: a serial device through QtSerialPort, or a network
// source ("tcp://…", "udp://…") through NetworkPort, chosen by the name set.
// The rest of the program sees one SerialPort either way. A tap may watch
// the bytes read, whichever port they came from.
#pragma once

#include "serial/network_port.h"
#include "serial/qt_serial_port.h"

#include <functional>
#include <string_view>

namespace tarvos {

class SwitchedPort : public SerialPort {
public:
    void setPortName(const std::string& name) override
    {
        SerialPort* next = IsNetworkPortName(name) ? static_cast<SerialPort*>(&network_) : &serial_;
        if (next != current_ && current_->isOpen())
            current_->close();
        current_ = next;
        current_->setPortName(name);
    }
    std::string portName() const override { return current_->portName(); }
    bool setBaudRate(int baud) override
    {
        // Both keep the rate, so it holds whichever the next name picks.
        const bool network = network_.setBaudRate(baud);
        const bool serial = serial_.setBaudRate(baud);
        return current_ == &network_ ? network : serial;
    }
    int baudRate() const override { return current_->baudRate(); }
    bool canChangeRate() const override { return current_->canChangeRate(); }
    bool open(std::string& errorText) override { return current_->open(errorText); }
    void close() override { current_->close(); }
    bool isOpen() const override { return current_->isOpen(); }
    int write(std::string_view bytes) override { return current_->write(bytes); }
    std::string read(int maxCount) override
    {
        std::string bytes = current_->read(maxCount);
        if (tap_ && !bytes.empty())
            tap_(bytes);
        return bytes;
    }
    int bytesAvailable() const override { return current_->bytesAvailable(); }
    void setReceivedHandler(ReceivedHandler handler) override
    {
        serial_.setReceivedHandler(handler);
        network_.setReceivedHandler(std::move(handler));
    }
    ReceivedHandler receivedHandler() const override { return current_->receivedHandler(); }
    void setLostHandler(LostHandler handler) override
    {
        serial_.setLostHandler(handler);
        network_.setLostHandler(std::move(handler));
    }
    unsigned lineErrors() const override { return current_->lineErrors(); }
    void clearLineErrors() override { current_->clearLineErrors(); }

    bool isNetwork() const { return current_ == &network_; }
    // Sees every byte the program reads from the receiver (the NMEA server).
    void setTap(std::function<void(std::string_view)> tap) { tap_ = std::move(tap); }

private:
    QtSerialPort serial_;
    NetworkPort network_;
    SerialPort* current_ = &serial_;
    std::function<void(std::string_view)> tap_;
};

} // namespace tarvos
