/*
 * Maps the program's settings onto IniFile sections and keys and picks where the settings file
 * lives. The loaders read values and turn them into list indices or strings, falling back to
 * defaults when a value is missing, malformed or out of range. A missing file gets its own
 * defaults, which differ from those of a file that merely lacks a key. The save functions write
 * through IniFile::setValue, which leaves unrelated lines untouched. SettingsFileName chooses the
 * path from the program's location, whether that folder can be written, and the XDG and home
 * directories.
 */
#include "base/settings.h"

#include "base/vocabulary.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

namespace tarvos {

namespace {

constexpr std::string_view SectionPort = "GPSCOM";
constexpr std::string_view SectionUnit = "Unit";
constexpr std::string_view SectionCommands = "GPSCommand";
constexpr std::string_view SectionSecurity = "Security";
constexpr std::string_view SectionAgps = "AGPS";
constexpr std::string_view SectionWebMap = "WebMap";
constexpr std::string_view SectionWebSite = "WebSite";

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Every byte up to 0x20 counts, so tabs, CRs and other control bytes are trimmed too, more than
// IniFile removes.
bool IsSpaceOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsSpaceOrControl(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsSpaceOrControl(s.back()))
        s.remove_suffix(1);
    return s;
}

int ReadIntegerOr(const IniFile& file, std::string_view section, std::string_view key, int fallback)
{
    const auto text = file.value(section, key);
    if (!text)
        return fallback;
    return ReadIniInteger(*text).value_or(fallback);
}

// Splits at the last '/'; "/opt/t/tarvos" gives "tarvos", and a name without a slash is returned
// whole.
std::string_view FileNamePart(std::string_view path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A dot at position 0 is not an extension: ".tarvos" stays whole, while "tarvos.bin" gives
// "tarvos".
std::string_view WithoutExtension(std::string_view name)
{
    const auto dot = name.find_last_of('.');
    return (dot == std::string_view::npos || dot == 0) ? name : name.substr(0, dot);
}

} // namespace

// Sizes must be equal and letters match without regard to ASCII case; the first matching entry
// wins.
std::optional<int> FindEntry(const std::vector<std::string>& list, std::string_view text)
{
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& entry = list[i];
        if (entry.size() == text.size() &&
            std::equal(entry.begin(), entry.end(), text.begin(),
                       [](char a, char b) { return LowerAscii(a) == LowerAscii(b); }))
            return static_cast<int>(i);
    }
    return std::nullopt;
}

// Takes an optional sign, then "$" or "0x" for hex, and from_chars must use every remaining
// character; "-$80000000" gives INT_MIN and "2147483648" gives nothing.
std::optional<int> ReadIniInteger(std::string_view text)
{
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.starts_with('$')) {
        base = 16;
        text.remove_prefix(1);
    } else if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return std::nullopt;
    std::uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    const std::uint64_t limit =
        negative ? std::uint64_t{1} << 31 : static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    if (magnitude > limit)
        return std::nullopt;
    // Negating in 64 bits lets a magnitude of 2^31 become INT_MIN without overflowing.
    const auto signedValue = static_cast<std::int64_t>(magnitude);
    return static_cast<int>(negative ? -signedValue : signedValue);
}

LoadedSettings LoadSettings(const IniFile& file, const std::vector<std::string>& portList)
{
    LoadedSettings s;
    s.fileMissing = false;

    // With no ports, portIndex keeps its default; a port that is missing or unknown selects entry
    // 0.
    if (!portList.empty()) {
        const auto port = file.value(SectionPort, "COMPort");
        s.portIndex = (port ? FindEntry(portList, *port) : std::nullopt).value_or(0);
    }

    // The stored text must equal an entry of BaudRateText exactly, or the index stays 0.
    s.baudIndex = 0;
    if (const auto baud = file.value(SectionPort, "BaudRate")) {
        for (std::size_t i = 0; i < BaudRateText.size(); ++i)
            if (BaudRateText[i] == *baud)
                s.baudIndex = static_cast<int>(i);
    }

    const int unit = ReadIntegerOr(file, SectionUnit, "Index", 0);
    s.unitIndex = (unit >= 0 && unit < static_cast<int>(UnitText.size())) ? unit : 0;
    // Only the value 1 turns this on; 2 or any text leaves it off.
    s.showDegMinSec = ReadIntegerOr(file, SectionUnit, "DDMMSS", 0) == 1;

    // Command0 to Command(Count-1) are read; blank or missing entries are skipped, so the list can
    // be shorter than Count.
    const int count = std::clamp(ReadIntegerOr(file, SectionCommands, "Count", 0), 0, MaxRememberedCommands);
    for (int i = 0; i < count; ++i) {
        auto command = file.value(SectionCommands, "Command" + std::to_string(i));
        if (command && !Trim(*command).empty())
            s.commands.push_back(std::move(*command));
    }
    return s;
}

