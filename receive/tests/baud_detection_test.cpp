// Baud-rate detection after a factory reset, against a scripted receiver
// whose bytes arrive as noise while the port runs at another rate.
#include "testing/scripted_receiver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace tarvos;
using namespace tarvos::testing;

namespace {

const std::vector<int> FirstPass = {9600, 38400, 19200, 57600, 4800, 115200};

class BaudSearch : public ::testing::Test, public CoreFixture {
protected:
    void SetUp() override
    {
        rx.answer("$PMTK605", Line("PMTK705,AXN_3.8_3333_16082200,5632,MC-GG1613,1.0"));
        connect();
        rx.run(3000);
        ASSERT_EQ(core->ChipFamily, TChipFamily::MTK);
    }
    // The factory reset brings the receiver back at `baud`, announcing it.
    void factoryResetTo(int baud)
    {
        rx.onHearing("$PMTK104", [this, baud] {
            rx.baud = baud;
            scheduler.after(100, [this] { rx.send(Line("PMTK010,001")); });
        });
        port.baudHistory.clear();
        core->TBFactoryClick();
        start = scheduler.nowMs();
    }
    // Runs the receiver until done() or the time is up.
    bool runUntil(const std::function<bool()>& done, std::int64_t ms)
    {
        for (std::int64_t t = 0; t < ms && !done(); t += 10)
            rx.run(10);
        return done();
    }
    // The rates set since the reset.
    std::vector<int> rates() const { return port.baudHistory; }

