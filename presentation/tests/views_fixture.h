// The core with fakes, connected, its stream recognised and its receiver
// identified from its version reply, so that the views are driven the way the
// program drives them: sentences in through the port, time moving on.
#pragma once

#include "testing/core_fixture.h"

#include <string>

namespace tarvos::testing {

struct ViewsFixture : CoreFixture {
    // A version reply of each family the tests need.
    static std::string VersionReply(TChipFamily family)
    {
        switch (family) {
        case TChipFamily::ST:
            return Nmea("PVZTVER,STGG.B1.0.5");
        case TChipFamily::CMS:
            return Nmea("PVZC,201,GSW3.5.0_3.5.00.00-SDK-3EP2.01.CMS_1.02");
        case TChipFamily::TMC:
            return Nmea("PLTCM,V,\"VZTMC_V2.10\",20120312");
        default:
            return Nmea("PMTK705,AXN_3.8_3333_16082200,5632,MC-GG1613,1.0");
        }
    }

    // Family unknow: a receiver that has not answered (yet).
    explicit ViewsFixture(TChipFamily family = TChipFamily::MTK)
    {
        connect();
        // A receiver without a fix: recognised, asked for its version, and
        // its answer names it.
        epoch(Nmea("GPGGA,000000.000,,,,,0,00,,,M,,M,,"));
        if (family == TChipFamily::Unknow) {
            epoch(Nmea("GPGGA,000001.000,,,,,0,00,,,M,,M,,"));
            return;
        }
        epoch(VersionReply(family));
        for (int second = 1; second < 4; ++second)
            epoch(Nmea("GPGGA,00000" + std::to_string(second) + ".000,,,,,0,00,,,M,,M,,"));
    }

    // Sentences (each framed, without line ends) arrive; the drain splits
    // them and then the next once-a-second step updates the navigation
    // panel and the meters.
    template <typename... S>
    void epoch(const S&... sentences)
    {
        std::string bytes;
        ((bytes += sentences + "\r\n"), ...);
        port.inject(bytes);
        scheduler.advance(150);
        const int second = core->session().seconds();
        for (int i = 0; i < 200 && core->session().seconds() == second; ++i)
            scheduler.advance(10);
    }
    // The same without the second passing: only the drain runs.
    template <typename... S>
    void drain(const S&... sentences)
    {
        std::string bytes;
        ((bytes += sentences + "\r\n"), ...);
        receive(bytes);
    }
};

} // namespace tarvos::testing
