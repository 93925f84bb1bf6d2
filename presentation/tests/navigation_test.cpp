// The navigation panel driven as the program drives it: sentences through
// the port, the once-a-second update, the user's clicks on the core.
#include "presentation/tests/views_fixture.h"
#include "testing/core_access.h"

#include "presentation/navigation_panel.h"
#include "testing/fake_clock_setter.h"

#include <gtest/gtest.h>

using namespace tarvos;
using namespace tarvos::testing;

namespace {

// Appended to the expected decimal coordinates and courses. The degrees-minutes-seconds cases
// below write the same byte inline.
const std::string Deg = "\xB0";

// Sentences of one epoch, with the parts the tests vary.
std::string Rmc(const std::string& lat = "2503.7200,N", const std::string& lon = "12133.8220,E",
                const std::string& speedCourse = "10.00,45.0", const std::string& status = "A",
                const std::string& date = "050512", const std::string& time = "123456.789")
{
    // With the defaults the panel shows N 25.0620000 (25° + 3.72'/60) and E 121.5637000 (121° +
    // 33.822'/60). The other defaults are 10 knots at course 45.0, status "A", date 050512 and a
    // variation of 3.1 W. Each position argument is a "value,hemisphere" pair, so callers can flip
    // the hemisphere or pass "10.00," to leave the course empty.
    return Nmea("GPRMC," + time + "," + status + "," + lat + "," + lon + "," + speedCourse + "," + date + ",3.1,W,A");
}
// The default latitude differs from the Rmc (25°) and Gll (24°) defaults, so the shown latitude
// tells which sentence supplied the position.
std::string Gga(const std::string& lat = "2300.0000,N", const std::string& lon = "11900.0000,E",
                const std::string& quality = "1", const std::string& time = "123457.250")
{
    // The fixed fields give 8 satellites, HDOP 0.90, an altitude of 100.0 m and a geoid separation
    // of 15.0 m, which the unit and ellipsoid tests convert.
    return Nmea("GPGGA," + time + "," + lat + "," + lon + "," + quality + ",08,0.90,100.0,M,15.0,M,,");
}
std::string Gll(const std::string& lat = "2400.0000,N", const std::string& lon = "12000.0000,E")
{
    return Nmea("GPGLL," + lat + "," + lon + ",123456.789,A,A");
}
std::string Gsa(const std::string& talker = "GP")
{
    // Fix mode 3 with PDOP 1.50, HDOP 0.80 and VDOP 1.20. The talker lets a test send a "GL" or
    // "GN" GSA instead of a "GP" one.
    return Nmea(talker + "GSA,A,3,01,02,03,04,,,,,,,,,1.50,0.80,1.20");
}
std::string Vtg(const std::string& course = "90.0", const std::string& knots = "20.00")
{
    // Only the true course and the knots are filled in. At the default 20 knots the km/h readout
    // shows 37.0 (20 × 1.852 = 37.04).
    return Nmea("GPVTG," + course + ",T,,M," + knots + ",N,37.04,K,A");
}

class Navigation : public ::testing::Test, public ViewsFixture {
protected:
    // A reference into the view, so a test that compares epochs must copy it first, as "before"
    // and "live" do.
    const NavigationReadouts& shown() const { return view.navigation; }
};

TEST_F(Navigation, PositionComesFromRmcThenGllThenGga)
{
    // RMC comes last in this epoch yet its latitude wins, so the choice depends on sentence type,
    // not on arrival order.
    epoch(Gga(), Gll(), Rmc());
    EXPECT_EQ(shown().lbLat, "N 25.0620000" + Deg);
    EXPECT_EQ(shown().lbLon, "E 121.5637000" + Deg);
    EXPECT_TRUE(shown().fixColour);

    // With RMC gone, GLL's 24° beats GGA's 23° even though GGA is sent first.
    epoch(Gga(), Gll());
    EXPECT_EQ(shown().lbLat, "N 24.0000000" + Deg) << "GLL before GGA";
    epoch(Gga());
    EXPECT_EQ(shown().lbLat, "N 23.0000000" + Deg);
    // The core's stored fix follows the same choice, not only the label.
    EXPECT_EQ(core->displays().navigation().CurrentFix.Latitude, 23.0);
}

TEST_F(Navigation, GnsIsAPositionSourceLikeGga)
{
    // A receiver of several constellations that sends GNS in place of GGA.
    const std::string gns = Nmea("GNGNS,123457.250,2200.0000,S,11800.0000,W,AAN,14,0.70,250.0,15.0,,,V");
    // The GN talker on the GSA matches the combined receiver. No GGA is sent, so altitude,
    // satellite count and time must come from the GNS fields.
    epoch(gns, Gsa("GN"));
    EXPECT_EQ(shown().lbLat, "S 22.0000000" + Deg);
    EXPECT_EQ(shown().lbLon, "W 118.0000000" + Deg);
    EXPECT_EQ(shown().lbAlt, "250.0 m ");
    EXPECT_EQ(shown().lbSVCNT, "14 ");
    EXPECT_TRUE(shown().fixColour);
    EXPECT_EQ(shown().lbGPSTime, std::string(11, ' ') + "12:34:57.250 ") << "its time as a GGA's";

    // With GGA as well, GGA gives altitude and satellites; RMC the position.
    epoch(gns, Gga(), Rmc());
    EXPECT_EQ(shown().lbLat, "N 25.0620000" + Deg);
    EXPECT_EQ(shown().lbAlt, "100.0 m ");
    EXPECT_EQ(shown().lbSVCNT, "8 ");

    // Every constellation without a fix ("N" each) is no fix.
    epoch(Nmea("GNGNS,123458.250,,,,,NNN,00,,,,,,V"));
    // Empty position fields and mode letters "NNN" turn the labels grey.
    EXPECT_FALSE(shown().fixColour);
}

TEST_F(Navigation, AFixWithoutAPositionSentenceSinceTheLastUpdateChangesNothing)
{
    epoch(Gga(), Rmc());
    ASSERT_TRUE(view.controls.mapEnabled);
    const NavigationReadouts before = shown();
    const int shows = view.navigationShown;
    // VTG alone would change the speed, yet nothing in the panel is rewritten. The write counter,
    // every readout and the map button all keep their values.
    epoch(Gsa(), Vtg());   // fix still valid, no RMC, GLL or GGA
    EXPECT_EQ(shown(), before);
    EXPECT_EQ(view.navigationShown, shows);
    EXPECT_TRUE(view.controls.mapEnabled) << "the map button keeps its state";
}

TEST_F(Navigation, ReadoutsAndTheirUnits)
{
    struct Case {
        int unit;
        const char* alt;
        const char* sog;   // 10 knots
    };
    // Unit 0 gives 100 m and 10 × 1.852 = 18.52 → "18.5 Km/H". Unit 1 gives 100 / 0.3048 = 328.1
    // ft and about 11.5 miles an hour. Unit 2 keeps feet for the altitude but shows the 10 knots
    // as they arrive.
    for (const Case& c : {Case{0, "100.0 m ", "18.5 Km/H "}, Case{1, "328.1 ft ", "11.5 Ml/H "},
                          Case{2, "328.1 ft ", "10.0 Knot "}}) {
        SCOPED_TRACE(c.unit);
        core->rgUNITClick(c.unit);
        EXPECT_EQ(view.unit, c.unit);
        epoch(Gga(), Gsa(), Rmc());
        EXPECT_EQ(shown().lbAlt, c.alt);
        EXPECT_EQ(shown().lbSOG, c.sog);
        EXPECT_EQ(shown().lbCOG, "45.0" + Deg);
        EXPECT_EQ(shown().lbFix, "3D ");
        EXPECT_EQ(shown().lbSVCNT, "8 ");
        EXPECT_EQ(shown().lbPDOP, "1.50");
        EXPECT_EQ(shown().lbHDOP, "0.80") << "one HDOP: the GSA's, written after the GGA's";
        EXPECT_EQ(shown().lbVDOP, "1.20");
    }
}

// What engineers read under the rows, each only where the receiver sends it.
std::string GgaWith(const std::string& quality, const std::string& geoid, const std::string& time = "123457.250")
{
    // Only quality, geoid separation and time vary. Altitude stays 100.0 m, so the ellipsoid
    // height is 100 plus the separation.
    return Nmea("GPGGA," + time + ",2300.0000,N,11900.0000,E," + quality + ",08,0.90,100.0,M," + geoid + ",M,,");
}

TEST_F(Navigation, GgaFixQualityInWords)
{
    // "9" has no entry in the panel's wording and leaves the label empty rather than keeping the
    // previous case's text.
    const std::pair<const char*, const char*> cases[] = {
        {"1", "GPS"},       {"2", "DGPS"},      {"3", "PPS"},    {"4", "RTK fixed"}, {"5", "RTK float"},
        {"6", "estimated"}, {"7", "manual"},    {"8", "simulator"}, {"9", ""},   // no quality NMEA defines
    };
    for (const auto& [quality, words] : cases) {
        SCOPED_TRACE(quality);
        // Each case follows the previous one, so an empty expectation shows that the label is
        // cleared, not left as it was.
        epoch(GgaWith(quality, "15.0"));
        EXPECT_EQ(shown().lbQuality, words);
    }
}

TEST_F(Navigation, HeightAboveTheEllipsoidIsMeanSeaLevelPlusTheGeoidSeparation)
{
    struct Case {
        int unit;
        const char* geoid;
        const char* shown;
    } const cases[] = {
        {0, "15.0", "ellipsoid 115.0 m"},
        {0, "-30.5", "ellipsoid 69.5 m"},
        {1, "15.0", "ellipsoid 377.3 ft"},   // 115 m in the unit of the altitude row
        {0, "", ""},                          // not sent
        {0, "999.0", ""},                     // no geoid lies so far from the ellipsoid
        {0, "x", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.geoid) + " unit " + std::to_string(c.unit));
        core->rgUNITClick(c.unit);
        // The unit is clicked before the epoch, so the conversion uses the unit chosen for this
        // case.
        epoch(GgaWith("1", c.geoid));
        EXPECT_EQ(shown().lbEllipsoid, c.shown);
    }
}

