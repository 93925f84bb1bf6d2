/*
 * Tests reading, writing and locating the settings file. ReadSettingsFile is checked for its
 * states against a size cap, and WriteSettingsFile for a byte-for-byte round trip and its
 * failures. StoreSettings must update only the port and unit keys of an existing file and refuse
 * files it could not read. LocateSettingsFile must choose between the program folder and the
 * user's configuration folder. Permission cases run in a forked child through
 * RunAsUnprivilegedUser, since root passes file permission checks, and each child hands its result
 * back as text over a pipe. The fixture gives every test its own temporary folder, which several
 * tests open to others so that the child can reach it.
 */
#include "platform/settings_file.h"
#include "platform/system.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tarvos;
using State = SettingsFileRead::State;
using namespace std::string_literals;

namespace {

// Runs what in a child process as a user without root's rights (the nobody
// user when the test runs as root, the test's own user otherwise) and gives
// back the text it returned.
std::string RunAsUnprivilegedUser(const std::function<std::string()>& what)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        // Root's supplementary groups are dropped first, then the group, then the user, because
        // after setuid the process may no longer change its groups; any failure exits with status
        // 3 having written nothing, which the parent sees as an empty result.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        // The callback runs inside the child, so every file it touches is checked with the lowered
        // rights; _exit skips the exit handlers of this copy of the test process.
        const std::string result = what();
        [[maybe_unused]] const auto written = ::write(pipeFds[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string result;
    char buffer[512];
    // Reading goes on until end-of-file, which comes once both the parent's and the child's write
    // ends are closed; a result longer than 512 bytes arrives over several reads.
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return result;
}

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

    QTemporaryDir dir;
};

TEST_F(SettingsFileTest, ReadStates)
{
    // The cap is passed as 100 bytes: a file of exactly 100 bytes is Read, one of 101 bytes is
    // Unusable, and a folder under the file's name is Unusable rather than Missing.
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

    // Missing gives no ini to load, while Unusable gives an empty one, so a caller can tell an
    // absent file from one that could not be used.
    EXPECT_FALSE(ReadSettingsFile(path("absent.ini")).forLoading().has_value());
    const auto unusable = ReadSettingsFile(path("over.ini"), 100).forLoading();
    ASSERT_TRUE(unusable.has_value());
    EXPECT_TRUE(unusable->empty());
}

TEST_F(SettingsFileTest, UnreadableFileIsUnusable)
{
    put(path("locked.ini"), "[Unit]\nIndex=1\n");
    // With only owner write permission the file exists but cannot be read; the folder is opened to
    // others so the child can reach the file and see it as Unusable rather than Missing.
    QFile::setPermissions(QString::fromStdString(path("locked.ini")), QFileDevice::WriteOwner);
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadOther | QFileDevice::ExeOther);
    const std::string file = path("locked.ini");
    const std::string state = RunAsUnprivilegedUser(
        [&] { return std::to_string(static_cast<int>(ReadSettingsFile(file).state)); });
    EXPECT_EQ(state, std::to_string(static_cast<int>(State::Unusable)));
}

