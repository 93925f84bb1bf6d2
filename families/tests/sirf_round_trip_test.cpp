// The SiRF binary round trip that reads a SiRF IV's version, and the rescue
// of a receiver stuck in binary mode, against a scripted SiRF receiver.
#include "families/sirf.h"
#include "testing/scripted_receiver.h"

#include <gtest/gtest.h>

using namespace tarvos;
using namespace tarvos::testing;

namespace {

// This helper computes the checksum itself, with the high byte keeping seven bits. The stored
// value is therefore the payload sum cut to 15 bits, and every frame built here is valid.
std::string Frame(const std::string& payload)
{
    std::string f = "\xA0\xA2";
    f += static_cast<char>(payload.size() >> 8);
    f += static_cast<char>(payload.size() & 0xFF);
    f += payload;
    int sum = 0;
    for (char c : payload)
        sum += static_cast<unsigned char>(c);
    f += static_cast<char>((sum >> 8) & 0x7F);
    f += static_cast<char>(sum & 0xFF);
    return f + "\xB0\xB3";
}

// The message 6 payload is the id, a one-byte text length, a zero, the text and a closing zero.
std::string VersionFrame(const std::string& text)
{
    return Frame(std::string("\x06", 1) + static_cast<char>(text.size()) + std::string(1, '\0') + text +
                 std::string(1, '\0'));
}

// This is sent as the scripted receiver's output while it is in binary mode.
const std::string CpuFrame = Frame(std::string("\x09\x00\x78\x00\x28\x00\x23\x02\x58", 9));
// These are the first five bytes of the switch-to-NMEA frame: marks, length 0x18 and message 0x81.
// The rate comes later in the frame, so this prefix matches the frame at any rate.
const std::string SwitchMark("\xA0\xA2\x00\x18\x81", 5);

// A SiRF IV receiver that does not answer the NMEA version query: its
// restart messages after the probe lead to the binary round trip.
class SirfRoundTrip : public ::testing::Test, public CoreFixture {
protected:
    void SetUp() override
    {
        rx.onHearing("$PSRF101,0,0,0,96000", [this] { scheduler.after(300, [this] { rx.send(Line("PSRF150,1")); }); });
        // On the enter-binary line the receiver moves to 38400, stops NMEA and repeats CpuFrame,
        // so the program has to follow the rate to hear it.
        rx.onHearing("$PSRF100,0,38400", [this] {
            rx.baud = 38400;
            rx.nmeaOutput = false;
            rx.binaryOutput = CpuFrame;
        });
        // The switch-back frame returns this receiver to 9600 and NMEA, whatever rate the frame
        // carries.
        rx.onHearing(SwitchMark, [this] {
            rx.baud = 9600;
            rx.nmeaOutput = true;
        });
        // Each poll is counted and records whether either core timer was running or a received
        // handler was attached at that moment. The ORs keep a single occurrence set for the rest
        // of the test.
        rx.onHearing(std::string(SirfPollSoftwareVersion), [this] {
            ++polls;
            timersRanDuringPoll = timersRanDuringPoll || CoreAccess(*core).timerC().running() || CoreAccess(*core).tm1s().running();
            handlerDuringPoll = handlerDuringPoll || static_cast<bool>(port.receivedHandler());
        });
        connect();
    }
    // Runs until the round trip has started and ended.
    void runThroughTheRoundTrip()
    {
        // The first loop waits up to 1000 runs of 10 for the query to start, and the second waits
        // up to 300 runs for it to end. The scheduler clock at those two points gives started and
        // ended.
        for (int i = 0; i < 1000 && !core->session().sirfVersionQuery().Running(); ++i)
            rx.run(10);
        ASSERT_TRUE(core->session().sirfVersionQuery().Running());
        started = scheduler.nowMs();
        for (int i = 0; i < 300 && core->session().sirfVersionQuery().Running(); ++i)
            rx.run(10);
        ASSERT_FALSE(core->session().sirfVersionQuery().Running());
        ended = scheduler.nowMs();
    }

