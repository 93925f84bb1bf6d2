// Options of the simulated receiver: which family it plays, its line rate,
// its motion, its assistance data and the faults it shows. The same struct
// serves the tarvos-sim command, the program's demo mode and the tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvos::sim {

enum class Family {
    Mtk,      // the maker's GPS+GLONASS MTK module, EPO-capable, 14 days
    Mtk7,     // GPS-only EPO-capable MTK module, 7 days
    Mtk3337,  // MT3337 module
    MtkGeneric, // another maker's MT3333 module: its reply names no "MC" module
    Sirf,     // SiRF III
    Sirf4,    // SiRF IV (GSD4e)
    Cms,      // the maker's SiRF-based firmware with compass and motion sensor
    Ublox,
    Unav,
    Ah,       // uNav-protocol receiver of the AH kind
    St,       // the maker's ST-based GPS+GLONASS module
    Bcm,      // Broadcom GPS+GLONASS+QZSS
    Tmc,      // the maker's FM/RDS-TMC receiver (no GNSS output)
    Generic,  // plain NMEA receiver that answers nothing
};

enum class RestartKind { Hot, Warm, Cold, Factory };

// The NMEA edition of the navigation output.
enum class NmeaEdition {
    V3,    // NMEA 0183 3.x: GP, GL, BD, QZ talkers, no system or signal IDs
    V411,  // NMEA 0183 4.11: GPS, GLONASS, Galileo and BeiDou under GN, GP, GL, GA and GB
           // talkers, GSA system IDs, GSV signal IDs (two signals for GPS and
           // Galileo), the RMC navigational status and GNS
};

// The line rate of an NMEA 4.11 receiver unless one is given.
inline constexpr int DefaultModernBaud = 115200;

struct SimOptions {
    Family family = Family::Mtk;
    bool familyGiven = false;         // set by the command line when --family was named

    // Line
    int baud = 9600;                  // the receiver's rate at power-on
    int resetBaud = 0;                // rate after a factory reset; 0 = back to `baud`
    // After a factory reset the receiver first finishes its output at the old
    // rate: one more epoch this many milliseconds after the command, then it
    // comes back at its new rate (with its banner). -1: it switches at once.
    int resetTrailMs = -1;

    // Navigation output
    int rateHz = 1;                   // 1, 5 or 10 epochs per second
    bool gll = false;
    NmeaEdition nmea = NmeaEdition::V3;
    double speedKmh = 36.0;
    double latitude = 25.0478;        // start of the track, degrees, north positive
    // Standard deviations of the normal noise added to each reported
    // position: east and north each, and up (metres; 0 = none).
    double positionNoiseHorizontal = 0.0;
    double positionNoiseVertical = 0.0;
    // Added to every C/N0 sent (dB; the sums are kept within 0..99 dB-Hz).
    double cn0OffsetDb = 0.0;
    double longitude = 121.5319;      // east positive
    std::optional<std::int64_t> startTimeUtcMs; // UTC of the first epoch; system clock if absent
    double ttffHotSeconds = 3.0;
    double ttffColdSeconds = 30.0;
    bool startCold = false;           // power on without a fix, as after a cold start
    bool answerVersionQueries = true; // false: the family's version replies stay unsent

    // SiRF
    bool startBinary = false;         // begin in SiRF binary mode (SiRF families)

    // MTK assistance data held at power-on
    int epoSets = 0;                  // 6-hour sets
    double epoAgeHours = 0.0;         // how long ago the first set started
    bool easyOn = true;
    int epoRejectPacket = -1;         // answer this data packet with a rejection
    int epoDropAckPacket = -1;        // never acknowledge this data packet
    int epoSilentAfterPacket = -1;    // fall silent after acknowledging this packet

    // TMC
    bool tmcArTuner = false;          // the AR1200 tuner variant

    // Replay of a capture instead of synthesized navigation output
    std::string replayFile;
    bool replayFast = false;
    bool replayLoop = false;

    // Faults
    double silenceAfterSeconds = -1;  // stop sending after this many seconds
    double hangupAfterSeconds = -1;   // close the line and end after this many seconds
    double noiseFraction = 0.0;       // fraction of sent bytes corrupted
    std::optional<std::uint64_t> seed;
};

std::string_view FamilyName(Family family);
std::optional<Family> FamilyFromName(std::string_view name);
std::vector<Family> AllFamilies();
// Every family's name, in the order above, separated by ", ".
std::string FamilyNameList();

// True for the rates a serial line of this program can take (2400 … 921600).
bool IsSupportedBaud(int baud);

// Command-line parsing for tarvos-sim. Fills options and linkPath; on an
// error returns false with the reason in error. helpRequested is set by --help.
struct CommandLine {
    SimOptions options;
    std::string linkPath;
    bool helpRequested = false;
};
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& out, std::string& error);
std::string UsageText();

// "2024-03-01T12:00:00Z" (also without Z, or with a space instead of T, and
// with optional fractional seconds) to milliseconds since 1970 UTC.
std::optional<std::int64_t> ParseUtcTime(std::string_view text);

} // namespace tarvos::sim
