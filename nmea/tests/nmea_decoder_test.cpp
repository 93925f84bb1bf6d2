#include "nmea/nmea_decoder.h"

#include "testing/nmea_text.h"
#include "util/helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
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
        // Today's talkers, after the older kinds.
        {Nmea("GAGSV,1,1,01,11,59,081,24,7"), TSentenceKind::GAGSV},
        {Nmea("GBGSV,1,1,01,07,59,081,24,1"), TSentenceKind::GBGSV},
        {"$BDGSV,1,1,03,13,19,043,17,27,38,127,33,37,36,091,24,0*49", TSentenceKind::BDGSV},
        {Nmea("GQGSV,1,1,01,02,59,081,24,1"), TSentenceKind::GQGSV},
        {Nmea("GIGSV,1,1,01,03,59,081,24,1"), TSentenceKind::GIGSV},
        {Nmea("GAGSA,A,3,11,,,,,,,,,,,,1.5,0.9,1.2,3"), TSentenceKind::GAGSA},
        {Nmea("GBGSA,A,3,13,,,,,,,,,,,,1.5,0.9,1.2,4"), TSentenceKind::GBGSA},
        {Nmea("BDGSA,A,3,13,,,,,,,,,,,,1.5,0.9,1.2"), TSentenceKind::BDGSA},
        {Nmea("GQGSA,A,3,02,,,,,,,,,,,,1.5,0.9,1.2,5"), TSentenceKind::GQGSA},
        {Nmea("QZGSA,A,3,193,,,,,,,,,,,,1.5,0.9,1.2"), TSentenceKind::QZGSA},
        {Nmea("GIGSA,A,3,03,,,,,,,,,,,,1.5,0.9,1.2,6"), TSentenceKind::GIGSA},
        {Nmea("GNGNS,014035.00,4332.69262,S,17235.48549,E,RR,13,0.9,25.63,11.24,,"), TSentenceKind::GNS},
        {Nmea("GNGSA,A,3,21,30,46,13,17,51,14,44,15,19,07,01,0.98,0.49,0.84,1"), TSentenceKind::GNGSA},
        // Not identified:
        {"$GPZDA,202640.000,13,04,2015,,*54", TSentenceKind::NIL},
        {Nmea("GNTXT,01,01,02,GNSS OTP=GPS;BDS"), TSentenceKind::NIL},   // "GNS" only with its comma
        {Nmea("GBGSX,1,1,01,07,59,081,24"), TSentenceKind::NIL},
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
        {"$BDGSV,3,1", TSentenceKind::BDGSV},
        {"$GAGSV,3,1", TSentenceKind::GAGSV},
        {"$GNGNS,1", TSentenceKind::GNS},
        {"$GPTXT,GNSS", TSentenceKind::NIL},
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

