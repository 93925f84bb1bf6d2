// How long the 14-day EPO upload takes against the simulated MTK receiver,
// which takes and sends bytes at a true 115200 baud on a pseudo terminal,
// compared with the time its bytes need on the wire (599 packets of 191
// bytes, 10 bits a byte). Run twice: acknowledgements looked for as bytes
// arrive (the program's way) and only on the transfer timer's 5 ms ticks.
//
//   build/bench/epo_upload_bench
//
// Prints both figures and their ratio for each way; exits 1 when the
// program's way needs more than 1.3 times the wire time.
#include "core/tarvos_core.h"
#include "event_loop.h"
#include "families/mtk_binary.h"
#include "families/tests/epo_receiver.h"
#include "nmea/nmea_decoder.h"
#include "platform/qt_scheduler.h"
#include "serial/qt_serial_port.h"
#include "sim/simulated_receiver.h"
#include "testing/fake_main_view.h"
#include "testing/fake_prompter.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>
#include <optional>

namespace {

using namespace tarvos;

// The program's port, with the moment the first EPO data packet went out.
class TimedPort : public SerialPort {
public:
    explicit TimedPort(SerialPort& inner, QElapsedTimer& clock) : inner_(inner), clock_(clock) {}
    std::optional<qint64> firstPacketAt;

    void setPortName(const std::string& n) override { inner_.setPortName(n); }
    std::string portName() const override { return inner_.portName(); }
    bool setBaudRate(int b) override { return inner_.setBaudRate(b); }
    int baudRate() const override { return inner_.baudRate(); }
    bool canChangeRate() const override { return inner_.canChangeRate(); }
    bool open(std::string& e) override { return inner_.open(e); }
    void close() override { inner_.close(); }
    bool isOpen() const override { return inner_.isOpen(); }
    int write(std::string_view bytes) override
    {
        if (!firstPacketAt && IsValidMtkPacket(bytes) && MtkPacketCommand(bytes) == MtkCommandEpoData)
            firstPacketAt = clock_.nsecsElapsed();
        return inner_.write(bytes);
    }
    std::string read(int n) override { return inner_.read(n); }
    int bytesAvailable() const override { return inner_.bytesAvailable(); }
    void setReceivedHandler(ReceivedHandler h) override { inner_.setReceivedHandler(std::move(h)); }
    ReceivedHandler receivedHandler() const override { return inner_.receivedHandler(); }
    void setLostHandler(LostHandler h) override { inner_.setLostHandler(std::move(h)); }
    unsigned lineErrors() const override { return inner_.lineErrors(); }
    void clearLineErrors() override { inner_.clearLineErrors(); }

private:
    SerialPort& inner_;
    QElapsedTimer& clock_;
};

struct Figures {
    double packets = 0;   // first data packet out to the end packet acknowledged
    double whole = 0;     // Start to the receiver back in NMEA
};

std::optional<Figures> Upload(bool reactOnArrival)
{
    sim::SimulatedReceiver receiver;
    sim::SimOptions options;
    options.family = sim::Family::Mtk;
    std::string error;
    if (!receiver.start(options, error)) {
        std::fprintf(stderr, "the simulated receiver did not start: %s\n", error.c_str());
        return std::nullopt;
    }
    QElapsedTimer clock;
    clock.start();
    QtScheduler scheduler;
    QtSerialPort qtPort;
    TimedPort port(qtPort, clock);
    testing::FakePrompter prompter;
    testing::FakeMainView view;
    TwsNMEA decoder;
    decoder.LocalTimeText = [] { return std::string("120000"); };
    TarvosCore core(scheduler, port, prompter, view, decoder);
    core.portSelection().setPortList({receiver.slavePath()}, 0);
    core.portSelection().selectBaudByText("9600");
    core.TBOpenClick();
    if (!testing::RunEventsUntil([&] { return core.session().recognised(); }, 20000)) {
        std::fprintf(stderr, "the receiver was not identified\n");
        return std::nullopt;
    }
    testing::RunEventsFor(4000);   // the version queries are over

    core.epoTransfer().setReactOnArrival(reactOnArrival);
    bool ended = false, ok = false;
    qint64 endPacketAcked = 0;
    int acked = 0;
    const qint64 start = clock.nsecsElapsed();
    core.epoTransfer().Start(
        testing::EpoFile(Epo14DaySize),
        [&](int n, int total) {
            acked = n;
            if (n == total + 1)
                endPacketAcked = clock.nsecsElapsed();
        },
        [&](const EpoTransferResult& r) {
            ended = true;
            ok = r.ok;
            if (!ok)
                std::fprintf(stderr, "the upload failed: %s\n", r.message().c_str());
        });
    testing::RunEventsUntil([&] { return ended; }, 120000);
    const qint64 end = clock.nsecsElapsed();
    if (!ok || !port.firstPacketAt || endPacketAcked == 0) {
        std::fprintf(stderr, "the upload did not finish (%d packets acknowledged)\n", acked);
        return std::nullopt;
    }
    core.TBOpenClick();
    testing::RunEventsFor(100);
    return Figures{static_cast<double>(endPacketAcked - *port.firstPacketAt) / 1e9,
                   static_cast<double>(end - start) / 1e9};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int packets = EpoPacketCount(Epo14DaySize) + 1;
    const double bytes = static_cast<double>(packets) * 191;
    const double wire = bytes * 10 / 115200;
    std::printf("14-day EPO upload at 115200 baud: %d packets, %.0f bytes\n", packets, bytes);
    std::printf("  wire time of the bytes                     %7.3f s\n", wire);
    int status = 0;
    for (const bool onArrival : {true, false}) {
        const auto f = Upload(onArrival);
        if (!f)
            return 2;
        const double ratio = f->packets / wire;
        std::printf("  %-42s %7.3f s  ratio %.3f  (with the switch to binary, the settle ticks and back: %.3f s)\n",
                    onArrival ? "acknowledgements taken as they arrive" : "acknowledgements taken on 5 ms ticks only",
                    f->packets, ratio, f->whole);
        if (onArrival && ratio > 1.3)
            status = 1;
    }
    return status;
}