    // Polls and the two flags are written by the SetUp handlers and read by the tests.
    ScriptedReceiver rx{*this};
    int polls = 0;
    bool timersRanDuringPoll = false;
    bool handlerDuringPoll = false;
    std::int64_t started = 0, ended = 0;
};

TEST_F(SirfRoundTrip, ReadsTheVersionAndGivesThePortBack)
{
    rx.answer(std::string(SirfPollSoftwareVersion), VersionFrame("GSD4e_4.1.2-P1 R+"), 50);
    runThroughTheRoundTrip();
    EXPECT_EQ(polls, 1);
    EXPECT_FALSE(timersRanDuringPoll) << "the receive timers rest while the query owns the port";
    EXPECT_FALSE(handlerDuringPoll) << "the received event is detached";
    // The port is at 9600 on connection, 38400 while binary, and 9600 again after the switch
    // frame.
    EXPECT_EQ(port.baudHistory, (std::vector<int>{9600, 38400, 9600}));
    EXPECT_EQ(rx.writesWith(SirfEnterBinary).size(), 1u);
    const auto back = rx.writesWith(SwitchMark);
    ASSERT_EQ(back.size(), 1u);
    // The switch frame carries the port's original rate, 9600.
    EXPECT_EQ(back[0].bytes, BuildSwitchToNmea(9600));

    // After the query ends, the version reaches the session family and the caption only after
    // further running.
    rx.run(1000);
    EXPECT_EQ(core->session().family(), TChipFamily::SiRF4);
    EXPECT_EQ(view.caption, "KESTRIN Tarvos V:0.89x (SiRF IV: GSD4e_4.1.2-P1 R+)");
    // The timers and the received handler are back, so NMEA is read again, as the last check
    // shows.
    EXPECT_TRUE(CoreAccess(*core).timerC().running());
    EXPECT_TRUE(CoreAccess(*core).tm1s().running());
    EXPECT_TRUE(static_cast<bool>(port.receivedHandler()));
    const std::size_t listed = core->listing().size();
    rx.run(2000);
    EXPECT_GT(core->listing().size(), listed) << "NMEA flows again";
}

TEST_F(SirfRoundTrip, AReplySplitOverTwoReadsIsFoundOnTheSecondPoll)
{
    // Only the first poll is answered, and its reply straddles two reads.
    const std::string frame = VersionFrame("GSD4e_4.1.2-P1");
    // This handler is registered after SetUp's counting handler and answers only while polls is 1,
    // so later polls get nothing.
    rx.onHearing(std::string(SirfPollSoftwareVersion), [this, frame] {
        if (polls != 1)
            return;
        // The first nine bytes arrive 50 after the first poll and the rest 350 after it. By then
        // the first poll's wait has ended and a second poll has gone out.
        scheduler.after(50, [this, frame] { rx.send(frame.substr(0, 9)); });
        scheduler.after(350, [this, frame] { rx.send(frame.substr(9)); });
    });
    runThroughTheRoundTrip();
    // There are two polls because the first wait sees only the start of the frame and the second
    // sees it completed.
    EXPECT_EQ(polls, 2);
    rx.run(1000);
    // The stored firmware text gets the "SiRF IV: " prefix.
    EXPECT_EQ(core->session().identification().FirmwareVersionText, "SiRF IV: GSD4e_4.1.2-P1");
}

TEST_F(SirfRoundTrip, AReceiverThatNeverAnswersGetsThreePollsAndItsRateBack)
{
    runThroughTheRoundTrip();
    EXPECT_EQ(polls, 3);
    // Start to end on the scheduler clock is 100 + 50 + 3 × 230 + 100 = 940.
    EXPECT_EQ(ended - started, 100 + 50 + 3 * 230 + 100);
    EXPECT_EQ(port.baudRate(), 9600);
    // The switch back is sent even though no version was read.
    EXPECT_EQ(rx.writesWith(SwitchMark).size(), 1u) << "switched back all the same";
    EXPECT_TRUE(CoreAccess(*core).timerC().running());
    EXPECT_TRUE(static_cast<bool>(port.receivedHandler()));
    rx.run(8000);
    EXPECT_EQ(core->session().family(), TChipFamily::Unknow);
    EXPECT_EQ(view.caption, "KESTRIN Tarvos V:0.89x (?\?)");
}

// Behind a network source the receiver's line keeps its rate whatever the
// program sets: the round trip would leave the receiver talking binary at a
// rate nothing reads. It is not made, the listing says so, and the
// connection goes on in NMEA.
class SirfRoundTripOnNetwork : public SirfRoundTrip {
protected:
    void SetUp() override
    {
        // This is set before the base SetUp so the port's rate is already fixed when connect()
        // runs there.
        port.fixedRate = true;
        SirfRoundTrip::SetUp();
    }
};

TEST_F(SirfRoundTripOnNetwork, IsNotMadeAndSaysSo)
{
    rx.answer(std::string(SirfPollSoftwareVersion), VersionFrame("GSD4e_4.1.2-P1 R+"), 50);
    bool said = false;
    // The listing is scanned after every run of 10 until the not-applicable line appears, at most
    // 1000 times.
    for (int i = 0; i < 1000 && !said; ++i) {
        rx.run(10);
        for (const auto& line : core->listing().lines())
            said = said || line.find("SiRF version query (NMEA to binary and back): not applicable") != std::string::npos;
    }
    ASSERT_TRUE(said);
    EXPECT_FALSE(core->session().sirfVersionQuery().Running());
    EXPECT_TRUE(rx.writesWith(SirfEnterBinary).empty()) << "the receiver is not switched to binary";
    // No rate other than the connection's 9600 is ever set on the port.
    EXPECT_EQ(port.baudHistory, (std::vector<int>{9600}));
    EXPECT_TRUE(CoreAccess(*core).timerC().running());
    EXPECT_TRUE(static_cast<bool>(port.receivedHandler()));
    const std::size_t listed = core->listing().size();
    rx.run(3000);
    EXPECT_GT(core->listing().size(), listed) << "NMEA flows on";
    EXPECT_TRUE(core->portConnected());
}

TEST_F(SirfRoundTrip, APortLostMidwayEndsItAndLeavesNothingBehind)
{
    // Each poll is followed 10 later by the port vanishing, so the query ends by losing the port
    // rather than by its own timeouts.
    rx.onHearing(std::string(SirfPollSoftwareVersion), [this] { scheduler.after(10, [this] { port.vanish(); }); });
    runThroughTheRoundTrip();
    EXPECT_FALSE(core->portConnected());
    EXPECT_FALSE(CoreAccess(*core).timerC().running());
    EXPECT_FALSE(CoreAccess(*core).tm1s().running());
    // The received handler is attached again even though the port is gone.
    EXPECT_TRUE(static_cast<bool>(port.receivedHandler()));

    // A new connection works as ever, without leftovers of the old query.
    rx.baud = 9600;
    rx.nmeaOutput = true;
    // This counts the switch frames sent so far; the new connection must add none, which shows no
    // part of the old query ran again.
    const std::size_t switches = rx.writesWith(SwitchMark).size();
    connect();
    rx.run(3000);
    EXPECT_EQ(rx.writesWith(SwitchMark).size(), switches);
    EXPECT_EQ(port.baudRate(), 9600);
    EXPECT_EQ(core->session().protocol(), TProtocolKind::NMEA);
    EXPECT_GT(core->listing().size(), 0u);
}

// The receiver starts in binary only and turns to NMEA only on the factory reset frame. After that
// it answers the $PSRF125 query with a PSRF195 version line.
TEST(SirfRescue, AReceiverStuckInBinaryIsBroughtBackToNmea)
{
    CoreFixture f;
    ScriptedReceiver rx(f);
    rx.nmeaOutput = false;
    rx.binaryOutput = CpuFrame;
    rx.onHearing(std::string(SirfFactoryResetFrame), [&] {
        rx.nmeaOutput = true;
        rx.send(Line("PSRF150,1"));
    });
    rx.answer("$PSRF125", Line("PSRF195,GSW3.5.0_3.5.00.00-SDK-3EP2.01"));
    f.connect();
    rx.run(3000);
    EXPECT_TRUE(f.prompter.showedText(
        "GPS is in SiRF Binary mode.\r\n\r\nDo you want to switch to NMEA mode (Factory Default) ?"));
    // The reset frame goes out exactly once.
    EXPECT_EQ(rx.writesWith(std::string(SirfFactoryResetFrame)).size(), 1u);
    rx.run(6000);
    EXPECT_EQ(f.core->session().protocol(), TProtocolKind::NMEA);
    EXPECT_FALSE(f.core->session().baudDetection().BaudDetectRunning);
    // The GSW3 version line makes the family plain SiRF, not SiRF IV.
    EXPECT_EQ(f.core->session().family(), TChipFamily::SiRF);
    EXPECT_TRUE(f.core->portConnected());
}

} // namespace