TEST_F(SettingsFileTest, WriteThenReadGivesTheSameBytes)
{
    // Mixed CRLF and LF endings, a comment line, quotes, backslashes and non-ASCII bytes must all
    // come back unchanged through parse, write and read.
    const std::string text = "\xEF\xBB\xBF; mine\r\n[GPSCommand]\r\nCommand0=$PMTK314,0,1*28 ; \"q\" \\x\r\n"
                             "[Other]\nk=\x01\xC3\xA9\n";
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
    // A parent path that is a plain file makes the write fail, and so does a target that is a
    // folder.
    EXPECT_FALSE(WriteSettingsFile(path("plain/tarvos.ini"), IniFile::parse("[A]\n")));
    QDir(dir.path()).mkdir("taken.ini");
    EXPECT_FALSE(WriteSettingsFile(path("taken.ini"), IniFile::parse("[A]\n")));
    // A folder this user may not write into.
    QDir(dir.path()).mkdir("ro");
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadOther | QFileDevice::ExeOther);
    QFile::setPermissions(QString::fromStdString(path("ro")), QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                                  QFileDevice::ReadOther | QFileDevice::ExeOther);
    const std::string file = path("ro/tarvos.ini");
    // std::to_string of the bool gives "0" for false; the write is tried as the unprivileged user
    // in a folder without write permission for it, and no file may be left behind.
    EXPECT_EQ(RunAsUnprivilegedUser([&] { return std::to_string(WriteSettingsFile(file, IniFile::parse("[A]\n"))); }),
              "0");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(file)));
    // Owner write permission is given back so the temporary folder's contents can be removed at
    // the end.
    QFile::setPermissions(QString::fromStdString(path("ro")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(SettingsFileTest, StoreAtClose)
{
    const SettingsPlace place{path("tarvos.ini"), true, true};

    // No file: only the port and unit sections are written.
    ASSERT_TRUE(StoreSettings(place, StoredPort{"ttyUSB0", 38400}, 2, false));
    // A new file gets LF endings, COMPort before BaudRate, and the last argument false written as
    // DDMMSS=0.
    EXPECT_EQ(contents(place.fileName), "[GPSCOM]\nCOMPort=ttyUSB0\nBaudRate=38400\n[Unit]\nIndex=2\nDDMMSS=0\n");

    // An existing file keeps everything else.
    put(place.fileName, "[GPSCommand]\r\nCount=1\r\nCommand0=$PMTK101*32\r\n[GPSCOM]\r\nCOMPort=ttyS0\r\n");
    ASSERT_TRUE(StoreSettings(place, StoredPort{"ttyACM0", 9600}, 0, true));
    // The [GPSCommand] section stays untouched, COMPort is replaced where it stood, BaudRate and
    // the [Unit] section are appended, and the file's CRLF endings are used for the added lines.
    EXPECT_EQ(contents(place.fileName), "[GPSCommand]\r\nCount=1\r\nCommand0=$PMTK101*32\r\n[GPSCOM]\r\n"
                                        "COMPort=ttyACM0\r\nBaudRate=9600\r\n[Unit]\r\nIndex=0\r\nDDMMSS=1\r\n");

    // Saving not allowed (read-only media): untouched.
    const SettingsPlace readOnly{place.fileName, false, false};
    EXPECT_FALSE(StoreSettings(readOnly, StoredPort{"ttyS1", 4800}, 1, false));
    // The earlier contents with ttyACM0 must still be in the file after the refused store.
    EXPECT_NE(contents(place.fileName).find("ttyACM0"), std::string::npos);

    // A file we could not read is not overwritten.
    const std::string garbage(SettingsFileCap + 1, '\0');
    put(place.fileName, garbage);
    EXPECT_FALSE(StoreSettings(place, StoredPort{"ttyS1", 4800}, 1, false));
    EXPECT_EQ(contents(place.fileName).size(), garbage.size());
}

TEST_F(SettingsFileTest, FilesThatAreNotTextOrTooLargeAreNeitherReadNorWritten)
{
    std::string random(4096, '\0');
    std::uint32_t x = 12345;
    for (auto& c : random) {
        // A fixed seed makes the pseudo-random bytes the same on every run; each byte is taken
        // from the top eight bits of the state.
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    // The "s literals keep the NUL byte inside the string; each case must read as Unusable, be
    // refused by StoreSettings, and leave the file byte-for-byte unchanged.
    const std::pair<const char*, std::string> cases[] = {
        {"random bytes", random},
        {"a NUL byte in text", "[GPSCOM]\nCOMPort=ttyUSB0\n"s + "\0"s + "\n[Unit]\nIndex=1\n"},
        {"not UTF-8", "[GPSCOM]\nCOMPort=caf\xE9\n"},
        {"one byte over 1 MiB", "[GPSCOM]\nCOMPort=ttyUSB0\n; " + std::string(SettingsFileCap, 'x') + "\n"},
    };
    const SettingsPlace place{path("tarvos.ini"), true, true};
    for (const auto& [what, bytes] : cases) {
        put(place.fileName, bytes);
        EXPECT_EQ(ReadSettingsFile(place.fileName).state, State::Unusable) << what;
        EXPECT_FALSE(StoreSettings(place, StoredPort{"ttyS1", 4800}, 1, false)) << what;
        EXPECT_EQ(contents(place.fileName), bytes) << what << ": the file was changed";
    }
}

TEST_F(SettingsFileTest, MalformedLinesAreKeptWhileOurKeysAreUpdated)
{
    const SettingsPlace place{path("tarvos.ini"), true, true};
    put(place.fileName, "garbage line\n[GPSCOM\nCOMPort=ttyUSB0\n=no key\n[GPSCOM]\nBaudRate=fast\n  ]]\n");
    ASSERT_TRUE(StoreSettings(place, StoredPort{"ttyACM0", 115200}, 1, true));
    // COMPort is added right after the real section's last key, before the stray "  ]]" line; the
    // COMPort under the unclosed "[GPSCOM" header stays ttyUSB0, since that header does not open
    // the section.
    EXPECT_EQ(contents(place.fileName), "garbage line\n[GPSCOM\nCOMPort=ttyUSB0\n=no key\n[GPSCOM]\nBaudRate=115200\n"
                                        "COMPort=ttyACM0\n  ]]\n[Unit]\nIndex=1\nDDMMSS=1\n");
}

TEST_F(SettingsFileTest, LocationFollowsTheProgramFolder)
{
    const std::string program = path("bin/tarvos");
    QDir(dir.path()).mkdir("bin");
    const std::string config = path("config");
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);

    // The bin folder is writable, so the settings file sits beside the program under its name plus
    // .ini, with saving and logging both allowed.
    const auto beside = LocateSettingsFile(program);
    EXPECT_EQ(beside.fileName, path("bin/tarvos.ini"));
    EXPECT_TRUE(beside.saveAllowed);
    EXPECT_TRUE(beside.loggingAllowed);

    // A program folder this user may not write (root may write anywhere, so
    // a root run asks as the nobody user): the settings go to the user's
    // configuration folder, and saving there works.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadOther | QFileDevice::ExeOther);
    QFile::setPermissions(QString::fromStdString(path("bin")), QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                                   QFileDevice::ReadOther | QFileDevice::ExeOther);
    QDir(dir.path()).mkdir("config");
    // The config folder is opened to every user so that the child, running as another user when
    // the test runs as root, can create tarvos/tarvos.ini inside it.
    QFile::setPermissions(QString::fromStdString(config), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                              QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                              QFileDevice::WriteOther | QFileDevice::ExeOther);
    const std::string seen = RunAsUnprivilegedUser([&] {
        const auto elsewhere = LocateSettingsFile(program);
        const bool stored = StoreSettings(elsewhere, StoredPort{"ttyS0", 9600}, 0, false);
        // The three flags come back as digits, so "111" means saving allowed, logging allowed and
        // a successful store.
        return elsewhere.fileName + "|" + std::to_string(elsewhere.saveAllowed) + std::to_string(elsewhere.loggingAllowed) +
               std::to_string(stored);
    });
    EXPECT_EQ(seen, config + "/tarvos/tarvos.ini|111");
    EXPECT_NE(contents(config + "/tarvos/tarvos.ini").find("COMPort=ttyS0"), std::string::npos);
    // Owner write permission is given back to bin so the temporary folder can be removed.
    QFile::setPermissions(QString::fromStdString(path("bin")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ::unsetenv("XDG_CONFIG_HOME");
}

} // namespace