// A kind text anywhere in a sentence counts, wherever it stands among the
// fields: in the first characters after the sentence name, across any
// boundary of the blocks the line may be read in, or just before the
// checksum. The lowest table entry present wins.
TEST(SentenceKindOf, KindTextAnywhereAmongTheFields)
{
    const std::string fields = "3,1,12,01,05,040,,02,27,123,45,03,30,200,40,04,12,300,33";
    const struct {
        std::string_view text;
        TSentenceKind kind;   // in a GPGSV sentence
    } texts[] = {
        {"  <", TSentenceKind::Echo}, {"RMC", TSentenceKind::RMC}, {"GGA", TSentenceKind::GGA},
        {"GLL", TSentenceKind::GLL},  {"GNGSA", TSentenceKind::GNGSA},
        {"VTG", TSentenceKind::GPGSV},   // after GPGSV in the table
        {"GN", TSentenceKind::GPGSV},    // no text
        {"R,M,C", TSentenceKind::GPGSV},
    };
    for (const auto& t : texts) {
        for (std::size_t at = 0; at <= fields.size(); ++at) {
            const std::string sentence =
                "$GPGSV," + fields.substr(0, at) + std::string(t.text) + fields.substr(at) + "*00";
            EXPECT_EQ(SentenceKindOf(sentence), t.kind) << sentence;
        }
        // With a valid checksum the decoder identifies the same kind.
        const std::string body = "$GPGSV," + fields + "," + std::string(t.text);
        const std::string valid = body + AddChecksum(body);
        TwsNMEA nmea;
        TSentenceKind kind = TSentenceKind::NIL;
        nmea.Identify(valid, kind);
        EXPECT_EQ(kind, t.kind) << valid;
    }
    EXPECT_EQ(SentenceKindOf("$GNGNS,1,2*00"), TSentenceKind::GNS);
    EXPECT_EQ(SentenceKindOf("$PABCD,1,GNS,*00"), TSentenceKind::GNS);
    EXPECT_EQ(SentenceKindOf("$PABCD,1,GNS*00"), TSentenceKind::NIL);   // GNS only with its comma
    EXPECT_EQ(SentenceKindOf("$GPGSV,1,1*RMC"), TSentenceKind::RMC);      // a line with no checksum place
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

TEST_F(Decoder, DecimalFieldsReadExactlyAsWritten)
{
    // The altitude field in every form a receiver may send; each must give
    // the double nearest the written decimal, as a compiler reads it.
    const struct {
        std::string text;
        double value;
    } cases[] = {
        {"1129.913", 1129.913},   {"0.49", 0.49},           {"66", 66.0},
        {"0.1", 0.1},             {"123456.789012345", 123456.789012345},
        {"9007199.254740993", 9007199.254740993},   // 16 digits
        {"-21.350", -21.350},     {".5", 0.5},              {"5.", 5.0},
        {"00000000000000000000.25", 0.25},          {"1e3", 1000.0},
        {"12a", 0.0},             {"", 0.0},                {"1.2.3", 0.0},
    };
    for (const auto& c : cases) {
        Feed(Nmea("GPGGA,202640.000,4404.1306,N,12118.8515,W,1,10,0.98," + c.text + ",M,-19.6,M,,"));
        EXPECT_EQ(nmea.Gga.Altitude, c.value) << c.text;
    }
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
        // NMEA 4.10: the navigational status follows the mode.
        {"$GNRMC,055234.000,A,4739.71890,N,12219.58362,W,0.00,286.35,050826,,,A,V*13", true, 'A', 'A',
         47 + 39.71890 / 60, -(122 + 19.58362 / 60), 0.0, 286.35, 26, 8, 5, "055234.000"},
        {"$GNRMC,014500.00,A,4404.1306024,N,12118.8446777,W,0.013,,231221,,,D,V*04", true, 'A', 'D',
         44 + 4.1306024 / 60, -(121 + 18.8446777 / 60), 0.013, 10000, 21, 12, 23, "014500.00"},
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
        EXPECT_EQ(r.NavStatus, c.sentence.find(",V*") != std::string::npos ? 'V' : ' ') << c.sentence;
    }

    // Variation and its direction, which ends at the checksum.
    Feed(Nmea("GPRMC,225446.00,A,4916.45,N,12311.12,W,000.5,054.7,191194,020.3,E"));
    EXPECT_DOUBLE_EQ(nmea.Rmc.MagneticVariation, 20.3);
    EXPECT_EQ(nmea.Rmc.VariationDirection, 'E');
    EXPECT_EQ(nmea.Rmc.Mode, ' ');

    // A wrong separator count keeps only RawText, the fix stays as it was.
    nmea.FixValid = true;
    const std::string wrong = Nmea("GPRMC,030719.000,V,3747.0873,S,17518.8938,E,0.69,181.39,311214,,,A,V,X");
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

TEST(SatelliteSystem, TalkersNameTheirConstellationGpsAndMixedOnesGoByNumber)
{
    const struct {
        TGnssSystem named;
        int prn;
        TGnssSystem system;
    } cases[] = {
        {TGnssSystem::GPS, 11, TGnssSystem::GPS},
        {TGnssSystem::GPS, 46, TGnssSystem::GPS},        // SBAS under GPS
        {TGnssSystem::GPS, 193, TGnssSystem::QZSS},      // QZSS in a GPS sentence (NMEA 4.10)
        {TGnssSystem::GPS, 70, TGnssSystem::GLONASS},
        {TGnssSystem::GPS, 300, TGnssSystem::GPS},
        {TGnssSystem::Unknown, 5, TGnssSystem::GPS},      // GN: the number decides
        {TGnssSystem::Unknown, 65, TGnssSystem::GLONASS},
        {TGnssSystem::Unknown, 96, TGnssSystem::GLONASS},
        {TGnssSystem::Unknown, 97, TGnssSystem::Unknown},
        {TGnssSystem::Unknown, 200, TGnssSystem::QZSS},
        {TGnssSystem::Unknown, 201, TGnssSystem::BeiDou}, // the older receivers' BeiDou numbers
        {TGnssSystem::Unknown, 263, TGnssSystem::BeiDou},
        {TGnssSystem::Unknown, 0, TGnssSystem::Unknown},
        {TGnssSystem::GLONASS, 5, TGnssSystem::GLONASS},  // a GLONASS talker's slot number
        {TGnssSystem::Galileo, 11, TGnssSystem::Galileo},
        {TGnssSystem::BeiDou, 13, TGnssSystem::BeiDou},
        {TGnssSystem::QZSS, 2, TGnssSystem::QZSS},
        {TGnssSystem::NavIC, 3, TGnssSystem::NavIC},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SatelliteSystem(c.named, c.prn), c.system) << TextOf(c.named) << " " << c.prn;
}

TEST_F(Decoder, GsaSystemIdNamesTheConstellationOfEachSentence)
{
    // The F9P's four GNGSA of one epoch: GPS with SBAS, GLONASS, Galileo, BeiDou.
    FeedAll({
        "$GNGGA,014500.00,4404.1306024,N,12118.8446777,W,2,12,0.49,1129.913,M,-21.350,M,,0278*4C",
        "$GNGSA,A,3,21,30,46,13,17,51,14,44,15,19,07,01,0.98,0.49,0.84,1*0C",
        "$GNGSA,A,3,70,78,82,79,88,81,69,,,,,,0.98,0.49,0.84,2*08",
        "$GNGSA,A,3,13,31,01,09,04,26,21,,,,,,0.98,0.49,0.84,3*08",
        "$GNGSA,A,3,23,34,25,11,12,,,,,,,,0.98,0.49,0.84,4*06",
    });
    const TGsaRecord& g = nmea.Gsa;
    EXPECT_EQ(g.PrnCount, 31);
    EXPECT_EQ(g.SystemId, 4);
    EXPECT_EQ(g.FixType, 3);
    EXPECT_DOUBLE_EQ(g.Pdop, 0.98);
    EXPECT_DOUBLE_EQ(g.Vdop, 0.84);   // not the system ID
    EXPECT_FLOAT_EQ(nmea.VdopValue, 0.84f);
    EXPECT_TRUE(nmea.FixValid);
    const struct {
        int slot;
        int prn;
        TGnssSystem system;
    } slots[] = {
        {1, 21, TGnssSystem::GPS},      {3, 46, TGnssSystem::GPS},     {13, 70, TGnssSystem::GLONASS},
        {20, 13, TGnssSystem::Galileo}, {22, 1, TGnssSystem::Galileo}, {26, 21, TGnssSystem::Galileo},
        {27, 23, TGnssSystem::BeiDou},  {31, 12, TGnssSystem::BeiDou}, {32, 0, TGnssSystem::Unknown},
    };
    for (const auto& c : slots) {
        EXPECT_EQ(g.Prns[static_cast<std::size_t>(c.slot - 1)], c.prn) << "slot " << c.slot;
        EXPECT_EQ(g.Systems[static_cast<std::size_t>(c.slot - 1)], c.system) << "slot " << c.slot;
    }

    // Without a system ID the talker names it; GN and GP go by the numbers.
    FeedAll({"$GPVTG,0.0,T,,M,0.1,N,0.2,K,D*0B", Nmea("GNGSA,A,3,05,70,193,205,,,,,,,,,1.0,1.0,1.0")});
    EXPECT_EQ(nmea.Gsa.SystemId, 0);
    EXPECT_EQ((std::vector<TGnssSystem>(nmea.Gsa.Systems.begin(), nmea.Gsa.Systems.begin() + 4)),
              (std::vector<TGnssSystem>{TGnssSystem::GPS, TGnssSystem::GLONASS, TGnssSystem::QZSS, TGnssSystem::BeiDou}));
    // A system ID that names nothing leaves the talker's.
    FeedAll({"$GPVTG,0.0,T,,M,0.1,N,0.2,K,D*0B", Nmea("GNGSA,A,3,05,,,,,,,,,,,,1.0,1.0,1.0,9")});
    EXPECT_EQ(nmea.Gsa.SystemId, 9);
    EXPECT_EQ(nmea.Gsa.Systems[0], TGnssSystem::GPS);

    // One constellation per talker: GPGSA followed by GBGSA and GAGSA is one
    // record (GPGSA followed by GLGSA stays two, as before).
    FeedAll({"$GPVTG,0.0,T,,M,0.1,N,0.2,K,D*0B", Nmea("GPGSA,A,3,05,07,,,,,,,,,,,2.0,1.0,1.5"),
             Nmea("GBGSA,A,3,05,,,,,,,,,,,,2.0,1.0,1.5"), Nmea("GAGSA,A,3,11,05,,,,,,,,,,,2.0,1.0,1.5")});
    EXPECT_EQ(nmea.Gsa.PrnCount, 5);
    EXPECT_EQ((std::vector<TGnssSystem>(nmea.Gsa.Systems.begin(), nmea.Gsa.Systems.begin() + 5)),
              (std::vector<TGnssSystem>{TGnssSystem::GPS, TGnssSystem::GPS, TGnssSystem::BeiDou, TGnssSystem::Galileo,
                                        TGnssSystem::Galileo}));
    FeedAll({"$GPVTG,0.0,T,,M,0.1,N,0.2,K,D*0B", Nmea("GPGSA,A,3,05,07,,,,,,,,,,,2.0,1.0,1.5"),
             Nmea("GLGSA,A,3,70,,,,,,,,,,,,2.0,1.0,1.5")});
    EXPECT_EQ(nmea.Gsa.PrnCount, 1);

    // More than 32 used satellites are all kept.
    std::vector<std::string> four = {"$GPVTG,0.0,T,,M,0.1,N,0.2,K,D*0B"};
    for (int id = 1; id <= 4; ++id)
        four.push_back(Nmea("GNGSA,A,3,01,02,03,04,05,06,07,08,09,10,11,12,1.0,1.0,1.0," + std::to_string(id)));
    FeedAll(four);
    EXPECT_EQ(nmea.Gsa.PrnCount, 48);
    EXPECT_EQ(nmea.Gsa.Prns[47], 12);
    EXPECT_EQ(nmea.Gsa.Systems[47], TGnssSystem::BeiDou);
}

TEST_F(Decoder, GsvSignalsOfOneSatelliteMakeOneEntry)
{
    // The F9P: GPS on L1 C/A (signal 1) and L2 CL (signal 6), GLONASS on L1 OF
    // (1) and L2 OF (3).
    FeedAll({
        "$GNGSA,A,3,23,34,25,11,12,,,,,,,,0.98,0.49,0.84,4*06",
        "$GPGSV,4,1,13,01,25,070,31,07,13,130,23,13,48,243,32,14,66,049,33,1*64",
        "$GPGSV,4,2,13,15,32,280,35,17,73,154,34,19,49,193,38,21,15,043,20,1*6B",
        "$GPGSV,4,3,13,24,11,310,19,30,41,131,36,44,39,174,35,46,39,191,38,1*69",
        "$GPGSV,4,4,13,51,37,160,37,1*55",
    });
    EXPECT_EQ(nmea.Gsv.InView, 13);
    EXPECT_EQ(nmea.Gsv.SignalId, 1);
    EXPECT_EQ(nmea.Gsv.Satellites[12].Snr, 37);   // a signal ID after the last satellite is not its C/N0
    FeedAll({
        "$GPGSV,2,1,06,01,25,070,37,07,13,130,18,14,66,049,38,15,32,280,37,6*65",
        "$GPGSV,2,2,06,17,73,154,31,30,41,131,28,6*6A",
        "$GLGSV,2,1,08,69,14,237,19,70,23,298,17,78,30,090,41,79,66,019,41,1*77",
        "$GLGSV,2,2,08,81,55,121,37,82,21,172,30,87,02,018,09,88,36,043,36,1*7B",
        "$GLGSV,2,1,06,69,14,237,19,78,30,090,23,79,66,019,31,81,55,121,32,3*71",
        Nmea("GLGSV,2,2,06,82,21,172,31,88,36,043,39,3"),
    });
    const TGsvRecord& g = nmea.Gsv;
    EXPECT_EQ(SatellitePrns(), (std::vector<int>{1, 7, 13, 14, 15, 17, 19, 21, 24, 30, 44, 46, 51, 69, 70, 78, 79, 81,
                                                 82, 87, 88}));
    EXPECT_EQ(g.InView, 21);
    EXPECT_EQ(nmea.SatBase, 21);
    EXPECT_EQ(g.GroupState, GsvGroupComplete);
    const struct {
        int slot;
        int prn;
        TGnssSystem system;
        std::uint16_t signals;
        int snr;
        std::vector<std::pair<int, int>> bySignal;   // signal ID, C/N0
    } cases[] = {
        {1, 1, TGnssSystem::GPS, 0b1000010, 37, {{1, 31}, {6, 37}}},   // the stronger signal shows
        {2, 7, TGnssSystem::GPS, 0b1000010, 23, {{1, 23}, {6, 18}}},
        {3, 13, TGnssSystem::GPS, 0b10, 32, {{1, 32}}},
        {12, 46, TGnssSystem::GPS, 0b10, 38, {{1, 38}}},
        {14, 69, TGnssSystem::GLONASS, 0b1010, 19, {{1, 19}, {3, 19}}},
        {16, 78, TGnssSystem::GLONASS, 0b1010, 41, {{1, 41}, {3, 23}}},
        {21, 88, TGnssSystem::GLONASS, 0b1010, 39, {{1, 36}, {3, 39}}},
    };
    for (const auto& c : cases) {
        const TGsvSatellite& sat = g.Satellites[static_cast<std::size_t>(c.slot - 1)];
        SCOPED_TRACE("slot " + std::to_string(c.slot));
        EXPECT_EQ(sat.Prn, c.prn);
        EXPECT_EQ(sat.System, c.system);
        EXPECT_EQ(sat.Signals, c.signals);
        EXPECT_EQ(sat.Snr, c.snr);
        for (const auto& [signal, cn0] : c.bySignal)
            EXPECT_EQ(sat.SignalSnr[static_cast<std::size_t>(signal)], cn0) << "signal " << signal;
    }
    EXPECT_EQ(g.Satellites[0].Elevation, 25);
    EXPECT_EQ(g.Satellites[0].Azimuth, 70);
    EXPECT_EQ((nmea.FirstSatIndex), (std::array<int, 4>{1, 11, 14, 0}));
}

TEST_F(Decoder, GsvGroupRepeatingItsSatellitesOnASecondSignalInTheLastMessage)
{
    // The in-view count holds each satellite once per signal; the first
    // message lists them (fewer than four though it is not the last), the
    // last one lists them again with only the second signal's C/N0 and ID.
    const struct {
        const char* talker;
        int first, second;   // satellite numbers as the talker sends them
        TGnssSystem system;
    } talkers[] = {
        {"GA", 2, 3, TGnssSystem::Galileo}, {"GP", 2, 3, TGnssSystem::GPS}, {"GL", 65, 66, TGnssSystem::GLONASS},
        {"GB", 2, 3, TGnssSystem::BeiDou},  {"GQ", 2, 3, TGnssSystem::QZSS},
    };
    for (const auto& t : talkers) {
        SCOPED_TRACE(t.talker);
        const std::string a = std::to_string(t.first), b = std::to_string(t.second);
        FeedAll({"$GPVTG,0.0,T,,M,0.1,N,0.2,K,D*0B",
                 Nmea(std::string(t.talker) + "GSV,2,1,04," + a + ",28,167,40," + b + ",69,097,33"),
                 Nmea(std::string(t.talker) + "GSV,2,2,04," + a + ",,,40," + b + ",,,29,1")});
        const TGsvRecord& g = nmea.Gsv;
        EXPECT_EQ(g.GroupState, GsvGroupComplete);
        EXPECT_EQ(SatellitePrns(), (std::vector<int>{t.first, t.second})) << "each satellite once";
        EXPECT_EQ(g.InView, 2);
        const struct {
            int elevation, azimuth, cn0First, cn0Second;
        } expected[] = {{28, 167, 40, 40}, {69, 97, 33, 29}};
        for (std::size_t k = 0; k < 2; ++k) {
            const TGsvSatellite& sat = g.Satellites[k];
            EXPECT_EQ(sat.System, t.system);
            EXPECT_EQ(sat.Elevation, expected[k].elevation) << "from the first message";
            EXPECT_EQ(sat.Azimuth, expected[k].azimuth);
            EXPECT_EQ(sat.Signals, 0b11) << "no signal ID, then signal 1";
            EXPECT_EQ(sat.SignalSnr[0], expected[k].cn0First);
            EXPECT_EQ(sat.SignalSnr[1], expected[k].cn0Second);
            EXPECT_EQ(sat.Snr, std::max(expected[k].cn0First, expected[k].cn0Second));
        }
    }
    // A last message padded with empty satellite blocks ends at the padding;
    // one that lists a satellite the count leaves no room for does not store it.
    FeedAll({"$GPVTG,0.0,T,,M,0.1,N,0.2,K,D*0B", Nmea("GPGSV,2,1,06,01,10,100,30,02,20,200,31,03,30,300,32,04,40,040,33"),
             Nmea("GPGSV,2,2,06,05,50,050,34,06,60,060,35,,,,,,,,")});
    EXPECT_EQ(nmea.Gsv.GroupState, GsvGroupComplete);
    EXPECT_EQ(SatellitePrns(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    FeedAll({"$GPVTG,0.0,T,,M,0.1,N,0.2,K,D*0B", Nmea("GPGSV,1,1,01,01,10,100,30,09,20,200,31")});
    EXPECT_EQ(nmea.Gsv.GroupState, GsvGroupComplete);
    EXPECT_EQ(SatellitePrns(), (std::vector<int>{1}));
}

TEST_F(Decoder, GsvSatelliteRepeatedWithinItsGroupIsOneEntry)
{
    // GPS 5 twice in one group, then GLONASS 65, which no earlier group held.
    FeedAll({"$GPVTG,0.0,T,,M,0.1,N,0.2,K,D*0B", Nmea("GPGSV,1,1,03,05,40,100,30,07,20,200,25,05,40,100,33"),
             Nmea("GLGSV,1,1,01,65,10,300,20")});
    EXPECT_EQ(SatellitePrns(), (std::vector<int>{5, 7, 65}));
    EXPECT_EQ(nmea.Gsv.InView, 3);
    EXPECT_EQ(nmea.Gsv.Satellites[0].Snr, 33);
    EXPECT_EQ(nmea.Gsv.Satellites[2].System, TGnssSystem::GLONASS);

    // A group that starts again before its last message: a satellite its
    // first try had stored stays one entry.
    FeedAll({"$GPVTG,0.0,T,,M,0.1,N,0.2,K,D*0B", Nmea("GPGSV,2,1,05,05,40,100,30,06,20,200,25,07,40,100,33,08,10,10,10"),
             Nmea("GPGSV,1,1,01,08,10,10,12")});
    const std::vector<int> prns = SatellitePrns();
    EXPECT_EQ(std::count(prns.begin(), prns.end(), 8), 1) << ::testing::PrintToString(prns);
}

TEST_F(Decoder, GsvConstellationsKeepTheirOwnNumbers)
{
    // Galileo E11, BeiDou C11, QZSS J2 and GPS 11 are four satellites; the
    // older BD talker is BeiDou too.
    FeedAll({
        "$GPVTG,0.0,T,,M,0.1,N,0.2,K,D*0B",
        Nmea("GPGSV,1,1,02,11,40,100,40,02,10,200,20,1"),
        Nmea("GAGSV,1,1,02,11,50,110,41,02,11,210,21,7"),
        Nmea("GBGSV,1,1,01,11,60,120,42,1"),
        Nmea("BDGSV,1,1,01,11,60,120,44,5"),
        Nmea("GQGSV,1,1,01,02,70,130,43,1"),
        Nmea("GIGSV,1,1,01,02,20,140,30,5"),
        Nmea("GAGSV,1,1,01,11,50,110,39,1"),
    });
    const TGsvRecord& g = nmea.Gsv;
    EXPECT_EQ(g.InView, 7);
    const std::vector<std::pair<TGnssSystem, int>> expected = {
        {TGnssSystem::GPS, 11},    {TGnssSystem::GPS, 2},  {TGnssSystem::Galileo, 11}, {TGnssSystem::Galileo, 2},
        {TGnssSystem::BeiDou, 11}, {TGnssSystem::QZSS, 2}, {TGnssSystem::NavIC, 2},
    };
    std::vector<std::pair<TGnssSystem, int>> got;
    for (const auto& sat : g.Satellites)
        if (sat.Signals != 0)
            got.emplace_back(sat.System, sat.Prn);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(g.Satellites[2].Signals, (1u << 7) | (1u << 1));   // E11 on E5b and E1
    EXPECT_EQ(g.Satellites[2].Snr, 41);
    EXPECT_EQ(g.Satellites[4].Snr, 44);   // BD and GB are one constellation
    // GPS keeps the PRN ranges; the constellations FirstSatIndex has no
    // place for have their own first slots.
    EXPECT_EQ((nmea.FirstSatIndex), (std::array<int, 4>{1, 0, 0, 6}));
    EXPECT_EQ((nmea.FirstSystemIndex), (std::array<int, 3>{3, 5, 7}));
}

TEST_F(Decoder, Gns)
{
    const struct {
        std::string sentence;
        bool fixValid;
        std::string mode;
        char navStatus;
        double latitude, longitude, altitude;
        int used;
        std::string lastUtc;
    } cases[] = {
        {"$GNGNS,014035.00,4332.69262,S,17235.48549,E,RR,13,0.9,25.63,11.24,,*70", true, "RR", ' ',
         -(43 + 32.69262 / 60), 172 + 35.48549 / 60, 25.63, 13, "014035.00"},
        {Nmea("GNGNS,122310.2,3722.425671,N,12258.856215,W,DAAN,14,0.9,1005.543,6.5,,,V"), true, "DAAN", 'V',
         37 + 22.425671 / 60, -(122 + 58.856215 / 60), 1005.543, 14, "122310.2"},
        {Nmea("GNGNS,122310.20,,,,,NNN,00,,,,,,V"), false, "NNN", 'V', 0, 0, 0, 0, "120000"},
        {Nmea("GPGNS,122310.20,,,,,,00,,,,,"), false, "", ' ', 0, 0, 0, 0, "120000"},
    };
    for (const auto& c : cases) {
        nmea.FixValid = !c.fixValid;
        ASSERT_EQ(Feed(c.sentence), TSentenceKind::GNS) << c.sentence;
        const TGnsRecord& r = nmea.Gns;
        EXPECT_EQ(nmea.FixValid, c.fixValid) << c.sentence;
        EXPECT_EQ(r.Mode, c.mode) << c.sentence;
        EXPECT_EQ(r.NavStatus, c.navStatus) << c.sentence;
        EXPECT_DOUBLE_EQ(r.Latitude, c.latitude) << c.sentence;
        EXPECT_DOUBLE_EQ(r.Longitude, c.longitude) << c.sentence;
        EXPECT_DOUBLE_EQ(r.Altitude, c.altitude) << c.sentence;
        EXPECT_EQ(r.SatellitesUsed, c.used) << c.sentence;
        EXPECT_EQ(nmea.LastUtcText, c.lastUtc) << c.sentence;
        EXPECT_EQ(r.RawText, c.sentence);
    }
    EXPECT_DOUBLE_EQ(nmea.Gns.Time.Second, 10.2);
    Feed("$GNGNS,014035.00,4332.69262,S,17235.48549,E,RR,13,0.9,25.63,11.24,,*70");
    EXPECT_DOUBLE_EQ(nmea.Gns.GeoidSeparation, 11.24);
    EXPECT_FLOAT_EQ(nmea.HdopValue, 0.9f);

    // A wrong separator count keeps only RawText and leaves the fix alone.
    nmea.FixValid = true;
    const std::string wrong = Nmea("GNGNS,014035.00,4332.69262,S,17235.48549,E,NN,13,0.9,25.63,11.24");
    Feed(wrong);
    EXPECT_EQ(nmea.Gns.Mode, "");
    EXPECT_EQ(nmea.Gns.Latitude, 0.0);
    EXPECT_EQ(nmea.Gns.RawText, wrong);
    EXPECT_TRUE(nmea.FixValid);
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

    // So does a satellite number the record cannot hold: above 65535 or below
    // zero (cut to 16 bits, 65537 would be satellite 1 again, stored twice).
    for (const char* prn : {"65537", "-5", "2147483647"}) {
        SCOPED_TRACE(prn);
        FeedAll({"$GPVTG,0.0,T,,M,0.1,N,0.2,K,D*0B",
                 Nmea(std::string("GPGSV,1,1,03,01,10,100,30,") + prn + ",20,200,31," + prn + ",30,300,32")});
        EXPECT_EQ(SatellitePrns(), std::vector<int>{1});
    }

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

    // Slots above 64 stop the decode: 68 different satellites, numbered 1-68.
    std::vector<std::string> many = {"$GPVTG,0.0,T,,M,0.1,N,0.2,K,D*0B"};
    for (int m = 1; m <= 17; ++m) {
        std::string body = "GNGSV,17," + std::to_string(m) + ",68";
        for (int k = 1; k <= 4; ++k)
            body += "," + std::to_string(4 * (m - 1) + k) + ",10,100,30";
        many.push_back(Nmea(body));
    }
    FeedAll(many);
    EXPECT_EQ(SatellitePrns().size(), 64u);
    EXPECT_EQ(nmea.Gsv.Satellites[63].Prn, 64);
    EXPECT_EQ(nmea.Gsv.MessageNumber, 17);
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
