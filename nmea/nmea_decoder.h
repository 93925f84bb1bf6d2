// The NMEA sentence decoder: checks one sentence, tells which kind it is and
// decodes GGA, RMC, GLL, GSA, GSV, VTG and MSS into fixed records that the
// display code reads directly.
#pragma once

#include "core/vocabulary.h"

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
    double DgpsAge = 0;
    std::int16_t DgpsStation = 0;
    std::string RawText;
};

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

inline constexpr int GsaPrnSlots = 32;

struct TGsaRecord {
    char Mode = '\0';     // 'M' or 'A'
    std::uint8_t FixType = 0;   // 1 none, 2 2D, 3 3D
    std::uint8_t PrnCount = 0;
    std::array<std::uint8_t, GsaPrnSlots> Prns{};   // slot 1 is Prns[0]; 0 = empty
    double Pdop = 0;
    double Hdop = 0;
    double Vdop = 0;
    std::string RawText;
};

struct TGsvSatellite {
    std::uint16_t Prn = 0;
    std::uint8_t Elevation = 0;   // degrees
    std::uint16_t Azimuth = 0;    // degrees
    std::uint8_t Snr = 0;         // dB-Hz
};

inline constexpr int GsvSatelliteSlots = 32;

// Group states of TGsvRecord::GroupState.
inline constexpr std::uint8_t GsvGroupBegun = 0;      // a new talker's group has begun
inline constexpr std::uint8_t GsvGroupRunning = 1;    // group in progress
inline constexpr std::uint8_t GsvGroupComplete = 2;   // group complete
inline constexpr std::uint8_t GsvGroupTaken = 3;      // complete and taken by the satellite views

// One record for all talkers of an epoch.
struct TGsvRecord {
    char Talker = '\0';   // third character of the sentence: 'P', 'L', 'N' or 'Z'
    std::uint8_t GroupState = GsvGroupBegun;
    std::uint8_t TotalMessages = 0;
    std::uint8_t MessageNumber = 0;
    std::uint8_t InView = 0;   // summed over the talkers of one epoch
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
    // True when a kind was found. Reads LastSentenceKind but does not set it:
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
    // (GLONASS) and 193-202 (QZSS).
    std::array<int, 4> FirstSatIndex{};
    TSentenceKind LastSentenceKind = TSentenceKind::NIL;
    bool RepeatedGsa = false;
    std::array<bool, SentenceKindCount> SeenKinds{};

    // The computer's local time as "hhmmss", used for LastUtcText when the
    // receiver has no fix. The decoder reads no clock itself: the program
    // hands it the platform's clock (until then the text stays empty).
    std::function<std::string()> LocalTimeText;

private:
    void DecodeGga(std::string_view s);
    void DecodeRmc(std::string_view s);
    void DecodeGll(std::string_view s);
    void DecodeGsa(std::string_view s);
    void DecodeGsv(std::string_view s, TSentenceKind kind);
    void DecodeVtg(std::string_view s);
};

} // namespace tarvos
