// Baud-rate detection after a factory reset, against a scripted receiver
// whose bytes arrive as noise while the port runs at another rate.
#include "testing/scripted_receiver.h"
#include "testing/core_access.h"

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
        ASSERT_EQ(core->session().family(), TChipFamily::MTK);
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
    EXPECT_FALSE(core->session().baudDetection().BaudDetectRunning);
    EXPECT_EQ(port.baudRate(), 115200);
    EXPECT_EQ(view.selectedBaud, 6) << "the selector shows 115200";
    EXPECT_EQ(core->session().protocol(), TProtocolKind::NMEA);
    EXPECT_EQ(view.status[1], "GPS Baud Rate :115200");
    EXPECT_TRUE(core->portConnected());
}

TEST_F(BaudSearch, AnUnfinishedSentenceFromBeforeTheResetIsNoSign)
{
    rx.send("$GPGSV,3,1,12,01,40,083,4");
    scheduler.advance(100);
    ASSERT_FALSE(CoreAccess(*core).ReceiveText().empty());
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
    EXPECT_FALSE(core->session().baudDetection().BaudDetectRunning);
    EXPECT_EQ(port.baudRate(), 9600);
    EXPECT_EQ(core->session().protocol(), TProtocolKind::NMEA);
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
    EXPECT_FALSE(core->session().baudDetection().BaudDetectRunning);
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
    core->commandBox().setText("$PMTK869,0");
    core->SendCommandLine();
    rx.run(300);
    EXPECT_FALSE(core->session().baudDetection().BaudDetectRunning);
    EXPECT_EQ(port.baudRate(), 38400);
}

TEST_F(BaudSearch, DataOfTheFirstTwoSecondsIsNoSignOfTheRate)
{
    // Whatever the receiver still says while it acts on the reset is not
    // read; what comes once the rate has settled is.
    factoryResetTo(9600);
    rx.send(Line("GPTXT,01,01,02,EARLY"));
    scheduler.advance(160);
    rx.send(Line("GPTXT,01,01,02,LATER"));
    scheduler.advance(1700);
    EXPECT_EQ(CoreAccess(*core).ReceiveText().find("EARLY"), std::string::npos);
    EXPECT_EQ(CoreAccess(*core).ReceiveText().find("LATER"), std::string::npos);
    EXPECT_TRUE(core->session().baudDetection().BaudDetectRunning);
    scheduler.advance(200);
    rx.send("$GPGGA,LATE");
    scheduler.advance(70);
    EXPECT_FALSE(core->session().baudDetection().BaudDetectRunning);
    EXPECT_EQ(port.baudRate(), 9600);
}

// A receiver that finishes its current output at the old rate while it acts
// on the reset (one more epoch a few hundred milliseconds after the command)
// and then talks at its new rate: the search ends at the new rate.
TEST_F(BaudSearch, TheOldRatesLastWordsDoNotEndTheSearch)
{
    struct Case {
        int trailMs;   // the old rate's last epoch, after the command
        int newBaud;
    };
    const Case cases[] = {{120, 115200}, {200, 115200}, {300, 115200}, {200, 38400}, {250, 9600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.trailMs) + " ms, then " + std::to_string(c.newBaud) + " baud");
        connect();   // disconnect
        rx.baud = 9600;
        ASSERT_TRUE(port.setBaudRate(9600));
        core->portSelection().selectBaudByText("9600");
        rx.clearRules();
        rx.answer("$PMTK605", Line("PMTK705,AXN_3.8_3333_16082200,5632,MC-GG1613,1.0"));
        connect();
        rx.run(3000);
        ASSERT_EQ(core->session().family(), TChipFamily::MTK);
        rx.run(300);   // between two epochs
        const int trail = c.trailMs;
        const int baud = c.newBaud;
        rx.onHearing("$PMTK104", [this, trail, baud] {
            scheduler.after(trail, [this, baud] {
                rx.send(rx.epoch());   // at the old rate
                rx.baud = baud;
            });
        });
        port.baudHistory.clear();
        core->TBFactoryClick();
        ASSERT_TRUE(runUntil([&] { return !core->session().baudDetection().BaudDetectRunning; }, 20000));
        EXPECT_EQ(port.baudRate(), c.newBaud);
        rx.run(2000);
        EXPECT_EQ(core->session().protocol(), TProtocolKind::NMEA);
        EXPECT_EQ(view.status[1], "GPS Baud Rate :" + std::to_string(c.newBaud));
        EXPECT_TRUE(core->portConnected());
    }
}

