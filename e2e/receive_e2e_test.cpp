// The receive path as the program runs it: QSerialPort on the slave end of a
// pseudo terminal, the simulated receiver on the other, the core driven by
// Qt's timers.
#include "core/tarvos_core.h"
#include "event_loop.h"
#include "nmea/nmea_decoder.h"
#include "platform/qt_scheduler.h"
#include "serial/qt_serial_port.h"
#include "testing/core_fixture.h"   // Nmea()
#include "testing/fake_main_view.h"
#include "testing/fake_prompter.h"
#include "testing/sim_fixture.h"
#include "util/helpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unordered_map>

using namespace tarvos;
using namespace tarvos::testing;

namespace {

// Counts the whole, valid NMEA sentences in a byte stream.
int ValidSentences(const std::string& bytes)
{
    int valid = 0;
    std::size_t start = 0;
    while ((start = bytes.find('$', start)) != std::string::npos) {
        const std::size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos)
            break;
        valid += NmeaChecksumOk(std::string_view(bytes).substr(start, end - start)) ? 1 : 0;
        start = end;
    }
    return valid;
}

// Collects what the adapter receives.
struct Collector {
    QtSerialPort port;
    std::string bytes;
    Collector()
    {
        port.setReceivedHandler([this](int count) { bytes += port.read(count); });
    }
};

// A view that also keeps every GGA the decoder has just taken, in order.
struct GgaRecordingView : FakeMainView {
    const TwsNMEA* decoder = nullptr;
    std::vector<std::string> ggas;
    void sentenceDecoded(TSentenceKind kind) override
    {
        FakeMainView::sentenceDecoded(kind);
        if (kind == TSentenceKind::GGA)
            ggas.push_back(decoder->Gga.RawText);
    }
};

// The program's side: the core on Qt's timers and the real serial adapter,
// with the simulator's terminal as the selected port.
struct Program {
    QtScheduler scheduler;
    QtSerialPort port;
    FakePrompter prompter;
    GgaRecordingView view;
    TwsNMEA decoder;
    TarvosCore core{scheduler, port, prompter, view, decoder};

    Program(const std::string& portPath, const std::string& baud)
    {
        view.decoder = &decoder;
        core.portSelection().setPortList({portPath}, 0);
        core.portSelection().selectBaudByText(baud);
    }
};

TEST(EndToEnd, ConnectRecogniseDecodeListPauseAndDisconnect)
{
    SimFixture sim;
    sim.options().rateHz = 5;
    sim.options().baud = 38400;
    ASSERT_TRUE(sim.start()) << sim.error();
    Program program(sim.slavePath(), "38400");
    // Plain references: clang 14 lets no lambda capture a structured binding.
    QtSerialPort& port = program.port;
    FakePrompter& prompter = program.prompter;
    FakeMainView& view = program.view;
    TwsNMEA& decoder = program.decoder;
    TarvosCore& core = program.core;

    core.TBOpenClick();
    ASSERT_TRUE(core.portConnected()) << (prompter.shown.empty() ? "" : prompter.shown[0].text);
    EXPECT_EQ(view.status[2], "Open (" + sim.slavePath() + ",38400 bps)");

    ASSERT_TRUE(RunEventsUntil([&] { return core.session().protocol() == TProtocolKind::NMEA; }, 5000));
    EXPECT_EQ(view.status[3], "NMEA");
    ASSERT_TRUE(RunEventsUntil([&] { return core.listing().size() >= 20 && decoder.FixValid; }, 8000));
    EXPECT_NEAR(decoder.Gga.Latitude, sim.options().latitude, 0.05);
    EXPECT_NEAR(decoder.Gga.Longitude, sim.options().longitude, 0.05);
    for (std::size_t i = 0; i < core.listing().size(); ++i)
        EXPECT_EQ(core.listing().line(i).rfind('$', 0), 0u) << core.listing().line(i);
    EXPECT_TRUE(CoreAccess(core).tm1s().running());

    // Paused: still decoded, no longer listed.
    core.TBPauseClick(true);
    const std::size_t listed = core.listing().size();
    const std::size_t decoded = view.decodedKinds.size();
    RunEventsFor(1200);
    EXPECT_EQ(core.listing().size(), listed);
    EXPECT_GT(view.decodedKinds.size(), decoded);
    core.TBPauseClick(false);
    ASSERT_TRUE(RunEventsUntil([&] { return core.listing().size() > listed; }, 3000));

    bool done = false;
    core.TBOpenClick([&] { done = true; });
    ASSERT_TRUE(RunEventsUntil([&] { return done; }, 2000));
    EXPECT_FALSE(core.portConnected());
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(view.status[2], sim.slavePath() + " Close");
    EXPECT_TRUE(prompter.shown.empty());
}

// A capture of numbered GGA sentences (the number is the time field), played
// in a loop as fast as a 921600-baud line carries it; the simulator waits for
// a slow reader instead of dropping, so whatever the program does, every
// sentence it sends must arrive.
class StalledWindow : public ::testing::TestWithParam<const char*> {
protected:
    static constexpr int Sentences = 3000;

