#include "serial/qt_serial_port.h"

#include <QMetaObject>

#include <algorithm>
#include <cerrno>

#include <unistd.h>

namespace tarvos {

namespace {

// The device file of a port name as QSerialPort resolves it.
std::string DevicePath(const std::string& name) { return name.starts_with('/') ? name : "/dev/" + name; }

// Why an open failed, in a user's words. QSerialPort reports both a device
// that another program holds (its lock, or the exclusive use the other
// program took) and one this user may not open as a permission error: the
// device's own access rights tell them apart.
std::string OpenFailureText(const std::string& name, QSerialPort::SerialPortError error, const QString& detail)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return "No such device: " + DevicePath(name) + " does not exist (is the receiver plugged in?).";
    case QSerialPort::PermissionError:
        if (::access(DevicePath(name).c_str(), R_OK | W_OK) != 0 && errno == EACCES)
            return "Permission denied: join the dialout group (sudo usermod -aG dialout $USER) and log in again.";
        return "The port is busy: another program holds it.";
    case QSerialPort::OpenError:
        return "The port is busy: this program holds it already.";
    case QSerialPort::UnsupportedOperationError:
        return "The port does not take 8N1 at the chosen rate.";
    default:
        break;
    }
    const std::string why = detail.toStdString();
    return why.empty() ? std::string("The port did not open.") : "The port did not open: " + why + ".";
}

} // namespace

QtSerialPort::QtSerialPort()
{
    port_.setReadBufferSize(ReadBufferSize);
    QObject::connect(&port_, &QSerialPort::readyRead, &port_, [this] { onReadyRead(); });
    QObject::connect(&port_, &QSerialPort::errorOccurred, &port_,
                     [this](QSerialPort::SerialPortError e) { onError(e); });
}

QtSerialPort::~QtSerialPort()
{
    lost_ = {};
    received_ = {};
    close();
}

void QtSerialPort::setPortName(const std::string& name)
{
    name_ = name;
    if (!port_.isOpen())
        port_.setPortName(QString::fromStdString(name));
}

bool QtSerialPort::setBaudRate(int baud)
{
    if (baud <= 0)
        return false;
    if (port_.isOpen() && port_.bytesToWrite() > 0) {
        // Bytes still queued were meant for the old rate: hand them to the
        // driver first, waiting a moment at most.
        port_.waitForBytesWritten(DrainWaitMs);
    }
    if (port_.isOpen() && !port_.setBaudRate(baud)) {
        port_.clearError();
        return false;
    }
    baud_ = baud;
    return true;
}

bool QtSerialPort::open(std::string& errorText)
{
    if (port_.isOpen())
        close();
    if (name_.empty()) {
        errorText = "No serial port selected";
        return false;
    }
    port_.setPortName(QString::fromStdString(name_));
    port_.setBaudRate(baud_);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    port_.clearError();
    if (!port_.open(QIODevice::ReadWrite)) {
        errorText = OpenFailureText(name_, port_.error(), port_.errorString());
        port_.clearError();
        return false;
    }
    // A pseudo terminal has no modem lines: that refusal is harmless.
    port_.setDataTerminalReady(false);
    port_.setRequestToSend(false);
    port_.clearError();
    ++session_;
    losing_ = false;
    return true;
}

void QtSerialPort::close()
{
    ++session_; // drops a loss report still queued
    losing_ = false;
    if (port_.isOpen())
        port_.close();
    port_.clearError();
}

int QtSerialPort::write(std::string_view bytes)
{
    if (!port_.isOpen() || bytes.empty())
        return 0;
    // Hand the driver what it takes right now, so a command is on its way
    // before whatever the caller does next (a rate change, a close). Only
    // while nothing waits in Qt's queue, which keeps the order.
    // QSerialPort::flush() would do the same, but reports a full driver
    // buffer (EAGAIN) as a write error.
    std::size_t direct = 0;
    if (port_.bytesToWrite() == 0) {
        const auto n = ::write(port_.handle(), bytes.data(), bytes.size());
        if (n > 0) {
            direct = static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            lineErrors_ |= LineErrorIo;
            return 0;
        }
    }
    const auto rest = bytes.substr(direct);
    if (rest.empty())
        return static_cast<int>(direct);
    // The rest goes out from the event loop as the line drains.
    const qint64 room = std::max<qint64>(0, WriteQueueLimit - port_.bytesToWrite());
    const qint64 count = std::min<qint64>(room, static_cast<qint64>(rest.size()));
    qint64 queued = count > 0 ? port_.write(rest.data(), count) : 0;
    if (queued < 0) {
        lineErrors_ |= LineErrorIo;
        queued = 0;
    }
    return static_cast<int>(direct + static_cast<std::size_t>(queued));
}

std::string QtSerialPort::read(int maxCount)
{
    if (!port_.isOpen() || maxCount <= 0)
        return {};
    const QByteArray bytes = port_.read(maxCount);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

int QtSerialPort::bytesAvailable() const
{
    return port_.isOpen() ? static_cast<int>(port_.bytesAvailable()) : 0;
}

void QtSerialPort::onReadyRead()
{
    if (losing_ || !received_)
        return;
    const int count = bytesAvailable();
    if (count > 0)
        received_(count);
}

void QtSerialPort::onError(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::WriteError:
        lineErrors_ |= LineErrorIo;
        return;
    case QSerialPort::ReadError:
    case QSerialPort::ResourceError:
        break;
    default:
        return;
    }
    lineErrors_ |= LineErrorIo;
    if (!port_.isOpen() || losing_)
        return;
    // The other end is gone. Qt keeps reporting the error for as long as the
    // port stays open, so close it, but not from inside QSerialPort's own
    // read handling that is emitting this signal: on the next turn of the loop.
    // errorString() is no help here: it carries whatever errno a previous call
    // left (the refused DTR/RTS request on a pseudo terminal, for one).
    losing_ = true;
    const std::string reason = name_ + (error == QSerialPort::ResourceError
                                            ? ": the port is no longer available"
                                            : ": the port can no longer be read (device removed or line closed)");
    const auto session = session_;
    QMetaObject::invokeMethod(
        &port_, [this, session, reason] { finishLost(session, reason); }, Qt::QueuedConnection);
}

void QtSerialPort::finishLost(std::uint64_t session, const std::string& reason)
{
    if (session != session_)
        return; // closed or reopened meanwhile
    // What Qt read before the loss is still in the port's buffer: the handler
    // takes it before the port closes and discards it.
    if (lost_) {
        auto handler = lost_; // the handler may replace itself
        handler(reason);
    }
    if (session == session_)
        close();
}

} // namespace tarvos
