/*
 * Turns a stream of NMEA sentences into track points and writes them as GPX, KML or a live KML
 * document. TTrackReader splits the bytes into sentences, has the decoder identify each one and
 * passes the RMC, GGA and GSA records on to TTrackRecorder. The recorder groups these records by
 * time of day into epochs and makes one point for each epoch that has a valid RMC; a GGA with the
 * same time adds height, satellites and HDOP. The last epoch becomes a point only when Finish is
 * called. Numbers are formatted without the locale and names are escaped, and WriteFileAtomically
 * replaces a file by renaming a finished temporary copy over it.
 */
#include "track/track.h"

#include "receive/log_reader.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvos {

namespace {

bool TimeInRange(const TNmeaTime& t)
{
    // A second below 61 lets a leap second such as 60.5 pass.
    return t.Hour < 24 && t.Minute < 60 && std::isfinite(t.Second) && t.Second >= 0 && t.Second < 61;
}

// Example: 08:35:59.00 gives (8·3600 + 35·60)·1000 + 59000 = 30959000. Every out-of-range time
// gives -1.
int MillisecondsOfDay(const TNmeaTime& t)
{
    if (!TimeInRange(t))
        return -1;
    return (t.Hour * 3600 + t.Minute * 60) * 1000 + static_cast<int>(std::lround(t.Second * 1000));
}

bool DateInRange(const TNmeaDate& d)
{
    // The day is checked only against 1-31, not against the length of its month.
    return d.Year >= 0 && d.Year <= 99 && d.Month >= 1 && d.Month <= 12 && d.Day >= 1 && d.Day <= 31;
}

// "yyyy-mm-ddThh:mm:ss[.sss]Z"; two-digit years 80-99 are the 1900s (GPS
// time starts in 1980), the others the 2000s.
std::string IsoTime(const TNmeaDate& d, const TNmeaTime& t)
{
    const int year = d.Year >= 80 ? 1900 + d.Year : 2000 + d.Year;
    // Rounded to whole milliseconds: 0.50 s gives 500, written as "12:00:00.500Z", while 59.00 s
    // gives 59000 and no fraction at all.
    const long ms = std::lround(t.Second * 1000);
    const int whole = static_cast<int>(ms / 1000);
    const int fraction = static_cast<int>(ms % 1000);
    char text[40];
    if (fraction == 0)
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", year, d.Month, d.Day, t.Hour, t.Minute,
                      whole);
    else
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", year, d.Month, d.Day, t.Hour,
                      t.Minute, whole, fraction);
    return text;
}

bool PositionInRange(double latitude, double longitude)
{
    return std::isfinite(latitude) && std::isfinite(longitude) && std::fabs(latitude) <= 90 &&
           std::fabs(longitude) <= 180;
}

const char* FixText(TTrackFix fix)
{
    switch (fix) {
    case TTrackFix::None: return "none";
    case TTrackFix::Fix2D: return "2d";
    case TTrackFix::Fix3D: return "3d";
    case TTrackFix::Dgps: return "dgps";
    case TTrackFix::Pps: return "pps";
    case TTrackFix::Unknown: break;
    }
    return nullptr;
}

// "lon,lat[,alt]" as KML writes coordinates.
std::string KmlCoordinates(const TTrackPoint& p)
{
    // KML writes longitude first. FormatNumber drops trailing zeros, so -33.8688000 is written as
    // -33.8688.
    std::string text = FormatNumber(p.Longitude, 7) + "," + FormatNumber(p.Latitude, 7);
    if (p.HasAltitude)
        text += "," + FormatNumber(p.Altitude, 2);
    return text;
}

// Shared by KmlDocument and LiveKmlDocument; a single point gets a Placemark of its own there but
// no line.
void AppendKmlLine(std::string& out, const std::vector<TTrackPoint>& points)
{
    // A line needs two points at least.
    if (points.size() < 2)
        return;
    out += "<Placemark><name>Track</name><LineString><tessellate>1</tessellate><coordinates>\n";
    for (const TTrackPoint& p : points) {
        out += KmlCoordinates(p);
        out += '\n';
    }
    out += "</coordinates></LineString></Placemark>\n";
}

const char* const XmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

} // namespace

// std::to_chars ignores the locale, so the decimal separator is a point even where the C locale
// uses a comma. A value that is not finite, or that does not fit in 64 characters, is written as
// "0".
std::string FormatNumber(double value, int decimals)
{
    if (!std::isfinite(value))
        return "0";
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return "0";
    std::string out(text, result.ptr);
    // Zeros are trimmed only when there is a point, so 100 with 0 decimals stays "100".
    if (out.find('.') != std::string::npos) {
        while (out.back() == '0')
            out.pop_back();
        if (out.back() == '.')
            out.pop_back();
    }
    // Example: -0.0000001 with 2 decimals gives "-0.00", then "-0", then "0".
    if (out == "-0")
        out = "0";
    return out;
}

