// The program's vocabulary: every enumeration is backed by a fixed table of
// texts indexed from 0, and status texts show the table text of a value.
// These tables are the single source of those texts.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tarvos {

enum class TProtocolKind : int { Null = 0, Unknow, SiRF, NMEA, ASCII, Binary, Auto, AutoProtocol };
inline constexpr std::array<std::string_view, 8> ProtocolKindText = {
    "NULL", "UNKNOW", "SiRF", "NMEA", "ASCII", "BINARY", "AUTO", "AutoProtocol"};

enum class TChipFamily : int { Unknow = 0, SiRF, Ublox, UNav, MTK, TMC, CMS, SiRF4, AH, BCM, ST };
inline constexpr std::array<std::string_view, 11> ChipFamilyText = {
    "unknow", "SiRF", "ublox", "uNav", "MTK", "TMC", "CMS", "SiRF4", "AH", "BCM", "ST"};

enum class TEdition : int { Kestrin = 0, Brisante, Orvane, Talmora, User, RD, Pemberly, Pelkor, DVT };
inline constexpr std::array<std::string_view, 9> EditionText = {
    "Kestrin", "Brisante", "Orvane", "Talmora", "User", "RD", "Pemberly", "Pelkor", "DVT"};

// The kinds from GAGSV on are today's receivers' talkers (Galileo, BeiDou,
// QZSS, NavIC) and the GNS fix sentence; they come after the older kinds, so
// every older kind keeps its number.
enum class TSentenceKind : int {
    NIL = 0, Echo, RMC, GGA, GLL, GPGSA, GNGSA, GLGSA, GNGSV, QZGSV, GPGSV, GLGSV,
    VTG, MSS, PVZ, TTQ, TTM, TTR, TCH, PLT,
    GAGSV, GBGSV, BDGSV, GQGSV, GIGSV, GAGSA, GBGSA, BDGSA, GQGSA, QZGSA, GIGSA, GNS
};
inline constexpr int SentenceKindCount = 32;
inline constexpr std::array<std::string_view, SentenceKindCount> SentenceKindText = {
    "NIL", "  <", "RMC", "GGA", "GLL", "GPGSA", "GNGSA", "GLGSA", "GNGSV", "QZGSV",
    "GPGSV", "GLGSV", "VTG", "MSS", "PVZ", "TTQ", "TTM", "TTR", "TCH", "PLT",
    "GAGSV", "GBGSV", "BDGSV", "GQGSV", "GIGSV", "GAGSA", "GBGSA", "BDGSA", "GQGSA", "QZGSA", "GIGSA", "GNS"};

// Satellite constellations, numbered as the system ID of NMEA 4.10 and later
// (1 GPS … 6 NavIC); Unknown for a satellite whose sentence and number name none.
enum class TGnssSystem : std::uint8_t { Unknown = 0, GPS, GLONASS, Galileo, BeiDou, QZSS, NavIC };
inline constexpr int GnssSystemCount = 7;
inline constexpr std::array<std::string_view, GnssSystemCount> GnssSystemText = {
    "", "GPS", "GLONASS", "Galileo", "BeiDou", "QZSS", "NavIC"};
// The one-letter names receivers and tools use (RINEX).
inline constexpr std::array<char, GnssSystemCount> GnssSystemLetter = {'?', 'G', 'R', 'E', 'C', 'J', 'I'};

enum class TTmcSentenceKind : int { NIL = 0, Echo, RTR, RTT, TTM, TCH, TTQ, TMT, TCM, TTR, TTS, TFD, PVZ };
inline constexpr std::array<std::string_view, 13> TmcSentenceKindText = {
    "NIL", "  <", "RTR", "RTT", "TTM", "TCH", "TTQ", "TMT", "TCM", "TTR", "TTS", "TFD", "PVZ"};

enum class TConstellationMode : int { GPS = 0, GLONASS, BDS, GPS_GLONASS, GPS_BDS, GLONASS_BDS, GPS_GLONASS_BDS, ALL };
inline constexpr std::array<std::string_view, 8> ConstellationModeText = {
    "GPS", "GLONASS", "BDS", "GPS+GLONASS", "GPS+BDS", "GLONASS+BDS", "GPS+GLONASS+BDS", "ALL"};

inline constexpr std::array<std::string_view, 2> BoolText = {"False", "True"};
inline constexpr std::array<std::string_view, 4> FixModeNames = {" ", "not Fix", "2D", "3D"};
inline constexpr std::array<std::string_view, 2> FmChipNames = {"Si4703", "AR1200"};

// The port rates offered in the baud selector, in order; also the rate list
// that baud-rate detection walks through.
inline constexpr std::array<int, 10> BaudRates = {2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};
inline constexpr std::array<std::string_view, 10> BaudRateText = {
    "2400", "4800", "9600", "19200", "38400", "57600", "115200", "230400", "460800", "921600"};

// Unit choice of the navigation panel.
inline constexpr std::array<std::string_view, 3> UnitText = {"KM", "ML", "NM"};

template <typename E>
constexpr int Index(E e) { return static_cast<int>(e); }

inline constexpr std::string_view TextOf(TProtocolKind k) { return ProtocolKindText[Index(k)]; }
inline constexpr std::string_view TextOf(TChipFamily k) { return ChipFamilyText[Index(k)]; }
inline constexpr std::string_view TextOf(TEdition k) { return EditionText[Index(k)]; }
inline constexpr std::string_view TextOf(TSentenceKind k) { return SentenceKindText[Index(k)]; }
inline constexpr std::string_view TextOf(TTmcSentenceKind k) { return TmcSentenceKindText[Index(k)]; }
inline constexpr std::string_view TextOf(TConstellationMode k) { return ConstellationModeText[Index(k)]; }
inline constexpr std::string_view TextOf(TGnssSystem k) { return GnssSystemText[Index(k)]; }
inline constexpr char LetterOf(TGnssSystem k) { return GnssSystemLetter[Index(k)]; }

// Program identity.
inline constexpr std::string_view TitleText = "KESTRIN Tarvos ";
inline constexpr std::string_view VersionText = "V:0.89x";
inline constexpr std::string_view LogoText = "KESTRIN Tarvos";
inline constexpr std::string_view MakerWebSite = "https://www.kestrin.example/";
inline constexpr std::string_view LogoHint = "Click to visit KESTRIN web site  ...";

} // namespace tarvos
