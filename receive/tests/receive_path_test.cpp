#include "testing/core_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace tarvos;
using namespace tarvos::testing;

namespace {

const std::string Gga = "$GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,*76";
const std::string Rmc = "$GPRMC,092750.000,A,5321.6802,N,00630.3372,W,0.02,31.66,280511,,,A*43";

class ReceivePath : public ::testing::Test, public CoreFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(NmeaChecksumOk(Gga));
        ASSERT_TRUE(NmeaChecksumOk(Rmc));
        connect();
    }
    // Brings the stream to the NMEA state with nothing left in the buffer.
    void toNmea()
    {
        receive(Gga + "\r\n");
        ASSERT_EQ(core->session().protocol(), TProtocolKind::NMEA);
        receive(Rmc + "\r\n");
        view.decodedKinds.clear();
        CoreAccess(*core).Listing().clear();
    }
    std::vector<TSentenceKind> kinds() const { return view.decodedKinds; }
};

TEST_F(ReceivePath, RecognisesNmeaAnywhereInBinaryAndSplitsTheWholeBufferOnTheNextData)
{
    receive(std::string("\x01\x02\xff\x00 binary", 12));
    EXPECT_EQ(core->session().protocol(), TProtocolKind::Unknow);
    receive("xx" + Gga + "\r\n" + Rmc.substr(0, 10));
    EXPECT_EQ(core->session().protocol(), TProtocolKind::NMEA);
    EXPECT_EQ(view.status[3], "NMEA");
    EXPECT_EQ(view.status[1], "GPS Baud Rate :9600");
    EXPECT_EQ(VersionBursts(port.written), 1);
    EXPECT_EQ(core->session().identification().VersionQueryCount, 1);
    EXPECT_TRUE(kinds().empty()) << "the recognising tick does not split";
    receive(Rmc.substr(10) + "\r\n");
    EXPECT_EQ(kinds(), (std::vector<TSentenceKind>{TSentenceKind::GGA, TSentenceKind::RMC}));
}

TEST_F(ReceivePath, SentenceSplitOverTwoDrainsIsDecodedOnceAfterTheSecond)
{
    toNmea();
    receive(Gga.substr(0, 30));
    EXPECT_TRUE(kinds().empty());
    receive(Gga.substr(30) + "\r\n");
    EXPECT_EQ(kinds(), (std::vector<TSentenceKind>{TSentenceKind::GGA}));
    EXPECT_TRUE(CoreAccess(*core).ReceiveText().empty());
}

TEST_F(ReceivePath, TextOutsideSentencesIsDroppedAndAnUnfinishedSentenceWaits)
{
    toNmea();
    receive("noise!" + Rmc + "\r\nabc");
    EXPECT_EQ(kinds(), (std::vector<TSentenceKind>{TSentenceKind::RMC}));
    EXPECT_TRUE(CoreAccess(*core).ReceiveText().empty()) << "letters without a '$' are discarded";
    ASSERT_EQ(core->listing().size(), 1u);
    EXPECT_EQ(core->listing().line(0), Rmc);

    receive(Gga + "\r\n" + Rmc);
    EXPECT_EQ(CoreAccess(*core).ReceiveText(), Rmc);
}

TEST_F(ReceivePath, SkippedSentencesAreNeitherListedNorDecoded)
{
    toNmea();
    receive(Nmea("GPTXT,01,01,02,ANTSTATUS=OK") + "\r\n$PMTK001,-1,0*1F\r\n" + Nmea("PUNV,ERR,1") + "\r\n" +
            "$PMTK001,-1,0*1F \r\n");
    ASSERT_EQ(core->listing().size(), 1u) << "only an exact match of the MTK reply is skipped";
    EXPECT_EQ(core->listing().line(0), "$PMTK001,-1,0*1F ");
}

