// Where the track files go and the network sources the port selector
// remembers, as the settings file keeps them:
//
//   [Track]          TrackFile, LiveFile, Live   read and written
//   [NetworkSources] Count, Source0..9           read and written
//   [NmeaServer]     Listen                      read only ([ADDRESS:]PORT; empty: off)
#pragma once

#include "base/ini_file.h"

#include <optional>
#include <string>
#include <vector>

namespace tarvos {

inline constexpr int MaxNetworkSources = 10;

struct TrackSettings {
    std::string trackFile;   // the KML track built from RMC ("RMC2KML.kml")
    std::string liveFile;    // rewritten once a second while on ("NL.kml")
    bool live = false;
    std::vector<std::string> networkSources;
    std::string serve;
};

// The folder the track files go to by default: the program's folder when it
// takes files, else dataFolder (created when missing). Both end in '/'.
std::string WritableFolder(const std::string& programFolder, const std::string& dataFolder);

// Keys that are missing or blank keep their defaults: the two files in
// `folder`, the live file off, no sources, no server. Sources that are not
// "tcp://…" or "udp://…" are left out.
TrackSettings LoadTrackSettings(const std::optional<IniFile>& file, const std::string& folder);
void SaveTrackSettings(IniFile& file, const TrackSettings& settings);

} // namespace tarvos
