// A network source behind the serial-port interface: NMEA over TCP
// ("tcp://HOST:PORT", a serial-to-TCP server, a networked receiver or
// another program's NMEA server) or NMEA datagrams ("udp://:PORT", or
// "udp://ADDRESS:PORT" to listen on one address only). Everything runs on the
// thread that owns the port, from Qt's event loop.
//
// A network source has no line rate of its own to set: canChangeRate() is
// false, so the rate search and the SiRF round trip do not run, and
// setBaudRate only keeps the number. A TCP connection the host drops is made again
// once a second while the port stays open; the stream is silent meanwhile,
// as a receiver that stopped talking is.
#pragma once

#include "base/serial_port.h"

#include <QByteArray>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <cstdint>
#include <memory>
#include <string>

namespace tarvos {

struct NetworkAddress {
    bool Udp = false;
    std::string Host;     // empty: any address (udp only)
    std::uint16_t Port = 0;
};

// Reads "tcp://HOST:PORT", "tcp://[V6]:PORT", "udp://:PORT" or
// "udp://ADDRESS:PORT". On failure returns false and errorText says why.
bool ParseNetworkAddress(const std::string& name, NetworkAddress& address, std::string& errorText);
// The name starts with "tcp://" or "udp://".
bool IsNetworkPortName(const std::string& name);

class NetworkPort : public SerialPort {
public:
    // Received bytes not yet read beyond this are dropped (an overrun).
    static constexpr int ReceiveLimit = 1 << 20;
    // write() accepts bytes while fewer than this many wait to go out.
    static constexpr qint64 WriteQueueLimit = 64 * 1024;
    // How long open() waits for a TCP host to answer; the event loop runs
    // meanwhile.
    static constexpr int ConnectTimeoutMs = 3000;
    static constexpr int ReconnectIntervalMs = 1000;

    NetworkPort();
    ~NetworkPort() override;
    NetworkPort(const NetworkPort&) = delete;
    NetworkPort& operator=(const NetworkPort&) = delete;

    void setPortName(const std::string& name) override { name_ = name; }
    std::string portName() const override { return name_; }

    bool setBaudRate(int baud) override;
    int baudRate() const override { return baud_; }
    // The rate of the line behind the host is not this program's to set.
    bool canChangeRate() const override { return false; }

    bool open(std::string& errorText) override;
    void close() override;
    bool isOpen() const override { return open_; }

    // TCP: to the host. UDP: to the sender of the last datagram (nothing
    // before one came).
    int write(std::string_view bytes) override;
    std::string read(int maxCount) override;
    int bytesAvailable() const override { return static_cast<int>(received_.size()); }

    void setReceivedHandler(ReceivedHandler handler) override { onReceived_ = std::move(handler); }
    ReceivedHandler receivedHandler() const override { return onReceived_; }
    void setLostHandler(LostHandler handler) override { lost_ = std::move(handler); }

    unsigned lineErrors() const override { return lineErrors_; }
    void clearLineErrors() override { lineErrors_ = LineErrorNone; }

    // Times the TCP connection was made again after the host dropped it.
    int reconnects() const { return reconnects_; }

private:
    void take(const QByteArray& bytes);
    void onTcpReadyRead();
    void onUdpReadyRead();
    void onTcpDisconnected();

    std::string name_;
    int baud_ = 9600;
    NetworkAddress address_;
    std::unique_ptr<QTcpSocket> tcp_;
    std::unique_ptr<QUdpSocket> udp_;
    QHostAddress udpPeer_;
    quint16 udpPeerPort_ = 0;
    QTimer reconnectTimer_;
    QByteArray received_;
    bool open_ = false;
    unsigned openAttempt_ = 0;
    int reconnects_ = 0;
    ReceivedHandler onReceived_;
    LostHandler lost_;
    unsigned lineErrors_ = LineErrorNone;
};

} // namespace tarvos