TEST_F(ReceivePath, VersionRepliesStayOutOfTheListingForTheFirstFiveSeconds)
{
    toNmea();
    const std::string reply = "$PMTK705,AXN_2.51_3339_19071200,0002,QUECTEL-L70,1.0*32";
    receive(reply + "\r\n");
    EXPECT_EQ(core->listing().size(), 0u);
    CoreAccess(*core).SecondsConnected() = 6;
    receive(reply + "\r\n");
    ASSERT_EQ(core->listing().size(), 1u);
    EXPECT_EQ(core->listing().line(0), reply);
}

// Each version reply's mark keeps its sentence out during the quiet start,
// at the start of the sentence or after the text of a broken one; the uNav
// start announcement stays out of the listing at any time.
TEST_F(ReceivePath, ListingMarksCountAnywhereInTheSentence)
{
    toNmea();
    const std::string marks[] = {"PVZC,201", "PMTK869", "PMTK705", "PVZTGETSWVER", "PLTCM,V", "PSRF125"};
    for (const std::string& mark : marks) {
        for (const std::string& sentence : {"$" + mark + ",1*00", "$GPGGA,1,P2$" + mark + ",1*00"}) {
            CoreAccess(*core).SecondsConnected() = 0;
            const std::size_t before = core->listing().size();
            receive(sentence + "\r\n");
            EXPECT_EQ(core->listing().size(), before) << sentence;
            CoreAccess(*core).SecondsConnected() = 6;
            receive(sentence + "\r\n");
            EXPECT_EQ(core->listing().size(), before + 1) << sentence;
        }
    }
    CoreAccess(*core).SecondsConnected() = 6;
    const std::size_t before = core->listing().size();
    receive("$GPGGA,1,2$PUNV,START,HOT*0E\r\n");
    EXPECT_EQ(core->listing().size(), before);
    receive("$GPGGA,1,2$PUNV,STAR*00\r\n$GPGGA,1,2PUNV,START*00\r\n");
    EXPECT_EQ(core->listing().size(), before + 2);
}

TEST_F(ReceivePath, PausedDecodesButNeitherListsNorLogs)
{
    toNmea();
    startLog("/logs/paused.txt");
    core->TBPauseClick(true);
    receive(Rmc + "\r\n");
    EXPECT_EQ(kinds(), (std::vector<TSentenceKind>{TSentenceKind::RMC}));
    EXPECT_EQ(core->listing().size(), 0u);
    core->TBPauseClick(false);
    CoreAccess(*core).SecondsConnected() = 10;   // past the quiet start, so only the log filter acts
    receive(Gga + "\r\n" + Nmea("PMTK705,X") + "\r\n");
    EXPECT_EQ(core->listing().size(), 2u);
    ASSERT_TRUE(stopLog());
    EXPECT_EQ(logFiles.content("/logs/paused.txt"), Gga + "\r\n") << "nothing while paused, no version replies";
}

// A burst of exactly `size` bytes: filler that is no sentence (dropped
// before the first "$"), then whole GGA sentences, each with its own time.
std::string SentenceBurst(std::size_t size, int& sentences)
{
    std::vector<std::string> lines;
    std::size_t used = 0;
    for (int i = 0;; ++i) {
        char body[96];
        std::snprintf(body, sizeof body, "GPGGA,%02d%02d%02d.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,",
                      (i / 3600) % 24, (i / 60) % 60, i % 60);
        std::string line = Nmea(body) + "\r\n";
        if (used + line.size() > size)
            break;
        used += line.size();
        lines.push_back(std::move(line));
    }
    sentences = static_cast<int>(lines.size());
    std::string burst(size - used, '~');
    for (const auto& line : lines)
        burst += line;
    return burst;
}

TEST_F(ReceivePath, BurstLargerThanTheRingWaitsInThePortAndNothingIsLost)
{
    toNmea();
    // The ring holds 10240 bytes: exactly full, one byte more, and a stall's
    // worth of a fast line, each announced by the port in one event.
    for (const std::size_t size : {std::size_t{10240}, std::size_t{10241}, std::size_t{100000}}) {
        SCOPED_TRACE(size);
        int sentences = 0;
        const std::string burst = SentenceBurst(size, sentences);
        ASSERT_EQ(burst.size(), size);
        view.decodedKinds.clear();
        port.inject(burst);
        scheduler.advance(70 * 20);
        EXPECT_EQ(port.bytesAvailable(), 0);
        // Every sentence once and in order: a lost byte breaks one, a byte
        // taken twice adds one.
        EXPECT_EQ(kinds(), std::vector<TSentenceKind>(static_cast<std::size_t>(sentences), TSentenceKind::GGA));
        EXPECT_TRUE(CoreAccess(*core).ReceiveText().empty());
    }
}

