/*
 * Picks the folder the track files go to by default and maps TrackSettings to and from the
 * settings file. LoadTrackSettings starts from built-in defaults and overrides only the keys that
 * hold something. SaveTrackSettings writes the same keys back and blanks source slots that are no
 * longer used.
 */
#include "track/track_settings.h"

#include "core/command_line.h"

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvos {

namespace {

std::string WithSlash(std::string folder)
{
    // An empty folder becomes "/".
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

bool Blank(const std::optional<std::string>& value)
{
    // A key that is missing, or that holds only spaces and tabs, counts as blank.
    return !value || value->find_first_not_of(" \t") == std::string::npos;
}

} // namespace

std::string WritableFolder(const std::string& programFolder, const std::string& dataFolder)
{
    const std::string program = WithSlash(programFolder);
    // The program folder is used only when the process may write to it.
    if (::access(program.c_str(), W_OK) == 0)
        return program;
    // Levels are made from the first '/' after position 0 on, so "/home/u/data/" makes "/home",
    // "/home/u" and "/home/u/data". mkdir failures, such as a level that already exists, are
    // ignored, and the folder is returned anyway.
    const std::string data = WithSlash(dataFolder);
    // Each missing level of the data folder is made, as mkdir -p does.
    for (std::size_t at = data.find('/', 1); at != std::string::npos; at = data.find('/', at + 1))
        ::mkdir(data.substr(0, at).c_str(), 0755);
    return data;
}

TrackSettings LoadTrackSettings(const std::optional<IniFile>& file, const std::string& folder)
{
    TrackSettings s;
    s.trackFile = WithSlash(folder) + "RMC2KML.kml";
    s.liveFile = WithSlash(folder) + "NL.kml";
    if (!file)
        return s;
    if (const auto v = file->value("Track", "TrackFile"); !Blank(v))
        s.trackFile = *v;
    if (const auto v = file->value("Track", "LiveFile"); !Blank(v))
        s.liveFile = *v;
    // A value other than "1", blank included, turns the live file off.
    if (const auto v = file->value("Track", "Live"))
        s.live = *v == "1";
    // Count is not read back. Every one of Source0 to Source9 is tried and gaps are skipped, so
    // sources 0 and 2 load as a list of two.
    for (int i = 0; i < MaxNetworkSources; ++i) {
        const auto v = file->value("NetworkSources", "Source" + std::to_string(i));
        if (v && IsNetworkSource(*v))
            s.networkSources.push_back(*v);
    }
    if (const auto v = file->value("NmeaServer", "Listen"); !Blank(v))
        s.serve = *v;
    return s;
}

void SaveTrackSettings(IniFile& file, const TrackSettings& s)
{
    file.setValue("Track", "TrackFile", s.trackFile);
    file.setValue("Track", "LiveFile", s.liveFile);
    file.setValue("Track", "Live", s.live ? "1" : "0");
    // Sources past the tenth are not written.
    const int count = static_cast<int>(std::min<std::size_t>(s.networkSources.size(), MaxNetworkSources));
    file.setValue("NetworkSources", "Count", std::to_string(count));
    for (int i = 0; i < MaxNetworkSources; ++i) {
        const std::string key = "Source" + std::to_string(i);
        if (i < count)
            file.setValue("NetworkSources", key, s.networkSources[static_cast<std::size_t>(i)]);
        else if (file.value("NetworkSources", key))
            file.setValue("NetworkSources", key, "");   // a source the user removed
    }
}

} // namespace tarvos