    void SetUp() override
    {
        std::string dir = (std::filesystem::temp_directory_path() / "tarvos-e2e-XXXXXX").string();
        ASSERT_NE(::mkdtemp(dir.data()), nullptr);
        dir_ = dir;
        capture_ = dir_ / "numbered.log";
        std::ofstream out(capture_, std::ios::binary);
        for (int i = 0; i < Sentences; ++i)
            out << Sentence(i) << "\r\n";
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    static std::string Sentence(int i)
    {
        char body[96];
        std::snprintf(body, sizeof body, "GPGGA,%02d%02d%02d.00,2502.8680,N,12131.9140,E,1,08,0.9,12.0,M,15.0,M,,",
                      i / 3600, (i / 60) % 60, i % 60);
        return Nmea(body);
    }
    std::filesystem::path dir_;
    std::filesystem::path capture_;
};

TEST_P(StalledWindow, EverySentenceSentReachesTheDecoder)
{
    const std::string stall = GetParam();
    SimFixture sim;
    sim.options().family = sim::Family::Generic;
    sim.options().baud = 921600;
    sim.options().replayFile = capture_.string();
    sim.options().replayFast = true;
    sim.options().replayLoop = true;
    ASSERT_TRUE(sim.start()) << sim.error();
    Program program(sim.slavePath(), "921600");
    TarvosCore& core = program.core;
    core.TBOpenClick();
    ASSERT_TRUE(core.portConnected());
    ASSERT_TRUE(RunEventsUntil([&] { return program.view.ggas.size() > 1000; }, 10000));

    if (stall == "blocked") {
        // A slow repaint: the event loop does nothing for a second.
        std::this_thread::sleep_for(std::chrono::seconds(1));
    } else {
        // The drain rests for a second (as while a question to the user is
        // open) while the port goes on announcing bytes.
        core.StopReceiveTimers();
        RunEventsFor(1000);
        CoreAccess(core).StartReceiveTimers();
    }
    const std::size_t atStallEnd = program.view.ggas.size();
    ASSERT_TRUE(RunEventsUntil([&] { return program.view.ggas.size() > atStallEnd + 3000; }, 15000));
    bool done = false;
    core.TBOpenClick([&] { done = true; });
    ASSERT_TRUE(RunEventsUntil([&] { return done; }, 2000));

    // Each sentence is followed by the next of the capture.
    std::unordered_map<std::string, int> numberOf;
    for (int i = 0; i < Sentences; ++i)
        numberOf[Sentence(i)] = i;
    const auto& decoded = program.view.ggas;
    int gaps = 0;
    for (std::size_t i = 1; i < decoded.size(); ++i) {
        const auto previous = numberOf.find(decoded[i - 1]);
        const bool next = previous != numberOf.end() && decoded[i] == Sentence((previous->second + 1) % Sentences);
        if (!next && ++gaps <= 3)
            ADD_FAILURE() << "after " << decoded[i - 1] << " came " << decoded[i];
    }
    EXPECT_EQ(gaps, 0) << "of " << decoded.size() << " sentences";
    EXPECT_EQ(sim->state().bytesDropped, 0u);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, StalledWindow, ::testing::Values("blocked", "drainStopped"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST(EndToEnd, VanishingReceiverEndsInTheDisconnectAction)
{
    SimFixture sim;
    ASSERT_TRUE(sim.start()) << sim.error();
    Program program(sim.slavePath(), "9600");
    TarvosCore& core = program.core;
    core.TBOpenClick();
    ASSERT_TRUE(RunEventsUntil([&] { return core.session().protocol() == TProtocolKind::NMEA; }, 5000));
    sim->hangup();
    ASSERT_TRUE(RunEventsUntil([&] { return !core.portConnected(); }, 3000));
    EXPECT_FALSE(CoreAccess(core).timerC().running());
    EXPECT_FALSE(CoreAccess(core).tm1s().running());
}

TEST(EndToEnd, AdapterHearsNoiseAtTheWrongRateAndNmeaAtTheRightOne)
{
    SimFixture sim;
    ASSERT_TRUE(sim.start()) << sim.error();   // 9600 baud
    Collector c;
    c.port.setPortName(sim.slavePath());
    ASSERT_TRUE(c.port.setBaudRate(4800));
    std::string error;
    ASSERT_TRUE(c.port.open(error)) << error;
    // Until the port is set up, the line is at the rate the terminal was made
    // with; what arrives from then on is what the wrong rate sounds like.
    RunEventsFor(300);
    c.bytes.clear();
    RunEventsFor(1500);
    EXPECT_GT(c.bytes.size(), 100u) << "noise arrives at the receiver's pace";
    EXPECT_EQ(ValidSentences(c.bytes), 0);

    ASSERT_TRUE(c.port.setBaudRate(9600));
    RunEventsFor(300);
    c.bytes.clear();
    ASSERT_TRUE(RunEventsUntil([&] { return ValidSentences(c.bytes) >= 5; }, 4000));

    // The program asks the receiver for another rate and follows it.
    c.port.write("$PMTK251,115200*1F\r\n");
    ASSERT_TRUE(sim.waitState([](const sim::SimState& s) { return s.baud == 115200; }, std::chrono::seconds(3)));
    ASSERT_TRUE(c.port.setBaudRate(115200));
    RunEventsFor(300);
    c.bytes.clear();
    ASSERT_TRUE(RunEventsUntil([&] { return ValidSentences(c.bytes) >= 5; }, 4000));
    EXPECT_EQ(sim->state().baud, 115200);
}

} // namespace