// Single quotes are not escaped; every attribute written here uses double quotes. LF, CR, other
// control characters and all bytes from 0x7f up are dropped, so a name always stays on one line.
std::string XmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            // XML 1.0 allows no control characters but tab, LF and CR; bytes
            // above ASCII are kept only as the ASCII subset is sure to be valid UTF-8.
            if ((static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f) || c == '\t')
                out += c;
            break;
        }
    }
    return out;
}

// Sentences with the same time of day join the open epoch; any other time closes it, adding its
// point, and opens a new one. RMC and GGA may therefore come in either order, but the sentences of
// one second must arrive together.
void TTrackRecorder::StartEpoch(const TNmeaTime& time)
{
    const int ms = MillisecondsOfDay(time);
    if (epochOpen_ && ms == epochMs_)
        return;
    Finish();
    epochOpen_ = true;
    epochMs_ = ms;
}

void TTrackRecorder::OnRmc(const TRmcRecord& rmc)
{
    // The epoch is started before the validity check, so even a void RMC closes the previous
    // epoch.
    StartEpoch(rmc.Time);
    if (rmc.Status != 'A' || !TimeInRange(rmc.Time) || !DateInRange(rmc.Date) ||
        !PositionInRange(rmc.Latitude, rmc.Longitude))
        return;
    pending_.Latitude = rmc.Latitude;
    pending_.Longitude = rmc.Longitude;
    pending_.Time = IsoTime(rmc.Date, rmc.Time);
    pendingHasRmc_ = true;
}

void TTrackRecorder::OnGga(const TGgaRecord& gga)
{
    StartEpoch(gga.Time);
    // The quality is kept even when it is 0, so Finish sees a GGA without a fix and labels the
    // point neither DGPS nor PPS.
    ggaQuality_ = gga.FixQuality;
    if (gga.FixQuality == 0)
        return;
    // Implausible values are left out rather than clipped: an altitude of 9e99 leaves HasAltitude
    // false, and an HDOP of 999 keeps the point's default HDOP.
    if (std::isfinite(gga.Altitude) && gga.Altitude >= -1000 && gga.Altitude <= 100000) {
        pending_.HasAltitude = true;
        pending_.Altitude = gga.Altitude;
    }
    if (gga.SatellitesUsed <= 99)
        pending_.Satellites = gga.SatellitesUsed;
    if (std::isfinite(gga.Hdop) && gga.Hdop > 0 && gga.Hdop <= 99.99)
        pending_.Hdop = gga.Hdop;
}

void TTrackRecorder::OnGsa(const TGsaRecord& gsa)
{
    // A GSA starts no epoch, and Finish does not reset this value, so the last GSA's fix type
    // applies to later epochs until another GSA arrives.
    gsaFixType_ = gsa.FixType >= 1 && gsa.FixType <= 3 ? gsa.FixType : 0;
}

// GGA quality outranks the GSA: quality 2 gives DGPS and 3 gives PPS, then GSA type 3 gives 3D and
// type 2 gives 2D; otherwise the point keeps its default Fix. Example: a GSA with 3D and a GGA
// with quality 2 give DGPS, but a GGA with quality 1 gives 3D.
void TTrackRecorder::Finish()
{
    if (epochOpen_ && pendingHasRmc_) {
        if (ggaQuality_ == 2)
            pending_.Fix = TTrackFix::Dgps;
        else if (ggaQuality_ == 3)
            pending_.Fix = TTrackFix::Pps;
        else if (gsaFixType_ == 3)
            pending_.Fix = TTrackFix::Fix3D;
        else if (gsaFixType_ == 2)
            pending_.Fix = TTrackFix::Fix2D;
        points_.push_back(std::move(pending_));
    }
    pending_ = TTrackPoint{};
    pendingHasRmc_ = false;
    epochOpen_ = false;
    epochMs_ = -1;
    ggaQuality_ = -1;
}

// Resets every member to its default, including the points and the GSA fix type that Finish keeps.
void TTrackRecorder::Clear()
{
    *this = TTrackRecorder{};
}

TTrackReader::TTrackReader()
{
    decoder_.LocalTimeText = [] { return std::string("000000"); };
    decoder_.ResetRecords();
}

