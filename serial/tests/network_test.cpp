// Network sources and the NMEA server on 127.0.0.1: a TCP relay that plays
// the receiver (and drops the connection), a UDP sender, a closed port, a
// host that does not answer, and sixteen clients of the server beside one
// that never reads.
#include "serial/network_port.h"
#include "serial/nmea_server.h"
#include "serial/switched_port.h"

#include "platform/tests/event_loop.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

using tarvos::NetworkAddress;
using tarvos::NetworkPort;
using tarvos::NmeaServer;
using tarvos::testing::RunEventsUntil;

namespace {

const std::string Sentence = "$GPGGA,083559.00,4717.11437,N,00833.91522,E,1,08,1.01,499.6,M,48.0,M,,*5B\r\n";

// The receiver behind a serial-to-TCP server: takes one connection at a time.
struct Relay {
    QTcpServer server;
    QTcpSocket* client = nullptr;
    std::string fromPort;
    Relay()
    {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            client = server.nextPendingConnection();
            QObject::connect(client, &QTcpSocket::readyRead, [this, c = client] {
                const QByteArray bytes = c->readAll();
                fromPort.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
            });
        });
    }
    std::string name() const { return "tcp://127.0.0.1:" + std::to_string(server.serverPort()); }
    void send(const std::string& bytes) { client->write(bytes.data(), static_cast<qint64>(bytes.size())); }
};

// Collects what the port delivers, as the receive path does: on each
// received event it reads what is waiting.
struct Sink {
    std::string bytes;
    explicit Sink(tarvos::SerialPort& port)
    {
        port.setReceivedHandler([this, &port](int count) { bytes += port.read(count); });
    }
};

quint16 FreeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

} // namespace

