// The NMEA decoder on arbitrary text. The input is cut at its line ends into
// sentences that one decoder takes in order, as the splitter hands them over,
// so that the GSA and GSV merging across sentences is exercised too (also
// across the talkers of every constellation, GSA system IDs and GSV signal
// IDs). Each sentence sits in a buffer of exactly its size: a read past its
// end is an AddressSanitizer finding.
#include "check.h"

#include "nmea/nmea_decoder.h"
#include "util/helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

using namespace tarvos;

namespace {

void CheckFinite(const TwsNMEA& n)
{
    for (double v : {n.Gga.Latitude, n.Gga.Longitude, n.Gga.Hdop, n.Gga.Altitude, n.Gga.GeoidSeparation,
                     n.Gga.DgpsAge, n.Gga.Time.Second, n.Rmc.Latitude, n.Rmc.Longitude, n.Rmc.SpeedKnots,
                     n.Rmc.Course, n.Rmc.MagneticVariation, n.Rmc.Time.Second, n.Gll.Latitude, n.Gll.Longitude,
                     n.Gll.Time.Second, n.Gsa.Pdop, n.Gsa.Hdop, n.Gsa.Vdop, n.Vtg.CourseTrue, n.Vtg.CourseMagnetic,
                     n.Vtg.SpeedKnots, n.Vtg.SpeedKmh, n.Gns.Latitude, n.Gns.Longitude, n.Gns.Hdop, n.Gns.Altitude,
                     n.Gns.GeoidSeparation, n.Gns.DgpsAge, n.Gns.Time.Second, n.Gst.Time.Second})
        FUZZ_CHECK(std::isfinite(v));
    // Values the panel shows: each within its range, or marked as not sent.
    for (const double sep : {n.Gga.GeoidSeparation, n.Gns.GeoidSeparation})
        FUZZ_CHECK(std::fabs(sep) <= GeoidLimit);
    FUZZ_CHECK(n.Gga.GeoidSent || n.Gga.GeoidSeparation == 0);
    FUZZ_CHECK(n.Gns.GeoidSent || n.Gns.GeoidSeparation == 0);
    for (const double sigma : {n.Gst.RangeRms, n.Gst.SigmaMajor, n.Gst.SigmaMinor, n.Gst.SigmaLatitude,
                               n.Gst.SigmaLongitude, n.Gst.SigmaHeight})
        FUZZ_CHECK(sigma == TGstRecord::NotSent || (sigma >= 0 && sigma <= TGstRecord::SigmaLimit));
    FUZZ_CHECK(n.Gst.Orientation == TGstRecord::NotSent || (n.Gst.Orientation >= 0 && n.Gst.Orientation <= 180));
    FUZZ_CHECK(n.Gst.RawText.size() <= RawTextLimit);
    // GNS: each mode letter is a mode or '?', and the best of them is the fix quality.
    int best = 0;
    for (const char letter : n.Gns.Mode) {
        FUZZ_CHECK(letter == '?' || FixQualityOfModeLetter(letter) >= 0);
        FUZZ_CHECK(letter == '?' || !FixModeLetterText(letter).empty());
        if (letter != '?' && FixQualityOfModeLetter(letter) > 0)
            best = 1;
    }
    FUZZ_CHECK(n.Gns.FixQuality <= 8);
    FUZZ_CHECK((n.Gns.FixQuality > 0) == (best > 0));
    FUZZ_CHECK(!FixQualityText(n.Gns.FixQuality).empty());
}

// The satellite record: one entry per satellite and constellation, each
// showing its strongest signal, and a used list no longer than its room.
void CheckSatellites(const TwsNMEA& n)
{
    const auto& sats = n.Gsv.Satellites;
    for (std::size_t i = 0; i < sats.size(); ++i) {
        if (sats[i].Signals == 0)
            continue;
        std::uint8_t strongest = 0;
        for (int id = 0; id < GsvSignalIds; ++id)
            if ((sats[i].Signals & (1u << id)) != 0)
                strongest = std::max(strongest, sats[i].SignalSnr[static_cast<std::size_t>(id)]);
        FUZZ_CHECK(sats[i].Snr == strongest);
        for (std::size_t j = i + 1; j < sats.size(); ++j)
            FUZZ_CHECK(sats[j].Signals == 0 || sats[j].Prn != sats[i].Prn || sats[j].System != sats[i].System);
    }
    for (int first : n.FirstSystemIndex)
        FUZZ_CHECK(first >= 0 && first <= GsvSatelliteSlots);
    FUZZ_CHECK(n.Gns.Mode.size() <= 8);
}

// The kind of a line by its rule, the slow way: the first table text, from
// index 1 on, that occurs anywhere in the line (GNS with its comma).
TSentenceKind KindByRule(std::string_view line)
{
    for (std::size_t k = 1; k < SentenceKindText.size(); ++k) {
        const std::string_view text = static_cast<TSentenceKind>(k) == TSentenceKind::GNS ? "GNS," : SentenceKindText[k];
        if (line.find(text) != std::string_view::npos)
            return static_cast<TSentenceKind>(k);
    }
    return TSentenceKind::NIL;
}

void Decode(TwsNMEA& nmea, std::string_view sentence)
{
    FUZZ_CHECK(SentenceKindOf(sentence) == KindByRule(sentence));
    TSentenceKind kind = TSentenceKind::NIL;
    const bool identified = nmea.Identify(sentence, kind);
    FUZZ_CHECK(identified == (kind != TSentenceKind::NIL));
    // A GST is decoded, and not identified, exactly when its checksum holds.
    if (sentence.size() > 7 && sentence.substr(3, 4) == "GST," && SentenceKindOf(sentence) == TSentenceKind::NIL)
        FUZZ_CHECK(!NmeaChecksumOk(sentence) || nmea.Gst.RawText == sentence.substr(0, RawTextLimit));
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
    case TSentenceKind::GNS:
        FUZZ_CHECK(nmea.Gns.RawText == raw);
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
    CheckSatellites(nmea);

    if (identified) {
        nmea.LastSentenceKind = kind;
        // The splitter marks a completed satellite group as taken before the
        // next other sentence.
        if (nmea.Gsv.GroupState == GsvGroupComplete && !IsGsvKind(kind))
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
