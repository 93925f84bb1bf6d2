// The settings file: what is read from it when the main window first shows,
// what is written back at close, and where the file lives.
//
//   [GPSCOM]     COMPort, BaudRate       read and written
//   [Unit]       Index, DDMMSS           read and written
//   [GPSCommand] Count, Command0..9      read only (the remembered commands)
//   [Security]   AccessWord              read only (unlocks the command panel)
//   [AGPS]       Server, File7, File14   read only (where the EPO files come from)
//   [WebMap]     Address                 read only (the web map service)
//   [WebSite]    Address                 read only (the maker's web site: logo, About box)
#pragma once

#include "base/ini_file.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvos {

// Index of the entry equal to text, compared case-insensitively over the whole
// entry; none when no entry matches.
std::optional<int> FindEntry(const std::vector<std::string>& list, std::string_view text);

// An integer as the settings file stores it: blanks around it, an optional
// sign, then decimal digits, or "$" / "0x" and hexadecimal digits; it must fit
// 32 bits. Anything else is none.
std::optional<int> ReadIniInteger(std::string_view text);

inline constexpr int MaxRememberedCommands = 10;
// Start selection of the baud selector ("9600"), kept when there is no file.
inline constexpr int StartBaudIndex = 2;

struct LoadedSettings {
    // True when there was no settings file: nothing was read and the other
    // fields hold the start selections (first port, "9600", KM, decimal
    // degrees, no commands).
    bool fileMissing = false;
    // Entry of the port list to select; none only when the list is empty.
    std::optional<int> portIndex;
    // Entry of BaudRateText to select.
    int baudIndex = StartBaudIndex;
    // 0 KM, 1 ML, 2 NM.
    int unitIndex = 0;
    bool showDegMinSec = false;
    // Remembered commands in file order, as read (blank ones left out).
    std::vector<std::string> commands;
};

// Reads the settings from an existing file. A value that is missing, garbage
// or out of range gives the entry's default: the first port, the first rate
// ("2400"), unit KM, decimal degrees, no commands.
LoadedSettings LoadSettings(const IniFile& file, const std::vector<std::string>& portList);
// The same, with "no file" as an empty optional (start selections, fileMissing).
LoadedSettings LoadSettings(const std::optional<IniFile>& file, const std::vector<std::string>& portList);

// Writes [GPSCOM] COMPort and BaudRate and [Unit] Index and DDMMSS, leaving
// everything else in the file as it is.
void SaveSettings(IniFile& file, std::string_view portName, int baud, int unitIndex, bool showDegMinSec);
// Only the [Unit] keys: a run whose port is not the user's own (the demo's
// temporary terminal) leaves [GPSCOM] as it was.
void SaveUnitSettings(IniFile& file, int unitIndex, bool showDegMinSec);

// The word that unlocks the hidden command panel: [Security] AccessWord when
// it is present and not blank, else the built-in word. Never written.
inline constexpr std::string_view DefaultAccessWord = "kestrinkey";
std::string LoadAccessWord(const std::optional<IniFile>& file);

// Where the AGPS dialog downloads EPO files from: the server's address
// ("http://host[:port]" or "https://…") and the paths of the 7-day and the
// 14-day file on it. Each key that is missing or blank keeps its default.
// Never written: a user points the program at a mirror of their own by hand.
struct EpoServerSettings {
    std::string server = "http://epo.kestrin.example";
    std::string file7 = "/EPO/MTK7d.EPO";
    std::string file14 = "/EPO/MTK14.EPO";
};
EpoServerSettings LoadEpoServerSettings(const std::optional<IniFile>& file);
// The address of the file for a receiver that keeps `days` of data (14, or 7
// for anything else): the server, one "/", the path. A server given without
// a scheme is taken as http.
std::string EpoFileUrl(const EpoServerSettings& settings, int days);
// The web map service's address from [WebMap] Address as written; empty when
// absent (the program then uses its default). Never written.
std::string LoadMapService(const std::optional<IniFile>& file);

// The maker's web site from [WebSite] Address as written; empty when absent
// (the program then uses its default). Never written.
std::string LoadMakerWebSite(const std::optional<IniFile>& file);

// Where the settings file lives and what the program may write.
struct SettingsPlace {
    std::string fileName;
    // Settings are written at close.
    bool saveAllowed = true;
    // Logging may be switched on (off when the program runs from read-only
    // media, like a program on a CD-ROM).
    bool loggingAllowed = true;
    // The system's preset files, read under fileName, the least important
    // first (see LayerSettings). Never written.
    std::vector<std::string> presetFiles{};
};

// programPath: the program file's full name. folderWritable: the program's
// folder accepts new files. readOnlyMedium: the folder is on a read-only file
// system. xdgConfigHome and home: the environment's values ("" when unset).
//
// A writable folder keeps the file beside the program: the program's name with
// its extension replaced by ".ini" ("/opt/tarvos/tarvos" gives
// "/opt/tarvos/tarvos.ini"). So do read-only media (a preset shipped with the
// program), where saving and logging are off. Otherwise the file is
// <config>/tarvos/<name>.ini, <config> being $XDG_CONFIG_HOME when it is an
// absolute path, else $HOME/.config.
SettingsPlace SettingsFileName(std::string_view programPath, bool folderWritable, bool readOnlyMedium,
                               std::string_view xdgConfigHome, std::string_view home);

} // namespace tarvos