TEST_F(Navigation, GnsModeLettersGiveTheBestFixOfTheConstellations)
{
    // The strongest mode among the letters decides the wording: R beats A and N, F beats A, D
    // beats A and N, and E alone reads "estimated".
    const std::pair<const char*, const char*> cases[] = {
        {"RAN", "RTK fixed"}, {"AFN", "RTK float"}, {"NAD", "DGPS"}, {"EN", "estimated"},
        {"AX", "GPS"},   // a letter that is no mode counts for nothing
    };
    for (const auto& [letters, words] : cases) {
        SCOPED_TRACE(letters);
        // The altitude of 250.0 plus a separation of −20.0 gives the 230.0 m ellipsoid height that
        // every case expects. Only the mode letters change.
        epoch(Nmea(std::string("GNGNS,123457.250,2200.0000,S,11800.0000,W,") + letters + ",14,0.70,250.0,-20.0,,,V"));
        EXPECT_EQ(shown().lbQuality, words);
        EXPECT_EQ(shown().lbEllipsoid, "ellipsoid 230.0 m");
    }
    // The last case, "AX", leaves the decoder holding its mode with the unrecognised X stored as
    // '?'.
    EXPECT_EQ(decoder.Gns.Mode, "A?");
}

TEST_F(Navigation, GstSigmasInMetres)
{
    struct Case {
        const char* fields;   // latitude, longitude and height sigma
        const char* lat;
        const char* lon;
        const char* height;
    } const cases[] = {
        {"0.81,0.63,1.40", "0.81 m", "0.63 m", "1.40 m"},
        {",,2.5", "", "", "2.50 m"},                          // only what is sent
        {"-1.0,1e9,abc", "", "", ""},                         // out of range or no number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        // The fields before the three sigmas stay fixed. Sigmas print with two decimals ("2.5"
        // becomes "2.50 m"). A negative sigma, 1e9 or text blanks that label.
        epoch(Gga(), Nmea(std::string("GPGST,123457.25,1.2,0.9,0.5,35.0,") + c.fields));
        EXPECT_EQ(shown().lbSigmaLat, c.lat);
        EXPECT_EQ(shown().lbSigmaLon, c.lon);
        EXPECT_EQ(shown().lbSigmaHeight, c.height);
    }
}

