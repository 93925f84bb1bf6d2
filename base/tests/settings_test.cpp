/*
 * Tests the settings functions on IniFile texts. LoadSettings turns [GPSCOM], [Unit] and
 * [GPSCommand] into selections, with fallbacks for bad values. SaveSettings rewrites only its own
 * keys. Also covered: the access word, the map service and the EPO server addresses, the number
 * forms ReadIniInteger takes, and where SettingsFileName puts the file. No file gives the start
 * selections and sets fileMissing, while an empty file gives the table defaults.
 */
#include "base/settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace tarvos;

namespace {

// Expected port indexes refer to this list: ttyS0 is 0, ttyUSB0 is 1, /dev/pts/4 is 2.
const std::vector<std::string> Ports = {"ttyS0", "ttyUSB0", "/dev/pts/4"};

struct LoadCase {
    const char* name;
    std::string text;
    std::vector<std::string> ports;
    std::optional<int> port;
    int baud;
    int unit;
    bool degMinSec;
};

TEST(LoadSettings, SelectionsFromTheFile)
{
    // The baud index is a position in the rate table: 115200 is 6 and 921600 is 9. A rate that is
    // missing, not offered, or written "09600" falls to 0, not StartBaudIndex. A port must match a
    // whole entry, ignoring case. A unit outside 0..2, not an integer, or too big for 32 bits
    // gives 0, and "$1" is hexadecimal 1. DDMMSS 2 and "yes" leave degrees decimal.
    const LoadCase cases[] = {
        {"all keys valid", "[GPSCOM]\nCOMPort=ttyUSB0\nBaudRate=115200\n[Unit]\nIndex=2\nDDMMSS=1\n", Ports, 1, 6, 2,
         true},
        {"port matches without case", "[GPSCOM]\nCOMPort=TTYusb0\n", Ports, 1, 0, 0, false},
        {"device path port", "[GPSCOM]\nCOMPort=/dev/pts/4\nBaudRate=921600\n", Ports, 2, 9, 0, false},
        {"empty file gives the first entries", "", Ports, 0, 0, 0, false},
        {"unknown port selects the first", "[GPSCOM]\nCOMPort=ttyACM9\n", Ports, 0, 0, 0, false},
        {"part of a name is no match", "[GPSCOM]\nCOMPort=ttyUSB\n", Ports, 0, 0, 0, false},
        {"empty port list selects nothing", "[GPSCOM]\nCOMPort=ttyS0\n", {}, std::nullopt, 0, 0, false},
        {"rate not offered", "[GPSCOM]\nBaudRate=14400\n", Ports, 0, 0, 0, false},
        {"rate with leading zero", "[GPSCOM]\nBaudRate=09600\n", Ports, 0, 0, 0, false},
        {"rate garbage", "[GPSCOM]\nBaudRate=fast\n", Ports, 0, 0, 0, false},
        {"unit 7 is KM", "[Unit]\nIndex=7\n", Ports, 0, 0, 0, false},
        {"unit -1 is KM", "[Unit]\nIndex=-1\n", Ports, 0, 0, 0, false},
        {"unit garbage is KM", "[Unit]\nIndex=1.5\n", Ports, 0, 0, 0, false},
        {"unit huge is KM", "[Unit]\nIndex=99999999999999999999\n", Ports, 0, 0, 0, false},
        {"unit in hex", "[Unit]\nIndex=$1\n", Ports, 0, 0, 1, false},
        {"DDMMSS 2 is off", "[Unit]\nDDMMSS=2\n", Ports, 0, 0, 0, false},
        {"DDMMSS text is off", "[Unit]\nDDMMSS=yes\n", Ports, 0, 0, 0, false},
        {"keys in other sections do not count", "[Other]\nCOMPort=ttyUSB0\nIndex=2\n", Ports, 0, 0, 0, false},
    };
    // Every case comes from a parsed file, so fileMissing must stay false.
    for (const auto& c : cases) {
        const auto s = LoadSettings(IniFile::parse(c.text), c.ports);
        EXPECT_FALSE(s.fileMissing) << c.name;
        EXPECT_EQ(s.portIndex, c.port) << c.name;
        EXPECT_EQ(s.baudIndex, c.baud) << c.name;
        EXPECT_EQ(s.unitIndex, c.unit) << c.name;
        EXPECT_EQ(s.showDegMinSec, c.degMinSec) << c.name;
    }
}

TEST(LoadSettings, NoFileKeepsTheStartSelections)
{
    const auto s = LoadSettings(std::optional<IniFile>{}, Ports);
    EXPECT_TRUE(s.fileMissing);
    EXPECT_EQ(s.portIndex, 0);
    EXPECT_EQ(s.baudIndex, StartBaudIndex);
    EXPECT_EQ(s.unitIndex, 0);
    EXPECT_FALSE(s.showDegMinSec);
    EXPECT_TRUE(s.commands.empty());

    // With no file and an empty port list there is no port to select, so portIndex is none.
    EXPECT_EQ(LoadSettings(std::optional<IniFile>{}, {}).portIndex, std::nullopt);
    // An empty file is a file: table defaults, not start selections.
    EXPECT_EQ(LoadSettings(std::optional<IniFile>{IniFile{}}, Ports).baudIndex, 0);
}

TEST(LoadSettings, RememberedCommands)
{
    // Count says 25, but Command3 holds only blanks and Command5 is removed below.
    std::string many = "[GPSCommand]\nCount=25\n";
    for (int i = 0; i < 25; ++i)
        many += "Command" + std::to_string(i) + "=" + (i == 3 ? "   " : "$PMTK" + std::to_string(i) + ",1,2") + "\n";
    // Command5 missing; Command3 blank.
    const auto pos = many.find("Command5=");
    // Erases from "Command5=" through its own line end; the +1 takes the newline too.
    many.erase(pos, many.find('\n', pos) - pos + 1);

    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> expected;
    };
    // Even with Count 25, only Command0 to Command9 are read. Command3 and Command5 are left out
    // and Command10 does not move up to fill a gap, which leaves eight commands. Count limits how
    // many keys are read, and a missing, negative or non-numeric Count gives none. Values come
    // through verbatim, semicolon and quotes included.
    const Case cases[] = {
        {"at most ten, blanks skipped without shifting",
         many,
         {"$PMTK0,1,2", "$PMTK1,1,2", "$PMTK2,1,2", "$PMTK4,1,2", "$PMTK6,1,2", "$PMTK7,1,2", "$PMTK8,1,2",
          "$PMTK9,1,2"}},
        {"count limits the keys read", "[GPSCommand]\nCount=2\nCommand0=a\nCommand1=b\nCommand2=c\n", {"a", "b"}},
        {"values read as they are",
         "[GPSCommand]\nCount=1\nCommand0=$PMTK314,0,1,0,1,1,5,0,0,0,0,0,0,0,0,0,0,0,0,0*28 ; \"x\"\n",
         {"$PMTK314,0,1,0,1,1,5,0,0,0,0,0,0,0,0,0,0,0,0,0*28 ; \"x\""}},
        {"no count, no commands", "[GPSCommand]\nCommand0=a\n", {}},
        {"negative count", "[GPSCommand]\nCount=-3\nCommand0=a\n", {}},
        {"garbage count", "[GPSCommand]\nCount=ten\nCommand0=a\n", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoadSettings(IniFile::parse(c.text), Ports).commands, c.expected) << c.name;
}

TEST(SaveSettings, WritesOnlyPortAndUnitSections)
{
    IniFile fresh;
    // An empty file gets both sections appended with LF lines; the rate is written as a number and
    // DDMMSS as 1 or 0.
    SaveSettings(fresh, "ttyUSB0", 115200, 1, true);
    EXPECT_EQ(fresh.serialize(), "[GPSCOM]\nCOMPort=ttyUSB0\nBaudRate=115200\n[Unit]\nIndex=1\nDDMMSS=1\n");

    auto existing = IniFile::parse("; my receiver\r\n[gpscom]\r\ncomport=ttyS0\r\n\r\n"
                                   "[GPSCommand]\r\nCount=1\r\nCommand0=$PMTK101*32\r\n[Mine]\r\nx=1\r\n");
    // The lower-case comport line is rewritten in its own spelling, and BaudRate goes right after
    // it, ahead of the blank line. [Unit] is appended at the end with CR LF lines, and the
    // comment, [GPSCommand] and [Mine] stay as they were.
    SaveSettings(existing, "/dev/pts/7", 921600, 0, false);
    EXPECT_EQ(existing.serialize(), "; my receiver\r\n[gpscom]\r\ncomport=/dev/pts/7\r\nBaudRate=921600\r\n\r\n"
                                    "[GPSCommand]\r\nCount=1\r\nCommand0=$PMTK101*32\r\n[Mine]\r\nx=1\r\n"
                                    "[Unit]\r\nIndex=0\r\nDDMMSS=0\r\n");

    // Loading again: /dev/pts/7 is entry 1 of this list, 921600 is rate 9, and the remembered
    // command is still there.
    const auto back = LoadSettings(existing, {"ttyS0", "/dev/pts/7"});
    EXPECT_EQ(back.portIndex, 1);
    EXPECT_EQ(back.baudIndex, 9);
    EXPECT_EQ(back.commands, std::vector<std::string>{"$PMTK101*32"});
}

TEST(LoadMapService, ReadVerbatimAndNeverWritten)
{
    EXPECT_EQ(LoadMapService(std::nullopt), "");
    // The value read is trimmed of the blanks around it. After a save the raw line, leading blank
    // included, is still in the text, which shows Address is never written.
    const IniFile file = IniFile::parse("[WebMap]\nAddress= https://maps.example.org/?a=1,b=2 \n");
    EXPECT_EQ(LoadMapService(file), "https://maps.example.org/?a=1,b=2");
    IniFile saved = file;
    SaveSettings(saved, "ttyUSB0", 9600, 1, false);
    EXPECT_NE(saved.serialize().find("Address= https://maps.example.org/?a=1,b=2"), std::string::npos);
}

TEST(LoadAccessWord, FromFileOrBuiltIn)
{
    // No file or a blank AccessWord gives the built-in word; otherwise the section and key match
    // without case and the value is trimmed.
    EXPECT_EQ(LoadAccessWord(std::nullopt), DefaultAccessWord);
    EXPECT_EQ(LoadAccessWord(IniFile::parse("[Security]\nAccessWord=\n")), DefaultAccessWord);
    EXPECT_EQ(LoadAccessWord(IniFile::parse("[security]\naccessword= opensesame \n")), "opensesame");
    EXPECT_EQ(DefaultAccessWord.size(), 10u);
}

TEST(ReadIniInteger, Forms)
{
    // Accepted: blanks around, one sign before the digits or before "$", hexadecimal after "$" or
    // "0x", and the full 32-bit range. Refused: 2147483648, which does not fit, an empty text, a
    // sign alone, a decimal point, trailing letters, a prefix with no digits, a doubled sign and
    // an inner blank.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"0", 0},       {" 42 ", 42},           {"+7", 7},          {"-7", -7},
        {"$1F", 31},    {"0x10", 16},           {"-$10", -16},      {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},       {"2147483648", {}}, {"", {}},
        {"-", {}},      {"1.0", {}},            {"12abc", {}},      {"$", {}},
        {"0x", {}},     {"--1", {}},            {"1 2", {}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ReadIniInteger(text), expected) << text;
}

TEST(SettingsFileName, PlaceAndPermissions)
{
    struct Case {
        const char* name;
        const char* program;
        bool writable, readOnlyMedium;
        const char* xdg;
        const char* home;
        const char* file;
        bool save, logging;
    };
    // A writable folder keeps the file beside the program, and only the extension changes, never
    // dots in folder names. Otherwise XDG_CONFIG_HOME is used when it is absolute, with no doubled
    // slash after "/cfg/", else $HOME/.config. A read-only medium wins even over a writable flag
    // and turns off saving and logging. With neither XDG_CONFIG_HOME nor HOME the file stays
    // beside the program, with saving off and logging on.
    const Case cases[] = {
        {"beside the program", "/opt/tarvos/tarvos", true, false, "/x", "/home/u", "/opt/tarvos/tarvos.ini", true,
         true},
        {"extension replaced, dotted folder", "/opt/a.b/tarvos.bin", true, false, "", "", "/opt/a.b/tarvos.ini", true,
         true},
        {"folder not writable: XDG", "/usr/bin/tarvos", false, false, "/cfg/", "/home/u", "/cfg/tarvos/tarvos.ini",
         true, true},
        {"no XDG: HOME/.config", "/usr/bin/tarvos", false, false, "", "/home/u",
         "/home/u/.config/tarvos/tarvos.ini", true, true},
        {"relative XDG ignored", "/usr/bin/tarvos", false, false, "cfg", "/home/u",
         "/home/u/.config/tarvos/tarvos.ini", true, true},
        {"read-only medium: the preset beside the program is read, no saving, no logging", "/media/cd/tarvos",
         false, true, "", "/home/u", "/media/cd/tarvos.ini", false, false},
        {"read-only medium that claims writable", "/media/cd/tarvos", true, true, "/cfg", "", "/media/cd/tarvos.ini",
         false, false},
        {"nowhere to write", "/usr/bin/tarvos", false, false, "", "", "/usr/bin/tarvos.ini", false, true},
    };
    for (const auto& c : cases) {
        const auto p = SettingsFileName(c.program, c.writable, c.readOnlyMedium, c.xdg, c.home);
        EXPECT_EQ(p.fileName, c.file) << c.name;
        EXPECT_EQ(p.saveAllowed, c.save) << c.name;
        EXPECT_EQ(p.loggingAllowed, c.logging) << c.name;
    }
}

TEST(EpoServer, AddressesFromTheSettingsFile)
{
    const struct {
        const char* name;
        std::optional<std::string> file;
        std::string url7, url14;
    } cases[] = {
        {"no file", std::nullopt, "http://epo.kestrin.example/EPO/MTK7d.EPO", "http://epo.kestrin.example/EPO/MTK14.EPO"},
        {"own mirror", "[AGPS]\nServer=https://mirror.test:8443/gnss/\nFile7=a/7.bin\nFile14=/b/14.bin\n",
         "https://mirror.test:8443/gnss/a/7.bin", "https://mirror.test:8443/gnss/b/14.bin"},
        {"no scheme, blank paths keep theirs", "[agps]\nserver = 127.0.0.1:8080 \nFile7=  \n",
         "http://127.0.0.1:8080/EPO/MTK7d.EPO", "http://127.0.0.1:8080/EPO/MTK14.EPO"},
        {"other sections only", "[GPSCOM]\nCOMPort=ttyUSB0\n", "http://epo.kestrin.example/EPO/MTK7d.EPO",
         "http://epo.kestrin.example/EPO/MTK14.EPO"},
    };
    for (const auto& c : cases) {
        // std::nullopt stands for a run with no settings file.
        const std::optional<IniFile> ini = c.file ? std::optional<IniFile>(IniFile::parse(*c.file)) : std::nullopt;
        const EpoServerSettings settings = LoadEpoServerSettings(ini);
        EXPECT_EQ(EpoFileUrl(settings, 7), c.url7) << c.name;
        EXPECT_EQ(EpoFileUrl(settings, 14), c.url14) << c.name;
    }
}

} // namespace
