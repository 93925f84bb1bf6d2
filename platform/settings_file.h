// Reading and writing the settings file on disk. The text itself is handled
// by IniFile and the keys by base/settings.h.
#pragma once

#include "base/ini_file.h"
#include "base/settings.h"

#include <cstddef>
#include <optional>
#include <string>

namespace tarvos {

// Larger files are not settings files of ours.
inline constexpr std::size_t SettingsFileCap = 1024 * 1024;

struct SettingsFileRead {
    enum class State {
        Missing,  // no file at that path
        Read,     // read; ini holds it
        Unusable, // there, but unreadable, not a file, not text, or larger than the cap
    };
    State state = State::Missing;
    IniFile ini;

    // The file as LoadSettings takes it: none when missing, an empty file when
    // unusable (every key takes its default).
    std::optional<IniFile> forLoading() const
    {
        return state == State::Missing ? std::nullopt : std::optional<IniFile>(ini);
    }
};

SettingsFileRead ReadSettingsFile(const std::string& path, std::size_t cap = SettingsFileCap);

// Writes the text atomically (a temporary file renamed over the old one),
// creating the folder when needed. False on any failure; never throws.
bool WriteSettingsFile(const std::string& path, const IniFile& ini);

// The port and rate a run connected to.
struct StoredPort {
    std::string name;
    int baud = 0;
};

// The close-time save: reads the file again, puts in the port and rate (when
// given) and the unit keys and writes it back, keeping whatever else it
// holds. A file that is there but unusable is left alone (false), as is
// everything when the place does not allow saving.
bool StoreSettings(const SettingsPlace& place, const std::optional<StoredPort>& port, int unitIndex,
                   bool showDegMinSec);

// Probes the program's folder and the environment and decides where the
// settings file lives (SettingsFileName). programPath: the program file's full
// name, as QCoreApplication::applicationFilePath() gives it.
SettingsPlace LocateSettingsFile(const std::string& programPath);

} // namespace tarvos
