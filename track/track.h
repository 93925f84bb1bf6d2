// Tracks out of the NMEA stream: the points of a drive collected from the
// decoded RMC, GGA and GSA sentences, and written as a GPX 1.1 track, a KML
// track (a line and the timed points) or the live KML file a map program
// reloads over its network link. Numbers are written with a point as the
// decimal separator whatever the locale; text files are replaced atomically.
#pragma once

#include "nmea/nmea_decoder.h"
#include "receive/log_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvos {

// The GPX fix kinds; None when the stream said nothing about the fix.
enum class TTrackFix : std::uint8_t { Unknown, None, Fix2D, Fix3D, Dgps, Pps };

struct TTrackPoint {
    double Latitude = 0;    // degrees, north positive
    double Longitude = 0;   // degrees, east positive
    // UTC as "yyyy-mm-ddThh:mm:ss[.sss]Z".
    std::string Time;
    bool HasAltitude = false;
    double Altitude = 0;    // metres above mean sea level
    TTrackFix Fix = TTrackFix::Unknown;
    int Satellites = -1;    // used in the fix; -1 when not known
    double Hdop = -1;       // -1 when not known
};

// Collects one point per epoch: the position and date from a valid RMC, with
// the height, satellites used and HDOP of the GGA of the same second and the
// fix kind of the last GSA. An epoch ends when a sentence of another time
// comes (receivers send GGA before or after RMC) or the stream ends.
// Values from the wire outside their ranges are left out of the point.
class TTrackRecorder {
public:
    void OnRmc(const TRmcRecord& rmc);
    void OnGga(const TGgaRecord& gga);
    void OnGsa(const TGsaRecord& gsa);
    // Ends the epoch in progress.
    void Finish();
    void Clear();

    const std::vector<TTrackPoint>& Points() const { return points_; }
    // The last point of a valid fix, or null.
    const TTrackPoint* Last() const { return points_.empty() ? nullptr : &points_.back(); }

private:
    void StartEpoch(const TNmeaTime& time);

    std::vector<TTrackPoint> points_;
    TTrackPoint pending_;
    bool epochOpen_ = false;
    bool pendingHasRmc_ = false;
    int epochMs_ = -1;            // time of day of the epoch in progress
    int gsaFixType_ = 0;          // 1 none, 2 2D, 3 3D; 0 not seen
    int ggaQuality_ = -1;
};

// The capture bytes through the program's splitter and decoder into a
// recorder: what tarvos-export and the export of a log run.
class TTrackReader {
public:
    TTrackReader();
    void Feed(std::string_view bytes);
    // Ends the stream; the recorder holds the last epoch.
    void Finish();
    TTrackRecorder& Recorder() { return recorder_; }

private:
    void OnSentence(std::string_view sentence);

    TwsNMEA decoder_;
    TTrackRecorder recorder_;
    TLogLineReader reader_;
};

// A number with a point as decimal separator and at most `decimals` places
// (trailing zeros dropped), independent of the C and C++ locales.
std::string FormatNumber(double value, int decimals);
// Escapes &, <, >, " and drops control characters, for XML text and attributes.
std::string XmlEscape(std::string_view text);

std::string GpxDocument(const std::vector<TTrackPoint>& points, std::string_view name);
std::string KmlDocument(const std::vector<TTrackPoint>& points, std::string_view name);
// The live file: the current position as a placemark and the track so far.
std::string LiveKmlDocument(const std::vector<TTrackPoint>& points);

// Writes the text to a temporary file beside `path` and renames it over
// `path`, so a reader sees the old file or the new one, never part of one.
// On failure returns false, leaves `path` as it was and sets errorText.
bool WriteFileAtomically(const std::string& path, std::string_view text, std::string& errorText);

} // namespace tarvos
