// What a family's version parser takes from the receiver's reply: the family,
// the version text and the few facts about the receiver that the rest of the
// program acts on. Parsers are pure functions from the received text to an
// optional VersionReply; an empty result means "not this family's reply (or
// not whole yet)".
#pragma once

#include "base/vocabulary.h"

#include <string>

namespace tarvos {

// How the main window is laid out for the family.
enum class FamilyLayoutKind {
    Standard,      // instruments, navigation panel, listing
    TmcMonitor,    // the FM/RDS-TMC monitor instead of the GNSS instruments
    TmcGnss,       // the maker's TMC firmware on a SiRF GNSS receiver
};

struct VersionReply {
    TChipFamily family = TChipFamily::Unknow;
    std::string version;
    FamilyLayoutKind layout = FamilyLayoutKind::Standard;

    bool tmcReceiver = false;        // one of the maker's TMC receivers
    bool arTuner = false;            // its FM tuner is the AR1200
    bool compass = false;            // the compass and motion-sensor firmware
    bool allConstellations = false;  // the sky plot shows every system
    bool epoCapable = false;         // takes EPO assistance data
    int epoDays = 0;                 // 7 or 14 when EPO-capable; 0 leaves the last value
    bool easyQuerySoon = false;      // read the EASY status two seconds after identification
    bool sirfRomPatch = false;       // SiRF IV ROM patch: its factory reset differs
    bool stUsbVariant = false;       // ST USB variant: no factory reset
    bool noChecksumBox = false;      // ST: the command line's "No_checksum" box is ticked
};

} // namespace tarvos
