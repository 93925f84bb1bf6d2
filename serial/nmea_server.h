// Shares the receiver's bytes with other programs (a map, a time server):
// any number of TCP clients get the stream as it arrives, while the program
// holds the port. Clients only listen; what they send is discarded, so no
// client can command the receiver.
//
// A slow client never slows the receive path: each client has a bounded
// queue, and one whose queue would pass ClientQueueLimit is dropped (the
// dropped handler says which). The bytes go out every FlushIntervalMs in one
// write a client, not one a received piece: at 921600 baud a serial port
// hands over a piece every few milliseconds, and a write each to every client
// would cost the program's thread more than the copying. A batch at that
// rate is about 9 KB, far below the queue limit, so a client that keeps
// reading is never taken for one that fell behind. Runs on the thread that
// owns it.
#pragma once

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvos {

class NmeaServer {
public:
    static constexpr qint64 ClientQueueLimit = 256 * 1024;
    static constexpr int FlushIntervalMs = 100;

    using DroppedHandler = std::function<void(const std::string& line)>;

    NmeaServer();
    ~NmeaServer();
    NmeaServer(const NmeaServer&) = delete;
    NmeaServer& operator=(const NmeaServer&) = delete;

    // "PORT" listens on the loopback address only; "ADDRESS:PORT" (or
    // "[V6]:PORT") on the address named, "0.0.0.0:PORT" on every one.
    // PORT 0 takes a free port (see port()). On failure returns false and
    // errorText says why.
    bool listen(const std::string& where, std::string& errorText);
    void close();
    bool isListening() const { return server_.isListening(); }
    std::uint16_t port() const { return server_.serverPort(); }

    // Queues the bytes for every client; they go out within FlushIntervalMs.
    void broadcast(std::string_view bytes);
    // Sends what is queued now.
    void flush();
    int clientCount() const { return static_cast<int>(clients_.size()); }

    void setDroppedHandler(DroppedHandler handler) { dropped_ = std::move(handler); }

private:
    void onNewConnection();
    void remove(QTcpSocket* client);

    QTcpServer server_;
    QTimer flushTimer_;
    QByteArray pending_;
    std::vector<QTcpSocket*> clients_;
    DroppedHandler dropped_;
};

} // namespace tarvos