TEST_F(Navigation, TimeTheFixHasBeenHeldCountsOnTheReceiversUtc)
{
    epoch(GgaWith("1", "15.0", "235958.000"));
    EXPECT_EQ(shown().lbFixHeld, "00:00:00");
    epoch(GgaWith("1", "15.0", "235959.000"));
    EXPECT_EQ(shown().lbFixHeld, "00:00:01");
    // The fix began at 23:59:58, so at 00:00:01 the count crosses midnight and gives 3 s instead
    // of a negative span.
    epoch(GgaWith("1", "15.0", "000001.000"));
    EXPECT_EQ(shown().lbFixHeld, "00:00:03") << "across midnight";
    // Quality 0 ends the held fix. The next valid GGA starts a new count, whatever its time.
    epoch(GgaWith("0", "15.0", "000002.000"));
    epoch(GgaWith("1", "15.0", "010203.000"));
    EXPECT_EQ(shown().lbFixHeld, "00:00:00") << "a new fix counts from its own start";
}

TEST_F(Navigation, VtgGivesSpeedAndCourseWithoutRmcAndAnEmptyCourseKeepsTheLastOne)
{
    epoch(Gga(), Vtg("90.0", "20.00"));
    EXPECT_EQ(shown().lbSOG, "37.0 Km/H ");
    EXPECT_EQ(shown().lbCOG, "90.0" + Deg);
    // The empty course keeps 90.0 while the speed field is still read.
    epoch(Gga(), Vtg("", "20.00"));
    EXPECT_EQ(shown().lbCOG, "90.0" + Deg);
    // The RMC's 10 knots replace the VTG speed: 10 × 1.852 = 18.52 → "18.5 Km/H".
    epoch(Gga(), Rmc("2503.7200,N", "12133.8220,E", "10.00,"));
    EXPECT_EQ(shown().lbCOG, "90.0" + Deg) << "an empty RMC course field never reaches the label";
    EXPECT_EQ(shown().lbSOG, "18.5 Km/H ");
}

TEST_F(Navigation, GlonassGsaAloneGivesNoDop)
{
    // A GSA from the "GL" talker alone leaves the DOP labels blank. A combined "GN" GSA fills
    // them.
    epoch(Rmc(), Gsa("GL"));
    EXPECT_EQ(shown().lbPDOP, "");
    EXPECT_EQ(shown().lbHDOP, "");
    epoch(Rmc(), Gsa("GN"));
    EXPECT_EQ(shown().lbPDOP, "1.50");
    EXPECT_EQ(shown().lbHDOP, "0.80") << "without GGA the GSA's HDOP";
}

TEST_F(Navigation, FixModeTexts)
{
    // The GSA mode field 1, 2 or 3 selects the text. The RMC keeps the fix valid, so the panel is
    // rewritten each time.
    for (const auto& [mode, text] : {std::pair{"1", "not Fix "}, {"2", "2D "}, {"3", "3D "}}) {
        epoch(Nmea(std::string("GPGSA,A,") + mode + ",01,02,03,04,,,,,,,,,1.50,0.80,1.20"), Rmc());
        EXPECT_EQ(shown().lbFix, text);
    }
}

