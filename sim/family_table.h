// Everything that differs between the simulated receiver families, one entry
// per family: the firmware-version replies, the start-up banner, the restart
// dialect, the binary protocols and the shape of the navigation output.
#pragma once

#include "sim/sim_options.h"

#include <string_view>
#include <vector>

namespace tarvos::sim {

// The command language a family understands for restarts and configuration.
enum class Dialect {
    None,   // ignores everything but its version query
    Mtk,    // $PMTK101..104, $PMTK251, $PMTK220, $PMTK253, $PMTK607, $PMTK869
    Sirf,   // $PSRF101 (reset flags in field 8), $PSRF100 protocol/rate switch
    Ublox,  // UBX CFG-RST and CFG-CFG frames
    Unav,   // $PUNV,START,HOT|WARM|COLD|FACTORY
    St,     // $PSTMHOT, $PSTMWARM, $PSTMCOLD, $PSTMRESTOREPAR, $PSTMSRR (sent without checksum)
    Tmc,    // $PLTCM tuning commands (sent without checksum)
};

// How fix status is reported per constellation in GSA sentences.
enum class GsaStyle {
    Single,          // one $GPGSA with the GPS satellites
    PerTalker,       // $GPGSA, $GLGSA, $BDGSA: one per constellation, own talker
    GnPerSystem,     // one $GNGSA per constellation
};

// One reply: when a received sentence body (between "$" and "*") begins with
// `query`, the lines go out, each framed as "$" + line + "*hh" CR LF.
// The token "{R}" in a line stands for "_R" on the AR1200 TMC variant and for
// nothing otherwise.
struct QueryReply {
    std::string_view query;
    std::vector<std::string_view> lines;
};

struct FamilyProfile {
    Family id;
    std::string_view summary;
    Dialect dialect;

    // Navigation output. An empty fixTalker means no GNSS output at all.
    std::string_view fixTalker;     // talker of GGA, RMC, VTG, GLL
    GsaStyle gsa;
    bool glonass;
    bool beidou;
    bool qzss;
    std::string_view beidouTalker;  // talker of the BeiDou GSV/GSA sentences

    std::vector<QueryReply> versionReplies;
    std::vector<std::string_view> banner;        // at power-on and after every restart
    std::vector<std::string_view> factoryBanner; // extra lines after a factory reset

    bool sirfBinary;                 // understands $PSRF100,0 and SiRF binary frames
    std::string_view sirfVersion;    // text of SiRF message 6
    bool mtkBinary;                  // understands $PMTK253 and MTK binary packets (EPO)
    // u-blox: the software and hardware versions of the MON-VER reply (a UBX
    // frame in the NMEA stream); empty for the other families.
    std::string_view ubxSoftware;
    std::string_view ubxHardware;

    // Extra proprietary output once per second.
    bool glorStatus;                 // $PGLOR status sentence
    bool motionSensor;               // $PVZR,245 heading and attitude every epoch
    bool fmTuner;                    // $PLT tuner sentences instead of GNSS output
};

const FamilyProfile& ProfileOf(Family family);

} // namespace tarvos::sim
