// The program over a network source: the simulated receiver on a pseudo
// terminal behind a small serial-to-TCP relay on 127.0.0.1, the core on the
// program's port (SwitchedPort) named "tcp://127.0.0.1:PORT". The receiver is
// identified and a hot start is timed as on a serial port; the relay's
// dropping the connection does not end the session.
#include "core/tarvos_core.h"
#include "event_loop.h"
#include "nmea/nmea_decoder.h"
#include "platform/qt_scheduler.h"
#include "serial/qt_serial_port.h"
#include "serial/switched_port.h"
#include "testing/fake_main_view.h"
#include "testing/fake_prompter.h"
#include "testing/sim_fixture.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace tarvos;
using namespace tarvos::testing;

namespace {

// Serial-to-TCP: the receiver's line to one TCP client at a time, both ways.
struct Relay {
    QtSerialPort line;
    QTcpServer server;
    QTcpSocket* client = nullptr;
    int connections = 0;

    bool start(const std::string& device, int baud)
    {
        line.setPortName(device);
        std::string error;
        if (!line.setBaudRate(baud) || !line.open(error))
            return false;
        line.setReceivedHandler([this](int count) {
            const std::string bytes = line.read(count);
            if (client != nullptr)
                client->write(bytes.data(), static_cast<qint64>(bytes.size()));
        });
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            client = server.nextPendingConnection();
            ++connections;
            QObject::connect(client, &QTcpSocket::readyRead, [this, c = client] {
                const QByteArray bytes = c->readAll();
                line.write(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
            });
        });
        return server.listen(QHostAddress::LocalHost, 0);
    }
    std::string name() const { return "tcp://127.0.0.1:" + std::to_string(server.serverPort()); }
};

} // namespace

TEST(NetworkEndToEnd, IdentifiesAndTimesAReceiverOverTcp)
{
    SimFixture sim;
    sim.options().baud = 115200;
    ASSERT_TRUE(sim.start()) << sim.error();
    Relay relay;
    ASSERT_TRUE(relay.start(sim.slavePath(), 115200));

    QtScheduler scheduler;
    SwitchedPort port;
    FakePrompter prompter;
    FakeMainView view;
    TwsNMEA decoder;
    TarvosCore core{scheduler, port, prompter, view, decoder};
    core.portSelection().setPortList({relay.name()}, 0);
    core.portSelection().selectBaudByText("9600");   // a network source takes any rate and keeps it

    core.TBOpenClick();
    ASSERT_TRUE(core.portConnected()) << (prompter.shown.empty() ? "" : prompter.shown[0].text);
    ASSERT_TRUE(RunEventsUntil([&] { return core.session().family() == TChipFamily::MTK; }, 15000));
    ASSERT_TRUE(RunEventsUntil([&] { return decoder.FixValid; }, 10000));

    core.TBHotStartClick();
    ASSERT_TRUE(RunEventsUntil([&] { return view.status[5].rfind("Fix (H):", 0) == 0; }, 20000)) << view.status[5];

    // The rate is not the program's to change here: the selector and the
    // status bar say so, and the rate search after a factory reset tries no
    // rate but finds the receiver again at the relay's.
    EXPECT_FALSE(view.controls.rateApplies);
    EXPECT_EQ(view.status[2], "Open (" + relay.name() + ", network)");
    EXPECT_EQ(view.status[1], "GPS Baud Rate : not applicable (network source)");
    core.TBFactoryClick();
    const auto listedLine = [&](std::string_view text) {
        for (const auto& line : core.listing().lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    };
    ASSERT_TRUE(RunEventsUntil([&] { return listedLine("Baud rate search: not applicable"); }, 10000));
    ASSERT_TRUE(RunEventsUntil([&] { return !core.session().baudDetection().BaudDetectRunning; }, 20000)) << view.status[1];
    EXPECT_EQ(port.baudRate(), 9600) << "no rate was tried";
    EXPECT_TRUE(core.portConnected());

    // The relay drops the connection: the port makes it again and the stream goes on.
    const std::size_t listed = core.listing().size();
    relay.client->disconnectFromHost();
    ASSERT_TRUE(RunEventsUntil([&] { return relay.connections == 2; }, 5000));
    ASSERT_TRUE(RunEventsUntil([&] { return core.listing().size() > listed + 5; }, 5000));
    EXPECT_TRUE(core.portConnected());
    EXPECT_TRUE(prompter.shown.empty()) << prompter.shown[0].text;
    core.TBOpenClick();
    EXPECT_FALSE(core.portConnected());
}

TEST(NetworkEndToEnd, HostThatRefusesShowsTheErrorBox)
{
    quint16 closed = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closed = probe.serverPort();
    }
    QtScheduler scheduler;
    SwitchedPort port;
    FakePrompter prompter;
    FakeMainView view;
    TwsNMEA decoder;
    TarvosCore core{scheduler, port, prompter, view, decoder};
    core.portSelection().setPortList({"tcp://127.0.0.1:" + std::to_string(closed)}, 0);
    core.portSelection().selectBaudByText("9600");
    core.TBOpenClick();
    EXPECT_FALSE(core.portConnected());
    ASSERT_FALSE(prompter.shown.empty());
    EXPECT_NE(prompter.shown.back().text.find("refused"), std::string::npos) << prompter.shown.back().text;
}
