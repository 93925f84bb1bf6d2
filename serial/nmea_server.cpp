/*
 * Accepts TCP clients and copies each broadcast byte to every client still connected. Pieces
 * collect in one pending buffer, which a single-shot timer sends, or which goes out at once when
 * it is large. Each flush first tries a non-blocking kernel send to a client, then queues the rest
 * in Qt. A client whose Qt queue plus the batch would pass ClientQueueLimit is aborted and
 * reported through the dropped handler. Clients are removed when they disconnect, and close()
 * aborts them all and discards pending bytes.
 */
#include "serial/nmea_server.h"

#include <algorithm>
#include <charconv>

#include <sys/socket.h>

namespace tarvos {

namespace {

std::string PeerText(const QTcpSocket* client)
{
    return client->peerAddress().toString().toStdString() + ":" + std::to_string(client->peerPort());
}

} // namespace

NmeaServer::NmeaServer()
{
    QObject::connect(&server_, &QTcpServer::newConnection, [this] { onNewConnection(); });
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(FlushIntervalMs);
    QObject::connect(&flushTimer_, &QTimer::timeout, [this] { flush(); });
}

NmeaServer::~NmeaServer()
{
    dropped_ = {};
    close();
}

bool NmeaServer::listen(const std::string& where, std::string& errorText)
{
    close();
    std::string host = "127.0.0.1";
    std::string port = where;
    // For "[::1]:0", end is 4, which gives host "::1" and port "0".
    if (!where.empty() && where[0] == '[') {
        const std::size_t end = where.find("]:");
        if (end == std::string::npos) {
            errorText = "NMEA server " + where + ": an IPv6 address is written [ADDRESS]:PORT";
            return false;
        }
        host = where.substr(1, end - 1);
        port = where.substr(end + 2);
    } else if (const std::size_t colon = where.rfind(':'); colon != std::string::npos) {
        host = where.substr(0, colon);
        port = where.substr(colon + 1);
    }
    unsigned number = 0;
    const auto [at, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
    // from_chars stops at the first non-digit, so requiring it to consume the whole text rejects
    // "20x0".
    if (port.empty() || ec != std::errc() || at != port.data() + port.size() || number > 65535) {
        errorText = "NMEA server " + where + ": the port must be a number from 0 to 65535";
        return false;
    }
    // Only a literal address parses here; a host name such as "my-host" gives a null address and
    // is refused without any lookup.
    const QHostAddress address(QString::fromStdString(host));
    if (address.isNull()) {
        errorText = "NMEA server " + where + ": " + host + " is not an address of this computer";
        return false;
    }
    if (!server_.listen(address, static_cast<quint16>(number))) {
        errorText = "NMEA server " + where + ": " + server_.errorString().toStdString();
        return false;
    }
    return true;
}

void NmeaServer::close()
{
    server_.close();
    flushTimer_.stop();
    pending_.clear();
    for (QTcpSocket* client : clients_) {
        // Signals are cut before abort, so a disconnected signal cannot call remove() and erase
        // from clients_ while this loop walks it.
        QObject::disconnect(client, nullptr, nullptr, nullptr);
        client->abort();
        client->deleteLater();
    }
    clients_.clear();
}

void NmeaServer::onNewConnection()
{
    while (QTcpSocket* client = server_.nextPendingConnection()) {
        // What a client sends is read and dropped: the stream goes one way.
        client->setReadBufferSize(4096);
        // The kernel's queue for a client stays small, so a client that stops
        // reading is found behind after a bounded amount of the stream.
        client->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 64 * 1024);
        QObject::connect(client, &QTcpSocket::readyRead, [client] { client->readAll(); });
        // remove() returns early for a client no longer in the list.
        QObject::connect(client, &QTcpSocket::disconnected, [this, client] { remove(client); });
        clients_.push_back(client);
    }
}

void NmeaServer::remove(QTcpSocket* client)
{
    const auto it = std::find(clients_.begin(), clients_.end(), client);
    if (it == clients_.end())
        return;
    clients_.erase(it);
    QObject::disconnect(client, nullptr, nullptr, nullptr);
    client->deleteLater();
}

void NmeaServer::broadcast(std::string_view bytes)
{
    if (bytes.empty() || clients_.empty())
        return;
    // The threshold is 64 KB, a quarter of ClientQueueLimit.
    pending_.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // A large piece goes out at once, well inside what a client may queue,
    // so the wait for the timer never makes a reading client look behind.
    if (pending_.size() >= ClientQueueLimit / 4)
        flush();
    else if (!flushTimer_.isActive())
        flushTimer_.start();
}

void NmeaServer::flush()
{
    flushTimer_.stop();
    if (pending_.isEmpty())
        return;
    // Moving then clearing leaves pending_ empty and ready for the next broadcast.
    const QByteArray bytes = std::move(pending_);
    pending_.clear();
    const auto size = static_cast<qint64>(bytes.size());
    for (std::size_t i = 0; i < clients_.size();) {
        QTcpSocket* client = clients_[i];
        // With 250 KB already queued, a 9 KB batch passes the 256 KB limit and the client is
        // dropped; i is not advanced, because the erase moved the next client into slot i.
        if (client->bytesToWrite() + size > ClientQueueLimit) {
            const std::string line = "NMEA server: client " + PeerText(client) + " dropped (" +
                                     std::to_string(client->bytesToWrite() / 1024) + " KB behind)";
            clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(i));
            QObject::disconnect(client, nullptr, nullptr, nullptr);
            client->abort();
            client->deleteLater();
            if (dropped_)
                dropped_(line);
            continue;
        }
        // Straight to the kernel while nothing waits in Qt's queue (which
        // keeps the order): no write notifier and event a client and flush.
        qint64 direct = 0;
        if (client->bytesToWrite() == 0) {
            // MSG_DONTWAIT keeps the thread from blocking, and MSG_NOSIGNAL stops a closed peer
            // from raising SIGPIPE; if n is zero or negative, the whole batch goes to Qt's queue.
            const ssize_t n = ::send(static_cast<int>(client->socketDescriptor()), bytes.constData(),
                                     static_cast<std::size_t>(size), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0)
                direct = n;
        }
        if (direct < size)
            client->write(bytes.constData() + direct, size - direct);
        ++i;
    }
}

} // namespace tarvos
