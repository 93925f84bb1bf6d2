#include "nmea/nmea_decoder.h"

#include "testing/nmea_text.h"
#include "util/helpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarvos {
namespace {

using testing::Nmea;

// A decoder with a fixed local clock, fed the way the splitter feeds it.
class Decoder : public ::testing::Test {
protected:
    Decoder() { nmea.LocalTimeText = [] { return std::string("120000"); }; }

    TSentenceKind Feed(std::string_view sentence)
    {
        TSentenceKind kind = TSentenceKind::NIL;
        const bool ok = nmea.Identify(sentence, kind);
        EXPECT_EQ(ok, kind != TSentenceKind::NIL) << sentence;
        if (kind != TSentenceKind::NIL)
            nmea.LastSentenceKind = kind;
        return kind;
    }
    void FeedAll(const std::vector<std::string>& sentences)
    {
        for (const auto& s : sentences)
            Feed(s);
    }
    // PRNs of the filled satellite slots, in slot order.
    std::vector<int> SatellitePrns() const
    {
        std::vector<int> prns;
        for (const auto& sat : nmea.Gsv.Satellites)
            if (sat.Prn != 0)
                prns.push_back(sat.Prn);
        return prns;
    }

    TwsNMEA nmea;
};

TEST_F(Decoder, IdentifiesKindsByTableOrder)
{
    const struct {
        std::string sentence;
        TSentenceKind kind;
    } cases[] = {
        {"$GPRMC,202640.000,A,4404.1306,N,12118.8515,W,0.03,225.97,130415,,,D*73", TSentenceKind::RMC},
        {"$GPGGA,202640.000,4404.1306,N,12118.8515,W,2,10,0.98,1127.7,M,-19.6,M,0000,0000*6C", TSentenceKind::GGA},
        {"$GLGGA,020935.000,4404.1351,N,12118.8556,W,1,02,0.9,1123.9,M,-19.6,M,,0000*48", TSentenceKind::GGA},
        {"$GPGLL,4215.07753,N,08811.88592,W,203451.000,A,D*45", TSentenceKind::GLL},
        {"$GPGSA,A,3,20,16,09,03,07,10,23,19,27,30,,,1.64,0.98,1.31*05", TSentenceKind::GPGSA},
        {"$GNGSA,A,3,73,82,,,,,,,,,,,1.8,0.9,1.5*26", TSentenceKind::GNGSA},
        {Nmea("GLGSA,A,3,73,82,,,,,,,,,,,1.8,0.9,1.5"), TSentenceKind::GLGSA},
        {Nmea("GNGSV,1,1,01,07,59,081,24"), TSentenceKind::GNGSV},
        {Nmea("QZGSV,1,1,01,193,59,081,24"), TSentenceKind::QZGSV},
        {"$GPGSV,3,1,12,08,88,068,,07,59,081,24,28,41,187,,05,40,260,*7E", TSentenceKind::GPGSV},
        {"$GLGSV,3,3,10,71,06,339,,81,03,117,27*65", TSentenceKind::GLGSV},
        {"$GPVTG,0.0,T,,M,0.1,N,0.2,K,D*0B", TSentenceKind::VTG},
        {Nmea("GPMSS,55,27,318.0,100,1"), TSentenceKind::MSS},
        {Nmea("PVZR,245,1,90,0,0,1,2,3,0,0,1"), TSentenceKind::PVZ},
        {Nmea("PLTTQ,1"), TSentenceKind::TTQ},   // an earlier entry wins over "PLT"
        {Nmea("PLTXX,1"), TSentenceKind::PLT},
        {Nmea("PVZGGA,1"), TSentenceKind::GGA},  // "GGA" anywhere beats "PVZ"
        // Not identified:
        {"$GPZDA,202640.000,13,04,2015,,*54", TSentenceKind::NIL},
        {Nmea("BDGSV,1,1,01,07,59,081,24"), TSentenceKind::NIL},
        {"$PMTK001,-1,0*1F", TSentenceKind::NIL},
        {"$GPRMC,202640.000,A,4404.1306,N,12118.8515,W,0.03,225.97,130415,,,D*74", TSentenceKind::NIL},
        {"$GPGSV,3,1,12,08,88,068,,07,59,081,24,28,41,187,,05,40,260,*7e", TSentenceKind::NIL},   // lower-case checksum
        {"$GLGSV,3,2,10,80,30,251,,88,24,068,23,87,19,015,17,68,07,177,*6c", TSentenceKind::NIL},
        {"GPRMC,,*4B", TSentenceKind::NIL},
        {"", TSentenceKind::NIL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Feed(c.sentence), c.kind) << c.sentence;
}

TEST(SentenceKindOf, ListingColourLookupHasNoValidityCheck)
{
    const struct {
        std::string_view line;
        TSentenceKind kind;
    } cases[] = {
        {"  <$PMTK101*32>", TSentenceKind::Echo},
        {"  <$GPGGA>", TSentenceKind::Echo},   // the echo mark wins over everything
        {"$GPGGA,1,2", TSentenceKind::GGA},
        {"$GPRMC garbage", TSentenceKind::RMC},
        {"$GNGSV,3,1", TSentenceKind::GNGSV},
        {"$GPGSV,3,1", TSentenceKind::GPGSV},
        {"$BDGSV,3,1", TSentenceKind::NIL},
        {"$PMTK001,604,3*32", TSentenceKind::NIL},
        {"$PVZR,GGA", TSentenceKind::GGA},
        {"RM", TSentenceKind::NIL},
        {"NIL", TSentenceKind::NIL},   // entry 0 is never matched
        {"", TSentenceKind::NIL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SentenceKindOf(c.line), c.kind) << c.line;

    const struct {
        std::string_view line;
        TTmcSentenceKind kind;
    } tmc[] = {
        {"  <$PLTTUNE,9750>", TTmcSentenceKind::Echo},
        {"$PLTRTR,1*00", TTmcSentenceKind::RTR},
        {"$PLTTTQ,1", TTmcSentenceKind::TTQ},
        {"$PLTTTM,TTQ", TTmcSentenceKind::TTM},   // table order, not position
        {"$PVZR,245", TTmcSentenceKind::PVZ},
        {"$GPGGA,1", TTmcSentenceKind::NIL},
    };
    for (const auto& c : tmc)
        EXPECT_EQ(TmcLineKindOf(c.line), c.kind) << c.line;
}

TEST_F(Decoder, Gga)
{
    const std::string real = "$GPGGA,202640.000,4404.1306,N,12118.8515,W,2,10,0.98,1127.7,M,-19.6,M,0000,0000*6C";
    ASSERT_EQ(Feed(real), TSentenceKind::GGA);
    const TGgaRecord& g = nmea.Gga;
    EXPECT_EQ(g.Time.Hour, 20);
    EXPECT_EQ(g.Time.Minute, 26);
    EXPECT_DOUBLE_EQ(g.Time.Second, 40.0);
    EXPECT_DOUBLE_EQ(g.Latitude, 44 + 4.1306 / 60);
    EXPECT_EQ(g.LatHemisphere, 'N');
    EXPECT_DOUBLE_EQ(g.Longitude, -(121 + 18.8515 / 60));
    EXPECT_EQ(g.LonHemisphere, 'W');
    EXPECT_EQ(g.FixQuality, 2);
    EXPECT_EQ(g.SatellitesUsed, 10);
    EXPECT_DOUBLE_EQ(g.Hdop, 0.98);
    EXPECT_FLOAT_EQ(nmea.HdopValue, 0.98f);
    EXPECT_DOUBLE_EQ(g.Altitude, 1127.7);
    EXPECT_DOUBLE_EQ(g.GeoidSeparation, -19.6);
    EXPECT_EQ(g.RawText, real);
    EXPECT_TRUE(nmea.FixValid);
    EXPECT_EQ(nmea.LastUtcText, "202640.000");

    // The last field ends at the checksum; the DGPS age is read.
    Feed(Nmea("GPGGA,081412.00,5541.1956,N,03737.2877,E,2,5,4.87,66.2,M,14.5,M,3.5,0042"));
    EXPECT_DOUBLE_EQ(nmea.Gga.DgpsAge, 3.5);
    EXPECT_EQ(nmea.Gga.DgpsStation, 42);
    EXPECT_DOUBLE_EQ(nmea.Gga.Time.Second, 12.0);   // nine characters are accepted too
}

TEST_F(Decoder, GgaEdgeCases)
{
    // Fix quality 0: no fix, and the computer's clock stands in for UTC.
    nmea.FixValid = true;
    Feed(Nmea("GPGGA,202640.000,4404.1306,N,12118.8515,W,0,00,,,M,,M,,"));
    EXPECT_FALSE(nmea.FixValid);
    EXPECT_EQ(nmea.LastUtcText, "120000");
    EXPECT_DOUBLE_EQ(nmea.Gga.Latitude, 44 + 4.1306 / 60);   // the rest is still decoded

    // One field missing: 14 separators leave only RawText, and the fix alone.
    nmea.FixValid = true;
    const std::string short14 = Nmea("GPGGA,202640.000,4404.1306,N,12118.8515,W,1,10,0.98,1127.7,M,-19.6,M,0000");
    EXPECT_EQ(Feed(short14), TSentenceKind::GGA);
    EXPECT_EQ(nmea.Gga.RawText, short14);
    EXPECT_EQ(nmea.Gga.Latitude, 0.0);
    EXPECT_EQ(nmea.Gga.FixQuality, 0);
    EXPECT_EQ(nmea.Gga.Time.Hour, 0);
    EXPECT_TRUE(nmea.FixValid);

    // No hemisphere letters: both coordinates negative. A time without
    // fraction (six characters) is not read; neither is a two-digit quality.
    Feed(Nmea("GPGGA,202640,4404.1306,,12118.8515,,11,10,0.98,1127.7,M,-19.6,M,,"));
    EXPECT_DOUBLE_EQ(nmea.Gga.Latitude, -(44 + 4.1306 / 60));
    EXPECT_DOUBLE_EQ(nmea.Gga.Longitude, -(121 + 18.8515 / 60));
    EXPECT_EQ(nmea.Gga.LatHemisphere, '\0');
    EXPECT_EQ(nmea.Gga.Time.Hour, 0);
    EXPECT_EQ(nmea.Gga.FixQuality, 0);
    EXPECT_FALSE(nmea.FixValid);

    // RawText holds at most 100 characters.
    const std::string longGga =
        Nmea("GPGGA,202640.000,4404.130600000000000000000000,N,12118.851500000000000000000000,W,1,10,0.98,1127.7,M,-19.6,M,,");
    ASSERT_GT(longGga.size(), 100u);
    Feed(longGga);
    EXPECT_EQ(nmea.Gga.RawText, longGga.substr(0, 100));
    EXPECT_DOUBLE_EQ(nmea.Gga.Latitude, 44 + 4.1306 / 60);
}

TEST_F(Decoder, Rmc)
{
    const struct {
        std::string sentence;
        bool fixValid;
        char status, mode;
        double latitude, longitude, speed, course;
        int year, month, day;
        std::string lastUtc;
    } cases[] = {
        {"$GPRMC,030719.000,A,3747.0873,S,17518.8938,E,0.69,181.39,311214,,,A*7D", true, 'A', 'A',
         -(37 + 47.0873 / 60), 175 + 18.8938 / 60, 0.69, 181.39, 14, 12, 31, "030719.000"},
        // Twelve separators: no mode field.
        {Nmea("GPRMC,030719.000,A,3747.0873,N,17518.8938,W,0.69,,311214,,"), true, 'A', ' ',
         37 + 47.0873 / 60, -(175 + 18.8938 / 60), 0.69, 10000, 14, 12, 31, "030719.000"},
        // Everything empty but status and mode.
        {Nmea("GPRMC,,V,,,,,,,,,,N"), false, 'V', 'N', 0, 0, 0, 10000, 0, 0, 0, "120000"},
        // A date that is not six characters is not read.
        {Nmea("GPRMC,030719.000,V,,,,,,,31122014,,,N"), false, 'V', 'N', 0, 0, 0, 10000, 0, 0, 0, "120000"},
    };
    for (const auto& c : cases) {
        nmea.FixValid = !c.fixValid;
        ASSERT_EQ(Feed(c.sentence), TSentenceKind::RMC) << c.sentence;
        const TRmcRecord& r = nmea.Rmc;
        EXPECT_EQ(nmea.FixValid, c.fixValid) << c.sentence;
        EXPECT_EQ(r.Status, c.status) << c.sentence;
        EXPECT_EQ(r.Mode, c.mode) << c.sentence;
        EXPECT_DOUBLE_EQ(r.Latitude, c.latitude) << c.sentence;
        EXPECT_DOUBLE_EQ(r.Longitude, c.longitude) << c.sentence;
        EXPECT_DOUBLE_EQ(r.SpeedKnots, c.speed) << c.sentence;
        EXPECT_DOUBLE_EQ(r.Course, c.course) << c.sentence;
        EXPECT_EQ(r.Date.Year, c.year) << c.sentence;
        EXPECT_EQ(r.Date.Month, c.month) << c.sentence;
        EXPECT_EQ(r.Date.Day, c.day) << c.sentence;
        EXPECT_EQ(nmea.LastUtcText, c.lastUtc) << c.sentence;
        EXPECT_EQ(r.RawText, c.sentence);
    }

    // Variation and its direction, which ends at the checksum.
    Feed(Nmea("GPRMC,225446.00,A,4916.45,N,12311.12,W,000.5,054.7,191194,020.3,E"));
    EXPECT_DOUBLE_EQ(nmea.Rmc.MagneticVariation, 20.3);
    EXPECT_EQ(nmea.Rmc.VariationDirection, 'E');
    EXPECT_EQ(nmea.Rmc.Mode, ' ');

    // A wrong separator count keeps only RawText, the fix stays as it was.
    nmea.FixValid = true;
    const std::string wrong = Nmea("GPRMC,030719.000,V,3747.0873,S,17518.8938,E,0.69,181.39,311214,,,A,X");
    Feed(wrong);
    EXPECT_EQ(nmea.Rmc.Status, '\0');
    EXPECT_EQ(nmea.Rmc.Latitude, 0.0);
    EXPECT_EQ(nmea.Rmc.RawText, wrong);
    EXPECT_TRUE(nmea.FixValid);
}

TEST_F(Decoder, GllAndVtg)
{
    // Eight separators: field 7 is the status.
    Feed("$GPGLL,4215.07753,N,08811.88592,W,203451.000,A,D*45");
    EXPECT_DOUBLE_EQ(nmea.Gll.Latitude, 42 + 15.07753 / 60);
    EXPECT_DOUBLE_EQ(nmea.Gll.Longitude, -(88 + 11.88592 / 60));
    EXPECT_EQ(nmea.Gll.Time.Minute, 34);
    EXPECT_EQ(nmea.Gll.Status, 'A');
    EXPECT_TRUE(nmea.FixValid);
    EXPECT_EQ(nmea.LastUtcText, "203451.000");

    Feed(Nmea("GPGLL,4215.07753,N,08811.88592,W,203451.000,V,N"));
    EXPECT_FALSE(nmea.FixValid);
    EXPECT_EQ(nmea.LastUtcText, "120000");

    // Seven separators: the time is the last field and the fix is left alone.
    nmea.FixValid = true;
    Feed(Nmea("GPGLL,4215.07753,S,08811.88592,E,203451.000,A"));
    EXPECT_DOUBLE_EQ(nmea.Gll.Latitude, -(42 + 15.07753 / 60));
    EXPECT_EQ(nmea.Gll.Time.Second, 51.0);
    EXPECT_EQ(nmea.Gll.Status, ' ');
    EXPECT_EQ(nmea.LastUtcText, "203451.000");
    EXPECT_TRUE(nmea.FixValid);

    const struct {
        std::string sentence;
        double courseTrue, courseMagnetic, knots, kmh;
        char mode;
    } vtg[] = {
        {"$GPVTG,0.0,T,,M,0.1,N,0.2,K,D*0B", 0.0, 0, 0.1, 0.2, 'D'},
        {Nmea("GPVTG,,T,,M,0.1,N,0.2,K,N"), 10000, 0, 0.1, 0.2, 'N'},
        {Nmea("GPVTG,054.7,T,034.4,M,005.5,N,010.2,K"), 54.7, 34.4, 5.5, 10.2, ' '},
        {Nmea("GPVTG,054.7,T,034.4,M,005.5,N"), 0, 0, 0, 0, ' '},   // wrong count
    };
    for (const auto& c : vtg) {
        ASSERT_EQ(Feed(c.sentence), TSentenceKind::VTG);
        EXPECT_DOUBLE_EQ(nmea.Vtg.CourseTrue, c.courseTrue) << c.sentence;
        EXPECT_DOUBLE_EQ(nmea.Vtg.CourseMagnetic, c.courseMagnetic) << c.sentence;
        EXPECT_DOUBLE_EQ(nmea.Vtg.SpeedKnots, c.knots) << c.sentence;
        EXPECT_DOUBLE_EQ(nmea.Vtg.SpeedKmh, c.kmh) << c.sentence;
        EXPECT_EQ(nmea.Vtg.Mode, c.mode) << c.sentence;
        EXPECT_EQ(nmea.Vtg.RawText, c.sentence);
    }

    const std::string mss = Nmea("GPMSS,55,27,318.0,100,1");
    Feed(mss);
    EXPECT_EQ(nmea.Mss.RawText, mss);
}

TEST_F(Decoder, GsaMergesConsecutiveSentencesOfOneKind)
{
    const std::string first = Nmea("GNGSA,A,3,01,02,03,04,05,06,07,08,09,10,11,12,1.8,0.9,1.5");
    const std::string second = Nmea("GNGSA,M,2,65,66,67,68,69,,,,,,,,9.9,9.9,9.9");
    Feed(first);
    EXPECT_FALSE(nmea.RepeatedGsa);
    Feed(second);
    EXPECT_TRUE(nmea.RepeatedGsa);
    const TGsaRecord& g = nmea.Gsa;
    EXPECT_EQ(g.PrnCount, 17);
    EXPECT_EQ(nmea.GsaPrnCount, 17);
    EXPECT_EQ(g.Prns[11], 12);
    EXPECT_EQ(g.Prns[12], 65);
    EXPECT_EQ(g.Prns[16], 69);
    EXPECT_EQ(g.Prns[17], 0);
    // Mode, fix type and DOPs are those of the first sentence; RawText the last.
    EXPECT_EQ(g.Mode, 'A');
    EXPECT_EQ(g.FixType, 3);
    EXPECT_DOUBLE_EQ(g.Pdop, 1.8);
    EXPECT_DOUBLE_EQ(g.Vdop, 1.5);
    EXPECT_FLOAT_EQ(nmea.PdopValue, 1.8f);
    EXPECT_EQ(nmea.GsaModeText, "A");
    EXPECT_TRUE(nmea.FixValid);
    EXPECT_EQ(g.RawText, second);

    // Another kind starts a new record.
    Feed(Nmea("GPGSA,A,2,20,16,,,,,,,,,,,1.64,0.98,1.31"));
    Feed("$GNGSA,A,3,73,82,,,,,,,,,,,1.8,0.9,1.5*26");
    EXPECT_FALSE(nmea.RepeatedGsa);
    EXPECT_EQ(nmea.Gsa.PrnCount, 2);
    EXPECT_EQ(nmea.Gsa.Prns[0], 73);
    EXPECT_EQ(nmea.Gsa.Prns[2], 0);

    // Fix type 1 is no fix.
    Feed(Nmea("GPGSA,A,1,,,,,,,,,,,,,,,"));
    EXPECT_FALSE(nmea.FixValid);
    EXPECT_EQ(nmea.GsaFixType, 1);
    EXPECT_EQ(nmea.Gsa.PrnCount, 0);

    // A wrong separator count leaves the record as it was.
    Feed(Nmea("GPGSA,A,3,20,16,1.64,0.98,1.31"));
    EXPECT_EQ(nmea.Gsa.FixType, 1);

    // Three full sentences: slots beyond 32 are not written.
    const std::string twelve = Nmea("GLGSA,A,3,65,66,67,68,69,70,71,72,73,74,75,76,1.0,1.0,1.0");
    FeedAll({"$GPVTG,0.0,T,,M,0.1,N,0.2,K,D*0B", twelve, twelve, twelve});
    EXPECT_EQ(nmea.Gsa.PrnCount, 36);
    EXPECT_EQ(nmea.Gsa.Prns[31], 72);
}

TEST_F(Decoder, GsvMergesTalkerGroupsOfOneEpoch)
{
    FeedAll({
        "$GPVTG,0.0,T,,M,0.1,N,0.2,K,D*0B",
        Nmea("GPGSV,3,1,10,01,10,100,30,02,20,200,31,03,30,300,32,04,40,040,33"),
        Nmea("GPGSV,3,2,10,05,50,050,34,06,60,060,35,07,70,070,36,08,80,080,37"),
        Nmea("GPGSV,3,3,10,09,09,090,38,33,10,100,39"),
    });
    EXPECT_EQ(nmea.Gsv.GroupState, GsvGroupComplete);
    EXPECT_EQ(nmea.SatBase, 10);
    FeedAll({
        Nmea("GLGSV,2,1,07,65,11,110,40,66,12,120,41,67,13,130,42,68,14,140,43"),
        Nmea("GLGSV,2,2,07,69,15,150,44,70,16,160,45,71,17,170,46"),
    });
    const TGsvRecord& g = nmea.Gsv;
    EXPECT_EQ(SatellitePrns().size(), 17u);
    EXPECT_EQ(g.InView, 17);
    EXPECT_EQ(g.GroupState, GsvGroupComplete);
    EXPECT_EQ(g.Talker, 'L');
    EXPECT_EQ(g.TotalMessages, 2);
    EXPECT_EQ(g.MessageNumber, 2);
    EXPECT_EQ((nmea.FirstSatIndex), (std::array<int, 4>{1, 10, 11, 0}));
    EXPECT_EQ(g.Satellites[10].Prn, 65);
    EXPECT_EQ(g.Satellites[16].Prn, 71);
    EXPECT_EQ(g.Satellites[16].Elevation, 17);
    EXPECT_EQ(g.Satellites[16].Azimuth, 170);
    EXPECT_EQ(g.Satellites[16].Snr, 46);   // the last SNR is read up to the "*"
    EXPECT_EQ(nmea.SatBase, 17);

    // The next non-GSV sentence ends the epoch: the next group starts afresh.
    FeedAll({"$GPVTG,0.0,T,,M,0.1,N,0.2,K,D*0B", Nmea("QZGSV,1,1,01,193,45,180,30")});
    EXPECT_EQ(SatellitePrns(), std::vector<int>{193});
    EXPECT_EQ(nmea.Gsv.InView, 1);
    EXPECT_EQ(nmea.Gsv.Talker, 'Z');
    EXPECT_EQ((nmea.FirstSatIndex), (std::array<int, 4>{0, 0, 0, 1}));
}

TEST_F(Decoder, GsvFromRealCapture)
{
    FeedAll({
        "$GPGGA,203452.000,4215.07755,N,08811.88588,W,2,15,0.6,233.47,M,-34.1,M,,*50",
        "$GPGSV,3,1,12,08,88,068,,07,59,081,24,28,41,187,,05,40,260,*7E",
        "$GPGSV,3,2,12,26,36,297,,03,27,059,14,19,24,073,16,27,19,040,23*7C",
        "$GPGSV,3,3,12,10,19,202,,13,15,129,23,21,06,346,,15,04,307,*7E",
        "$GLGSV,3,1,10,79,81,336,,69,50,211,,70,47,307,,78,33,058,*6D",
        "$GLGSV,3,2,10,80,30,251,,88,24,068,23,87,19,015,17,68,07,177,*6C",
        "$GLGSV,3,3,10,71,06,339,,81,03,117,27*65",
    });
    EXPECT_EQ(SatellitePrns(), (std::vector<int>{8, 7, 28, 5, 26, 3, 19, 27, 10, 13, 21, 15, 79, 69, 70, 78, 80, 88,
                                                 87, 68, 71, 81}));
    EXPECT_EQ(nmea.Gsv.InView, 22);
    EXPECT_EQ(nmea.FirstSatIndex[2], 13);
    EXPECT_EQ(nmea.Gsv.Satellites[0].Snr, 0);   // empty SNR
    EXPECT_EQ(nmea.Gsv.Satellites[1].Snr, 24);
    EXPECT_EQ(nmea.Gsv.Satellites[21].Snr, 27);
}

TEST_F(Decoder, GsvCountsBeyondTheirFieldsAreRejected)
{
    struct Case {
        const char* name;
        std::string sentence;
    };
    const Case cases[] = {
        {"another talker claims 2147483647 in view", "$GLGSV,1,1,2147483647,65,40,083,46*51"},
        {"in view above 255", Nmea("GLGSV,1,1,256,65,40,083,46")},
        {"negative in view", Nmea("GLGSV,1,1,-1,65,40,083,46")},
        {"message count above 255", Nmea("GLGSV,2147483647,1,01,65,40,083,46")},
        {"message number above 255", Nmea("GLGSV,1,2147483647,01,65,40,083,46")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FeedAll({"$GPVTG,0.0,T,,M,0.1,N,0.2,K,D*0B", "$GPGSV,1,1,1,01,40,083,46*74"});
        ASSERT_EQ(nmea.Gsv.GroupState, GsvGroupComplete);
        EXPECT_EQ(Feed(c.sentence), TSentenceKind::GLGSV);
        EXPECT_EQ(nmea.Gsv.InView, 1);
        EXPECT_EQ(SatellitePrns(), std::vector<int>{1});
        EXPECT_EQ(nmea.Gsv.RawText, "$GPGSV,1,1,1,01,40,083,46*74");
    }
    // Talkers of one epoch that together claim more than the field holds
    // give the most it holds, not a wrapped-around count.
    FeedAll({"$GPVTG,0.0,T,,M,0.1,N,0.2,K,D*0B", Nmea("GPGSV,1,1,02,01,40,083,46,02,30,100,40"),
             Nmea("GLGSV,1,1,255,65,40,083,46")});
    EXPECT_EQ(nmea.Gsv.InView, 255);
}

TEST_F(Decoder, GsvRejections)
{
    // No satellites in view: the group is complete at once.
    FeedAll({"$GPVTG,0.0,T,,M,0.1,N,0.2,K,D*0B", "$GPGSV,1,1,00*79"});
    EXPECT_EQ(nmea.Gsv.GroupState, GsvGroupComplete);
    EXPECT_TRUE(SatellitePrns().empty());
    EXPECT_EQ(nmea.Gsv.RawText, "$GPGSV,1,1,00*79");

    // Message 2 without message 1 is rejected.
    nmea.ResetRecords();
    const std::string second = Nmea("GPGSV,2,2,05,05,50,050,34");
    EXPECT_EQ(Feed(second), TSentenceKind::GPGSV);
    EXPECT_TRUE(SatellitePrns().empty());
    EXPECT_EQ(nmea.Gsv.RawText, "");

    // Message 3 after message 1 is rejected; the group stays in progress.
    FeedAll({Nmea("GPGSV,3,1,09,01,10,100,30,02,20,200,31,03,30,300,32,04,40,040,33"),
             Nmea("GPGSV,3,3,09,09,09,090,38")});
    EXPECT_EQ(SatellitePrns().size(), 4u);
    EXPECT_EQ(nmea.Gsv.GroupState, GsvGroupRunning);

    // A PRN that is not a number ends the sentence; the satellites before it stay.
    FeedAll({"$GPVTG,0.0,T,,M,0.1,N,0.2,K,D*0B", Nmea("GPGSV,1,1,03,01,10,100,30,X,20,200,31,03,30,300,32")});
    EXPECT_EQ(SatellitePrns(), std::vector<int>{1});
    EXPECT_EQ(nmea.Gsv.GroupState, GsvGroupBegun);

    // Numbers that stop at another character keep the digits before it.
    FeedAll({"$GPVTG,0.0,T,,M,0.1,N,0.2,K,D*0B", Nmea("GPGSV,1,1,01,07,5x,081,2*4")});
    EXPECT_EQ(SatellitePrns(), std::vector<int>{7});
    EXPECT_EQ(nmea.Gsv.Satellites[0].Elevation, 5);
    EXPECT_EQ(nmea.Gsv.Satellites[0].Snr, 2);

    // Header fields that are not numbers, or fewer than four separators: unchanged.
    for (const std::string& bad : {Nmea("GPGSV,1,X,01,07,59,081,24"), Nmea("GPGSV,1,1"), Nmea("GPGSV,1,0,01,07,59,081,24")}) {
        Feed(bad);
        EXPECT_EQ(SatellitePrns(), std::vector<int>{7}) << bad;
    }

    // Slots above 32 stop the decode.
    std::vector<std::string> many = {"$GPVTG,0.0,T,,M,0.1,N,0.2,K,D*0B"};
    for (int m = 1; m <= 9; ++m)
        many.push_back(Nmea("GPGSV,9," + std::to_string(m) + ",36,1,1,1,1,2,2,2,2,3,3,3,3,4,4,4,4"));
    FeedAll(many);
    EXPECT_EQ(SatellitePrns().size(), 32u);
    EXPECT_EQ(nmea.Gsv.MessageNumber, 9);
    EXPECT_EQ(nmea.Gsv.GroupState, GsvGroupRunning);
}

TEST_F(Decoder, GsvMessageAfterTheFirstContinuesOnlyTheGroupRightBeforeIt)
{
    const std::string vtg = "$GPVTG,0.0,T,,M,0.1,N,0.2,K,D*0B";
    const std::string rmc = "$GPRMC,092750.000,A,5321.6802,N,00630.3372,W,0.02,31.66,280511,,,A*43";
    const std::string gp11 = Nmea("GPGSV,1,1,01,01,10,100,30");
    const std::string gl11 = Nmea("GLGSV,1,1,01,65,10,100,30");
    const std::string gp12 = Nmea("GPGSV,2,1,05,01,10,100,30,02,20,200,31,03,30,300,32,04,40,040,33");
    const std::string gp22 = Nmea("GPGSV,2,2,05,05,50,050,34");
    const std::string gp23 = Nmea("GPGSV,3,2,09,05,50,050,34,06,10,100,30,07,10,100,30,08,10,100,30");
    const std::string gl22 = Nmea("GLGSV,2,2,05,70,50,050,34");
    const struct {
        const char* what;
        std::vector<std::string> sentences;
        std::vector<int> prns;
        int inView;
    } cases[] = {
        {"the next epoch's message 2 without its message 1",
         {vtg, gp11, gl11, rmc, gp23}, {1, 65}, 2},
        {"message 2 after message 1 of the same group", {vtg, gp12, gp22}, {1, 2, 3, 4, 5}, 5},
        {"message 2 after another talker's message 1", {vtg, gp12, gl22}, {1, 2, 3, 4}, 5},
        {"message 2 with another sentence between it and message 1", {vtg, gp12, rmc, gp22}, {1, 2, 3, 4}, 5},
        {"message 2 as the first sentence of all", {gp22}, {}, 0},
    };
    for (const auto& c : cases) {
        nmea.ResetRecords();
        FeedAll(c.sentences);
        EXPECT_EQ(SatellitePrns(), c.prns) << c.what;
        EXPECT_EQ(nmea.Gsv.InView, c.inView) << c.what;
    }
}

TEST_F(Decoder, ResetRecordsStartsAFreshConnection)
{
    FeedAll({
        "$GPGGA,202640.000,4404.1306,N,12118.8515,W,2,10,0.98,1127.7,M,-19.6,M,0000,0000*6C",
        "$GPGSA,A,3,20,16,09,03,07,10,23,19,27,30,,,1.64,0.98,1.31*05",
        Nmea("GPGSV,1,1,02,01,10,100,30,02,20,200,31"),
    });
    nmea.ResetRecords();
    EXPECT_EQ(nmea.Gga.RawText, "");
    EXPECT_EQ(nmea.Gga.Latitude, 0.0);
    EXPECT_EQ(nmea.Gsa.PrnCount, 0);
    EXPECT_EQ(nmea.GsaPrnCount, 0);
    EXPECT_EQ(nmea.GsaFixType, 0);
    EXPECT_TRUE(SatellitePrns().empty());
    EXPECT_EQ(nmea.Rmc.Mode, ' ');

    // The first sentences after the reset do not continue the old ones.
    FeedAll({Nmea("GPGSA,A,3,20,16,,,,,,,,,,,1.64,0.98,1.31"), Nmea("GPGSV,1,1,01,05,10,100,30")});
    EXPECT_EQ(nmea.Gsa.PrnCount, 2);
    EXPECT_EQ(SatellitePrns(), std::vector<int>{5});
    EXPECT_EQ(nmea.Gsv.InView, 1);
}

} // namespace
} // namespace tarvos