// Bytes drained in the first 150 ms after the search starts, and after each
// rate change, were heard at the rate before. Even a whole NMEA line among
// them says nothing of the new rate: the search goes on.
TEST_F(BaudSearch, AWholeNmeaLineInTheFirst150MillisecondsDoesNotEndTheSearch)
{
    const std::string line = Line("GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,");
    for (const bool afterARateChange : {false, true}) {
        SCOPED_TRACE(afterARateChange ? "after a rate change" : "at the start");
        factoryResetTo(2400);   // a rate the search never tries
        if (afterARateChange) {
            ASSERT_TRUE(runUntil([&] { return !rates().empty(); }, 6000));
        }
        const std::size_t changes = rates().size();
        const int rate = port.baudRate();
        // The line arrives at once and is drained within the next 140 ms
        // (two drain ticks).
        port.inject(line);
        scheduler.advance(140);
        EXPECT_TRUE(core->session().baudDetection().BaudDetectRunning);
        EXPECT_EQ(port.baudRate(), rate);
        EXPECT_EQ(rates().size(), changes);
        EXPECT_NE(core->session().protocol(), TProtocolKind::NMEA);
        // Back to the receiver at 9600 for the next case.
        connect();   // disconnect
        rx.baud = 9600;
        core->portSelection().selectBaudByText("9600");
        connect();
        rx.run(3000);
        ASSERT_EQ(core->session().family(), TChipFamily::MTK);
    }
}

TEST_F(BaudSearch, ASilentReceiverStopsNothing)
{
    factoryResetTo(9600);
    rx.silent = true;
    rx.run(10000);
    EXPECT_TRUE(rates().empty()) << "without data no step runs";
    EXPECT_TRUE(core->session().baudDetection().BaudDetectRunning);
    EXPECT_TRUE(core->portConnected());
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
    EXPECT_FALSE(core->portConnected());
    EXPECT_FALSE(core->session().baudDetection().BaudDetectRunning);
    EXPECT_TRUE(CoreAccess(*core).ReceiveText().empty());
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
    for (int second = 0; second < 8 && core->session().protocol() != TProtocolKind::SiRF; ++second) {
        scheduler.advance(1000);
        rx.send(binary);
        scheduler.advance(70);
    }
    EXPECT_EQ(core->session().protocol(), TProtocolKind::SiRF);
    EXPECT_EQ(port.baudRate(), 38400);
    EXPECT_EQ(view.selectedBaud, 4) << "the selector shows 38400";
}

// A receiver whose output fills the line: its bytes arrive at the line's pace,
// about 34 bytes per drain tick at 4800 baud, cut wherever the tick falls.
// Wherever the stream is cut, the rate it talks at is found and never passed
// over for the next one.
TEST_F(BaudSearch, AStreamAtTheLinesPaceIsFoundAtItsRateWhereverTheTicksCutIt)
{
    std::string stream;
    for (const char* body : {"GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,",
                             "GPGSA,A,3,10,07,05,02,29,04,08,13,,,,,,1.72,1.03,1.38",
                             "GPGSV,3,1,11,10,63,137,17,07,61,098,15,05,59,290,20,08,54,157,30",
                             "GPGSV,3,2,11,02,39,223,19,13,28,070,17,26,23,252,,04,14,186,14",
                             "GPGSV,3,3,11,29,09,301,24,16,09,020,,36,,,",
                             "GPRMC,092750.000,A,5321.6802,N,00630.3372,W,0.02,31.66,280511,,,A",
                             "GPVTG,165.48,T,,M,0.03,N,0.06,K,A"})
        stream += Line(body);
    struct Case {
        int baud;
        std::size_t phase;   // where in the stream the receiver is when the reset is clicked
    };
    const Case cases[] = {{4800, 0},  {4800, 11}, {4800, 23}, {4800, 37}, {4800, 52}, {4800, 66},
                          {4800, 90}, {9600, 0},  {9600, 29}, {9600, 61}, {19200, 17}, {57600, 44}};
    for (const Case& c : cases) {
        SCOPED_TRACE("coming back at " + std::to_string(c.baud) + ", stream cut at byte " + std::to_string(c.phase));
        connect();   // disconnect
        ASSERT_TRUE(port.setBaudRate(9600));
        core->portSelection().selectBaudByText("9600");
        rx.baud = 9600;
        rx.nmeaOutput = true;
        const int baud = c.baud;
        rx.clearRules();
        rx.answer("$PMTK605", Line("PMTK705,AXN_3.8_3333_16082200,5632,MC-GG1613,1.0"));
        rx.onHearing("$PMTK104", [this, baud] { rx.baud = baud; });
        connect();
        rx.run(3000);
        ASSERT_EQ(core->session().family(), TChipFamily::MTK);
        rx.nmeaOutput = false;   // the stream below is all it sends
        port.baudHistory.clear();
        core->TBFactoryClick();
        const std::size_t perTenMs = static_cast<std::size_t>(baud) / 1000;   // 10 bits a byte
        std::size_t at = c.phase;
        bool ended = false;
        for (int t = 0; t < 4000 && !ended; ++t) {   // 40 s at most
            std::string piece;
            for (std::size_t i = 0; i < perTenMs; ++i)
                piece += stream[at++ % stream.size()];
            rx.send(piece);
            scheduler.advance(10);
            ended = !core->session().baudDetection().BaudDetectRunning;
        }
        ASSERT_TRUE(ended) << "the search was still running";
        EXPECT_EQ(port.baudRate(), baud);
        const std::vector<int> tried = rates();
        const auto firstTime = std::find(tried.begin(), tried.end(), baud);
        if (baud == 9600) {
            EXPECT_TRUE(tried.empty()) << "the rate in use talks: no switch";
        } else {
            ASSERT_NE(firstTime, tried.end());
            EXPECT_EQ(firstTime + 1, tried.end()) << "the rate that talks was passed over";
        }
        EXPECT_TRUE(core->portConnected());
    }
}

