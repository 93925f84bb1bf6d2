// The main window on the real platform objects (Qt timers, QSerialPort)
// against the simulated receiver on a pseudo terminal, as "tarvos --demo"
// runs it.
#include "app/tfrm_tarvos.h"

#include "core/tarvos_core.h"
#include "nmea/nmea_decoder.h"
#include "platform/qt_port_list.h"
#include "platform/qt_scheduler.h"
#include "platform/settings_file.h"
#include "controls/speed_instrument.h"
#include "serial/qt_serial_port.h"
#include "testing/fake_clock_setter.h"
#include "testing/fake_prompter.h"
#include "testing/sim_fixture.h"
#include "views/navigation_panel_view.h"
#include "views/nmea_listing.h"
#include "views/satellite_chart.h"
#include "views/sky_plot.h"
#include "views/tests/sky_numbers.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace tarvos {
namespace {

// Spins the real event loop, in rounds of up to 20 ms, until the condition holds (true) or more
// than timeoutMs has passed (false); with a condition that never holds it serves as a plain wait
// that still delivers timers and serial data.
bool RunUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Runs the whole path of a demo run: connect to the pseudo terminal, list its sentences, identify
// the MTK receiver, update the views, then close and store the port.
TEST(DemoWindow, ConnectsToTheSimulatedReceiverListsItAndClosesInOrder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    testing::SimFixture sim;
    ASSERT_TRUE(sim.start()) << sim.error();

    TwsNMEA decoder;
    QtScheduler scheduler;
    QtSerialPort port;
    QtPortList ports;
    testing::FakePrompter prompter;
    testing::FakeClockSetter clock;
    // The pseudo terminal is added by hand so the port list, and with it the port combo box
    // checked below, holds its path.
    ports.addExtraPort(sim.slavePath());
    const std::string program = folder.filePath(QStringLiteral("tarvos")).toStdString();
    MainWindowEnvironment env{
        .scheduler = scheduler,
        .port = port,
        .decoder = decoder,
        .portList = ports,
        .settings = LocateSettingsFile(program),
        .programFolder = folder.path().toStdString() + "/",
        .prompter = &prompter,
        .clockSetter = &clock,
        .startPort = sim.slavePath(),
        .startBaud = std::to_string(sim.options().baud),
    };
    {
        // The inner scope destroys the window before the settings file is read after it.
        TFrmTarvos window(env);
        window.show();
        ASSERT_TRUE(RunUntil([&] { return window.core().portConnected(); }, 5000));
        auto* com = window.findChild<QComboBox*>(QStringLiteral("cbGPSCOM"));
        EXPECT_EQ(com->currentText().toStdString(), sim.slavePath());
        EXPECT_EQ(window.statusText(2).toStdString(),
                  "Open (" + sim.slavePath() + "," + std::to_string(sim.options().baud) + " bps)");

        const auto& model = window.listing().listingModel();
        // Twelve rows show that streaming has started; the check after it compares the view with
        // the core's listing.
        ASSERT_TRUE(RunUntil([&] { return model.rowCount() >= 12; }, 15000)) << model.rowCount();
        // The view hears of streamed lines about once a second: it catches up
        // with what the listing holds now within that.
        const int listed = static_cast<int>(window.core().listing().size());
        EXPECT_TRUE(RunUntil([&] { return model.rowCount() >= listed; }, 3000));
        // The view may lag the core's listing but never hold more rows than it.
        EXPECT_LE(model.rowCount(), static_cast<int>(window.core().listing().size()));
        const QString first = model.data(model.index(0), Qt::DisplayRole).toString();
        EXPECT_TRUE(first.startsWith('$')) << first.toStdString();

        // Once the receiver is identified every view follows it.
        ASSERT_TRUE(RunUntil([&] { return window.core().session().family() == TChipFamily::MTK; }, 15000));
        NaviInfoPanel& navi = window.navigationPanel();
        // Value label 11 holds the position and 18 the time; the position check expects a latitude
        // near 25 degrees north.
        ASSERT_TRUE(RunUntil([&] { return !navi.valueLabel(11)->text().isEmpty(); }, 15000));
        EXPECT_TRUE(navi.valueLabel(11)->text().startsWith("N 25.0")) << navi.valueLabel(11)->text().toStdString();
        EXPECT_TRUE(window.speedInstrument().speedNeedle()->isVisible());
        ASSERT_TRUE(RunUntil([&] { return window.core().displays().satellites().InViewCount > 0; }, 15000));
        const QString firstTime = navi.valueLabel(18)->text();
        const int firstHeading = window.speedInstrument().courseArrow()->Heading();
        // A changed time shows the stream keeps arriving; a changed heading shows the simulated
        // vehicle moving.
        ASSERT_TRUE(RunUntil([&] { return navi.valueLabel(18)->text() != firstTime; }, 5000)) << "the time moves";
        ASSERT_TRUE(RunUntil([&] { return window.speedInstrument().courseArrow()->Heading() != firstHeading; }, 15000))
            << "the vehicle turns on its circle";
        // Setting TARVOS_GRAB_DEMO_PNG to a file path saves a picture of the window there.
        if (const QByteArray png = qgetenv("TARVOS_GRAB_DEMO_PNG"); !png.isEmpty())
            window.grab().save(QString::fromLocal8Bit(png));

        window.close();
        // Closing finishes asynchronously, so the test waits for closeFinished before checking
        // that the core and the serial port are both closed and no prompt was shown.
        ASSERT_TRUE(RunUntil([&] { return window.closeFinished(); }, 5000));
        EXPECT_FALSE(window.core().portConnected());
        EXPECT_FALSE(port.isOpen());
        EXPECT_TRUE(prompter.shown.empty());
    }
    QFile ini(folder.filePath(QStringLiteral("tarvos.ini")));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    // The stored COMPort entry must name the pseudo terminal the window connected to.
    EXPECT_TRUE(ini.readAll().contains(QByteArray("COMPort=") + QByteArray::fromStdString(sim.slavePath())));
}

// Every column of the chart can be brought into the panel's view with its
// scroll bar (or is in view already).
void ExpectEveryColumnReachable(SatellitePanel& panel, int satellites)
{
    // A few event rounds let pending layout and scroll-bar updates land before geometry is
    // measured.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    SatelliteGrid* grid = panel.grid();
    QScrollBar* scroll = panel.scrollBar();
    const int room = panel.width();
    // The scroll bar's maximum is the farthest the contents can shift left; with no visible bar
    // nothing shifts.
    const int reach = scroll->isVisible() ? scroll->maximum() : 0;
    ASSERT_GE(grid->columnCount() - 1, satellites);
    for (int c = 1; c <= satellites; ++c) {
        const QRect cell = grid->cellRect(c, 1);
        // Some scroll position shows the whole cell.
        EXPECT_LE(cell.right() - reach, room - 1) << "column " << c << " lies beyond the scroll's reach";
        EXPECT_GE(cell.left(), 0) << "column " << c;
        // One pixel below MinSlotWidth is still accepted.
        EXPECT_GE(cell.width(), MinSlotWidth - 1) << "column " << c << " is too narrow to read";
    }
}

// A u-blox receiver speaking NMEA 4.11 at the modern rate fills the sky with more satellites than
// 28 columns hold; every column and disc number must stay usable at a small and a large window
// size.
TEST(DemoWindow, EverySatelliteOfAModernReceiverIsReachableAtAnySize)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    sim::SimOptions options;
    options.family = sim::Family::Ublox;
    options.familyGiven = true;
    options.nmea = sim::NmeaEdition::V411;
    options.baud = sim::DefaultModernBaud;
    testing::SimFixture sim(options);
    ASSERT_TRUE(sim.start()) << sim.error();

