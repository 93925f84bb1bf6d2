// The core with fakes, connected, its stream recognised and (standing in for
// identification) its receiver family set, so that the views are driven the
// way the program drives them: sentences in through the port, time moving on.
#pragma once

#include "testing/core_fixture.h"

#include <string>

namespace tarvos::testing {

struct ViewsFixture : CoreFixture {
    explicit ViewsFixture(TChipFamily family = TChipFamily::MTK)
    {
        connect();
        // Two seconds of a receiver without a fix: recognised and split.
        epoch(Nmea("GPGGA,000000.000,,,,,0,00,,,M,,M,,"));
        epoch(Nmea("GPGGA,000001.000,,,,,0,00,,,M,,M,,"));
        core->StreamRecognised = true;
        core->ChipFamily = family;
        // The first update after identification takes what was seen before.
        epoch(Nmea("GPGGA,000002.000,,,,,0,00,,,M,,M,,"));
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
        const int second = core->SecondsConnected;
        for (int i = 0; i < 200 && core->SecondsConnected == second; ++i)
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
