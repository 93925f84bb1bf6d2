/*
 * Tests how the user's settings file and its preset files are combined when read through
 * ReadSettingsWithPresets, and that storing writes only the user's file. Each test works in a
 * fresh temporary folder from the fixture. There the user file is user.ini, and the presets are
 * missing.ini, which never exists, followed by site.ini. The table test rewrites both files before
 * every case, then checks the read state and one looked-up value through forLoading. The second
 * test loads, stores and then changes the preset, to show that the preset is read anew rather than
 * copied.
 */
#include "platform/program_places.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

using namespace tarvos;
using State = SettingsFileRead::State;

namespace {

class PresetsTest : public ::testing::Test {
protected:
    // Joins a file name onto the temporary folder; QTemporaryDir removes the folder and its
    // contents when the fixture is destroyed.
    std::string path(const char* name) const { return dir.filePath(QString::fromLatin1(name)).toStdString(); }
    // Binary mode lets embedded NUL bytes and line endings reach the file unchanged; the temporary
    // stream is flushed and closed at the end of the statement.
    static void put(const std::string& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }
    static std::string read(const std::string& file)
    {
        std::ostringstream text;
        text << std::ifstream(file, std::ios::binary).rdbuf();
        return text.str();
    }
    SettingsPlace place() const
    {
        SettingsPlace p;
        p.fileName = path("user.ini");
        // missing.ini is listed first and never created, so every read also passes over an absent
        // preset before reaching site.ini.
        p.presetFiles = {path("missing.ini"), path("site.ini")};
        return p;
    }
    QTemporaryDir dir;
};

TEST_F(PresetsTest, WhatTheProgramReads)
{
    const std::string site = "[AGPS]\nServer=http://mirror.lab\n[Unit]\nIndex=2\n";
    // Each case gives the user and preset contents (nullopt means no file), the expected state,
    // and the value expected at section and key, where nullopt means forLoading gives none;
    // std::string with an explicit length keeps the embedded NUL byte that a plain literal would
    // cut off.
    const struct {
        const char* name;
        std::optional<std::string> user, site;
        State state;
        const char *section, *key;
        std::optional<std::string> value;
    } cases[] = {
        {"no files at all", std::nullopt, std::nullopt, State::Missing, "Unit", "Index", std::nullopt},
        {"only the preset: read as the settings", std::nullopt, site, State::Read, "AGPS", "Server",
         "http://mirror.lab"},
        {"the user's section wins", "[Unit]\nIndex=1\n", site, State::Read, "Unit", "Index", "1"},
        {"the preset fills what the user lacks", "[Unit]\nIndex=1\n", site, State::Read, "AGPS", "Server",
         "http://mirror.lab"},
        {"an unusable user file stays unusable", std::string("[Unit]\nIndex=1\0\n", 15), site, State::Unusable,
         "AGPS", "Server", std::nullopt},
        {"an unusable preset is left out", "[Unit]\nIndex=1\n", std::string("[AGPS]\nServer=x\0", 16), State::Read,
         "AGPS", "Server", std::nullopt},
    };
    for (const auto& c : cases) {
        // Both files are removed first so nothing from the previous case leaks in; a case with
        // nullopt then leaves its file absent.
        QFile::remove(QString::fromStdString(path("user.ini")));
        QFile::remove(QString::fromStdString(path("site.ini")));
        if (c.user)
            put(path("user.ini"), *c.user);
        if (c.site)
            put(path("site.ini"), *c.site);
        const SettingsFileRead got = ReadSettingsWithPresets(place());
        EXPECT_EQ(got.state, c.state) << c.name;
        const auto ini = got.forLoading();
        // When forLoading gives nothing, the lookup counts as nullopt, so the no-files case
        // compares like any other.
        EXPECT_EQ(ini ? ini->value(c.section, c.key) : std::nullopt, c.value) << c.name;
    }
}

TEST_F(PresetsTest, SavingWritesOnlyTheUsersFile)
{
    const std::string site = "[AGPS]\nServer=http://mirror.lab\n[Unit]\nIndex=2\n";
    put(path("site.ini"), site);
    // No user file exists yet, so the unit index of 2 can only come from the preset's [Unit]
    // section.
    const LoadedSettings loaded = LoadSettings(ReadSettingsWithPresets(place()).forLoading(), {"ttyUSB0"});
    EXPECT_EQ(loaded.unitIndex, 2);
    ASSERT_TRUE(StoreSettings(place(), StoredPort{"ttyUSB0", 115200}, loaded.unitIndex, false));

    // The preset stays as it was and is not copied: a later change to it
    // still reaches the user.
    EXPECT_EQ(read(path("site.ini")), site);
    const std::string user = read(path("user.ini"));
    EXPECT_NE(user.find("COMPort=ttyUSB0"), std::string::npos) << user;
    // The user file must not take over the preset's AGPS server, otherwise it would hide the later
    // change to site.ini.
    EXPECT_EQ(user.find("mirror.lab"), std::string::npos) << user;
    put(path("site.ini"), "[AGPS]\nServer=http://new-mirror.lab\n");
    // The new server shows because user.ini holds no AGPS value of its own to override the preset.
    EXPECT_EQ(ReadSettingsWithPresets(place()).ini.value("AGPS", "Server"), "http://new-mirror.lab");
}

} // namespace
