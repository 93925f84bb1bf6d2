/*
 * Gathers facts about the program's folder and the XDG and HOME variables and passes them to
 * DecideProgramPlaces, which makes the actual choice. It also reads settings with preset files
 * layered under the user's file, and creates folders on demand.
 */
#include "platform/program_places.h"

#include "platform/system.h"

#include <QDir>
#include <QFileInfo>

#include <cstdlib>
#include <vector>

namespace tarvos {

namespace {
std::string_view Env(const char* name)
{
    const char* value = std::getenv(name);
    // An unset variable reads as an empty view, the same as one set to nothing.
    return value ? std::string_view(value) : std::string_view();
}
} // namespace

ProgramPlaces LocateProgramPlaces(const std::string& programPath)
{
    const std::string folder = QFileInfo(QString::fromStdString(programPath)).absolutePath().toStdString();
    ProgramPlacesInput in;
    in.programPath = programPath;
    in.folderWritable = ProgramFolderWritable(folder);
    in.readOnlyMedium = ProgramFolderOnReadOnlyMedium(folder);
    in.xdgConfigHome = Env("XDG_CONFIG_HOME");
    in.xdgConfigDirs = Env("XDG_CONFIG_DIRS");
    in.xdgCacheHome = Env("XDG_CACHE_HOME");
    in.home = Env("HOME");
    return DecideProgramPlaces(in);
}

SettingsFileRead ReadSettingsWithPresets(const SettingsPlace& place)
{
    SettingsFileRead user = ReadSettingsFile(place.fileName);
    // An unusable user file is returned as it is, and its presets are not read at all.
    if (user.state == SettingsFileRead::State::Unusable)
        return user;
    std::vector<IniFile> presets;
    for (const std::string& path : place.presetFiles) {
        SettingsFileRead preset = ReadSettingsFile(path);
        if (preset.state == SettingsFileRead::State::Read)
            presets.push_back(std::move(preset.ini));
    }
    // With no readable preset the user's own result stands, Missing included; with any readable
    // preset, the result is Read even when the user file is missing.
    if (presets.empty())
        return user;
    SettingsFileRead layered;
    layered.state = SettingsFileRead::State::Read;
    layered.ini = LayerSettings(presets, user.ini);
    return layered;
}

std::string MakeFolder(const std::string& folder)
{
    // An empty path counts as a failure rather than as the current folder.
    if (folder.empty() || !QDir().mkpath(QString::fromStdString(folder)))
        return {};
    return folder;
}

} // namespace tarvos
