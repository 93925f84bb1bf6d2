#include "core/program_places.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace tarvos {

namespace {

std::string_view WithoutTrailingSlashes(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

std::string_view FolderOf(std::string_view path)
{
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

std::string_view NameOf(std::string_view path)
{
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// An absolute folder from the environment, or "" when it is unset or relative
// (the base directory rules ignore relative ones).
std::string AbsoluteFolder(std::string_view value)
{
    if (!value.starts_with('/'))
        return {};
    return std::string(WithoutTrailingSlashes(value));
}

std::string Lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

} // namespace

bool IsSystemProgramFolder(std::string_view folder)
{
    folder = WithoutTrailingSlashes(folder);
    return folder == "/usr" || folder.starts_with("/usr/") || folder == "/bin" || folder == "/sbin";
}

ProgramPlaces DecideProgramPlaces(const ProgramPlacesInput& in)
{
    ProgramPlaces places;
    const std::string_view folder = FolderOf(in.programPath);
    places.installed = IsSystemProgramFolder(folder);

    // An installed program's folder is the system's, whoever runs it and
    // however it is mounted: it is neither the settings' home nor a CD-ROM.
    places.settings = places.installed
                          ? SettingsFileName(in.programPath, false, false, in.xdgConfigHome, in.home)
                          : SettingsFileName(in.programPath, in.folderWritable, in.readOnlyMedium, in.xdgConfigHome,
                                             in.home);
    const bool portable = !places.installed && FolderOf(places.settings.fileName) == folder;
    if (portable) {
        // Logs go beside the program when it takes files; otherwise the
        // window proposes the home folder itself.
        if (in.folderWritable && !in.readOnlyMedium)
            places.logFolder = std::string(folder);
        return places;
    }

    // Presets: <dir>/tarvos/<name>.ini for each folder of $XDG_CONFIG_DIRS
    // (/etc/xdg when it names none), the first folder the most important.
    std::vector<std::string> dirs;
    std::string_view list = in.xdgConfigDirs;
    while (!list.empty()) {
        const auto colon = list.find(':');
        const std::string dir = AbsoluteFolder(list.substr(0, colon));
        if (!dir.empty())
            dirs.push_back(dir);
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    if (dirs.empty())
        dirs.emplace_back("/etc/xdg");
    const std::string iniName(NameOf(places.settings.fileName));
    for (auto dir = dirs.rbegin(); dir != dirs.rend(); ++dir)
        places.settings.presetFiles.push_back((*dir == "/" ? std::string() : *dir) + "/tarvos/" + iniName);

    const std::string home = AbsoluteFolder(in.home);
    if (!home.empty())
        places.logFolder = home == "/" ? home : home + "/";

    const std::string cache = AbsoluteFolder(in.xdgCacheHome);
    if (!cache.empty())
        places.cacheFolder = (cache == "/" ? std::string() : cache) + "/tarvos";
    else if (!home.empty())
        places.cacheFolder = (home == "/" ? std::string() : home) + "/.cache/tarvos";
    return places;
}

IniFile LayerSettings(const std::vector<IniFile>& presets, const IniFile& user)
{
    std::vector<const IniFile*> layers;
    for (const IniFile& preset : presets)
        layers.push_back(&preset);
    layers.push_back(&user);

    // Each section comes whole from the last layer that has it.
    std::map<std::string, std::size_t> owner;
    for (std::size_t i = 0; i < layers.size(); ++i)
        for (const auto& [section, key] : layers[i]->keys())
            owner.try_emplace(Lower(section), i);
    for (auto& [section, layer] : owner)
        for (std::size_t i = layers.size(); i-- > layer + 1;)
            if (layers[i]->hasSection(section)) {
                layer = i;
                break;
            }

    IniFile merged;
    for (std::size_t i = 0; i < layers.size(); ++i)
        for (const auto& [section, key] : layers[i]->keys())
            if (owner[Lower(section)] == i)
                if (const auto value = layers[i]->value(section, key))
                    merged.setValue(section, key, *value);
    return merged;
}

} // namespace tarvos
