// The NMEA sentence decoder: checks one sentence, tells which kind it is and
// decodes GGA, RMC, GLL, GSA, GSV, VTG, MSS, GNS and GST into fixed records
// that the display code reads directly. It reads NMEA 0183 up to 4.11: the
// navigational status of RMC and GNS, the system ID of GSA, the signal ID of
// GSV, and the talkers of every constellation (GP, GL, GA, GB, BD, GQ, QZ, GI
// and GN for several).
#pragma once

#include "base/vocabulary.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tarvos {

// Characters of a record are '\0' until read, except the few documented as a
// space. Numbers that cannot be read stay 0.

struct TNmeaTime {
    std::uint8_t Hour = 0;
    std::uint8_t Minute = 0;
    double Second = 0;   // with the fraction
};

struct TNmeaDate {
    std::int16_t Year = 0;   // the two-digit year as sent, 0-99
    std::uint8_t Month = 0;
    std::uint8_t Day = 0;
};

// The sentence as received, cut to this many characters, ends every record.
inline constexpr std::size_t RawTextLimit = 100;

struct TGgaRecord {
    TNmeaTime Time;
    double Latitude = 0;    // decimal degrees, negative unless the hemisphere is 'N'
    char LatHemisphere = '\0';
    double Longitude = 0;   // negative unless the hemisphere is 'E'
    char LonHemisphere = '\0';
    std::uint8_t FixQuality = 0;
    std::uint8_t SatellitesUsed = 0;
    double Hdop = 0;
    double Altitude = 0;    // as sent
    double GeoidSeparation = 0;
    bool GeoidSent = false;   // the separation field held a number within GeoidLimit
    double DgpsAge = 0;
    std::int16_t DgpsStation = 0;
    std::string RawText;
};

// The geoid lies within about 110 m of the ellipsoid everywhere: a larger
// separation is a corrupt field.
inline constexpr double GeoidLimit = 200;

// GGA fix quality in words: "no fix", "GPS", "DGPS", "PPS", "RTK fixed",
// "RTK float", "estimated", "manual", "simulator"; empty for other values.
std::string_view FixQualityText(int quality);
// A GNS mode letter in the same words (A autonomous is "GPS", D "DGPS",
// P "PPS", R "RTK fixed", F "RTK float", E "estimated", M "manual",
// S "simulator", N "no fix"); empty for any other character.
std::string_view FixModeLetterText(char letter);
// The GGA fix quality a GNS mode letter stands for; -1 for other characters.
int FixQualityOfModeLetter(char letter);

inline constexpr double EmptyCourse = 10000;   // a course field that holds no number

struct TRmcRecord {
    TNmeaTime Time;
    char Status = '\0';   // 'A' or 'V'
    double Latitude = 0;
    char LatHemisphere = '\0';
    double Longitude = 0;
    char LonHemisphere = '\0';
    double SpeedKnots = 0;
    double Course = 0;    // degrees true; EmptyCourse when the field is empty
    TNmeaDate Date;
    double MagneticVariation = 0;
    char VariationDirection = '\0';
    char Mode = ' ';      // a space when the sentence has no mode field
    char NavStatus = ' '; // navigational status (NMEA 4.10); a space when the sentence has none
    std::string RawText;
};

struct TGllRecord {
    double Latitude = 0;
    char LatHemisphere = '\0';
    double Longitude = 0;
    char LonHemisphere = '\0';
    TNmeaTime Time;
    char Status = ' ';    // a space when not read
    std::string RawText;
};

// Room for the satellites used by a receiver of several constellations.
inline constexpr int GsaPrnSlots = 64;

struct TGsaRecord {
    char Mode = '\0';     // 'M' or 'A'
    std::uint8_t FixType = 0;   // 1 none, 2 2D, 3 3D
    std::uint8_t PrnCount = 0;
    std::array<std::uint16_t, GsaPrnSlots> Prns{};   // slot 1 is Prns[0]; 0 = empty
    std::array<TGnssSystem, GsaPrnSlots> Systems{};  // the constellation of each slot's satellite
    std::uint8_t SystemId = 0;   // system ID field of the last sentence (NMEA 4.10); 0 when it has none
    double Pdop = 0;
    double Hdop = 0;
    double Vdop = 0;
    std::string RawText;
};

// GSV signal IDs (NMEA 4.11) are one hexadecimal digit; 0 stands for a
// sentence that names no signal.
inline constexpr int GsvSignalIds = 16;

