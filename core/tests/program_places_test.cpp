/*
 * Table-driven checks of the two settings decisions. DecideProgramPlaces receives every fact about
 * the program's surroundings as an argument: its path, whether its folder is writable, whether it
 * sits on a read-only medium, the XDG folder variables and the home folder. Each case states the
 * expected installed flag, settings file, save and logging permissions, preset list, log folder
 * and cache folder. LayerSettings is fed parsed preset and user INI texts, and each case reads one
 * section and key from the merged result.
 */
#include "core/program_places.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace tarvos;

namespace {

// The cases show which copies count as installed and where their files go. A copy under /usr,
// /usr/local or /bin is installed, but /usr2 is not. A portable copy in a writable folder keeps
// its settings beside itself and has no cache folder. A copy in an unwritable, non-system folder
// such as /opt/tarvos falls back to the user's config folder.
TEST(ProgramPlaces, InstalledAndPortable)
{
    // One row of inputs followed by the results expected for them.
    struct Case {
        const char* name;
        const char* program;
        bool writable, readOnlyMedium;
        // As the cases show, an empty configHome leads to home + "/.config", and an empty
        // cacheHome leads to home + "/.cache".
        const char *configHome, *configDirs, *cacheHome, *home;
        bool installed;
        const char* file;
        bool save, logging;
        // Ordered least important first. For configDirs "/a/:rel/x::/b" the expected list is /b
        // then /a: the first folder ends up last, and the relative and empty entries are gone.
        std::vector<std::string> presets;
        // Ends with a slash. It is empty when the copy may not write, as on the read-only medium
        // or with no home.
        const char* logFolder;
        // Empty for portable copies, whose files stay beside the program.
        const char* cacheFolder;
    };
    const Case cases[] = {
        {"portable copy keeps its file beside it", "/home/u/tools/tarvos/tarvos", true, false, "/cfg", "", "/cache",
         "/home/u", false, "/home/u/tools/tarvos/tarvos.ini", true, true, {}, "/home/u/tools/tarvos/", ""},
        {"installed, run by root: the system folder takes no settings", "/usr/bin/tarvos", true, false, "", "", "",
         "/root", true, "/root/.config/tarvos/tarvos.ini", true, true, {"/etc/xdg/tarvos/tarvos.ini"}, "/root/",
         "/root/.cache/tarvos"},
        {"installed on a read-only /usr is no CD-ROM", "/usr/bin/tarvos", false, true, "/home/u/cfg", "", "",
         "/home/u", true, "/home/u/cfg/tarvos/tarvos.ini", true, true, {"/etc/xdg/tarvos/tarvos.ini"}, "/home/u/",
         "/home/u/.cache/tarvos"},
        {"config folders: the first is the most important, relative ones ignored", "/usr/local/bin/tarvos", false,
         false, "", "/a/:rel/x::/b", "/home/u/.c/", "/home/u", true, "/home/u/.config/tarvos/tarvos.ini", true, true,
         {"/b/tarvos/tarvos.ini", "/a/tarvos/tarvos.ini"}, "/home/u/", "/home/u/.c/tarvos"},
        {"relative cache folder ignored", "/bin/tarvos", false, false, "", "", "cache", "/home/u", true,
         "/home/u/.config/tarvos/tarvos.ini", true, true, {"/etc/xdg/tarvos/tarvos.ini"}, "/home/u/",
         "/home/u/.cache/tarvos"},
        {"copy in a folder not its user's: config folder and presets", "/opt/tarvos/tarvos", false, false, "", "",
         "", "/home/u", false, "/home/u/.config/tarvos/tarvos.ini", true, true, {"/etc/xdg/tarvos/tarvos.ini"},
         "/home/u/", "/home/u/.cache/tarvos"},
        {"read-only medium: the preset beside it, no saving, no logging", "/media/cd/tarvos", false, true, "", "", "",
         "/home/u", false, "/media/cd/tarvos.ini", false, false, {}, "", ""},
        {"a folder that only begins like /usr is no system folder", "/usr2/bin/tarvos", true, false, "", "", "",
         "/home/u", false, "/usr2/bin/tarvos.ini", true, true, {}, "/usr2/bin/", ""},
        {"installed with no home: nothing saved, presets still read", "/usr/bin/tarvos", false, false, "", "", "", "",
         true, "/usr/bin/tarvos.ini", false, true, {"/etc/xdg/tarvos/tarvos.ini"}, "", ""},
    };
    for (const auto& c : cases) {
        // Designated initializers hand every input over explicitly, so the cases need no real
        // files or environment.
        const ProgramPlaces p = DecideProgramPlaces({.programPath = c.program,
                                                     .folderWritable = c.writable,
                                                     .readOnlyMedium = c.readOnlyMedium,
                                                     .xdgConfigHome = c.configHome,
                                                     .xdgConfigDirs = c.configDirs,
                                                     .xdgCacheHome = c.cacheHome,
                                                     .home = c.home});
        // Streaming the case name identifies which row failed.
        EXPECT_EQ(p.installed, c.installed) << c.name;
        EXPECT_EQ(p.settings.fileName, c.file) << c.name;
        EXPECT_EQ(p.settings.saveAllowed, c.save) << c.name;
        EXPECT_EQ(p.settings.loggingAllowed, c.logging) << c.name;
        EXPECT_EQ(p.settings.presetFiles, c.presets) << c.name;
        EXPECT_EQ(p.logFolder, c.logFolder) << c.name;
        EXPECT_EQ(p.cacheFolder, c.cacheFolder) << c.name;
    }
}

// User sections win over presets, and section and key names match without regard to case
// ([agps]/server overrides [AGPS]/Server). A user section replaces the preset's section whole, not
// key by key, so Command1 vanishes and even an empty user section hides the preset's keys. Among
// presets the later one wins, values are kept byte for byte, and the first of two equal keys
// counts.
TEST(LayerSettings, UserSectionsOverPresets)
{
    struct Case {
        const char* name;
        std::vector<std::string> presets;
        std::string user;
        const char* section;
        const char* key;
        // std::nullopt means the key must be absent from the merged file.
        std::optional<std::string> expected;
    };
    // A three-entry command list shared by two cases, so that a shorter user list can be shown not
    // to pick up the preset's Command1 and Command2.
    const std::string commands = "[GPSCommand]\nCount=3\nCommand0=$PMTK000\nCommand1=$PMTK101\nCommand2=$PMTK102\n";
    const Case cases[] = {
        {"no user file: the preset", {"[AGPS]\nServer=http://mirror.lab\n"}, "", "AGPS", "Server",
         "http://mirror.lab"},
        {"the user's value wins", {"[AGPS]\nServer=http://mirror.lab\n"}, "[agps]\nserver=http://own\n", "AGPS",
         "Server", "http://own"},
        {"a section the user lacks comes from the preset", {"[AGPS]\nServer=http://mirror.lab\n"},
         "[GPSCOM]\nCOMPort=ttyUSB0\n", "AGPS", "Server", "http://mirror.lab"},
        {"the user's file keeps its own keys", {"[AGPS]\nServer=http://mirror.lab\n"}, "[GPSCOM]\nCOMPort=ttyUSB0\n",
         "GPSCOM", "COMPort", "ttyUSB0"},
        {"a user's command list is not mixed with the preset's", {commands},
         "[GPSCommand]\nCount=1\nCommand0=$PSRF101\n", "GPSCommand", "Command1", std::nullopt},
        {"an empty section of the user's hides the preset's", {commands}, "[GPSCommand]\n", "GPSCommand", "Count",
         std::nullopt},
        {"the more important preset wins", {"[WebMap]\nAddress=https://low\n", "[WebMap]\nAddress=https://high\n"}, "",
         "WebMap", "Address", "https://high"},
        {"values stay verbatim", {"[GPSCommand]\nCommand0=$PMTK314,0,1,0,1,1,5;0\\x*28\n"}, "", "GPSCommand",
         "Command0", "$PMTK314,0,1,0,1,1,5;0\\x*28"},
        {"first of two equal keys counts", {}, "[Unit]\nIndex=2\nIndex=1\n", "Unit", "Index", "2"},
    };
    for (const auto& c : cases) {
        std::vector<IniFile> presets;
        for (const auto& text : c.presets)
            presets.push_back(IniFile::parse(text));
        // Presets are passed in list order, least important first, matching
        // ProgramPlaces::settings.presetFiles.
        const IniFile merged = LayerSettings(presets, IniFile::parse(c.user));
        EXPECT_EQ(merged.value(c.section, c.key), c.expected) << c.name;
    }
}

} // namespace