TEST_F(Navigation, LosingTheFixGreysTheLabelsKeepsTheirTextsAndDisablesTheMap)
{
    epoch(Gga(), Rmc());
    ASSERT_TRUE(shown().fixColour);
    ASSERT_TRUE(view.controls.mapEnabled);
    // While the fix is valid, the map button records a map address. Losing the fix must clear it.
    core->displays().TBGmapClick();
    ASSERT_FALSE(core->displays().navigation().LastMapAddress.empty());
    const std::string lat = shown().lbLat;

    // Only the status changes, to "V", and the position fields stay the same.
    epoch(Rmc("2503.7200,N", "12133.8220,E", "10.00,45.0", "V"));
    EXPECT_FALSE(shown().fixColour);
    EXPECT_EQ(shown().lbLat, lat);
    EXPECT_FALSE(view.controls.mapEnabled);
    EXPECT_TRUE(core->displays().navigation().LastMapAddress.empty());

    // Neither the map nor the clock can be asked for now.
    view.urls.clear();
    core->displays().TBGmapClick();
    EXPECT_TRUE(view.urls.empty());
    // With a fix this double-click would ask about setting the clock, as the ClockSync tests show.
    // Without a fix no prompt appears.
    core->displays().lbGPSTimeDblClick();
    EXPECT_TRUE(prompter.shown.empty());

    // The next valid fix re-enables the map button and the colour with no further action.
    epoch(Gga(), Rmc());
    EXPECT_TRUE(shown().fixColour);
    EXPECT_TRUE(view.controls.mapEnabled);
}

// After a disconnect nothing is live any more: every view keeps its last
// values greyed, as the panel does when the fix is lost, and the receive
// rate reads 0. The next connection shows live values again.
TEST_F(Navigation, DisconnectedViewsAreGreyedAndTheRateReadsZero)
{
    // One GSV listing two satellites, so the bar and sky views have contents whose greying and
    // keeping can be checked.
    const std::string gsv = Nmea("GPGSV,1,1,02,01,40,083,45,02,30,120,38");
    epoch(gsv, Gga(), Rmc());
    epoch(gsv, Gga(), Rmc());
    ASSERT_TRUE(shown().fixColour);
    ASSERT_FALSE(view.satellites.bars.empty());
    ASSERT_FALSE(view.sky.discs.empty());
    ASSERT_TRUE(view.meter.needleVisible);
    ASSERT_NE(view.status[4], " Rx(Bps):0");
    EXPECT_FALSE(view.satellites.greyed);
    EXPECT_FALSE(view.sky.greyed);
    EXPECT_FALSE(view.meter.greyed);
    const NavigationReadouts live = shown();
    const auto bars = view.satellites.bars;
    const auto discs = view.sky.discs;
    const auto counter = view.meter.counter;

    // The port is open from the fixture, so this click closes it. Advancing the fake scheduler by
    // 100 runs the closing before the checks.
    core->TBOpenClick();
    scheduler.advance(100);
    ASSERT_FALSE(core->portConnected());
    EXPECT_FALSE(shown().fixColour);
    EXPECT_EQ(shown().lbLat, live.lbLat);
    EXPECT_EQ(shown().lbSOG, live.lbSOG);
    EXPECT_TRUE(view.satellites.greyed);
    EXPECT_EQ(view.satellites.bars, bars) << "the last values stay";
    EXPECT_TRUE(view.sky.greyed);
    EXPECT_EQ(view.sky.discs, discs);
    EXPECT_TRUE(view.meter.greyed);
    EXPECT_EQ(view.meter.counter, counter);
    // Status slot 4 holds the receive rate.
    EXPECT_EQ(view.status[4], " Rx(Bps):0");

    core->TBOpenClick();
    scheduler.advance(100);
    ASSERT_TRUE(core->portConnected());
    EXPECT_FALSE(view.satellites.greyed);
    EXPECT_FALSE(view.sky.greyed);
    EXPECT_FALSE(view.meter.greyed);
}

TEST(NavigationWithout, NothingIsShownBeforeIdentificationNorForTmcReceivers)
{
    // For both families the same GGA and RMC must leave every readout empty and the map and needle
    // off.
    for (TChipFamily family : {TChipFamily::Unknow, TChipFamily::TMC}) {
        ViewsFixture f(family);
        ASSERT_EQ(f.core->session().family(), family);
        f.epoch(Gga(), Rmc());
        EXPECT_EQ(f.view.navigation.lbLat, "") << TextOf(family);
        EXPECT_EQ(f.view.navigation.lbSOG, "");
        EXPECT_FALSE(f.view.controls.mapEnabled);
        EXPECT_FALSE(f.view.meter.needleVisible);
    }
}

// The most common receiver answers no version query: once identification
// has given up on it, its fix shows as an identified receiver's does.
TEST(NavigationWithout, AReceiverOfNoKnownFamilyShowsItsFixLikeAnIdentifiedOne)
{
    ViewsFixture known(TChipFamily::MTK);
    ViewsFixture unknown(TChipFamily::Unknow);
    // A GGA with an empty fix is sent each second, for at most 15 seconds, until the session
    // reports itself recognised with the family still Unknow.
    for (int second = 0; second < 15 && !unknown.core->session().recognised(); ++second)
        unknown.epoch(Nmea("GPGGA,000002.000,,,,,0,00,,,M,,M,,"));
    ASSERT_TRUE(unknown.core->session().recognised());
    ASSERT_EQ(unknown.core->session().family(), TChipFamily::Unknow);
    // Both fixtures then get identical sentences, so each readout of the unidentified receiver is
    // compared with the MTK one.
    for (ViewsFixture* f : {&known, &unknown})
        f->epoch(Gga(), Rmc(), Gsa());
    const NavigationReadouts& shown = unknown.view.navigation;
    EXPECT_EQ(shown.lbLat, known.view.navigation.lbLat);
    EXPECT_FALSE(shown.lbLat.empty());
    for (const auto& [readout, expected] : {std::pair{shown.lbLon, known.view.navigation.lbLon},
                                            {shown.lbAlt, known.view.navigation.lbAlt},
                                            {shown.lbSOG, known.view.navigation.lbSOG},
                                            {shown.lbCOG, known.view.navigation.lbCOG},
                                            {shown.lbSVCNT, known.view.navigation.lbSVCNT},
                                            {shown.lbFix, known.view.navigation.lbFix},
                                            {shown.lbPDOP, known.view.navigation.lbPDOP},
                                            {shown.lbHDOP, known.view.navigation.lbHDOP}}) {
        EXPECT_FALSE(readout.empty());
        EXPECT_EQ(readout, expected);
    }
    EXPECT_TRUE(shown.fixColour);
    EXPECT_TRUE(unknown.view.controls.mapEnabled);
    EXPECT_TRUE(unknown.view.meter.needleVisible);
    EXPECT_EQ(unknown.view.meter.counter, known.view.meter.counter);
    EXPECT_GT(unknown.view.meter.counter, 0u);
}

