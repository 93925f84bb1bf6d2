// The serial port over QSerialPort: 8N1, no flow control, DTR and RTS held
// inactive, buffers of 4096 bytes. Every handler runs on the thread that owns
// the port (the GUI thread), from Qt's event loop.
#pragma once

#include "base/serial_port.h"

#include <QSerialPort>

#include <cstdint>

namespace tarvos {

class QtSerialPort : public SerialPort {
public:
    static constexpr qint64 ReadBufferSize = 4096;
    // write() accepts bytes while fewer than this many wait to go out; a port
    // that stopped draining makes writes come up short instead of growing the
    // queue without end.
    static constexpr qint64 WriteQueueLimit = 64 * 1024;
    // Longest wait of a rate change for queued bytes to reach the driver.
    static constexpr int DrainWaitMs = 100;

    QtSerialPort();
    // Closes the port without reporting it lost.
    ~QtSerialPort() override;
    QtSerialPort(const QtSerialPort&) = delete;
    QtSerialPort& operator=(const QtSerialPort&) = delete;

    // "ttyUSB0" or a device path such as "/dev/pts/5".
    void setPortName(const std::string& name) override;
    std::string portName() const override { return name_; }

    // On an open port, bytes still queued are handed to the driver first.
    bool setBaudRate(int baud) override;
    int baudRate() const override { return baud_; }

    bool open(std::string& errorText) override;
    void close() override;
    bool isOpen() const override { return port_.isOpen(); }

    // Starts sending at once and queues what the driver cannot take yet,
    // never blocking; returns the count accepted.
    int write(std::string_view bytes) override;
    std::string read(int maxCount) override;
    int bytesAvailable() const override;

    void setReceivedHandler(ReceivedHandler handler) override { received_ = std::move(handler); }
    ReceivedHandler receivedHandler() const override { return received_; }
    void setLostHandler(LostHandler handler) override { lost_ = std::move(handler); }

    unsigned lineErrors() const override { return lineErrors_; }
    void clearLineErrors() override { lineErrors_ = LineErrorNone; }

private:
    void onReadyRead();
    void onError(QSerialPort::SerialPortError error);
    void finishLost(std::uint64_t session, const std::string& reason);

    QSerialPort port_;
    std::string name_;
    int baud_ = 9600;
    ReceivedHandler received_;
    LostHandler lost_;
    unsigned lineErrors_ = LineErrorNone;
    // Counts opens, so a loss report queued for an earlier session is dropped.
    std::uint64_t session_ = 0;
    bool losing_ = false;
};

} // namespace tarvos