TEST(NetworkAddress, Names)
{
    const struct {
        const char* name;
        bool ok;
        bool udp;
        const char* host;
        int port;
    } cases[] = {
        {"tcp://127.0.0.1:2000", true, false, "127.0.0.1", 2000},
        {"tcp://gnss-rack.local:10110/", true, false, "gnss-rack.local", 10110},
        {"tcp://[::1]:2000", true, false, "::1", 2000},
        {"udp://:10110", true, true, "", 10110},
        {"udp://127.0.0.1:10110", true, true, "127.0.0.1", 10110},
        {"tcp://:2000", false, false, "", 0},            // a TCP source needs its host
        {"tcp://127.0.0.1", false, false, "", 0},        // no port
        {"tcp://127.0.0.1:0", false, false, "", 0},
        {"tcp://127.0.0.1:65536", false, false, "", 0},
        {"tcp://127.0.0.1:20x0", false, false, "", 0},
        {"tcp://[::1]2000", false, false, "", 0},
        {"tcp://a b:2000", false, false, "", 0},
        {"/dev/ttyUSB0", false, false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkAddress address;
        std::string error;
        ASSERT_EQ(tarvos::ParseNetworkAddress(c.name, address, error), c.ok) << error;
        if (!c.ok) {
            EXPECT_NE(error.find(c.name), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(address.Udp, c.udp);
        EXPECT_EQ(address.Host, c.host);
        EXPECT_EQ(address.Port, c.port);
    }
}

// The stream both ways over TCP, and a connection the host drops made again
// while the port stays open.
TEST(NetworkPort, TcpStreamAndReconnect)
{
    Relay relay;
    tarvos::SwitchedPort port;
    port.setPortName(relay.name());
    ASSERT_TRUE(port.isNetwork());
    EXPECT_TRUE(port.setBaudRate(115200));   // kept for the window, changes nothing
    Sink sink(port);
    std::string error;
    ASSERT_TRUE(port.open(error)) << error;
    ASSERT_TRUE(RunEventsUntil([&] { return relay.client != nullptr; }));

    relay.send(Sentence + Sentence);
    ASSERT_TRUE(RunEventsUntil([&] { return sink.bytes.size() == 2 * Sentence.size(); }));
    EXPECT_EQ(sink.bytes, Sentence + Sentence);
    EXPECT_EQ(port.write("$PMTK605*31\r\n"), 13);
    ASSERT_TRUE(RunEventsUntil([&] { return relay.fromPort == "$PMTK605*31\r\n"; }));

    QTcpSocket* first = relay.client;
    first->disconnectFromHost();
    ASSERT_TRUE(RunEventsUntil([&] { return relay.client != first; }, 5000)) << "no new connection";
    EXPECT_TRUE(port.isOpen());
    relay.send(Sentence);
    ASSERT_TRUE(RunEventsUntil([&] { return sink.bytes.size() == 3 * Sentence.size(); }));
    port.close();
    EXPECT_FALSE(port.isOpen());
}

// A port that is not served, and a host that takes no more connections: the
// error box says which.
TEST(NetworkPort, HostThatDoesNotConnect)
{
    // A listener whose queue of pending connections is full drops further
    // connection requests unanswered, as a host that is off does.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int port = ntohs(address.sin_port);
    std::vector<int> fillers;
    for (int i = 0; i < 3; ++i) {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(s);
    }

    NetworkPort silent;
    silent.setPortName("tcp://127.0.0.1:" + std::to_string(port));
    std::string error;
    // The window goes on meanwhile: a timer due during the wait runs on time,
    // not after the three seconds.
    QElapsedTimer clock;
    qint64 tickAt = -1;
    QTimer::singleShot(100, [&] { tickAt = clock.elapsed(); });
    clock.start();
    EXPECT_FALSE(silent.open(error));
    const qint64 waited = clock.elapsed();
    EXPECT_NE(error.find("does not answer (no connection within 3 s)"), std::string::npos) << error;
    EXPECT_FALSE(silent.isOpen());
    EXPECT_GE(waited, NetworkPort::ConnectTimeoutMs - 100) << "the host is given its time";
    ASSERT_GE(tickAt, 0) << "the event loop ran during the wait";
    // Handled during the wait, not once it was over; the margin leaves room
    // for a busy machine.
    EXPECT_LT(tickAt, NetworkPort::ConnectTimeoutMs - 1000) << "the timer was handled during the wait, not after it";
    for (const int s : fillers)
        ::close(s);
    ::close(listener);

    // Nothing listens there any more.
    NetworkPort refused;
    refused.setPortName("tcp://127.0.0.1:" + std::to_string(port));
    EXPECT_FALSE(refused.open(error));
    EXPECT_NE(error.find("refused"), std::string::npos) << error;
}

// Datagrams in; a command goes back to their sender.
TEST(NetworkPort, UdpDatagrams)
{
    const quint16 udpPort = FreeUdpPort();
    NetworkPort port;
    port.setPortName("udp://127.0.0.1:" + std::to_string(udpPort));
    Sink sink(port);
    std::string error;
    ASSERT_TRUE(port.open(error)) << error;
    EXPECT_EQ(port.write("$PMTK605*31\r\n"), 0);   // no sender known yet

    QUdpSocket sender;
    ASSERT_TRUE(sender.bind(QHostAddress::LocalHost, 0));
    for (int i = 0; i < 3; ++i)
        sender.writeDatagram(Sentence.data(), static_cast<qint64>(Sentence.size()), QHostAddress::LocalHost, udpPort);
    ASSERT_TRUE(RunEventsUntil([&] { return sink.bytes.size() == 3 * Sentence.size(); }));
    EXPECT_EQ(sink.bytes, Sentence + Sentence + Sentence);

    EXPECT_EQ(port.write("$PMTK605*31\r\n"), 13);
    ASSERT_TRUE(RunEventsUntil([&] { return sender.hasPendingDatagrams(); }));
    QByteArray reply(64, '\0');
    reply.resize(sender.readDatagram(reply.data(), reply.size()));
    EXPECT_EQ(reply.toStdString(), "$PMTK605*31\r\n");

    // The same UDP port cannot be taken twice.
    NetworkPort second;
    second.setPortName("udp://127.0.0.1:" + std::to_string(udpPort));
    EXPECT_FALSE(second.open(error));
    EXPECT_NE(error.find("in use"), std::string::npos) << error;
}

TEST(NmeaServer, ListenAddresses)
{
    const struct {
        const char* where;
        bool ok;
        const char* address;
    } cases[] = {
        {"0", true, "127.0.0.1"},               // loopback unless an address is named
        {"127.0.0.2:0", true, "127.0.0.2"},
        {"[::1]:0", true, "::1"},
        {"65536", false, ""},
        {"x", false, ""},
        {"my-host:0", false, ""},               // an address of this computer, not a name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        NmeaServer server;
        std::string error;
        const bool ok = server.listen(c.where, error);
        if (c.ok && !ok && std::string(c.address) == "::1" && error.find("ddress") != std::string::npos)
            continue;   // no IPv6 loopback on this machine
        ASSERT_EQ(ok, c.ok) << error;
        if (ok) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress(c.address), server.port());
            EXPECT_TRUE(probe.waitForConnected(2000));
        }
    }
}

// Sixteen clients get the stream byte for byte while one that never reads
// falls behind and is dropped, with a line saying so.
TEST(NmeaServer, SixteenClientsAndOneStalled)
{
    NmeaServer server;
    std::vector<std::string> dropped;
    server.setDroppedHandler([&](const std::string& line) { dropped.push_back(line); });
    std::string error;
    ASSERT_TRUE(server.listen("0", error)) << error;

    struct Client {
        QTcpSocket socket;
        std::string bytes;
    };
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 16; ++i) {
        auto client = std::make_unique<Client>();
        QObject::connect(&client->socket, &QTcpSocket::readyRead, [c = client.get()] {
            const QByteArray bytes = c->socket.readAll();
            c->bytes.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        });
        client->socket.connectToHost(QHostAddress::LocalHost, server.port());
        clients.push_back(std::move(client));
    }
    const int stalled = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    ::setsockopt(stalled, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(server.port());
    ASSERT_EQ(::connect(stalled, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_TRUE(RunEventsUntil([&] { return server.clientCount() == 17; }));

    // A stream with every byte value, so a lost or repeated piece shows.
    std::string stream;
    for (int i = 0; stream.size() < 3 * 1024 * 1024; ++i)
        stream += Sentence + std::to_string(i) + static_cast<char>(i & 0xff);
    const std::size_t chunk = 4096;
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
        server.broadcast(std::string_view(stream).substr(at, chunk));
        if ((at / chunk) % 8 == 0)
            tarvos::testing::RunEventsFor(1);
    }
    ASSERT_TRUE(RunEventsUntil(
        [&] {
            for (const auto& c : clients)
                if (c->bytes.size() < stream.size())
                    return false;
            return true;
        },
        20000));
    for (std::size_t i = 0; i < clients.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(clients[i]->bytes == stream);
    }
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_NE(dropped[0].find("dropped"), std::string::npos) << dropped[0];
    EXPECT_EQ(server.clientCount(), 16);
    ::close(stalled);
}