TEST_F(BaudSearch, ARateTheSelectorLacksLeavesNoSelection)
{
    // A port set to 14400 by other means: the receiver is found there.
    ASSERT_TRUE(port.setBaudRate(14400));
    rx.baud = 14400;
    factoryResetTo(14400);
    rx.run(4000);
    EXPECT_FALSE(core->session().baudDetection().BaudDetectRunning);
    EXPECT_EQ(port.baudRate(), 14400);
    EXPECT_EQ(view.selectedBaud, -1);
}

TEST_F(BaudSearch, ANewConnectionEndsASearchTheDisconnectLeftRunning)
{
    factoryResetTo(2400);
    rx.run(3500);
    ASSERT_TRUE(core->session().baudDetection().BaudDetectRunning);
    connect();   // disconnect: the search is left as it is
    EXPECT_TRUE(core->session().baudDetection().BaudDetectRunning);
    rx.baud = 9600;
    core->portSelection().selectBaudByText("9600");
    port.baudHistory.clear();
    connect();
    rx.run(5000);
    EXPECT_EQ(rates(), std::vector<int>{9600}) << "only the rate the user chose";
    EXPECT_FALSE(core->session().baudDetection().BaudDetectRunning);
}

} // namespace

// A network source: the line's rate is set where the receiver is attached,
// so the search tries no rate, says it does not apply and watches the stream
// at the source's own rate. The receiver comes back at the rate the source
// reads (heard again) or at another one (never heard again).
struct NetworkCase {
    int comesBackAt;
    bool heard;
};

class BaudSearchOnNetwork : public BaudSearch, public ::testing::WithParamInterface<NetworkCase> {
protected:
    void SetUp() override
    {
        port.fixedRate = true;
        BaudSearch::SetUp();
    }
    bool listed(std::string_view text) const
    {
        for (const auto& line : core->listing().lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
};

TEST_P(BaudSearchOnNetwork, TriesNoRateAndSaysSo)
{
    const NetworkCase c = GetParam();
    factoryResetTo(c.comesBackAt);
    rx.run(70000);
    EXPECT_TRUE(rates().empty()) << "no rate is set on a network source";
    EXPECT_TRUE(listed("Baud rate search: not applicable")) << "the listing says why nothing is tried";
    EXPECT_TRUE(core->portConnected()) << "a search that cannot change rates does not give the connection up";
    EXPECT_EQ(core->session().baudDetection().BaudDetectRunning, !c.heard);
    EXPECT_EQ(view.status[1], c.heard ? "GPS Baud Rate : not applicable (network source)"
                                      : "GPS Baud Rate Detection: not applicable (network source)");
}

INSTANTIATE_TEST_SUITE_P(BackAt, BaudSearchOnNetwork,
                         ::testing::Values(NetworkCase{9600, true}, NetworkCase{115200, false}));
