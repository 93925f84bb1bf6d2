// Port discovery and hot-plug: USB-serial receivers plugged in and pulled
// while the program runs, told by a fake watcher.
#include "testing/core_fixture.h"
#include "testing/fake_port_watcher.h"

#include "receive/port_list_diff.h"

#include <gtest/gtest.h>

using namespace tarvos;
using namespace tarvos::testing;

namespace {

using Lines = std::vector<std::string>;

// Each test starts with ttyS0 and ttyUSB0 listed and ttyS0 selected, with the fake watcher
// attached to the core.
class HotPlug : public ::testing::Test, public CoreFixture {
protected:
    void SetUp() override
    {
        port.existingPorts = {"ttyS0", "ttyUSB0"};
        // The watcher is attached before the first listing so that later changes are compared with
        // that listing.
        CoreAccess(*core).setPortWatcher(&watcher);
        core->portSelection().listAtStart();
    }
    // The watcher goes before the core.
    void TearDown() override { CoreAccess(*core).setPortWatcher(nullptr); }
    // The system's list changes and the watcher says so.
    void devices(Lines now)
    {
        // Changing existingPorts alone is not seen; the fired notice makes the core list the ports
        // again and compare.
        port.existingPorts = std::move(now);
        watcher.fire();
    }
    // An empty text stands for no selection (index -1).
    std::string selected() const { return view.selectedPort >= 0 ? view.ports[static_cast<std::size_t>(view.selectedPort)] : ""; }

