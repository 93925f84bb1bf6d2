#include "serial/network_port.h"

#include <QEventLoop>
#include <QNetworkDatagram>

#include <algorithm>
#include <charconv>

namespace tarvos {

namespace {

// Turns a socket error into text for the user, prefixed with the port name; any error not listed
// here falls back to Qt's own text.
std::string ReasonText(const std::string& name, QAbstractSocket::SocketError error, const QString& qtText)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return name + ": the host refused the connection (nothing listens on that port)";
    case QAbstractSocket::HostNotFoundError:
        return name + ": host not found";
    case QAbstractSocket::SocketTimeoutError:
        return name + ": the host does not answer";
    case QAbstractSocket::AddressInUseError:
        return name + ": the port is in use by another program";
    case QAbstractSocket::SocketAccessError:
        return name + ": permission denied (ports below 1024 need privileges)";
    case QAbstractSocket::RemoteHostClosedError:
        return name + ": the host closed the connection";
    default:
        return name + ": " + qtText.toStdString();
    }
}

} // namespace

bool IsNetworkPortName(const std::string& name)
{
    // rfind from position 0 only tests a prefix; both schemes are six characters long, which
    // ParseNetworkAddress relies on when it cuts them off.
    return name.rfind("tcp://", 0) == 0 || name.rfind("udp://", 0) == 0;
}

// Fills address only on success; on any failure address is left untouched and errorText holds the
// reason.
bool ParseNetworkAddress(const std::string& name, NetworkAddress& address, std::string& errorText)
{
    if (!IsNetworkPortName(name)) {
        errorText = name + ": not a network source (tcp://HOST:PORT or udp://:PORT)";
        return false;
    }
    NetworkAddress result;
    // After the prefix test, the first letter alone tells the two schemes apart.
    result.Udp = name[0] == 'u';
    const std::string rest = name.substr(6);
    std::string host;
    std::string port;
    // Bracketed form, e.g. "[::1]:4000": close is 4, host becomes "::1" and port "4000".
    if (!rest.empty() && rest[0] == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':') {
            errorText = name + ": an IPv6 address is written [ADDRESS]:PORT";
            return false;
        }
        host = rest.substr(1, close - 1);
        port = rest.substr(close + 2);
    } else {
        const std::size_t colon = rest.rfind(':');
        if (colon == std::string::npos) {
            errorText = name + ": the port number is missing (" + (result.Udp ? "udp://:PORT" : "tcp://HOST:PORT") + ")";
            return false;
        }
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
    }
    while (!port.empty() && port.back() == '/')
        port.pop_back();
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars must consume every character, so "20a" fails at the 'a'; 0 and values above 65535
    // are refused as well.
    if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535) {
        errorText = name + ": the port number must be 1 to 65535";
        return false;
    }
    // Only TCP needs a host; an empty UDP host means listening on all IPv4 addresses.
    if (!result.Udp && host.empty()) {
        errorText = name + ": the host is missing (tcp://HOST:PORT)";
        return false;
    }
    if (host.find_first_of(" /?#@") != std::string::npos) {
        errorText = name + ": not a host name or address";
        return false;
    }
    result.Host = host;
    result.Port = static_cast<std::uint16_t>(value);
    address = result;
    return true;
}

// The reconnect tick calls connectToHost only while the port is open and the TCP socket is
// unconnected, so a tick during an attempt in progress does nothing.
NetworkPort::NetworkPort()
{
    reconnectTimer_.setInterval(ReconnectIntervalMs);
    QObject::connect(&reconnectTimer_, &QTimer::timeout, [this] {
        if (!open_ || !tcp_ || tcp_->state() != QAbstractSocket::UnconnectedState)
            return;
        tcp_->connectToHost(QString::fromStdString(address_.Host), address_.Port);
    });
}

NetworkPort::~NetworkPort()
{
    // The callbacks are cleared first so nothing reaches the owner while close tears the sockets
    // down during destruction.
    lost_ = {};
    onReceived_ = {};
    close();
}

// The rate is only stored; outside 2400 to 921600 it returns false and keeps the previous value.
bool NetworkPort::setBaudRate(int baud)
{
    if (baud < 2400 || baud > 921600)
        return false;
    baud_ = baud;
    return true;
}

