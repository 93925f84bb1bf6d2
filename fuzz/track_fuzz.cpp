// The track export on arbitrary logs, read in arbitrary pieces. Properties:
//   - the pieces do not matter: the points equal those of the whole log;
//   - every point lies on the globe with a well-formed UTC time, its height,
//     satellites and HDOP in range;
//   - the GPX and KML documents hold only printable ASCII (whatever the
//     track's name brings) and their tags balance.
#include "check.h"

#include "track/track.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<tarvos::TTrackPoint> Points(std::string_view bytes, const std::vector<std::size_t>& cuts)
{
    tarvos::TTrackReader reader;
    std::size_t at = 0;
    for (std::size_t cut : cuts) {
        if (at >= bytes.size())
            break;
        reader.Feed(bytes.substr(at, cut));
        at += cut;
    }
    if (at < bytes.size())
        reader.Feed(bytes.substr(at));
    reader.Finish();
    return reader.Recorder().Points();
}

bool Same(const tarvos::TTrackPoint& a, const tarvos::TTrackPoint& b)
{
    return a.Latitude == b.Latitude && a.Longitude == b.Longitude && a.Time == b.Time &&
           a.HasAltitude == b.HasAltitude && a.Altitude == b.Altitude && a.Fix == b.Fix &&
           a.Satellites == b.Satellites && a.Hdop == b.Hdop;
}

void CheckPoint(const tarvos::TTrackPoint& p)
{
    FUZZ_CHECK(std::isfinite(p.Latitude) && std::fabs(p.Latitude) <= 90);
    FUZZ_CHECK(std::isfinite(p.Longitude) && std::fabs(p.Longitude) <= 180);
    FUZZ_CHECK(p.Time.size() == 20 || p.Time.size() == 24);
    FUZZ_CHECK(p.Time[4] == '-' && p.Time[10] == 'T' && p.Time.back() == 'Z');
    FUZZ_CHECK(!p.HasAltitude || (std::isfinite(p.Altitude) && p.Altitude >= -1000 && p.Altitude <= 100000));
    FUZZ_CHECK(p.Satellites >= -1 && p.Satellites <= 99);
    FUZZ_CHECK(p.Hdop == -1 || (p.Hdop > 0 && p.Hdop <= 99.99));
}

// Printable ASCII with tabs and line ends (the only control characters XML
// allows; a track's name may hold a tab), every '<' closed by a '>' before
// the next '<', and as many opening as closing tags.
void CheckDocument(const std::string& text)
{
    int open = 0;
    int close = 0;
    bool inTag = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        FUZZ_CHECK((c >= 0x20 && c < 0x7f) || c == '\n' || c == '\t');
        if (c == '<') {
            FUZZ_CHECK(!inTag);
            inTag = true;
            if (i + 1 < text.size() && text[i + 1] == '/')
                ++close;
            else if (i + 1 < text.size() && text[i + 1] != '?')
                ++open;
        } else if (c == '>') {
            FUZZ_CHECK(inTag);
            inTag = false;
        }
    }
    FUZZ_CHECK(!inTag && open == close);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    std::vector<std::size_t> cuts(input.ConsumeIntegralInRange<std::size_t>(0, 16));
    for (auto& cut : cuts)
        cut = input.ConsumeIntegralInRange<std::size_t>(1, 4096);
    const std::string bytes = input.ConsumeRemainingBytesAsString();

    const auto whole = Points(bytes, {});
    const auto pieces = Points(bytes, cuts);
    FUZZ_CHECK(whole.size() == pieces.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
        FUZZ_CHECK(Same(whole[i], pieces[i]));
        CheckPoint(whole[i]);
    }
    CheckDocument(tarvos::GpxDocument(whole, bytes.substr(0, 64)));
    CheckDocument(tarvos::KmlDocument(whole, bytes.substr(0, 64)));
    CheckDocument(tarvos::LiveKmlDocument(whole));
    return 0;
}
