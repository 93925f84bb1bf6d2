// The EPO upload as the program runs it: the core on the fake clock and the
// fake port, with an MTK receiver behind the port that takes binary mode,
// acknowledges packets and shows the faults receivers show.
#include "families/mtk_binary.h"
#include "families/tests/epo_receiver.h"
#include "testing/core_fixture.h"
#include "testing/sim_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace tarvos;
using namespace tarvos::testing;

namespace {

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class EpoUpload : public ::testing::Test, public CoreFixture {
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() /
                 ("tarvos-epo-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        core->epoTransfer().setCurrentFolder([this] { return folder.string(); });
        core->epoTransfer().setTempFolder([this] { return (folder / "tmp").string(); });
        connect();
        recogniseNmea();
        // The version queries of the first seconds are over.
        scheduler.advance(10000);
        ASSERT_TRUE(core->portConnected());
        ASSERT_EQ(port.baudRate(), 9600);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Starts the upload the way the dialog does and records what it reports.
    void start(std::string data)
    {
        port.takeWritten();
        ASSERT_TRUE(core->epoTransfer().Start(
            std::move(data), [this](int acked, int total) { progress.emplace_back(acked, total); },
            [this](const EpoTransferResult& r) {
                ++results;
                result = r;
            }));
    }
    // Runs the clock until the transfer has ended (or the limit passes).
    void runToEnd(std::int64_t limitMs = 120000)
    {
        for (std::int64_t t = 0; t < limitMs && results == 0; t += 10)
            scheduler.advance(10);
        scheduler.advance(500);
    }

    std::filesystem::path folder;
    EpoReceiver rx{*this};
    std::vector<std::pair<int, int>> progress;
    int results = 0;
    EpoTransferResult result;
};

TEST_F(EpoUpload, SevenDayFileGoesOutPacketByPacket)
{
    const std::string data = EpoFile(Epo7DaySize);
    start(data);
    EXPECT_TRUE(core->timersStopped()) << "sentence processing pauses";
    runToEnd();
    ASSERT_EQ(results, 1);
    EXPECT_TRUE(result.ok) << result.message();

    // Binary mode asked for at the old rate, packets 0..298 and the end packet at 115200.
    EXPECT_EQ(rx.rateAtBinaryCommand, "9600");
    ASSERT_EQ(rx.sequences.size(), 300u);
    for (int k = 0; k < 299; ++k)
        ASSERT_EQ(rx.sequences[static_cast<std::size_t>(k)], k);
    EXPECT_EQ(rx.sequences.back(), 0xFFFF);
    EXPECT_EQ(rx.switchesToNmea, 1);
    EXPECT_EQ(port.baudHistory.back(), 9600) << "back at the saved rate";
    EXPECT_FALSE(core->timersStopped()) << "sentence processing resumes";
    EXPECT_TRUE(CoreAccess(*core).timerC().running());

    // The bytes on the line, in order: binary mode, the packets, NMEA, a status query.
    std::string expected(MtkBinaryModeCommand);
    for (int k = 0; k <= 299; ++k)
        expected += BuildEpoPacket(data, k);
    expected += MtkSwitchToNmeaPacket();
    expected += EpoStatusQuery;
    const auto diff = std::mismatch(port.written.begin(), port.written.end(), expected.begin(), expected.end());
    EXPECT_TRUE(port.written == expected) << "the line differs from byte " << (diff.first - port.written.begin()) << ": "
                                          << BytesToHex(std::string(diff.first, std::min(diff.first + 40, port.written.end())));
    EXPECT_TRUE(core->agps().EpoStatusPending);

    // The gauge: 0 of 299 first, then one step per acknowledged packet.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), std::make_pair(0, 299));
    EXPECT_EQ(progress.back().first, 300);
    EXPECT_EQ(progress.size(), 301u);
    EXPECT_FALSE(std::filesystem::exists(folder / "gsRx3.bin"));
}

TEST_F(EpoUpload, TicksSettleAtFiftyThenRunAtFive)
{
    start(EpoFile(EpoSetSize));
    const std::int64_t t0 = scheduler.nowMs();
    runToEnd();
    ASSERT_TRUE(result.ok);
    ASSERT_GE(rx.packetTimes.size(), 2u);
    // 100 ms, the rate change, 100 ms, then ten ticks of 50 ms before the first packet.
    EXPECT_EQ(rx.packetTimes[0] - t0, 200 + 10 * 50);
    // An acknowledgement is taken as it arrives: the next packet follows at once.
    EXPECT_EQ(rx.packetTimes[1] - rx.packetTimes[0], rx.replyMs);
    EXPECT_EQ(core->epoTransfer().CnTm_EPO.interval(), 5);
}

TEST_F(EpoUpload, OnTicksAloneTheNextPacketWaitsForATick)
{
    core->epoTransfer().setReactOnArrival(false);
    start(EpoFile(EpoSetSize));
    runToEnd();
    ASSERT_TRUE(result.ok);
    ASSERT_GE(rx.packetTimes.size(), 3u);
    // The reply comes 17 ms after a packet; the 5 ms tick that sees it is at 20.
    EXPECT_EQ(rx.packetTimes[1] - rx.packetTimes[0], 20);
    EXPECT_EQ(rx.packetTimes[2] - rx.packetTimes[1], 20);
}

struct FaultCase {
    const char* name;
    EpoReceiver::Fault fault;
    std::string reason;
    int failedAt;             // the packet in flight at the end
    bool switchedBack;        // the switch to NMEA went out (the port was still there)
    bool replyFileHasBytes;   // "gsRx3.bin" holds what came back after the last acknowledgement
};

std::ostream& operator<<(std::ostream& os, const FaultCase& c) { return os << c.name; }

class EpoUploadFault : public EpoUpload, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(EpoUploadFault, EndsWithTheConnectionClosedAndTheRepliesKept)
{
    const FaultCase& c = GetParam();
    rx.fault = c.fault;
    rx.faultPacket = 5;
    start(EpoFile(Epo7DaySize));
    runToEnd();
    ASSERT_EQ(results, 1);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, c.reason);
    EXPECT_EQ(result.packetNo, c.failedAt);
    EXPECT_EQ(result.message(), "---- [" + c.reason + "] at EPO Pkt :00" + std::to_string(c.failedAt));
    EXPECT_EQ(rx.switchesToNmea, c.switchedBack ? 1 : 0);
    if (c.switchedBack) {
        EXPECT_EQ(port.baudHistory.back(), 9600) << "the rate is put back before the close";
    }
    EXPECT_FALSE(core->portConnected()) << "the connection is closed";
    EXPECT_FALSE(core->epoTransfer().Running());
    EXPECT_EQ(rx.sequences.size(), static_cast<std::size_t>(c.failedAt) + 1) << "nothing after the failed packet";
    ASSERT_EQ(result.replyFile, (folder / "gsRx3.bin").string());
    const std::string kept = ReadFile(result.replyFile);
    EXPECT_EQ(!kept.empty(), c.replyFileHasBytes) << BytesToHex(kept);
    if (c.fault != EpoReceiver::Fault::StaleAck) {
        EXPECT_EQ(kept.find(EpoAck(c.failedAt - 1, true)), std::string::npos) << "taken acknowledgements are not kept";
    }
    // Nothing is left ticking.
    const std::size_t written = port.written.size();
    scheduler.advance(60000);
    EXPECT_EQ(port.written.size(), written);
}

const FaultCase Faults[] = {
    {"Rejected", EpoReceiver::Fault::Reject, "EPO Terminate !", 5, true, true},
    {"AcknowledgementDropped", EpoReceiver::Fault::DropAck, "EPO Time out !", 5, true, false},
    {"ReceiverSilent", EpoReceiver::Fault::Silent, "EPO Time out !", 6, true, false},
    {"WrongChecksum", EpoReceiver::Fault::BadChecksum, "EPO Time out !", 5, true, true},
    {"StaleAcknowledgement", EpoReceiver::Fault::StaleAck, "EPO Time out !", 5, true, true},
    {"ReceiverVanishes", EpoReceiver::Fault::Vanish, "EPO Port lost !", 5, false, true},
    {"LineError", EpoReceiver::Fault::IoError, "EPO Port Error !", 5, false, false},
};
INSTANTIATE_TEST_SUITE_P(Faults, EpoUploadFault, ::testing::ValuesIn(Faults),
                         [](const auto& info) { return std::string(info.param.name); });

// A rate the port does not take, going to binary mode or coming back: the
// transfer ends there with the port's error and the connection closes,
// instead of talking on at a rate the receiver does not use.
TEST_F(EpoUpload, ARateThePortRefusesEndsTheTransferAndTheConnection)
{
    struct Case {
        const char* name;
        int refused;
        bool uploaded;   // every packet went out before the rate failed
    };
    for (const Case c : {Case{"to binary", 115200, false}, Case{"back to NMEA", 9600, true}}) {
        SCOPED_TRACE(c.name);
        if (!core->portConnected()) {
            port.refusedRates.clear();
            ASSERT_TRUE(port.setBaudRate(9600));
            connect();
            recogniseNmea();
            scheduler.advance(10000);
            ASSERT_TRUE(core->portConnected());
        }
        rx.sequences.clear();
        results = 0;
        start(EpoFile(EpoSetSize));
        port.refusedRates = {c.refused};
        runToEnd();
        ASSERT_EQ(results, 1);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.reason, "EPO Port Error !");
        EXPECT_FALSE(core->portConnected()) << "the connection is closed";
        EXPECT_FALSE(core->epoTransfer().Running());
        EXPECT_EQ(rx.sequences.empty(), !c.uploaded);
        const std::size_t written = port.written.size();
        scheduler.advance(60000);
        EXPECT_EQ(port.written.size(), written) << "nothing is left ticking";
    }
}

