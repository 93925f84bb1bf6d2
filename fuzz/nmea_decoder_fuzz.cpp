// The NMEA decoder on arbitrary text. The input is cut at its line ends into
// sentences that one decoder takes in order, as the splitter hands them over,
// so that the GSA and GSV merging across sentences is exercised too. Each
// sentence sits in a buffer of exactly its size: a read past its end is an
// AddressSanitizer finding.
#include "check.h"

#include "nmea/nmea_decoder.h"
#include "util/helpers.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

using namespace tarvos;

namespace {

bool IsGsaKind(TSentenceKind k)
{
    return k == TSentenceKind::GPGSA || k == TSentenceKind::GNGSA || k == TSentenceKind::GLGSA;
}

void CheckFinite(const TwsNMEA& n)
{
    for (double v : {n.Gga.Latitude, n.Gga.Longitude, n.Gga.Hdop, n.Gga.Altitude, n.Gga.GeoidSeparation,
                     n.Gga.DgpsAge, n.Gga.Time.Second, n.Rmc.Latitude, n.Rmc.Longitude, n.Rmc.SpeedKnots,
                     n.Rmc.Course, n.Rmc.MagneticVariation, n.Rmc.Time.Second, n.Gll.Latitude, n.Gll.Longitude,
                     n.Gll.Time.Second, n.Gsa.Pdop, n.Gsa.Hdop, n.Gsa.Vdop, n.Vtg.CourseTrue, n.Vtg.CourseMagnetic,
                     n.Vtg.SpeedKnots, n.Vtg.SpeedKmh})
        FUZZ_CHECK(std::isfinite(v));
}

void Decode(TwsNMEA& nmea, std::string_view sentence)
{
    TSentenceKind kind = TSentenceKind::NIL;
    const bool identified = nmea.Identify(sentence, kind);
    FUZZ_CHECK(identified == (kind != TSentenceKind::NIL));
    // Identified exactly when the checksum holds and a kind text occurs in it.
    const bool valid = NmeaChecksumOk(sentence);
    FUZZ_CHECK(identified == (valid && SentenceKindOf(sentence) != TSentenceKind::NIL));
    if (identified)
        FUZZ_CHECK(kind == SentenceKindOf(sentence));

    // Every decoded kind keeps the sentence as received, cut to 100 characters
    // (GSA and GSV only when they take the sentence).
    const std::string_view raw = sentence.substr(0, RawTextLimit);
    switch (kind) {
    case TSentenceKind::GGA:
        FUZZ_CHECK(nmea.Gga.RawText == raw);
        break;
    case TSentenceKind::RMC:
        FUZZ_CHECK(nmea.Rmc.RawText == raw);
        break;
    case TSentenceKind::GLL:
        FUZZ_CHECK(nmea.Gll.RawText == raw);
        break;
    case TSentenceKind::VTG:
        FUZZ_CHECK(nmea.Vtg.RawText == raw);
        break;
    case TSentenceKind::MSS:
        FUZZ_CHECK(nmea.Mss.RawText == raw);
        break;
    default:
        break;
    }
    if (IsGsaKind(kind))
        FUZZ_CHECK(nmea.Gsa.RawText.size() <= RawTextLimit);
    FUZZ_CHECK(nmea.Gsv.RawText.size() <= RawTextLimit);
    FUZZ_CHECK(nmea.Gsv.GroupState <= GsvGroupTaken);
    for (int first : nmea.FirstSatIndex)
        FUZZ_CHECK(first >= 0 && first <= GsvSatelliteSlots);
    CheckFinite(nmea);

    if (identified) {
        nmea.LastSentenceKind = kind;
        // The splitter marks a completed satellite group as taken before the
        // next other sentence.
        if (nmea.Gsv.GroupState == GsvGroupComplete && kind != TSentenceKind::GPGSV &&
            kind != TSentenceKind::GLGSV && kind != TSentenceKind::GNGSV && kind != TSentenceKind::QZGSV)
            nmea.Gsv.GroupState = GsvGroupTaken;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TwsNMEA nmea;
    nmea.LocalTimeText = [] { return std::string("120000"); };
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::size_t length = end - start;
        if (length > 0 && text[start + length - 1] == '\r')
            --length;
        auto copy = std::make_unique<char[]>(length == 0 ? 1 : length);
        if (length > 0)
            std::memcpy(copy.get(), text.data() + start, length);
        Decode(nmea, std::string_view(copy.get(), length));
        start = end + 1;
    }
    return 0;
}
