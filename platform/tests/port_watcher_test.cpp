// The system's port watcher and port list with a real pseudo terminal: a
// device path joins the list while its device exists, and the polling
// watcher notices it coming and going.
#include "platform/qt_port_list.h"
#include "platform/system_port_watcher.h"

#include "event_loop.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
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

TEST(SystemPortWatcher, PollingNoticesAPseudoTerminalComingAndGoing)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A link named like a udev rule's, e.g. /dev/gps0, to a device that comes later.
    const std::string link = folder.filePath(QStringLiteral("gps0")).toStdString();
    QtPortList list;
    list.addExtraPort(link);
    EXPECT_FALSE(Lists(list, link)) << "no device behind the link yet";

    SystemPortWatcher watcher(SystemPortWatcher::Mode::Poll);
    std::vector<bool> seen;
    watcher.start([&] {
        const bool now = Lists(list, link);
        if (seen.empty() || seen.back() != now)
            seen.push_back(now);
    });
    EXPECT_FALSE(watcher.usingUdev());

    PseudoTerminal pty;
    ASSERT_TRUE(pty.open());
    ASSERT_EQ(::symlink(pty.slave.c_str(), link.c_str()), 0);
    EXPECT_TRUE(testing::RunEventsUntil([&] { return !seen.empty() && seen.back(); }, 5000))
        << "the device appears within a poll";

    pty.close();   // the pseudo terminal's device goes with its master
    EXPECT_TRUE(testing::RunEventsUntil([&] { return seen.size() >= 2 && !seen.back(); }, 5000))
        << "and leaves the list when it goes";

    watcher.stop();
    const std::size_t after = seen.size();
    ASSERT_EQ(::symlink("/dev/null", (link + "-x").c_str()), 0);
    testing::RunEventsFor(1300);
    EXPECT_EQ(seen.size(), after) << "a stopped watcher tells nothing";
}

TEST(SystemPortWatcher, WithoutTheUdevDaemonItPolls)
{
    SystemPortWatcher watcher;
    int notices = 0;
    watcher.start([&] { ++notices; });
    if (::access("/run/udev/control", F_OK) != 0) {
        EXPECT_FALSE(watcher.usingUdev());
        EXPECT_TRUE(testing::RunEventsUntil([&] { return notices >= 2; }, 5000));
    } else {
        EXPECT_TRUE(watcher.usingUdev());
    }
}

} // namespace
} // namespace tarvos