TEST_F(EpoUpload, TimeOutComesAfterTenThousandTicks)
{
    rx.fault = EpoReceiver::Fault::DropAck;
    rx.faultPacket = 0;
    start(EpoFile(EpoSetSize));
    scheduler.advance(200 + 10 * 50);
    ASSERT_EQ(rx.sequences.size(), 1u);
    scheduler.advance(10000 * 5 - 10);
    EXPECT_EQ(results, 0) << "still waiting after 10000 ticks";
    scheduler.advance(20);
    scheduler.advance(400);
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result.reason, "EPO Time out !");
    EXPECT_EQ(result.packetNo, 0);
}

TEST_F(EpoUpload, AnAcknowledgementIsFoundHoweverItArrives)
{
    const struct {
        const char* name;
        EpoReceiver::Fault how;
    } cases[] = {
        {"in two pieces", EpoReceiver::Fault::SplitAck},
        {"after more bytes than the receive ring holds", EpoReceiver::Fault::Flood},
    };
    for (const auto& c : cases) {
        rx.fault = c.how;
        rx.faultPacket = 3;
        rx.sequences.clear();
        results = 0;
        result = {};
        start(EpoFile(EpoSetSize));
        runToEnd();
        ASSERT_EQ(results, 1) << c.name;
        EXPECT_TRUE(result.ok) << c.name << ": " << result.message();
        EXPECT_EQ(rx.sequences.size(), 12u) << c.name;
    }
}