TEST_F(Navigation, CoordinateFormats)
{
    struct Case {
        bool dms;
        char letter;
        double value;
        const char* text;
    };
    // A panel of its own, not the fixture's, tests the formatting directly without feeding
    // sentences.
    NavigationPanel panel;
    // The decimal form has seven decimals and the sign moves into the letter. In the other form
    // the degrees are padded to three characters. For 25.0371, 0.0371 × 60 = 2.226 gives 2', and
    // 0.226 × 60 = 13.56 gives 13.560". Each "\xB0" literal ends before the next one, because a
    // following hex digit such as 0, 2 or 3 would otherwise join the escape.
    for (const Case& c : {Case{false, 'N', 25.0371, "N 25.0371000\xB0"}, Case{false, 'W', -121.5637, "W 121.5637000\xB0"},
                          Case{true, 'N', 25.0371, "N  25\xB0" "02'13.560\""},
                          Case{true, 'E', 121.5637, "E 121\xB0" "33'49.320\""},
                          Case{true, 'S', -5.5, "S   5\xB0" "30'0.000\""},
                          // 59.9999 s prints as a whole minute, not as 60.000
                          Case{true, 'N', 10.0 + 59.0 / 60 + 59.99996 / 3600, "N  11\xB0" "00'0.000\""}}) {
        panel.ShowDegMinSec = c.dms;
        EXPECT_EQ(panel.FormatCoordinate(c.letter, c.value), c.text);
    }
    // The separator changes only the decimal mark in the text.
    panel.SetDecimalSeparator(',');
    panel.ShowDegMinSec = false;
    EXPECT_EQ(panel.FormatCoordinate('N', 25.0371), "N 25,0371000\xB0");
}

TEST_F(Navigation, NauticalMilesSwitchToDegreesMinutesSecondsAndTheFormatStays)
{
    epoch(Gga(), Rmc());
    // Choosing nautical units (2) switches the format: 25.062° becomes 25°, 0.062 × 60 = 3.72
    // gives 03', and 0.72 × 60 = 43.2 gives 43.200".
    core->rgUNITClick(2);
    epoch(Gga(), Rmc());
    EXPECT_EQ(shown().lbLat, "N  25\xB0" "03'43.200\"");
    core->rgUNITClick(0);
    epoch(Gga(), Rmc());
    EXPECT_EQ(shown().lbLat, "N  25\xB0" "03'43.200\"") << "back to KM keeps the format";

    // A double-click toggles it and rewrites at once while the fix is valid.
    core->displays().ToggleCoordinateFormat();
    EXPECT_EQ(shown().lbLat, "N 25.0620000" + Deg);
}

TEST_F(Navigation, DoubleClickWithoutAFixTogglesTheFormatForTheNextUpdate)
{
    epoch(Gga(), Rmc());
    epoch(Rmc("2503.7200,N", "12133.8220,E", "10.00,45.0", "V"));
    const std::string lat = shown().lbLat;
    // Without a fix the toggle flips only ShowDegMinSec. The label changes at the next valid
    // update.
    core->displays().ToggleCoordinateFormat();
    EXPECT_EQ(shown().lbLat, lat);
    EXPECT_TRUE(core->displays().navigation().ShowDegMinSec);
    epoch(Gga(), Rmc());
    EXPECT_EQ(shown().lbLat, "N  25\xB0" "03'43.200\"");
}

TEST_F(Navigation, TimeLabelsKeepTheDateOfTheLastRmcAcrossGgas)
{
    // A bias of −480 puts the local labels 8 h after UTC, for example 23:59:59.500 → 07:59:59.500.
    CoreAccess(*core).Navigation().TimeZoneBias = [](DateTime) { return -480; };   // UTC+8
    // A GGA before any RMC: the time behind blanks.
    drain(Gga("2300.0000,N", "11900.0000,E", "1", "235959.500"));
    // Eleven blanks take the place of the date, which no RMC has supplied yet.
    EXPECT_EQ(shown().lbGPSTime, std::string(11, ' ') + "23:59:59.500 ");
    EXPECT_EQ(shown().lbLocalTime, std::string(15, ' ') + "07:59:59.500 ");

    // This RMC supplies the UTC date 2012/05/05. Adding 8 h crosses midnight, so the local date
    // becomes the next day.
    drain(Rmc("2503.7200,N", "12133.8220,E", "10.00,45.0", "A", "050512", "235959.789"));
    EXPECT_EQ(shown().lbGPSTime, "2012/05/05 23:59:59.789 ");
    EXPECT_EQ(shown().lbLocalTime, "2012/05/06 07:59:59.789 ") << "the local date is the next day";
    // The GGA's 00:00:00.250 is past UTC midnight, yet the UTC date stays that of the last RMC and
    // is not advanced.
    drain(Gga("2300.0000,N", "11900.0000,E", "1", "000000.250"));
    EXPECT_EQ(shown().lbGPSTime, "2012/05/05 00:00:00.250 ");
    EXPECT_EQ(shown().lbLocalTime, "2012/05/06 08:00:00.250 ");
}

