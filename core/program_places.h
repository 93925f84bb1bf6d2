// Where an installed program and a portable copy keep their files.
//
// A copy unpacked into a folder of its own (a portable copy) keeps its
// settings file beside the program and proposes logs there, as it always did.
// A program installed into the system's program folders (/usr/bin and the
// like) never writes there, even when run by root, and its folder may sit on a
// read-only file system without that meaning "read-only media": the settings
// live in the user's configuration folder, over presets from the system's
// configuration folders, logs are proposed in the home folder and the EPO
// reply file goes to the user's cache folder.
#pragma once

#include "base/ini_file.h"
#include "base/settings.h"

#include <string>
#include <string_view>
#include <vector>

namespace tarvos {

// The facts the decision rests on; the environment's values are "" when unset.
struct ProgramPlacesInput {
    std::string_view programPath; // the program file's full name
    bool folderWritable = false;  // the program's folder accepts new files for this user
    bool readOnlyMedium = false;  // the program's folder is on a read-only file system
    std::string_view xdgConfigHome;
    std::string_view xdgConfigDirs; // ':'-separated, most important first
    std::string_view xdgCacheHome;
    std::string_view home;
};

struct ProgramPlaces {
    // The program lies in one of the system's program folders.
    bool installed = false;
    // The user's settings file; presetFiles holds the system's presets.
    SettingsPlace settings;
    // Folder the log's save dialog proposes first, ending in "/".
    std::string logFolder;
    // Folder for the EPO reply file "gsRx3.bin"; empty: the current folder,
    // then the temporary one, as before.
    std::string cacheFolder;
};

// True for the system's program folders: /usr and everything below it, /bin
// and /sbin. A trailing "/" is ignored.
bool IsSystemProgramFolder(std::string_view folder);

ProgramPlaces DecideProgramPlaces(const ProgramPlacesInput& input);

// The settings as the program sees them: each preset in turn, then the
// user's file. A section the later file holds replaces that section of the
// earlier ones whole (a list of remembered commands is never mixed from two
// files); sections it lacks come from the presets.
IniFile LayerSettings(const std::vector<IniFile>& presets, const IniFile& user);

} // namespace tarvos
