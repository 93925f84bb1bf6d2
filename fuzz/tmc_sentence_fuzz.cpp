// The FM/RDS-TMC monitor fed arbitrary lines, as the receive path hands it
// sentences, with the listing's "Clear" now and then. Properties:
//   - the frequency and RSSI texts kept are at most five characters;
//   - the spectrum has one point per distinct frequency text, in step with
//     the frequency list, and only points that can be drawn (finite, above
//     0.8 MHz);
//   - the read-outs keep their fixed frame ("FM:… MHz", "RSSI:… dBuV", "CC:…").
#include "check.h"

#include "presentation/fm_monitor.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>

using namespace tarvos;

namespace {

bool StartsWith(const std::string& s, std::string_view head) { return s.compare(0, head.size(), head) == 0; }
bool EndsWith(const std::string& s, std::string_view tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

void CheckMonitor(const TmcMonitor& m)
{
    FUZZ_CHECK(m.FmFreqText.size() <= 5);
    FUZZ_CHECK(m.FmRssiText.size() <= 5);
    FUZZ_CHECK(m.FmFreqList.size() == m.Values.spectrum.size());
    const std::set<std::string> distinct(m.FmFreqList.begin(), m.FmFreqList.end());
    FUZZ_CHECK(distinct.size() == m.FmFreqList.size());
    for (const FmPoint& p : m.Values.spectrum) {
        FUZZ_CHECK(std::isfinite(p.mhz) && std::isfinite(p.rssi));
        FUZZ_CHECK(p.mhz > 0.8F);
    }
    FUZZ_CHECK(std::isfinite(m.FmMHz) && std::isfinite(m.FmRssi));
    FUZZ_CHECK(StartsWith(m.Values.lblFM2, "FM:") && EndsWith(m.Values.lblFM2, " MHz"));
    FUZZ_CHECK(StartsWith(m.Values.lblRSSI2, "RSSI:") && EndsWith(m.Values.lblRSSI2, " dBuV"));
    FUZZ_CHECK(StartsWith(m.Values.lblCC2, "CC:"));
    FUZZ_CHECK(m.TmcMessageCount >= 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    TmcMonitor monitor;
    while (input.remaining_bytes() > 0) {
        const std::uint8_t action = input.ConsumeIntegral<std::uint8_t>();
        if (action == 0xFF) {
            monitor.ClearSpectrum();
            FUZZ_CHECK(monitor.FmFreqList.empty() && monitor.Values.spectrum.empty());
            continue;
        }
        const std::string line = input.ConsumeRandomLengthString(256);
        const std::size_t pointsBefore = monitor.Values.spectrum.size();
        monitor.ProcessTmcSentence(line);
        // A sentence adds at most one station.
        FUZZ_CHECK(monitor.Values.spectrum.size() <= pointsBefore + 1);
        CheckMonitor(monitor);
    }
    return 0;
}