TEST_F(ReceivePath, BytesArrivingWhileTheDrainIsStoppedWaitForIt)
{
    toNmea();
    int sentences = 0;
    const std::string burst = SentenceBurst(30000, sentences);
    view.decodedKinds.clear();
    // The drain rests (as while a question to the user is open); the port
    // keeps announcing bytes in small pieces.
    core->StopReceiveTimers();
    for (std::size_t at = 0; at < burst.size(); at += 512)
        port.inject(std::string_view(burst).substr(at, 512));
    scheduler.advance(1000);
    EXPECT_TRUE(kinds().empty());
    CoreAccess(*core).StartReceiveTimers();
    scheduler.advance(70 * 10);
    EXPECT_EQ(port.bytesAvailable(), 0);
    EXPECT_EQ(kinds(), std::vector<TSentenceKind>(static_cast<std::size_t>(sentences), TSentenceKind::GGA));
}

TEST_F(ReceivePath, ReenteredReceivedEventIsDroppedAndItsBytesComeWithTheNextDrain)
{
    toNmea();
    CoreAccess(*core).RxBusy() = true;
    port.inject(Gga + "\r\n");
    CoreAccess(*core).RxBusy() = false;
    EXPECT_EQ(port.bytesAvailable(), static_cast<int>(Gga.size() + 2)) << "the event took nothing";
    scheduler.advance(70);
    EXPECT_EQ(kinds(), (std::vector<TSentenceKind>{TSentenceKind::GGA}));
    EXPECT_EQ(port.bytesAvailable(), 0);
}

TEST_F(ReceivePath, DataLampStaysLitBetween200And400Ms)
{
    port.inject("abc");
    scheduler.advance(70);
    EXPECT_TRUE(view.lampLit);
    scheduler.advance(200);
    EXPECT_TRUE(view.lampLit);
    scheduler.advance(200);
    EXPECT_FALSE(view.lampLit);
    EXPECT_TRUE(view.lampConnected);
}

TEST_F(ReceivePath, GsvGroupCompletionRefreshesTheSatelliteViewsAtMostEvery400Ms)
{
    toNmea();
    // Standing in for identification, which lets the views draw.
    CoreAccess(*core).StreamRecognised() = true;
    CoreAccess(*core).setFamily(TChipFamily::MTK);
    auto cycle = [](int prn) { return Nmea("GPGSV,1,1,01," + std::to_string(prn) + ",40,083,46") + "\r\n" + Gga + "\r\n"; };
    receive(cycle(5));
    ASSERT_EQ(core->displays().satellites().Entries.size(), 1u);
    EXPECT_EQ(view.satellites.columns.at(0).cells[1], "5");
    ASSERT_EQ(view.sky.discs.size(), 1u);
    EXPECT_EQ(view.sky.discs[0].prn, 5);

    receive(cycle(7));
    EXPECT_EQ(core->displays().satellites().Entries.at(0).Prn, 7) << "the snapshot follows every cycle";
    EXPECT_EQ(view.satellites.columns.at(0).cells[1], "5") << "second cycle within 400 ms: views not redrawn";
    EXPECT_EQ(view.sky.discs.at(0).prn, 5);

    scheduler.advance(400);
    receive(cycle(9));
    EXPECT_EQ(view.satellites.columns.at(0).cells[1], "9");
    EXPECT_EQ(view.sky.discs.at(0).prn, 9);
}