bool NetworkPort::open(std::string& errorText)
{
    // Drops any earlier socket and cancels an open still waiting before the new attempt starts.
    close();
    if (!ParseNetworkAddress(name_, address_, errorText))
        return false;
    lineErrors_ = LineErrorNone;
    if (address_.Udp) {
        auto socket = std::make_unique<QUdpSocket>();
        // A host that is not a literal address gives a null QHostAddress and is refused, since UDP
        // only binds local addresses.
        const QHostAddress bindTo =
            address_.Host.empty() ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(QString::fromStdString(address_.Host));
        if (bindTo.isNull()) {
            errorText = name_ + ": a UDP source listens on an address of this computer (udp://:PORT for all)";
            return false;
        }
        if (!socket->bind(bindTo, address_.Port)) {
            errorText = ReasonText(name_, socket->error(), socket->errorString());
            return false;
        }
        QObject::connect(socket.get(), &QUdpSocket::readyRead, [this] { onUdpReadyRead(); });
        udp_ = std::move(socket);
        open_ = true;
        return true;
    }
    auto socket = std::make_unique<QTcpSocket>();
    // The wait for the host runs the event loop, so the window keeps drawing
    // and its timers keep running while a host that does not answer is given
    // its time. The user's clicks wait until the attempt has ended: nothing
    // can close the window or start another connection under it.
    const unsigned attempt = ++openAttempt_;
    {
        // The loop ends at the first of the time limit, the connection or an error.
        QEventLoop wait;
        QTimer limit;
        limit.setSingleShot(true);
        // A coarse timer may end up to 5 % early; the host gets its full time.
        limit.setTimerType(Qt::PreciseTimer);
        QObject::connect(&limit, &QTimer::timeout, &wait, &QEventLoop::quit);
        QObject::connect(socket.get(), &QTcpSocket::connected, &wait, &QEventLoop::quit);
        QObject::connect(socket.get(), &QTcpSocket::errorOccurred, &wait, &QEventLoop::quit);
        socket->connectToHost(QString::fromStdString(address_.Host), address_.Port);
        limit.start(ConnectTimeoutMs);
        // connectToHost may already have connected or failed at once; waiting then would only sit
        // until the limit for a signal already sent.
        if (socket->state() != QAbstractSocket::ConnectedState && socket->error() == QAbstractSocket::UnknownSocketError)
            wait.exec(QEventLoop::ExcludeUserInputEvents);
        // Detaches the socket from the local loop before the loop leaves scope.
        QObject::disconnect(socket.get(), nullptr, &wait, nullptr);
    }
    if (attempt != openAttempt_) {
        // close() or another open() came from a timer during the wait.
        socket->abort();
        errorText = name_ + ": the connection attempt was cancelled";
        return false;
    }
    if (socket->state() != QAbstractSocket::ConnectedState) {
        const auto error = socket->error();
        socket->abort();
        // UnknownSocketError here means the limit ran out with no error reported, so it reads as a
        // timeout like SocketTimeoutError.
        errorText = error == QAbstractSocket::SocketTimeoutError || error == QAbstractSocket::UnknownSocketError
                        ? name_ + ": the host does not answer (no connection within " +
                              std::to_string(ConnectTimeoutMs / 1000) + " s)"
                        : ReasonText(name_, error, socket->errorString());
        return false;
    }
    // LowDelayOption turns off Nagle's algorithm so short writes go out at once.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    QObject::connect(socket.get(), &QTcpSocket::readyRead, [this] { onTcpReadyRead(); });
    QObject::connect(socket.get(), &QTcpSocket::disconnected, [this] { onTcpDisconnected(); });
    // This connects after the first connection, so it fires only on a successful reconnect: it
    // counts it and stops the retries.
    QObject::connect(socket.get(), &QTcpSocket::connected, [this] {
        ++reconnects_;
        reconnectTimer_.stop();
    });
    QObject::connect(socket.get(), &QTcpSocket::errorOccurred, [this](QAbstractSocket::SocketError) {
        // A failed reconnect attempt: try again on the next tick.
        if (open_ && tcp_ && tcp_->state() == QAbstractSocket::UnconnectedState && !reconnectTimer_.isActive())
            reconnectTimer_.start();
    });
    tcp_ = std::move(socket);
    open_ = true;
    return true;
}