TEST_F(Navigation, AnRmcWithoutAValidDateShowsItsFieldsAndKeepsTheStampAndLocalTime)
{
    drain(Gga(), Rmc());
    const DateTime stamp = core->displays().navigation().GpsUtcStamp;
    const std::string local = shown().lbLocalTime;
    // An empty date shows as 2000/00/00 with the RMC's time. The stamp and the local label keep
    // their earlier values.
    drain(Rmc("2503.7200,N", "12133.8220,E", "10.00,45.0", "A", "", "101010.000"));
    EXPECT_EQ(shown().lbGPSTime, "2000/00/00 10:10:10.000 ");
    EXPECT_EQ(shown().lbLocalTime, local);
    EXPECT_EQ(core->displays().navigation().GpsUtcStamp, stamp);
    // 31 February is not a valid date either, so the stamp stays unchanged.
    drain(Rmc("2503.7200,N", "12133.8220,E", "10.00,45.0", "A", "310212", "101010.000"));   // 31 February
    EXPECT_EQ(core->displays().navigation().GpsUtcStamp, stamp);
}

TEST_F(Navigation, TimeLabelsStopWhilePausedAndWithoutAFix)
{
    drain(Gga(), Rmc());
    const std::string gps = shown().lbGPSTime;
    // A void status leaves the time label unchanged even though its time differs.
    drain(Rmc("2503.7200,N", "12133.8220,E", "10.00,45.0", "V", "050512", "111111.000"));
    EXPECT_EQ(shown().lbGPSTime, gps);
    // While paused, even a valid RMC does not update the time label.
    core->TBPauseClick(true);
    drain(Rmc("2503.7200,N", "12133.8220,E", "10.00,45.0", "A", "050512", "111111.000"));
    EXPECT_EQ(shown().lbGPSTime, gps);
}

TEST_F(Navigation, SpeedChartIsInKmhWhateverTheUnit)
{
    // Knots are chosen first, so that the km/h values below show the chart ignoring the unit.
    core->rgUNITClick(2);
    epoch(Rmc());
    EXPECT_FALSE(view.speedChart.visible);
    core->displays().ToggleSpeedChart();   // first use: docked, reset, shown
    EXPECT_TRUE(view.speedChart.docked);
    EXPECT_TRUE(view.speedChart.visible);
    EXPECT_EQ(view.speedChart.maxLabel, "Max Speed :0.0 Km/H ");
    // Before any point, the left axis starts at 2.
    EXPECT_EQ(view.speedChart.leftAxisMax, 2);

    epoch(Rmc("2503.7200,N", "12133.8220,E", "10.00,45.0"));
    epoch(Rmc("2503.7200,N", "12133.8220,E", "5.00,45.0"));
    // The newest point sits at index 29 and the one before it at 28: 10 × 1.852 = 18.52 and 5 ×
    // 1.852 = 9.26. The slot before these was never filled and reads 0.
    EXPECT_FLOAT_EQ(view.speedChart.y[28], 18.52f);
    EXPECT_FLOAT_EQ(view.speedChart.y[29], 9.26f);
    EXPECT_FLOAT_EQ(view.speedChart.y[27], 0.0f);
    EXPECT_EQ(view.speedChart.maxLabel, "Max Speed :18.5 Km/H ");
    EXPECT_EQ(view.speedChart.leftAxisMax, 22) << "1.2 x 18.52 rounded, never shrinking";

    core->displays().ToggleSpeedChart();   // hidden: no points are added
    epoch(Rmc("2503.7200,N", "12133.8220,E", "20.00,45.0"));
    EXPECT_FLOAT_EQ(view.speedChart.y[29], 9.26f);
    // The double-click resets only the maximum label, not the points.
    core->displays().lblMaxSpeedDblClick();
    EXPECT_EQ(view.speedChart.maxLabel, "Max Speed :0.0 Km/H ");
}

TEST_F(Navigation, SpeedChartClampsAbsurdSpeedsAsTheMeterDoes)
{
    // 9999 knots is the most either speed view takes: 18518.1 km/h, so the
    // axis reaches 1.2 x that and no further.
    for (const char* speed : {"99999.0", "999999999.0", "1e300"}) {
        SCOPED_TRACE(speed);
        // The chart is toggled a second time when the first toggle hid it, so it is visible in
        // every case. The maximum is then reset, so each case measures its own speed.
        core->displays().ToggleSpeedChart();
        if (!view.speedChart.visible)
            core->displays().ToggleSpeedChart();
        core->displays().lblMaxSpeedDblClick();
        epoch(Rmc("2503.7200,N", "12133.8220,E", std::string(speed) + ",45.0"));
        EXPECT_EQ(view.speedChart.leftAxisMax, 22222);
        // 9999 × 1.852 = 18518.148, shown as 18518.1. The axis is 1.2 × 18518.148 = 22221.8,
        // rounded to 22222.
        EXPECT_FLOAT_EQ(view.speedChart.y[29], static_cast<float>(9999 * 1.852));
        EXPECT_EQ(view.speedChart.maxLabel, "Max Speed :18518.1 Km/H ");
    }
}