LoadedSettings LoadSettings(const std::optional<IniFile>& file, const std::vector<std::string>& portList)
{
    if (file)
        return LoadSettings(*file, portList);
    LoadedSettings s;
    s.fileMissing = true;
    if (!portList.empty())
        s.portIndex = 0;
    // A missing file starts at StartBaudIndex, while a file without a BaudRate key gives index 0.
    s.baudIndex = StartBaudIndex;
    return s;
}

void SaveSettings(IniFile& file, std::string_view portName, int baud, int unitIndex, bool showDegMinSec)
{
    // A port name the format cannot hold (a line break in it) is left as it was.
    file.setValue(SectionPort, "COMPort", portName);
    // The rate is stored as a plain number; loading matches it against the BaudRateText entries by
    // exact text.
    file.setValue(SectionPort, "BaudRate", std::to_string(baud));
    SaveUnitSettings(file, unitIndex, showDegMinSec);
}

void SaveUnitSettings(IniFile& file, int unitIndex, bool showDegMinSec)
{
    file.setValue(SectionUnit, "Index", std::to_string(unitIndex));
    file.setValue(SectionUnit, "DDMMSS", showDegMinSec ? "1" : "0");
}

std::string LoadAccessWord(const std::optional<IniFile>& file)
{
    if (file) {
        // A blank or missing AccessWord falls back to DefaultAccessWord.
        if (const auto word = file->value(SectionSecurity, "AccessWord"); word && !Trim(*word).empty())
            return std::string(Trim(*word));
    }
    return std::string(DefaultAccessWord);
}

EpoServerSettings LoadEpoServerSettings(const std::optional<IniFile>& file)
{
    EpoServerSettings settings;
    if (!file)
        return settings;
    // A missing or blank key leaves the default in EpoServerSettings unchanged.
    auto take = [&](std::string_view key, std::string& value) {
        if (const auto text = file->value(SectionAgps, key); text && !Trim(*text).empty())
            value = std::string(Trim(*text));
    };
    take("Server", settings.server);
    take("File7", settings.file7);
    take("File14", settings.file14);
    return settings;
}

std::string EpoFileUrl(const EpoServerSettings& settings, int days)
{
    std::string server = settings.server;
    if (server.find("://") == std::string::npos)
        server = "http://" + server;
    while (!server.empty() && server.back() == '/')
        server.pop_back();
    std::string_view path = days == 14 ? settings.file14 : settings.file7;
    while (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    return server + "/" + std::string(path);
}

std::string LoadMapService(const std::optional<IniFile>& file)
{
    // An Address that is present but blank gives the same empty string as no Address at all.
    if (file)
        if (const auto address = file->value(SectionWebMap, "Address"))
            return std::string(Trim(*address));
    return {};
}

std::string LoadMakerWebSite(const std::optional<IniFile>& file)
{
    if (file)
        if (const auto address = file->value(SectionWebSite, "Address"))
            return std::string(Trim(*address));
    return {};
}

SettingsPlace SettingsFileName(std::string_view programPath, bool folderWritable, bool readOnlyMedium,
                               std::string_view xdgConfigHome, std::string_view home)
{
    SettingsPlace place;
    place.saveAllowed = !readOnlyMedium;
    place.loggingAllowed = !readOnlyMedium;

    const auto name = FileNamePart(programPath);
    // The folder keeps its trailing slash, or is empty for a bare name, so besideProgram is then
    // just "tarvos.ini".
    const auto folder = programPath.substr(0, programPath.size() - name.size());
    const std::string iniName = std::string(WithoutExtension(name)) + ".ini";
    const std::string besideProgram = std::string(folder) + iniName;

    // Read-only media: the file shipped beside the program is the preset
    // that is read; nothing is written there, and nothing is logged.
    if (folderWritable || readOnlyMedium) {
        place.fileName = besideProgram;
        return place;
    }
    std::string config;
    // XDG_CONFIG_HOME counts only when it is absolute; otherwise HOME/.config is used.
    if (xdgConfigHome.starts_with('/'))
        config = xdgConfigHome;
    else if (!home.empty())
        config = std::string(home) + "/.config";
    if (config.empty()) {
        // Nowhere to keep settings of our own: read the file beside the
        // program if someone put one there, and write nothing.
        place.fileName = besideProgram;
        place.saveAllowed = false;
        return place;
    }
    // "cfg/" becomes "cfg", so the joined path has a single slash.
    while (config.size() > 1 && config.back() == '/')
        config.pop_back();
    // With home "/home/u" and program "tarvos", this gives "/home/u/.config/tarvos/tarvos.ini".
    place.fileName = config + "/tarvos/" + iniName;
    return place;
}

} // namespace tarvos