// One satellite of one constellation. A satellite reported on several
// signals is one entry that keeps each signal's C/N0.
struct TGsvSatellite {
    std::uint16_t Prn = 0;
    std::uint8_t Elevation = 0;   // degrees
    std::uint16_t Azimuth = 0;    // degrees
    std::uint8_t Snr = 0;         // dB-Hz, the strongest of its signals
    TGnssSystem System = TGnssSystem::Unknown;
    std::uint16_t Signals = 0;    // bit n: reported on signal ID n
    std::array<std::uint8_t, GsvSignalIds> SignalSnr{};   // C/N0 by signal ID
};

inline constexpr int GsvSatelliteSlots = 64;

// Group states of TGsvRecord::GroupState.
inline constexpr std::uint8_t GsvGroupBegun = 0;      // a new talker's group has begun
inline constexpr std::uint8_t GsvGroupRunning = 1;    // group in progress
inline constexpr std::uint8_t GsvGroupComplete = 2;   // group complete
inline constexpr std::uint8_t GsvGroupTaken = 3;      // complete and taken by the satellite views

// One record for all talkers and signals of an epoch.
struct TGsvRecord {
    char Talker = '\0';   // third character of the sentence: 'P', 'L', 'N', 'Z', 'A', 'B', 'D', 'Q' or 'I'
    std::uint8_t SignalId = 0;   // signal ID of the current group (NMEA 4.11); 0 when it names none
    std::uint8_t GroupState = GsvGroupBegun;
    std::uint8_t TotalMessages = 0;
    std::uint8_t MessageNumber = 0;
    // Summed over the groups of one epoch; a satellite that another signal's
    // group has already reported is counted once.
    std::uint8_t InView = 0;
    std::array<TGsvSatellite, GsvSatelliteSlots> Satellites{};   // slot 1 is Satellites[0]
    std::string RawText;
};

struct TVtgRecord {
    double CourseTrue = 0;   // EmptyCourse when empty
    double CourseMagnetic = 0;
    double SpeedKnots = 0;
    double SpeedKmh = 0;
    char Mode = ' ';         // a space when absent
    std::string RawText;
};

struct TMssRecord {
    std::string RawText;
};

// GNS: the fix of a receiver of several constellations, one mode letter each.
struct TGnsRecord {
    TNmeaTime Time;
    double Latitude = 0;
    char LatHemisphere = '\0';
    double Longitude = 0;
    char LonHemisphere = '\0';
    // Mode letters: GPS, GLONASS, Galileo, BeiDou, QZSS, NavIC (as many as
    // sent, at most eight); a letter that is not a mode is kept as '?'.
    std::string Mode;
    // The best fix of the constellations, as a GGA fix quality (RTK fixed
    // before RTK float before PPS, DGPS, GPS, estimated, manual, simulator);
    // 0 without a fix.
    std::uint8_t FixQuality = 0;
    std::uint8_t SatellitesUsed = 0;
    double Hdop = 0;
    double Altitude = 0;
    double GeoidSeparation = 0;
    bool GeoidSent = false;
    double DgpsAge = 0;
    std::int16_t DgpsStation = 0;
    char NavStatus = ' ';   // navigational status (NMEA 4.10); a space when the sentence has none
    std::string RawText;
};

// GST: the receiver's error estimates of the fix. A sigma that was not sent,
// holds no number or lies outside 0 to SigmaLimit is NotSent.
struct TGstRecord {
    static constexpr double NotSent = -1;
    static constexpr double SigmaLimit = 100000;   // metres
    TNmeaTime Time;
    double RangeRms = NotSent;
    double SigmaMajor = NotSent;
    double SigmaMinor = NotSent;
    double Orientation = NotSent;   // degrees from true north, 0-180
    double SigmaLatitude = NotSent;
    double SigmaLongitude = NotSent;
    double SigmaHeight = NotSent;
    bool Received = false;   // a GST of the right shape came since the last reset
    std::string RawText;
};

bool IsGsaKind(TSentenceKind kind);
bool IsGsvKind(TSentenceKind kind);
// The constellation of satellite number prn in a sentence that names
// `named` (its talker or system ID): a talker of one constellation names
// it; GPS and mixed (GN) sentences go by the number ranges (1-64 GPS with
// SBAS, 65-96 GLONASS, 193-200 QZSS, 201-263 BeiDou), else what they name.
TGnssSystem SatelliteSystem(TGnssSystem named, int prn);

