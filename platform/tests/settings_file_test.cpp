#include "platform/settings_file.h"
#include "platform/system.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

using namespace tarvos;
using State = SettingsFileRead::State;
using namespace std::string_literals;

namespace {

class SettingsFileTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }

    static void put(const std::string& file, const std::string& bytes)
    {
        std::ofstream(file, std::ios::binary) << bytes;
    }
    static std::string contents(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static bool isRoot() { return geteuid() == 0; }

    QTemporaryDir dir;
};

TEST_F(SettingsFileTest, ReadStates)
{
    const std::string exact(100, 'a');
    put(path("exact.ini"), exact);
    put(path("over.ini"), exact + "b");
    QDir(dir.path()).mkdir("folder.ini");

    const std::pair<std::string, State> cases[] = {
        {"absent.ini", State::Missing},
        {"exact.ini", State::Read},
        {"over.ini", State::Unusable},
        {"folder.ini", State::Unusable},
    };
    for (const auto& [name, state] : cases)
        EXPECT_EQ(ReadSettingsFile(path(name), 100).state, state) << name;

    EXPECT_FALSE(ReadSettingsFile(path("absent.ini")).forLoading().has_value());
    const auto unusable = ReadSettingsFile(path("over.ini"), 100).forLoading();
    ASSERT_TRUE(unusable.has_value());
    EXPECT_TRUE(unusable->empty());
}

TEST_F(SettingsFileTest, UnreadableFileIsUnusable)
{
    if (isRoot())
        GTEST_SKIP() << "root reads any file";
    put(path("locked.ini"), "[Unit]\nIndex=1\n");
    QFile::setPermissions(QString::fromStdString(path("locked.ini")), QFileDevice::WriteOwner);
    EXPECT_EQ(ReadSettingsFile(path("locked.ini")).state, State::Unusable);
}

TEST_F(SettingsFileTest, WriteThenReadGivesTheSameBytes)
{
    const std::string text = "\xEF\xBB\xBF; mine\r\n[GPSCommand]\r\nCommand0=$PMTK314,0,1*28 ; \"q\" \\x\r\n"
                             "[Bin]\nk=\x01\xfe"s + "\0"s + "\n";
    const auto file = path("deep/er/tarvos.ini"); // folders are created
    ASSERT_TRUE(WriteSettingsFile(file, IniFile::parse(text)));
    EXPECT_EQ(contents(file), text);
    const auto back = ReadSettingsFile(file);
    ASSERT_EQ(back.state, State::Read);
    EXPECT_EQ(back.ini.serialize(), text);
}

TEST_F(SettingsFileTest, WriteFailuresReportFalse)
{
    put(path("plain"), "x");
    EXPECT_FALSE(WriteSettingsFile(path("plain/tarvos.ini"), IniFile::parse("[A]\n")));
    QDir(dir.path()).mkdir("taken.ini");
    EXPECT_FALSE(WriteSettingsFile(path("taken.ini"), IniFile::parse("[A]\n")));
    if (!isRoot()) {
        QDir(dir.path()).mkdir("ro");
        QFile::setPermissions(QString::fromStdString(path("ro")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        EXPECT_FALSE(WriteSettingsFile(path("ro/tarvos.ini"), IniFile::parse("[A]\n")));
        QFile::setPermissions(QString::fromStdString(path("ro")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

TEST_F(SettingsFileTest, StoreAtClose)
{
    const SettingsPlace place{path("tarvos.ini"), true, true};

    // No file: only the port and unit sections are written.
    ASSERT_TRUE(StoreSettings(place, StoredPort{"ttyUSB0", 38400}, 2, false));
    EXPECT_EQ(contents(place.fileName), "[GPSCOM]\nCOMPort=ttyUSB0\nBaudRate=38400\n[Unit]\nIndex=2\nDDMMSS=0\n");

    // An existing file keeps everything else.
    put(place.fileName, "[GPSCommand]\r\nCount=1\r\nCommand0=$PMTK101*32\r\n[GPSCOM]\r\nCOMPort=ttyS0\r\n");
    ASSERT_TRUE(StoreSettings(place, StoredPort{"ttyACM0", 9600}, 0, true));
    EXPECT_EQ(contents(place.fileName), "[GPSCommand]\r\nCount=1\r\nCommand0=$PMTK101*32\r\n[GPSCOM]\r\n"
                                        "COMPort=ttyACM0\r\nBaudRate=9600\r\n[Unit]\r\nIndex=0\r\nDDMMSS=1\r\n");

    // Saving not allowed (read-only media): untouched.
    const SettingsPlace readOnly{place.fileName, false, false};
    EXPECT_FALSE(StoreSettings(readOnly, StoredPort{"ttyS1", 4800}, 1, false));
    EXPECT_NE(contents(place.fileName).find("ttyACM0"), std::string::npos);

    // A file we could not read is not overwritten.
    const std::string garbage(SettingsFileCap + 1, '\0');
    put(place.fileName, garbage);
    EXPECT_FALSE(StoreSettings(place, StoredPort{"ttyS1", 4800}, 1, false));
    EXPECT_EQ(contents(place.fileName).size(), garbage.size());
}

TEST_F(SettingsFileTest, LocationFollowsTheProgramFolder)
{
    const std::string program = path("bin/tarvos");
    QDir(dir.path()).mkdir("bin");
    const std::string config = path("config");
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);

    const auto beside = LocateSettingsFile(program);
    EXPECT_EQ(beside.fileName, path("bin/tarvos.ini"));
    EXPECT_TRUE(beside.saveAllowed);
    EXPECT_TRUE(beside.loggingAllowed);

    if (!isRoot()) {
        QFile::setPermissions(QString::fromStdString(path("bin")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const auto elsewhere = LocateSettingsFile(program);
        EXPECT_EQ(elsewhere.fileName, config + "/tarvos/tarvos.ini");
        EXPECT_TRUE(elsewhere.saveAllowed);
        EXPECT_TRUE(StoreSettings(elsewhere, StoredPort{"ttyS0", 9600}, 0, false));
        QFile::setPermissions(QString::fromStdString(path("bin")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    ::unsetenv("XDG_CONFIG_HOME");
}

} // namespace