    ScriptedReceiver rx{*this};
    std::int64_t start = 0;
};

TEST_F(BaudSearch, FollowsAReceiverThatComesBackAt115200)
{
    factoryResetTo(115200);
    rx.run(1900);
    EXPECT_TRUE(rates().empty()) << "no step in the first two seconds";
    EXPECT_EQ(view.status[1], "GPS Baud Rate Detection");
    rx.run(8000);
    EXPECT_EQ(rates(), FirstPass) << "one rate per tick with data, in the list's order";
    EXPECT_FALSE(core->baudDetection().BaudDetectRunning);
    EXPECT_EQ(port.baudRate(), 115200);
    EXPECT_EQ(view.selectedBaud, 6) << "the selector shows 115200";
    EXPECT_EQ(core->CurrentProtocol, TProtocolKind::NMEA);
    EXPECT_EQ(view.status[1], "GPS Baud Rate :115200");
    EXPECT_TRUE(core->PortConnected);
}

TEST_F(BaudSearch, AnUnfinishedSentenceFromBeforeTheResetIsNoSign)
{
    rx.send("$GPGSV,3,1,12,01,40,083,4");
    scheduler.advance(100);
    ASSERT_FALSE(core->ReceiveText.empty());
    factoryResetTo(115200);
    rx.run(10000);
    EXPECT_EQ(rates(), FirstPass);
    EXPECT_EQ(port.baudRate(), 115200);
}

TEST_F(BaudSearch, EachRateTriedAddsADot)
{
    factoryResetTo(57600);
    ASSERT_TRUE(runUntil([&] { return rates().size() == 1; }, 4000));
    EXPECT_EQ(view.status[1], "GPS Baud Rate Detection.");
    ASSERT_TRUE(runUntil([&] { return rates().size() == 2; }, 2000));
    EXPECT_EQ(view.status[1], "GPS Baud Rate Detection..");
}

TEST_F(BaudSearch, AReceiverThatKeepsItsRateEndsTheSearchWithoutASwitch)
{
    factoryResetTo(9600);
    rx.run(4000);
    EXPECT_TRUE(rates().empty());
    EXPECT_FALSE(core->baudDetection().BaudDetectRunning);
    EXPECT_EQ(port.baudRate(), 9600);
    EXPECT_EQ(core->CurrentProtocol, TProtocolKind::NMEA);
}

TEST_F(BaudSearch, NmeaHeardAtTheCurrentRateEndsTheSearch)
{
    // No banner, and every burst of output ends in the middle of a line that
    // is not a position sentence: the splitter's unfinished tail never shows
    // "$GP". The link works and must not be switched away.
    rx.onHearing("$PMTK104", [] {});
    rx.extraSentences = {Nmea("PMTK011,MTKGPS")};
    port.baudHistory.clear();
    core->TBFactoryClick();
    rx.run(8000);
    EXPECT_TRUE(rates().empty());
    EXPECT_EQ(port.baudRate(), 9600);
    EXPECT_FALSE(core->baudDetection().BaudDetectRunning);
    EXPECT_EQ(view.selectedBaud, 2);
}

TEST_F(BaudSearch, AnyWholeSentenceAtTheNewRateEndsTheSearch)
{
    // The first clean bytes at the right rate are the answer to a query the
    // program sent meanwhile, not a position sentence.
    factoryResetTo(38400);
    rx.nmeaOutput = false;
    rx.binaryOutput = "position output the program cannot read";
    rx.answer("$PMTK869,0", Line("PMTK869,2,1"), 20);
    ASSERT_TRUE(runUntil([&] { return port.baudRate() == 38400; }, 6000));
    rx.run(200);
    core->setCommandText("$PMTK869,0");
    core->SendCommandLine();
    rx.run(300);
    EXPECT_FALSE(core->baudDetection().BaudDetectRunning);
    EXPECT_EQ(port.baudRate(), 38400);
}

TEST_F(BaudSearch, DataOfTheFirst150MillisecondsIsDropped)
{
    factoryResetTo(9600);
    rx.send(Line("GPTXT,01,01,02,EARLY"));
    scheduler.advance(160);
    EXPECT_EQ(core->ReceiveText.find("EARLY"), std::string::npos);
    rx.send("$GPGGA,LATE");
    scheduler.advance(70);
    EXPECT_NE(core->ReceiveText.find("LATE"), std::string::npos);
}

TEST_F(BaudSearch, ASilentReceiverStopsNothing)
{
    factoryResetTo(9600);
    rx.silent = true;
    rx.run(10000);
    EXPECT_TRUE(rates().empty()) << "without data no step runs";
    EXPECT_TRUE(core->baudDetection().BaudDetectRunning);
    EXPECT_TRUE(core->PortConnected);
}

TEST_F(BaudSearch, AReceiverThatNeverComesBackIsGivenUpAfterNinePasses)
{
    factoryResetTo(2400);   // a rate the search never tries
    rx.run(70000);
    std::vector<int> nine;
    for (int pass = 0; pass < 9; ++pass)
        nine.insert(nine.end(), FirstPass.begin(), FirstPass.end());
    EXPECT_EQ(rates(), nine);
    EXPECT_EQ(view.status[1], "can not find GPS Data");
    EXPECT_FALSE(core->PortConnected);
    EXPECT_FALSE(core->baudDetection().BaudDetectRunning);
    EXPECT_TRUE(core->ReceiveText.empty());
}

TEST_F(BaudSearch, SirfBinaryIsFoundEvenWithMoreThan180BytesAfterIt)
{
    // The receiver comes back in SiRF binary at 38400: a message-9 frame
    // followed by several hundred bytes of other binary output each second.
    rx.onHearing("$PMTK104", [this] {
        rx.baud = 38400;
        rx.fix = false;
    });
    rx.extraSentences.clear();
    const std::string binary = std::string("\xA0\xA2\x00\x09\x09\x00\x78\x00\x28\x00\x23\x02\x58\x01\x99\xB0\xB3", 17) +
                               std::string(400, '\x11');
    port.baudHistory.clear();
    core->TBFactoryClick();
    // From now on the receiver speaks binary only.
    for (int second = 0; second < 8 && core->CurrentProtocol != TProtocolKind::SiRF; ++second) {
        scheduler.advance(1000);
        rx.send(binary);
        scheduler.advance(70);
    }
    EXPECT_EQ(core->CurrentProtocol, TProtocolKind::SiRF);
    EXPECT_EQ(port.baudRate(), 38400);
    EXPECT_EQ(view.selectedBaud, 4) << "the selector shows 38400";
}

TEST_F(BaudSearch, ARateTheSelectorLacksLeavesNoSelection)
{
    // A port set to 14400 by other means: the receiver is found there.
    ASSERT_TRUE(port.setBaudRate(14400));
    rx.baud = 14400;
    factoryResetTo(14400);
    rx.run(4000);
    EXPECT_FALSE(core->baudDetection().BaudDetectRunning);
    EXPECT_EQ(port.baudRate(), 14400);
    EXPECT_EQ(view.selectedBaud, -1);
}

TEST_F(BaudSearch, ANewConnectionEndsASearchTheDisconnectLeftRunning)
{
    factoryResetTo(2400);
    rx.run(3500);
    ASSERT_TRUE(core->baudDetection().BaudDetectRunning);
    connect();   // disconnect: the search is left as it is
    EXPECT_TRUE(core->baudDetection().BaudDetectRunning);
    rx.baud = 9600;
    core->selectBaudByText("9600");
    port.baudHistory.clear();
    connect();
    rx.run(5000);
    EXPECT_EQ(rates(), std::vector<int>{9600}) << "only the rate the user chose";
    EXPECT_FALSE(core->baudDetection().BaudDetectRunning);
}

} // namespace