TEST_F(Navigation, ClipboardCarriesSignedLongitudeThenLatitude)
{
    // 2502.2260 gives 25 + 2.226/60 = 25.0371. The longitude is printed with eight decimals and
    // the latitude with six, longitude first.
    epoch(Rmc("2502.2260,N", "12133.8220,E"));
    core->displays().CopyPositionToClipboard();
    EXPECT_EQ(view.clipboard, "Lon:121.56370000, Lat:25.037100");
    // The S and W hemispheres become minus signs.
    epoch(Rmc("2502.2260,S", "12133.8220,W"));
    core->displays().CopyPositionToClipboard();
    EXPECT_EQ(view.clipboard, "Lon:-121.56370000, Lat:-25.037100");
}

TEST(CompassNavigation, CompassReceiversShowTheVariationBesideTheCourse)
{
    ViewsFixture f(TChipFamily::CMS);
    ASSERT_EQ(f.core->session().family(), TChipFamily::CMS);
    EXPECT_EQ(f.view.navigation.courseRow, CourseRowMode::Compass) << "set by the identification";
    EXPECT_TRUE(f.view.meter.compassVisible);
    f.epoch(Rmc());
    // The RMC's variation "3.1,W" is shown with a minus sign.
    EXPECT_EQ(f.view.navigation.lbMV, "-3.1");
    EXPECT_EQ(f.view.navigation.lbCOG, "45.0" + Deg);
    // The caption and the left edges of the course, MN and MV columns in the compass layout.
    const CourseRow row = CourseRowFor(CourseRowMode::Compass);
    EXPECT_EQ(row.caption, "COG :");
    EXPECT_EQ(row.cogLeft, 39);
    EXPECT_EQ(row.mnLeft, 110);
    EXPECT_EQ(row.mvLeft, 181);

    // Every resize of the panel for such a receiver sets the course row again.
    EXPECT_EQ(f.core->displays().LayoutNaviPanel(420, 0).courseRow, CourseRowMode::Compass);
    // The core's layout call sets the compass row again, while this free call with these arguments
    // leaves the row unset.
    EXPECT_FALSE(LayoutNaviPanel(420, false, 0, true, false).courseRow.has_value());
}

TEST_F(Navigation, ConnectEmptiesTheLabelsAndResetsChartAndCourseRow)
{
    // The compass row is set by hand, so that the reset on connecting can be seen.
    core->displays().SetCourseRowMode(CourseRowMode::Compass);   // as for a compass receiver
    core->displays().ToggleSpeedChart();
    epoch(Gga(), Rmc());
    ASSERT_FALSE(shown().lbLat.empty());
    core->TBOpenClick();   // disconnect
    scheduler.advance(100);
    core->TBOpenClick();   // connect
    scheduler.advance(100);
    EXPECT_EQ(shown().lbLat, "");
    EXPECT_EQ(shown().lbGPSTime, "");
    EXPECT_EQ(shown().courseRow, CourseRowMode::Plain);
    EXPECT_EQ(view.speedChart.maxLabel, "Max Speed :0.0 Km/H ");
    EXPECT_FALSE(view.meter.needleVisible);
    EXPECT_FALSE(view.meter.courseVisible);
}

TEST(NaviLayout, TallRowsFollowThePanelHeightAndCompactFormsThreeColumns)
{
    // Tall: pitch = height div 10, rows centred in their pitch.
    const NaviLayout tall = LayoutNaviPanel(423, false, 0, true, false);
    // A height of 423 gives a pitch of 42 (423 div 10) and an offset of 12 within it. Tag 17 sits
    // in row 6 at 6 × 42 + 12, and tag 10 in row 9.
    EXPECT_FALSE(tall.compact);
    EXPECT_EQ(tall.byTag[1], (NaviPlacement{3, 12}));
    EXPECT_EQ(tall.byTag[11], (NaviPlacement{101, 12}));
    EXPECT_EQ(tall.byTag[17], (NaviPlacement{128, 6 * 42 + 12}));
    EXPECT_EQ(tall.byTag[19], (NaviPlacement{68, 8 * 42 + 12}));
    EXPECT_EQ(tall.byTag[10], (NaviPlacement{0, 12 + 9 * 42}));
    // With the speed chart docked the read-out part's own height counts.
    EXPECT_EQ(LayoutNaviPanel(423, true, 303, true, false).byTag[2], (NaviPlacement{3, 30 + 6}));
    // A pitch below the row height moves rows up (division toward zero).
    EXPECT_EQ(LayoutNaviPanel(190, false, 0, true, false).byTag[4], (NaviPlacement{3, 3 * 19 + 0}));

    // A height of 182 switches to the compact three-column form, with panel 10 given 65.
    const NaviLayout compact = LayoutNaviPanel(182, false, 0, true, false);
    EXPECT_TRUE(compact.compact);
    EXPECT_EQ(compact.panel10Height, 65);
    EXPECT_EQ(compact.byTag[1], (NaviPlacement{9, 3}));
    EXPECT_EQ(compact.byTag[3], (NaviPlacement{9, 41}));
    EXPECT_EQ(compact.byTag[4], (NaviPlacement{264, 3}));
    EXPECT_EQ(compact.byTag[9], (NaviPlacement{531, 41}));
    EXPECT_EQ(compact.byTag[17], (NaviPlacement{659, 3}));
    EXPECT_EQ(compact.byTag[18], (NaviPlacement{599, 22}));
    EXPECT_FALSE(compact.byTag[10].has_value()) << "the DOP row is not placed";
}