    FakePortWatcher watcher;
};

// result is 1 when only names were added, -1 when only names were removed, and 0 otherwise.
// changed lists the added or removed names in list order. Names compare whole, so ttyUSB1 and
// ttyUSB10 are kept apart. A swap in one notice, a reorder, or no change reports nothing.
TEST(DiffPortLists, ComparesWholeEntries)
{
    struct Case {
        Lines before, after;
        int result;
        Lines changed;
    };
    const Case cases[] = {
        {{"ttyUSB0"}, {"ttyUSB0"}, 0, {}},
        {{"ttyS0"}, {"ttyS0", "ttyUSB0"}, 1, {"ttyUSB0"}},
        {{"ttyS0", "ttyUSB0"}, {"ttyS0"}, -1, {"ttyUSB0"}},
        // A removed ttyUSB1 is found while ttyUSB10 stays, and the other way round.
        {{"ttyUSB1", "ttyUSB10"}, {"ttyUSB10"}, -1, {"ttyUSB1"}},
        {{"ttyUSB10"}, {"ttyUSB1", "ttyUSB10"}, 1, {"ttyUSB1"}},
        {{"ttyUSB1", "ttyUSB10"}, {"ttyUSB1"}, -1, {"ttyUSB10"}},
        // A hub with two ports at once.
        {{"ttyS0"}, {"ttyACM0", "ttyS0", "ttyACM1"}, 1, {"ttyACM0", "ttyACM1"}},
        // Swapped within one notice, or only reordered: nothing to report.
        {{"ttyS0", "ttyUSB0"}, {"ttyS0", "ttyUSB1"}, 0, {}},
        {{"ttyS0", "ttyUSB0"}, {"ttyUSB0", "ttyS0"}, 0, {}},
        {{}, {}, 0, {}},
        {{"ttyUSB0"}, {}, -1, {"ttyUSB0"}},
    };
    for (const Case& c : cases) {
        const PortListDiff d = DiffPortLists(c.before, c.after);
        EXPECT_EQ(d.result, c.result) << ::testing::PrintToString(c.before) << " -> " << ::testing::PrintToString(c.after);
        EXPECT_EQ(d.changed, c.changed) << ::testing::PrintToString(c.before) << " -> " << ::testing::PrintToString(c.after);
    }
}

// A plug-in while disconnected selects the new port and brings the window to the front at once.
// The info window waits 250 ms to settle. A notice with no change adds no line and does not bring
// the window forward again.
TEST_F(HotPlug, PlugInWhileDisconnectedSelectsTheNewPortAndReportsIt)
{
    EXPECT_TRUE(watcher.started());
    EXPECT_EQ(selected(), "ttyS0");
    devices({"ttyS0", "ttyUSB0", "ttyUSB1"});
    EXPECT_EQ(view.ports, (Lines{"ttyS0", "ttyUSB0", "ttyUSB1"}));
    EXPECT_EQ(selected(), "ttyUSB1");
    EXPECT_EQ(view.broughtToFront, 1);
    // The window shows after the quarter-second settle.
    EXPECT_EQ(view.usbInfoShown, 0);
    scheduler.advance(250);
    EXPECT_EQ(view.usbInfo, (Lines{" (ttyUSB1) Plug In !   "}));
    EXPECT_FALSE(core->portConnected()) << "no auto connect without the QC panel";

    // A notice that changes nothing reports nothing.
    watcher.fire();
    scheduler.advance(300);
    EXPECT_EQ(view.usbInfoShown, 1);
    EXPECT_EQ(view.broughtToFront, 1);
}

// Info lines accumulate until OK. Pulling the connected port disconnects it, and pulling the last
// port adds the "none left" line and clears the selection. The port's own loss report 100 ms later
// must not end the connection a second time.
TEST_F(HotPlug, PullingThePortInUseDisconnectsAndPullingTheLastSaysNoneIsLeft)
{
    core->portSelection().selectPortByName("ttyUSB0");
    connect();
    ASSERT_TRUE(core->portConnected());

    // Another port going leaves the connection alone.
    devices({"ttyUSB0"});
    EXPECT_TRUE(core->portConnected());
    EXPECT_EQ(view.usbInfo, (Lines{" (ttyS0) Remove !   "}));
    EXPECT_EQ(selected(), "ttyUSB0");

    // The port in use goes: disconnected, and it was the last one.
    devices({});
    EXPECT_FALSE(core->portConnected());
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(view.status[2], "ttyUSB0 Close");
    EXPECT_EQ(view.usbInfo, (Lines{" (ttyS0) Remove !   ", " (ttyUSB0) Remove !   ", "No any COM Port exist !"}));
    EXPECT_TRUE(view.ports.empty());
    EXPECT_EQ(view.selectedPort, -1);

    // The port loss the serial port reports as well ends nothing twice.
    scheduler.advance(100);
    EXPECT_FALSE(core->portConnected());
}

// Removing the selected port moves the selection to index 0, here ttyS0.
TEST_F(HotPlug, PullingTheSelectedPortMovesTheSelectionToTheFirst)
{
    core->portSelection().selectPortByName("ttyUSB0");
    devices({"ttyS0"});
    EXPECT_EQ(selected(), "ttyS0");
    EXPECT_EQ(view.usbInfo, (Lines{" (ttyUSB0) Remove !   "}));
}

// Because the diff is 0, only the list is replaced: no info window, no bringing forward, and the
// selection stays.
TEST_F(HotPlug, SwapWithinOneNoticeOnlyReplacesTheList)
{
    core->portSelection().selectPortByName("ttyS0");
    devices({"ttyS0", "ttyUSB1"});
    scheduler.advance(300);
    EXPECT_EQ(view.ports, (Lines{"ttyS0", "ttyUSB1"}));
    EXPECT_EQ(selected(), "ttyS0");
    EXPECT_EQ(view.usbInfoShown, 0);
    EXPECT_EQ(view.broughtToFront, 0);
}

// The info window is dismissed first so the later removal line starts a fresh list. With ttyUSB1
// gone, the selection falls to the first entry, ttyUSB10.
TEST_F(HotPlug, PortOneBesidePortTen)
{
    devices({"ttyUSB1", "ttyUSB10"});
    scheduler.advance(300);
    core->portSelection().usbInfoOk();
    core->portSelection().selectPortByName("ttyUSB1");
    connect();
    ASSERT_TRUE(core->portConnected());
    devices({"ttyUSB10"});
    EXPECT_FALSE(core->portConnected()) << "ttyUSB1 went, though ttyUSB10 contains its name";
    EXPECT_EQ(view.usbInfo, (Lines{" (ttyUSB1) Remove !   "}));
    EXPECT_EQ(selected(), "ttyUSB10");
}

// Auto-connect needs both the QC panel visible and its tick set. It fires at exactly 250 ms after
// the notice, to the newly plugged port. A plug-in while already connected is only reported. The
// toggle at the third step disconnects before the last two checks.
TEST_F(HotPlug, AutoConnectOnTheQcPanelConnectsAQuarterSecondAfterThePlug)
{
    view.qcVisible = true;
    view.qc.autoConnect = true;
    devices({"ttyS0", "ttyUSB0", "ttyACM0"});
    scheduler.advance(249);
    EXPECT_FALSE(core->portConnected());
    scheduler.advance(1);
    EXPECT_TRUE(core->portConnected());
    EXPECT_EQ(port.portName(), "ttyACM0");

    // Plugged while connected: reported, the selection and connection stay.
    scheduler.advance(100);
    devices({"ttyS0", "ttyUSB0", "ttyACM0", "ttyACM1"});
    scheduler.advance(300);
    EXPECT_EQ(port.portName(), "ttyACM0");
    EXPECT_TRUE(core->portConnected());
    EXPECT_EQ(selected(), "ttyACM0");
    EXPECT_EQ(view.usbInfo.back(), " (ttyACM1) Plug In !   ");

    // Without the tick, or with the panel hidden, nothing connects.
    connect();
    view.qc.autoConnect = false;
    devices({"ttyS0", "ttyUSB0", "ttyACM0", "ttyACM1", "ttyACM2"});
    scheduler.advance(300);
    EXPECT_FALSE(core->portConnected());
    view.qc.autoConnect = true;
    view.qcVisible = false;
    devices({"ttyS0", "ttyUSB0", "ttyACM0", "ttyACM1", "ttyACM2", "ttyACM3"});
    scheduler.advance(300);
    EXPECT_FALSE(core->portConnected());
}

// With two ports plugged in one notice, the first connects at 250 ms. The info window waits until
// both lines exist, after a further 250 ms, and the second port does not take the connection.
TEST_F(HotPlug, TwoPortsAtOnceAreReportedInOrderAndTheFirstIsConnected)
{
    view.qcVisible = true;
    view.qc.autoConnect = true;
    devices({"ttyS0", "ttyUSB0", "ttyACM0", "ttyACM1"});
    scheduler.advance(250);
    EXPECT_TRUE(core->portConnected());
    EXPECT_EQ(port.portName(), "ttyACM0");
    EXPECT_EQ(view.usbInfoShown, 0) << "the window shows once both are reported";
    scheduler.advance(250);
    EXPECT_EQ(view.usbInfo, (Lines{" (ttyACM0) Plug In !   ", " (ttyACM1) Plug In !   "}));
    EXPECT_EQ(port.portName(), "ttyACM0") << "the second port does not take the connection over";
    EXPECT_TRUE(core->portConnected());
}

// Listing on the drop-down keeps the selection by name and shows no info. When the selected port
// is gone the selection becomes -1, and no port is chosen in its place.
TEST_F(HotPlug, DropDownListsAgainAndKeepsTheSelection)
{
    core->portSelection().selectPortByName("ttyUSB0");
    port.existingPorts = {"ttyUSB0", "ttyUSB3"};
    core->portSelection().listOnDropDown();
    EXPECT_EQ(view.ports, (Lines{"ttyUSB0", "ttyUSB3"}));
    EXPECT_EQ(selected(), "ttyUSB0");
    EXPECT_EQ(view.usbInfoShown, 0) << "the drop-down reports nothing";
    port.existingPorts = {"ttyUSB3"};
    core->portSelection().listOnDropDown();
    EXPECT_EQ(view.selectedPort, -1);
}

// Without OK, each event appends to the list. After OK, activating the window shows only the
// latest event, and new events start a fresh list.
TEST_F(HotPlug, InfoListStartsAgainAfterOk)
{
    devices({"ttyS0"});
    devices({"ttyS0", "ttyUSB0"});
    scheduler.advance(250);
    devices({"ttyS0"});
    EXPECT_EQ(view.usbInfo, (Lines{" (ttyUSB0) Remove !   ", " (ttyUSB0) Plug In !   ", " (ttyUSB0) Remove !   "}));

    core->portSelection().usbInfoOk();
    // Activated with an empty list: the latest event alone.
    core->portSelection().usbInfoActivate();
    EXPECT_EQ(view.usbInfo, (Lines{" (ttyUSB0) Remove !   "}));
    core->portSelection().usbInfoOk();
    devices({"ttyS0", "ttyUSB4"});
    scheduler.advance(250);
    EXPECT_EQ(view.usbInfo, (Lines{" (ttyUSB4) Plug In !   "}));
}

// While the AGPS dialog is open, the info window still shows but the main window is not brought
// forward.
TEST_F(HotPlug, TheAgpsDialogKeepsTheMainWindowBehindIt)
{
    view.agpsOpen = true;
    devices({"ttyS0", "ttyUSB0", "ttyUSB1"});
    scheduler.advance(250);
    EXPECT_EQ(view.broughtToFront, 0);
    EXPECT_EQ(view.usbInfoShown, 1);
}

// The picture depends on the line's kind and on whether it is the latest line; the no-port line
// has one picture in either place.
TEST(UsbInfoPictures, ByTextAndPlace)
{
    // Three events: a port removed, a port plugged in, the same port removed.
    const Lines lines{PortRemovedLine("ttyUSB0"), PortPluggedLine("ttyUSB0"), PortRemovedLine("ttyUSB0")};
    EXPECT_EQ(UsbInfoPicture(lines[0], false), UsbPicture::RemovedOlder);
    EXPECT_EQ(UsbInfoPicture(lines[1], false), UsbPicture::PluggedOlder);
    EXPECT_EQ(UsbInfoPicture(lines[2], true), UsbPicture::RemovedLatest);
    EXPECT_EQ(UsbInfoPicture(PortPluggedLine("ttyACM0"), true), UsbPicture::PluggedLatest);
    // "No port left" has its own picture wherever it stands.
    EXPECT_EQ(UsbInfoPicture(NoPortLine, true), UsbPicture::NoPort);
    EXPECT_EQ(UsbInfoPicture(NoPortLine, false), UsbPicture::NoPort);
}

} // namespace
