// The map button: the address it opens, through the core as the click does.
#include "presentation/tests/views_fixture.h"
#include "testing/core_access.h"

#include "presentation/web_map.h"

#include <gtest/gtest.h>

using namespace tarvos;
using namespace tarvos::testing;

namespace {

class WebMap : public ::testing::Test, public ViewsFixture {
protected:
    // The collected addresses are cleared first, so a click that opens nothing gives an empty
    // string rather than an earlier address. Only the last address opened is returned.
    std::string click()
    {
        view.urls.clear();
        core->displays().TBGmapClick();
        return view.urls.empty() ? std::string() : view.urls.back();
    }
};

TEST_F(WebMap, OpensTheRmcPositionWithSixDecimalsAndLetters)
{
    struct Case {
        const char* lat;
        const char* lon;
        const char* query;
    };
    // NMEA gives ddmm.mmmm. For example, 2503.72108 is 25 + 3.72108/60 = 25.062018, and 12138.7453
    // is 121 + 38.7453/60 = 121.645755. The south and west case gives 33 + 51/60 = 33.85 and 70 +
    // 30/60 = 70.5, with the sign carried by the letters.
    for (const Case& c : {Case{"2503.72108,N", "12138.7453,E", "q=25.062018+N+121.645755+E&z=18&om=1&t=k"},
                          Case{"3351.0000,S", "07030.0000,W", "q=33.850000+S+70.500000+W&z=18&om=1&t=k"}}) {
        epoch(Nmea(std::string("GPRMC,120000.000,A,") + c.lat + "," + c.lon + ",0.0,0.0,050512,,,A"));
        EXPECT_EQ(click(), std::string("https://maps.google.com/maps?") + c.query);
        // The navigation also keeps the last address it built, which must match the one opened.
        EXPECT_EQ(core->displays().navigation().LastMapAddress, "https://maps.google.com/maps?" + std::string(c.query));
    }
}

TEST_F(WebMap, ACommaDecimalSeparatorStaysOutOfTheAddress)
{
    CoreAccess(*core).Navigation().SetDecimalSeparator(',');
    epoch(Nmea("GPRMC,120000.000,A,2503.72108,N,12138.7453,E,0.0,0.0,050512,,,A"));
    EXPECT_EQ(view.navigation.lbLat, "N 25,0620180\xB0") << "the panel shows the user's separator";
    // The address still uses a point, so a locale comma cannot split the query.
    EXPECT_EQ(click(), "https://maps.google.com/maps?q=25.062018+N+121.645755+E&z=18&om=1&t=k");
}

TEST_F(WebMap, WithoutAFixNothingOpens)
{
    // Status V in an RMC sentence means no valid fix. The button is disabled, and a click opens
    // nothing.
    epoch(Nmea("GPRMC,120000.000,V,,,,,,,050512,,,N"));
    EXPECT_FALSE(view.controls.mapEnabled);
    EXPECT_EQ(click(), "");
}

TEST_F(WebMap, AReceiverWithoutRmcOpensThePositionThePanelShows)
{
    // Only a GGA with fix quality 1 arrives, and the address is built from it.
    epoch(Nmea("GPGGA,120000.000,2503.72108,N,12138.7453,E,1,08,0.90,100.0,M,15.0,M,,"));
    ASSERT_TRUE(view.controls.mapEnabled);
    EXPECT_EQ(click(), "https://maps.google.com/maps?q=25.062018+N+121.645755+E&z=18&om=1&t=k");
}

TEST_F(WebMap, TheServiceIsASettingLimitedToWebAddresses)
{
    struct Case {
        const char* setting;
        const char* base;
    };
    // Blanks are trimmed, and a missing trailing slash is added. An empty setting, any scheme but
    // http or https, an empty host and an inner space all give the default.
    for (const Case& c : {Case{"https://maps.example.org", "https://maps.example.org/"},
                          Case{"  http://10.0.0.5:8080/tiles/ ", "http://10.0.0.5:8080/tiles/"},
                          Case{"", "https://maps.google.com/"}, Case{"file:///etc/passwd", "https://maps.google.com/"},
                          Case{"javascript:alert(1)", "https://maps.google.com/"},
                          Case{"https:///nohost", "https://maps.google.com/"},
                          Case{"https://a b", "https://maps.google.com/"}}) {
        EXPECT_EQ(MapServiceBase(c.setting), c.base) << c.setting;
    }
    core->displays().setMapService("https://maps.example.org");
    epoch(Nmea("GPRMC,120000.000,A,2503.72108,N,12138.7453,E,0.0,0.0,050512,,,A"));
    EXPECT_EQ(click(), "https://maps.example.org/maps?q=25.062018+N+121.645755+E&z=18&om=1&t=k");
}

} // namespace