TEST_F(ReceivePath, GpsAndGlonassEpochKeepsEveryTalkersSatellitesAndGsaPrns)
{
    toNmea();
    // One epoch of a GPS+GLONASS receiver: two GSA sentences (the second
    // continues the PRN list) and two talkers' GSV groups.
    const std::string epoch = Rmc + "\r\n" + Nmea("GNGSA,A,3,01,02,,,,,,,,,,,1.8,0.9,1.5") + "\r\n" +
                              Nmea("GNGSA,A,3,65,66,,,,,,,,,,,1.8,0.9,1.5") + "\r\n" +
                              Nmea("GPGSV,2,1,05,01,10,100,30,02,20,200,31,03,30,300,32,04,40,040,33") + "\r\n" +
                              Nmea("GPGSV,2,2,05,05,50,050,34") + "\r\n" +
                              Nmea("GLGSV,1,1,02,65,10,100,30,66,20,200,31") + "\r\n" + Gga + "\r\n";
    receive(epoch);
    std::vector<int> prns;
    for (const auto& sat : decoder.Gsv.Satellites)
        if (sat.Prn != 0)
            prns.push_back(sat.Prn);
    EXPECT_EQ(prns, (std::vector<int>{1, 2, 3, 4, 5, 65, 66}));
    EXPECT_EQ(decoder.Gsv.InView, 7);
    EXPECT_EQ(decoder.GsaPrnCount, 4);
    EXPECT_EQ(decoder.Gsa.Prns[2], 65);
    EXPECT_EQ(decoder.Gsa.Prns[3], 66);
}

TEST_F(ReceivePath, GarbageAroundValidSentencesKeepsMemoryBoundedAndDecodesTheRest)
{
    toNmea();
    std::string garbage;
    for (int i = 0; i < 3000; ++i)
        garbage += static_cast<char>((i * 37) % 256);
    const std::string dollarStorm(4999, '$');   // an odd count: the storm breaks the checksum
    const std::string longSentence = "$GP" + std::string(10000, 'A') + "\r\n";
    const std::string nuls(2000, '\0');
    for (int round = 0; round < 20; ++round) {
        // A "$" in noise starts a sentence that swallows everything up to the
        // next line end; the sentence after that line end decodes.
        receive(garbage + "\r\n");
        receive(dollarStorm + Gga + "\r\n" + Gga + "\r\n");
        receive(longSentence);
        receive(nuls + Rmc + "\r\n");
    }
    std::size_t ggas = 0, rmcs = 0;
    for (auto k : kinds()) {
        ggas += k == TSentenceKind::GGA;
        rmcs += k == TSentenceKind::RMC;
    }
    EXPECT_EQ(ggas, 20u);
    EXPECT_EQ(rmcs, 20u);

    // A stream that never ends its line: the supervisor's trim holds it.
    for (int i = 0; i < 200; ++i)
        receive("$" + std::string(4000, 'Q'), 100);
    EXPECT_LE(CoreAccess(*core).ReceiveText().size(), 512u + 45000u);
    scheduler.advance(1000);
    EXPECT_LE(CoreAccess(*core).ReceiveText().size(), 512u + 45000u);
}

TEST_F(ReceivePath, ListingViewHearsOfStreamedLinesAboutOnceASecondAndOfOwnLinesAtOnce)
{
    toNmea();
    scheduler.advance(2000);
    const int before = view.listingChanges;
    for (int i = 0; i < 30; ++i)
        receive(Gga + "\r\n", 100);   // ten sentences a second for three seconds
    const int told = view.listingChanges - before;
    EXPECT_GE(told, 2);
    EXPECT_LE(told, 4) << "not once per drain";

    // A line arriving now is shown within a second.
    scheduler.advance(1500);
    const int quiet = view.listingChanges;
    receive(Gga + "\r\n");
    scheduler.advance(1000);
    EXPECT_GT(view.listingChanges, quiet);

    const int now = view.listingChanges;
    core->AddListingLine("note");
    EXPECT_EQ(view.listingChanges, now + 1);
}

TEST_F(ReceivePath, EmptyRmcClearsTheFix)
{
    toNmea();
    receive(Gga + "\r\n");
    EXPECT_TRUE(decoder.FixValid);
    receive("$GPRMC,,*4B\r\n");
    EXPECT_FALSE(decoder.FixValid);
}

} // namespace
