/*
 * Tests how QtPortList merges the system's port list with extra ports the caller adds.
 * ScriptedPortList replaces the system list and the existence check, so the merge can be checked
 * without hardware. The other tests use the real class against device paths and network sources.
 */
#include "platform/qt_port_list.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

class ScriptedPortList : public tarvos::QtPortList {
public:
    std::vector<std::string> system;

protected:
    std::vector<std::string> systemPorts() override { return system; }
    // Every added path counts as present, so only the scripted system list changes between checks.
    bool pathExists(const std::string&) override { return true; }
};

TEST(QtPortList, AddedPathsFollowTheSystemListAndStay)
{
    ScriptedPortList list;
    list.system = {"ttyUSB1", "ttyS0"};
    list.addExtraPort("/dev/pts/4");
    // Adding the same path twice and adding an empty path leave a single entry: the expected list
    // holds /dev/pts/4 once and no empty string.
    list.addExtraPort("/dev/pts/4");
    list.addExtraPort("");
    EXPECT_EQ(list.ports(), (std::vector<std::string>{"ttyUSB1", "ttyS0", "/dev/pts/4"}));

    list.system = {"ttyS0"}; // USB bridge pulled; the pseudo terminal stays
    EXPECT_EQ(list.ports(), (std::vector<std::string>{"ttyS0", "/dev/pts/4"}));

    list.removeExtraPort("/dev/pts/4");
    EXPECT_EQ(list.ports(), (std::vector<std::string>{"ttyS0"}));
}

TEST(QtPortList, AddedPathsAreListedWhileTheirDeviceExists)
{
    tarvos::QtPortList list; // pseudo terminals are never in the system's list
    list.addExtraPort("/dev/null");
    // A path with no device behind it is dropped from ports(), while /dev/null, which exists, ends
    // the list.
    list.addExtraPort("/dev/tarvos-no-such-device");
    const auto ports = list.ports();
    ASSERT_FALSE(ports.empty());
    EXPECT_EQ(ports.back(), "/dev/null");
    EXPECT_EQ(std::count(ports.begin(), ports.end(), "/dev/tarvos-no-such-device"), 0);
}

TEST(QtPortList, NetworkSourcesStayListed)
{
    tarvos::QtPortList list;
    // Network sources are kept although no file exists under these texts.
    list.addExtraPort("tcp://127.0.0.1:2000");
    list.addExtraPort("udp://:10110");
    const auto ports = list.ports();
    EXPECT_EQ(std::count(ports.begin(), ports.end(), "tcp://127.0.0.1:2000"), 1);
    EXPECT_EQ(std::count(ports.begin(), ports.end(), "udp://:10110"), 1);
}

} // namespace
