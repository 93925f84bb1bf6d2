// The one serial port the program talks to the receiver through. The program
// uses the QSerialPort adapter of the platform layer; tests use a fake.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tarvos {

// Line error flags, as a bit set.
enum LineErrorFlag : unsigned {
    LineErrorNone = 0,
    LineErrorIo = 1u << 0,      // an I/O error on the line (read or write failed)
    LineErrorFrame = 1u << 1,
    LineErrorParity = 1u << 2,
    LineErrorOverrun = 1u << 3,
};

class SerialPort {
public:
    // Called on the event thread each time bytes arrive, with the number
    // waiting in the input buffer.
    using ReceivedHandler = std::function<void(int count)>;
    // Called once when the open port is lost (device removed, other end of the
    // line gone). What the port received before the loss can still be read
    // while this runs; the port is closed when it returns, if the handler has
    // not closed it itself.
    using LostHandler = std::function<void(const std::string& reason)>;

    virtual ~SerialPort() = default;

    virtual void setPortName(const std::string& name) = 0;
    virtual std::string portName() const = 0;

    // Any rate from 2400 to 921600; on an open port it takes effect at once.
    // Returns false when the rate cannot be applied.
    [[nodiscard]] virtual bool setBaudRate(int baud) = 0;
    virtual int baudRate() const = 0;
    // False where the rate is not this program's to change (a network
    // source): setBaudRate then only keeps the number, and whatever would
    // switch the receiver to another rate does not start.
    virtual bool canChangeRate() const { return true; }

    // Opens with 8N1, no flow control, DTR and RTS inactive. On failure returns
    // false and errorText is the reason.
    virtual bool open(std::string& errorText) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // Returns the number of bytes written; equal to the size on success.
    virtual int write(std::string_view bytes) = 0;
    // Returns the bytes waiting, at most maxCount.
    virtual std::string read(int maxCount) = 0;
    virtual int bytesAvailable() const = 0;

    // Detach (pass an empty handler) and attach the received event.
    virtual void setReceivedHandler(ReceivedHandler handler) = 0;
    virtual ReceivedHandler receivedHandler() const = 0;
    virtual void setLostHandler(LostHandler handler) = 0;

    virtual unsigned lineErrors() const = 0;
    virtual void clearLineErrors() = 0;
};

} // namespace tarvos