TEST_F(EpoUpload, RepliesGoToTheTemporaryFolderWhenTheCurrentOneTakesNoFiles)
{
    core->epoTransfer().setCurrentFolder([this] { return (folder / "missing" / "deeper").string(); });
    std::filesystem::create_directories(folder / "tmp");
    rx.fault = EpoReceiver::Fault::Reject;
    rx.faultPacket = 1;
    start(EpoFile(EpoSetSize));
    runToEnd();
    ASSERT_EQ(results, 1);
    EXPECT_EQ(result.replyFile, (folder / "tmp" / "gsRx3.bin").string());
    EXPECT_NE(ReadFile(result.replyFile).find(EpoAck(1, false)), std::string::npos);
}

TEST_F(EpoUpload, RefusedWhileOneRunsOrWithoutAConnection)
{
    start(EpoFile(EpoSetSize));
    EXPECT_FALSE(core->epoTransfer().Start(EpoFile(EpoSetSize), {}, {}));
    runToEnd();
    EXPECT_TRUE(result.ok);
    EXPECT_FALSE(core->epoTransfer().Start("", {}, {})) << "no data";
    connect();   // disconnect
    EXPECT_FALSE(core->epoTransfer().Start(EpoFile(EpoSetSize), {}, {}));
}

} // namespace