    TwsNMEA decoder;
    QtScheduler scheduler;
    QtSerialPort port;
    QtPortList ports;
    testing::FakePrompter prompter;
    testing::FakeClockSetter clock;
    ports.addExtraPort(sim.slavePath());
    const std::string program = folder.filePath(QStringLiteral("tarvos")).toStdString();
    MainWindowEnvironment env{
        .scheduler = scheduler,
        .port = port,
        .decoder = decoder,
        .portList = ports,
        .settings = LocateSettingsFile(program),
        .programFolder = folder.path().toStdString() + "/",
        .prompter = &prompter,
        .clockSetter = &clock,
        .startPort = sim.slavePath(),
        .startBaud = std::to_string(sim.options().baud),
    };
    TFrmTarvos window(env);
    window.show();
    ASSERT_TRUE(RunUntil([&] { return window.core().portConnected(); }, 5000));
    // Four constellations, their count depending on the hour: wait for more
    // than the default chart's 28 columns could ever show.
    ASSERT_TRUE(RunUntil([&] { return window.core().displays().satellites().Shown() > 28; }, 20000))
        << window.core().displays().satellites().Shown();
    const int satellites = window.core().displays().satellites().Shown();
    SatellitePanel& panel = window.satellitePanel();
    // The chart is checked only once it has a column for each satellite the core shows.
    ASSERT_TRUE(RunUntil([&] { return panel.grid()->columnCount() - 1 >= satellites; }, 5000));
    for (const QSize size : {QSize(952, 550), QSize(1920, 1080)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        window.resize(size);
        // The wait lets the resize and the repaints that follow it settle before measuring.
        RunUntil([] { return false; }, 300);
        ExpectEveryColumnReachable(panel, satellites);
        // The crowded sky: every disc's number can be read.
        SkyPlotView& sky = window.skyPlot();
        // At least 28 discs must be drawn, and HiddenSkyNumbers must find no disc whose number is
        // covered.
        EXPECT_GE(sky.drawnDiscs().size(), 28u);
        EXPECT_EQ(testing::HiddenSkyNumbers(sky), std::vector<std::string>{});
    }
    // Their signals: GPS and Galileo on two bands, each with a bar.
    RunUntil([] { return false; }, 1500);
    int dual = 0;
    for (const SatelliteEntry& e : window.core().displays().satellites().Entries)
        dual += e.BandCn0[0] > 0 && (e.BandCn0[1] > 0 || e.BandCn0[2] > 0);
    EXPECT_GT(dual, 10);
    window.close();
    ASSERT_TRUE(RunUntil([&] { return window.closeFinished(); }, 5000));
}

} // namespace
} // namespace tarvos