void TTrackReader::Feed(std::string_view bytes)
{
    // Each sentence found in the bytes reaches OnSentence in the order it came.
    reader_.Feed(bytes, [this](std::string_view sentence) { OnSentence(sentence); });
}

void TTrackReader::Finish()
{
    // Without this call the last epoch's point is never added.
    recorder_.Finish();
}

void TTrackReader::OnSentence(std::string_view sentence)
{
    TSentenceKind kind = TSentenceKind::NIL;
    decoder_.Identify(sentence, kind);
    if (kind == TSentenceKind::RMC)
        recorder_.OnRmc(decoder_.Rmc);
    else if (kind == TSentenceKind::GGA)
        recorder_.OnGga(decoder_.Gga);
    else if (IsGsaKind(kind))
        recorder_.OnGsa(decoder_.Gsa);
}

// Within each point the elements come in a fixed order: ele, time, fix, sat, hdop. Time goes in
// unescaped, as IsoTime builds it from digits only. An empty list writes no trkseg.
std::string GpxDocument(const std::vector<TTrackPoint>& points, std::string_view name)
{
    std::string out = XmlHead;
    out += "<gpx version=\"1.1\" creator=\"Tarvos\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
    out += "<trk><name>" + XmlEscape(name) + "</name>\n";
    if (!points.empty()) {
        out += "<trkseg>\n";
        for (const TTrackPoint& p : points) {
            out += "<trkpt lat=\"" + FormatNumber(p.Latitude, 7) + "\" lon=\"" + FormatNumber(p.Longitude, 7) + "\">";
            if (p.HasAltitude)
                out += "<ele>" + FormatNumber(p.Altitude, 2) + "</ele>";
            out += "<time>" + p.Time + "</time>";
            if (const char* fix = FixText(p.Fix))
                out += std::string("<fix>") + fix + "</fix>";
            if (p.Satellites >= 0)
                out += "<sat>" + std::to_string(p.Satellites) + "</sat>";
            if (p.Hdop >= 0)
                out += "<hdop>" + FormatNumber(p.Hdop, 2) + "</hdop>";
            out += "</trkpt>\n";
        }
        out += "</trkseg>\n";
    }
    out += "</trk>\n</gpx>\n";
    return out;
}

// The line comes first, then a folder holding one timestamped placemark for each point.
std::string KmlDocument(const std::vector<TTrackPoint>& points, std::string_view name)
{
    std::string out = XmlHead;
    out += "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><name>" + XmlEscape(name) + "</name>\n";
    AppendKmlLine(out, points);
    if (!points.empty()) {
        out += "<Folder><name>Points</name>\n";
        for (const TTrackPoint& p : points) {
            out += "<Placemark><TimeStamp><when>" + p.Time + "</when></TimeStamp><Point><coordinates>" +
                   KmlCoordinates(p) + "</coordinates></Point></Placemark>\n";
        }
        out += "</Folder>\n";
    }
    out += "</Document></kml>\n";
    return out;
}

// Only the newest point becomes the "Position" placemark; the whole track follows as a line.
std::string LiveKmlDocument(const std::vector<TTrackPoint>& points)
{
    std::string out = XmlHead;
    out += "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><name>Tarvos</name>\n";
    if (!points.empty()) {
        const TTrackPoint& now = points.back();
        out += "<Placemark><name>Position</name><TimeStamp><when>" + now.Time +
               "</when></TimeStamp><Point><coordinates>" + KmlCoordinates(now) +
               "</coordinates></Point></Placemark>\n";
    }
    AppendKmlLine(out, points);
    out += "</Document></kml>\n";
    return out;
}

bool WriteFileAtomically(const std::string& path, std::string_view text, std::string& errorText)
{
    // The temporary file sits in the same folder as the target, so the rename stays on one
    // filesystem and a reader sees either the old whole file or the new one. A missing folder
    // makes mkstemp fail, and errno names the reason.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        errorText = path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as a failure, so the loop cannot spin forever.
        if (n <= 0)
            ok = false;
        else
            done += static_cast<std::size_t>(n);
    }
    // mkstemp makes the file readable by its owner only; a map program of
    // another user reads it too.
    ok = ok && ::fchmod(fd, 0644) == 0;
    ok = ok && ::fsync(fd) == 0;
    // errno is saved before close, which may change it; when all went well, the later message uses
    // the errno of the close or the rename.
    const int error = ok ? 0 : errno;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0)
        ok = false;
    // On any failure the temporary file is removed and the target is left as it was.
    if (!ok) {
        errorText = path + ": " + std::strerror(error != 0 ? error : errno);
        ::unlink(temp.c_str());
    }
    return ok;
}

} // namespace tarvos