TEST_F(Navigation, LayoutDumpGoesToTheListingWithoutSelectingIt)
{
    CoreAccess(*core).Listing().clear();
    // Each entry passes a control name and two numbers.
    core->Button5Click({{"lblNaviInfo", 3, 1}, {"lbLat", 101, 11}, {"plDOP", 0, 10}});
    const auto& lines = core->listing().lines();
    // One border line, one line per control, nine further lines and a closing line of dots.
    ASSERT_EQ(lines.size(), 1u + 3 + 9 + 1);
    EXPECT_EQ(lines[0], "+---------------------------------+");
    EXPECT_EQ(lines[1], "  (00) [lblNaviInfo]<3>");
    EXPECT_EQ(lines[2], "  (01) [lbLat]<101>");
    // The bracketed 098 is 101 − 3, the difference between the second numbers of lbLat and
    // lblNaviInfo.
    EXPECT_EQ(lines[4], "(003)(101) [098]");
    EXPECT_EQ(lines[5], "(000)(000) [000]");
    EXPECT_EQ(lines.back(), "...................................");
}

// --- the computer's clock --------------------------------------------------

class ClockSync : public Navigation {
protected:
    void SetUp() override
    {
        // The fake setter records each value the core asks for in clock.set. It can be told to
        // refuse, with a reason.
        CoreAccess(*core).setClockSetter(&clock);
        // A valid RMC at 2012-05-05 12:00:00 UTC, against which each clock test measures the value
        // set.
        drain(Gga(), Rmc("2503.7200,N", "12133.8220,E", "10.00,45.0", "A", "050512", "120000.000"));
    }
    FakeClockSetter clock;
};

TEST_F(ClockSync, YesSetsTheClockToGpsTimeAndConfirms)
{
    // The question stays pending until pendingConfirm answers it, instead of being answered at
    // once.
    prompter.answerAtOnce = false;
    core->displays().lbGPSTimeDblClick();
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text, "Do you want to synchronize your PC/NB clock with GPS time ?");
    scheduler.advance(2000);   // the question stays open while data flows
    prompter.pendingConfirm(true);
    ASSERT_EQ(clock.set.size(), 1u);
    // GPS time of the RMC, moved on by the 2 s (and the drain) since it
    // arrived, plus half a second.
    const DateTime rmc = EncodeDateTime(2012, 5, 5, 12, 0, 0.0);
    // The difference in days times 86400 gives seconds: 2 s of scheduler time plus the half second
    // added, within 0.08 s.
    EXPECT_NEAR((clock.set[0] - rmc) * 86400.0, 2.5, 0.08);
    ASSERT_EQ(prompter.shown.size(), 2u);
    EXPECT_EQ(prompter.shown[1].text, "PC/NB clock has been synchronized with GPS time !");
}

TEST_F(ClockSync, ARefusalIsReportedWithItsReason)
{
    // A refusing setter. Its reason must appear in an error box as the second prompt, and no
    // success text may follow.
    clock.ok = false;
    clock.reason = "Interactive authentication required.";
    core->displays().lbGPSTimeDblClick();
    ASSERT_EQ(prompter.shown.size(), 2u);
    EXPECT_EQ(prompter.shown[1].icon, BoxIcon::Error);
    EXPECT_NE(prompter.shown[1].text.find("Interactive authentication required."), std::string::npos);
    EXPECT_FALSE(prompter.showedText("has been synchronized"));
}

TEST_F(ClockSync, NoOrAFixLostWhileAskingSetsNothing)
{
    // A "no" answer sets nothing.
    prompter.confirmAnswers = {false};
    core->displays().lbGPSTimeDblClick();
    EXPECT_TRUE(clock.set.empty());

    prompter.answerAtOnce = false;
    core->displays().lbGPSTimeDblClick();
    // A void RMC while the question is open makes the later "yes" set nothing.
    drain(Rmc("2503.7200,N", "12133.8220,E", "10.00,45.0", "V"));
    prompter.pendingConfirm(true);
    EXPECT_TRUE(clock.set.empty());
    EXPECT_FALSE(prompter.showedText("has been synchronized"));
}

TEST_F(ClockSync, AGgaLastDoesNotTurnTheComputersOwnClockIntoGpsTime)
{
    // After a GGA the stamp others read is the computer's clock; the clock
    // is still set from the GPS time of the last RMC.
    CoreAccess(*core).utcNow() = [] { return EncodeDateTime(2030, 1, 1, 0, 0, 0.0); };
    // After this GGA the core's clock reads 2030, yet the value set stays about half a second
    // after the RMC's 12:00:00. This shows it comes from the RMC's GPS time, not from utcNow.
    drain(Gga());
    core->displays().lbGPSTimeDblClick();
    ASSERT_EQ(clock.set.size(), 1u);
    EXPECT_NEAR((clock.set[0] - EncodeDateTime(2012, 5, 5, 12, 0, 0.0)) * 86400.0, 0.5, 0.2);
}

} // namespace