// The kind of a line for the listing colours: the first table text, from
// index 1 on, that occurs anywhere in the line; NIL when none does. No
// validity check.
TSentenceKind SentenceKindOf(std::string_view line);
// The same rule over the TMC receivers' table.
TTmcSentenceKind TmcLineKindOf(std::string_view line);

class TwsNMEA {
public:
    TwsNMEA();

    // Checks the sentence (from "$" up to its checksum, without CR LF), sets
    // kind (NIL when not identified) and decodes the kinds that have a record.
    // True when a kind was found. GST has a record but no kind of the
    // listing's own: it is decoded and reported as not identified. Reads LastSentenceKind but does not set it:
    // the caller does that after each identified sentence.
    bool Identify(std::string_view sentence, TSentenceKind& kind);
    // Clears every record and puts every shared value back to its start
    // value, as in a fresh decoder (LocalTimeText stays); called at each
    // connect.
    void ResetRecords();

    TGgaRecord Gga;
    TRmcRecord Rmc;
    TGllRecord Gll;
    TGsaRecord Gsa;
    TGsvRecord Gsv;
    TVtgRecord Vtg;
    TMssRecord Mss;
    TGnsRecord Gns;
    TGstRecord Gst;

    bool FixValid = false;
    std::string LastUtcText;   // time field of the last GGA, RMC or GLL, or the local "hhmmss" without a fix
    float PdopValue = 0;
    float HdopValue = 0;
    float VdopValue = 0;
    std::string GsaModeText = "A";
    std::uint8_t GsaFixType = 0;
    std::uint8_t GsaPrnCount = 0;
    int SatBase = 0;   // satellites stored by earlier talker groups of the epoch
    // First Satellites slot (from 1; 0 = none) used by PRN 1-32, 33-64, 65-96
    // (GLONASS) and 193-202 (QZSS), as the GP, GL, GN and QZ talkers number
    // them; a QZSS talker (GQ) sets the QZSS slot whatever the number.
    std::array<int, 4> FirstSatIndex{};
    // First Satellites slot of the constellations FirstSatIndex has no place
    // for: Galileo, BeiDou and NavIC.
    std::array<int, 3> FirstSystemIndex{};
    TSentenceKind LastSentenceKind = TSentenceKind::NIL;
    bool RepeatedGsa = false;
    std::array<bool, SentenceKindCount> SeenKinds{};

    // The computer's local time as "hhmmss", used for LastUtcText when the
    // receiver has no fix. The decoder reads no clock itself: the program
    // hands it the platform's clock (until then the text stays empty).
    std::function<std::string()> LocalTimeText;

private:
    // The kind of a sentence with a valid checksum (SentenceKindOf).
    TSentenceKind KindOf(std::string_view sentence);
    void DecodeGga(std::string_view s);
    void DecodeRmc(std::string_view s);
    void DecodeGll(std::string_view s);
    void DecodeGsa(std::string_view s, TSentenceKind kind);
    void DecodeGsv(std::string_view s, TSentenceKind kind);
    void DecodeVtg(std::string_view s);
    void DecodeGns(std::string_view s);
    void DecodeGst(std::string_view s);

    int gsvMerged_ = 0;   // satellites of the current GSV group that an earlier group had reported
    int gsvGroupRead_ = 0;   // satellites read so far from the messages of the current GSV group
    // Constellations (one bit each) and the highest slot stored so far in
    // the epoch: a satellite can repeat only one of a constellation already
    // seen, and only in the slots up to that one.
    std::uint8_t gsvGroupSystems_ = 0;
    int gsvGroupSlots_ = 0;
    // The satellites stored so far in the epoch, by constellation: bit n of
    // word n / 64 for satellite number n below 256, and one more bit for all
    // higher numbers. A clear bit means the satellite is not stored, so the
    // search of the stored slots is left out for the many new satellites of
    // an epoch; a set bit may be stale (the search decides).
    std::array<std::array<std::uint64_t, 5>, GnssSystemCount> gsvStored_{};
    // The kinds of the last sentence heads seen ("$GPGSV," and the like), by
    // their seven characters: a receiver sends a dozen heads over and over.
    struct THeadKind {
        std::uint64_t head = 0;   // the characters, the first in the lowest byte; 0 = unused
        TSentenceKind kind = TSentenceKind::NIL;
    };
    std::array<THeadKind, 16> headKinds_{};
};

} // namespace tarvos
