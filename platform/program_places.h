// Probes the machine for the facts DecideProgramPlaces needs, and reads the
// settings the way the program sees them (presets under the user's file).
#pragma once

#include "core/program_places.h"
#include "platform/settings_file.h"

#include <string>

namespace tarvos {

// programPath: the program file's full name, as
// QCoreApplication::applicationFilePath() gives it.
ProgramPlaces LocateProgramPlaces(const std::string& programPath);

// The user's settings file with the place's presets under it. The state is
// the user's file's, except that a missing user file with a preset present
// reads as the preset. An unusable user file stays unusable (defaults, never
// written); an unusable preset is left out.
SettingsFileRead ReadSettingsWithPresets(const SettingsPlace& place);

// Makes the folder (and its parents) when needed; the folder, or "" when it
// cannot be made.
std::string MakeFolder(const std::string& folder);

} // namespace tarvos