void NetworkPort::close()
{
    // Makes any open waiting in its event loop return as cancelled.
    ++openAttempt_;
    open_ = false;
    reconnectTimer_.stop();
    if (tcp_) {
        // Signals are cut before abort so the resulting disconnect or error cannot restart the
        // reconnect timer.
        QObject::disconnect(tcp_.get(), nullptr, nullptr, nullptr);
        tcp_->abort();
        // Deleted from the event loop: close() may be called from its signals.
        tcp_.release()->deleteLater();
    }
    if (udp_) {
        QObject::disconnect(udp_.get(), nullptr, nullptr, nullptr);
        udp_->close();
        udp_.release()->deleteLater();
    }
    udpPeer_.clear();
    udpPeerPort_ = 0;
    // Unread bytes are discarded; read after close returns nothing.
    received_.clear();
}

int NetworkPort::write(std::string_view bytes)
{
    if (!open_ || bytes.empty())
        return 0;
    if (tcp_) {
        if (tcp_->state() != QAbstractSocket::ConnectedState)
            return 0;
        // Caps the socket's queue at WriteQueueLimit bytes, so the return can be short: with 10
        // bytes of room left, a 50-byte write sends 10.
        const qint64 room = std::max<qint64>(0, WriteQueueLimit - tcp_->bytesToWrite());
        const qint64 count = std::min<qint64>(room, static_cast<qint64>(bytes.size()));
        const qint64 written = count > 0 ? tcp_->write(bytes.data(), count) : 0;
        if (written < 0) {
            lineErrors_ |= LineErrorIo;
            return 0;
        }
        return static_cast<int>(written);
    }
    // UDP can only answer once a datagram has arrived; until then writes return 0.
    if (udp_ && udpPeerPort_ != 0) {
        const qint64 sent = udp_->writeDatagram(bytes.data(), static_cast<qint64>(bytes.size()), udpPeer_, udpPeerPort_);
        if (sent < 0) {
            lineErrors_ |= LineErrorIo;
            return 0;
        }
        return static_cast<int>(sent);
    }
    return 0;
}

std::string NetworkPort::read(int maxCount)
{
    if (maxCount <= 0 || received_.isEmpty())
        return {};
    // E.g. with 100 bytes held, read(30) returns the first 30 and 70 remain.
    const auto count = std::min<qsizetype>(maxCount, received_.size());
    std::string bytes(received_.constData(), static_cast<std::size_t>(count));
    received_.remove(0, count);
    return bytes;
}

void NetworkPort::take(const QByteArray& bytes)
{
    // Appends are capped at ReceiveLimit, so room never goes negative; bytes beyond it are dropped
    // and flagged, while buffered bytes are kept.
    const qsizetype room = ReceiveLimit - received_.size();
    if (bytes.size() > room)
        lineErrors_ |= LineErrorOverrun;
    if (room > 0)
        received_.append(bytes.constData(), std::min(room, bytes.size()));
}

void NetworkPort::onTcpReadyRead()
{
    // The callback gets the total waiting in the buffer, not only the bytes just taken.
    take(tcp_->readAll());
    if (onReceived_ && !received_.isEmpty())
        onReceived_(bytesAvailable());
}

void NetworkPort::onUdpReadyRead()
{
    // Drains all pending datagrams in one pass; the last sender becomes the peer that writes go
    // to.
    while (udp_ && udp_->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = udp_->receiveDatagram();
        udpPeer_ = datagram.senderAddress();
        udpPeerPort_ = static_cast<quint16>(datagram.senderPort());
        take(datagram.data());
    }
    if (onReceived_ && !received_.isEmpty())
        onReceived_(bytesAvailable());
}

void NetworkPort::onTcpDisconnected()
{
    // A drop while open starts the retries; close clears open_ and cuts the signals, so it never
    // does.
    if (open_ && !reconnectTimer_.isActive())
        reconnectTimer_.start();
}

} // namespace tarvos
