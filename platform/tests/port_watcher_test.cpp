// The system's port watcher and port list with a real pseudo terminal and a
// device folder of the test's own: a device path joins the list while its
// device exists, and the watcher tells of it coming and going whatever tells
// it of devices (udev, inotify or a listing of the folder); serial entries of
// the device folder coming and going are told, other entries and an idle
// second are not.
#include "platform/qt_port_list.h"
#include "platform/system_port_watcher.h"

#include "event_loop.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace tarvos {
namespace {

bool Lists(QtPortList& list, const std::string& path)
{
    const auto ports = list.ports();
    return std::find(ports.begin(), ports.end(), path) != ports.end();
}

// A pseudo terminal's master; its slave device exists while it is open.
struct PseudoTerminal {
    int master = -1;
    std::string slave;
    bool open()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            return false;
        slave = ::ptsname(master);
        return true;
    }
    void close()
    {
        if (master >= 0)
            ::close(master);
        master = -1;
    }
    ~PseudoTerminal() { close(); }
};

bool Touch(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

struct SourceCase {
    const char* name;
    SystemPortWatcher::Mode mode;
    bool udevDaemon;   // the daemon's socket is there
    SystemPortWatcher::Source expected;
};

const SourceCase Sources[] = {
    {"udev", SystemPortWatcher::Mode::Auto, true, SystemPortWatcher::Source::Udev},
    {"inotify", SystemPortWatcher::Mode::Auto, false, SystemPortWatcher::Source::Inotify},
    {"folder listing", SystemPortWatcher::Mode::FolderListing, false, SystemPortWatcher::Source::FolderListing},
};

// A folder standing in for /dev, and a file standing in for the udev daemon's
// socket where the case has a daemon.
struct Places {
    QTemporaryDir folder;
    SystemPortWatcher::Places places;
    explicit Places(bool udevDaemon)
    {
        places.deviceFolder = folder.filePath(QStringLiteral("dev")).toStdString();
        ::mkdir(places.deviceFolder.c_str(), 0755);
        places.udevControl = folder.filePath(QStringLiteral("udev-control")).toStdString();
        if (udevDaemon)
            Touch(places.udevControl);
    }
    std::string path(const char* name) const { return folder.filePath(QString::fromLatin1(name)).toStdString(); }
};

// A pseudo terminal sends no device events, udev or otherwise: a path named
// on the command line (here a link like a udev rule's /dev/gps0, to a device
// that comes later) is looked at by the watcher itself, whatever else tells
// it of devices.
TEST(SystemPortWatcher, AddedPathsAreToldComingAndGoingWhateverTellsOfDevices)
{
    for (const SourceCase& c : Sources) {
        SCOPED_TRACE(c.name);
        Places at(c.udevDaemon);
        ASSERT_TRUE(at.folder.isValid());
        const std::string link = at.path("gps0");
        QtPortList list;
        list.addExtraPort(link);
        EXPECT_FALSE(Lists(list, link)) << "no device behind the link yet";

        SystemPortWatcher watcher(c.mode, at.places);
        watcher.watchAddedPaths([&list] { return list.extraPorts(); });
        std::vector<bool> seen;
        watcher.start([&] {
            const bool now = Lists(list, link);
            if (seen.empty() || seen.back() != now)
                seen.push_back(now);
        });
        if (c.expected == SystemPortWatcher::Source::Udev && !watcher.usingUdev() && ::geteuid() != 0) {
            std::printf("udev's monitor cannot be opened by this user here: the udev case is left out\n");
            continue;
        }
        ASSERT_EQ(watcher.source(), c.expected);

        PseudoTerminal pty;
        ASSERT_TRUE(pty.open());
        ASSERT_EQ(::symlink(pty.slave.c_str(), link.c_str()), 0);
        EXPECT_TRUE(testing::RunEventsUntil([&] { return !seen.empty() && seen.back(); }, 3000))
            << "the device appears within a second";

        pty.close();   // the pseudo terminal's device goes with its master
        EXPECT_TRUE(testing::RunEventsUntil([&] { return seen.size() >= 2 && !seen.back(); }, 3000))
            << "and leaves the list when it goes";

        watcher.stop();
        const std::size_t after = seen.size();
        ASSERT_EQ(::unlink(link.c_str()), 0);
        ASSERT_EQ(::symlink("/dev/null", link.c_str()), 0);
        testing::RunEventsFor(1300);
        EXPECT_EQ(seen.size(), after) << "a stopped watcher tells nothing";
    }
}

// Without udev the device folder is watched: its serial entries coming and
// going are told (once per burst), other entries and idle seconds are not.
TEST(SystemPortWatcher, WithoutUdevSerialEntriesOfTheDeviceFolderAreTold)
{
    for (const SourceCase& c : Sources) {
        if (c.expected == SystemPortWatcher::Source::Udev)
            continue;
        SCOPED_TRACE(c.name);
        Places at(c.udevDaemon);
        ASSERT_TRUE(at.folder.isValid());
        SystemPortWatcher watcher(c.mode, at.places);
        int notices = 0;
        watcher.start([&] { ++notices; });
        ASSERT_EQ(watcher.source(), c.expected);

        testing::RunEventsFor(1300);
        EXPECT_EQ(notices, 0) << "nothing changed, nothing told";

        const std::string usb = at.places.deviceFolder + "/ttyUSB3";
        const std::string acm = at.places.deviceFolder + "/ttyACM0";
        ASSERT_TRUE(Touch(usb));
        ASSERT_TRUE(Touch(acm));
        EXPECT_TRUE(testing::RunEventsUntil([&] { return notices >= 1; }, 3000)) << "plugged in";
        testing::RunEventsFor(1300);
        if (c.expected == SystemPortWatcher::Source::Inotify) {
            EXPECT_EQ(notices, 1) << "two devices at once are one notice";
        }
        const int plugged = notices;

        ASSERT_TRUE(Touch(at.places.deviceFolder + "/null2"));
        testing::RunEventsFor(1300);
        EXPECT_EQ(notices, plugged) << "an entry that is no serial port";

        ASSERT_EQ(::unlink(usb.c_str()), 0);
        EXPECT_TRUE(testing::RunEventsUntil([&] { return notices > plugged; }, 3000)) << "pulled";
    }
}

} // namespace
} // namespace tarvos
