// The instruments against the simulated receiver on a pseudo terminal, with
// the program's real platform objects, on a private X server (the 3D view
// needs OpenGL): the FM monitor follows the simulated tuner and its buttons
// move it; the motion-sensor window and the compass follow the simulated
// body, and the 3D model turns with it.
#include "app/tfrm_tarvos.h"

#include "controls/speed_instrument.h"
#include "controls/ws_meter_x.h"
#include "core/tarvos_core.h"
#include "instruments/attitude_view.h"
#include "instruments/fm_monitor_view.h"
#include "instruments/motion_window.h"
#include "nmea/nmea_decoder.h"
#include "platform/qt_port_list.h"
#include "platform/qt_scheduler.h"
#include "platform/settings_file.h"
#include "serial/qt_serial_port.h"
#include "testing/fake_clock_setter.h"
#include "testing/fake_prompter.h"
#include "testing/sim_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QtCharts/QLineSeries>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tarvos {
namespace {

// Polls done and pumps the Qt event loop between checks, at most 20 ms per pass, so the real
// timers, the serial port and the simulator's output are all serviced. Returns true as soon as
// done holds, even when it already holds before any events run. Returns false once more than
// timeoutMs has passed without it.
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

// The program's window on the simulated receiver of one family.
class DemoInstruments : public ::testing::Test {
protected:
    // Sets the simulator's family before starting it and adds its pseudo terminal as an extra
    // port, so the list the window reads already offers it. The window is then built with
    // startPort and startBaud naming that terminal, so it connects by itself without a click on
    // the open button.
    void start(sim::Family family)
    {
        ASSERT_TRUE(folder.isValid());
        sim.options().family = family;
        sim.options().familyGiven = true;
        ASSERT_TRUE(sim.start()) << sim.error();
        ports.addExtraPort(sim.slavePath());
        const std::string program = folder.filePath(QStringLiteral("tarvos")).toStdString();
        // The settings are located from a program path inside the temporary folder, which keeps
        // this test's settings there. No port watcher is given, because nothing is plugged in or
        // pulled here.
        MainWindowEnvironment env{
            .scheduler = scheduler,
            .port = port,
            .decoder = decoder,
            .portList = ports,
            .settings = LocateSettingsFile(program),
            .programFolder = folder.path().toStdString() + "/",
            .prompter = &prompter,
            .clockSetter = &clock,
            .portWatcher = nullptr,
            .startPort = sim.slavePath(),
            .startBaud = std::to_string(sim.options().baud),
        };
        window = std::make_unique<TFrmTarvos>(env);
        window->show();
        // The window opens the start port on its own through the real scheduler, so the test waits
        // for it rather than clicking.
        ASSERT_TRUE(RunUntil([&] { return window->core().portConnected(); }, 5000));
    }

    // Closes the window and pumps events until it reports that its close has finished, and only
    // then destroys it. Pending port and scheduler work therefore ends while the objects it uses
    // still exist.
    void TearDown() override
    {
        // start may have failed before the window was built.
        if (!window)
            return;
        window->close();
        EXPECT_TRUE(RunUntil([&] { return window->closeFinished(); }, 5000));
        window.reset();
    }

    // These are declared before window, so they are destroyed after it. The window holds them
    // through MainWindowEnvironment.
    QTemporaryDir folder;
    testing::SimFixture sim;
    TwsNMEA decoder;
    QtScheduler scheduler;
    QtSerialPort port;
    QtPortList ports;
    testing::FakePrompter prompter;
    testing::FakeClockSetter clock;
    std::unique_ptr<TFrmTarvos> window;
};

TEST_F(DemoInstruments, FmMonitorFollowsTheTunerAndTheButtonsMoveIt)
{
    start(sim::Family::Tmc);
    // The session recognises the family only after the simulator has answered its identification,
    // so this wait is longer than the others.
    ASSERT_TRUE(RunUntil([&] { return window->core().session().family() == TChipFamily::TMC; }, 15000));
    FmMonitorPanel& fm = window->fmMonitor();
    ASSERT_TRUE(fm.isVisible());
    // The tuner's first report replaces the design text.
    ASSERT_TRUE(RunUntil([&] { return !window->core().instruments().fm().FmFreqText.empty(); }, 10000));
    // Kept so the search below can be seen to change the frequency.
    const QString first = fm.frequencyLabel()->text();
    EXPECT_TRUE(first.startsWith("FM:")) << first.toStdString();
    EXPECT_TRUE(fm.rssiLabel()->text().startsWith("RSSI:")) << fm.rssiLabel()->text().toStdString();
    EXPECT_TRUE(RunUntil([&] { return !fm.channelLabel()->text().isEmpty(); }, 5000));
    EXPECT_TRUE(RunUntil([&] { return !fm.rateLabel()->text().isEmpty(); }, 5000));
    // Before any search, only the station first tuned is in the spectrum.
    EXPECT_EQ(window->core().instruments().fm().Values.spectrum.size(), 1U);

    // Search up: the tuner seeks to another station, which joins the spectrum.
    window->findChild<QToolButton*>(QStringLiteral("TBR"))->click();
    // A seek can take several seconds on the simulated tuner.
    ASSERT_TRUE(RunUntil([&] { return fm.frequencyLabel()->text() != first; }, 10000));
    EXPECT_TRUE(RunUntil([&] { return window->core().instruments().fm().Values.spectrum.size() >= 2; }, 10000));

    // Tune to 90.00 MHz typed in the spin edit.
    FmSpinBox& sefm = window->fmTuning();
    // Focus and select-all make the typed digits replace the current value instead of being added
    // to it.
    sefm.setFocus();
    sefm.selectAll();
    // The spin box takes hundredths of a megahertz, so 9000 is 90.00 MHz, which the label shows as
    // "FM: 90.00 MHz".
    QTest::keyClicks(&sefm, QStringLiteral("9000"));
    QTest::keyClick(&sefm, Qt::Key_Return);
    EXPECT_TRUE(RunUntil([&] { return fm.frequencyLabel()->text() == "FM: 90.00 MHz"; }, 10000))
        << fm.frequencyLabel()->text().toStdString();
}

TEST_F(DemoInstruments, MotionWindowAndCompassFollowTheBodyAndTheModelTurns)
{
    start(sim::Family::Cms);
    // The CMS family brings up the motion window, which stays hidden for other families.
    ASSERT_TRUE(RunUntil([&] { return window->core().session().family() == TChipFamily::CMS; }, 15000));
    TfrmGS& gs = window->motionWindow();
    ASSERT_TRUE(RunUntil([&] { return gs.isVisible(); }, 5000));
    ASSERT_TRUE(RunUntil([&] { return !gs.axisLabel(0)->text().isEmpty(); }, 10000));
    EXPECT_TRUE(gs.axisLabel(0)->text().endsWith(" G ")) << gs.axisLabel(0)->text().toStdString();
    EXPECT_TRUE(gs.intensityLabel()->text().endsWith(" mGs")) << gs.intensityLabel()->text().toStdString();
    // Three charted points show that samples keep arriving, not just the first one.
    ASSERT_TRUE(RunUntil([&] { return gs.series(0)->count() >= 3; }, 10000));

    // The body drives round its circle: the heading moves on the compass.
    TwsMeterX* compass = window->speedInstrument().headingArrow();
    // The heading is read now so its change can be detected while the simulated body goes round
    // its circle.
    const int heading = compass->Heading();
    EXPECT_TRUE(RunUntil([&] { return compass->Heading() != heading; }, 15000));

    AttitudeView* view = gs.attitudeView();
    // With no OpenGL context the view is absent, so the test is skipped rather than failed; the
    // checks made above still count.
    if (!view)
        GTEST_SKIP() << "no OpenGL on this display: the 3D model is not drawn";
    // Waits for the view's GL context to exist before grabbing its framebuffer.
    ASSERT_TRUE(RunUntil([&] { return view->isValid(); }, 5000));
    const QImage before = view->grabFramebuffer();
    // The model matrix is compared instead of the pixels, so the wait ends on an actual turn and
    // not on a repaint.
    const auto model = window->core().instruments().motion().ModelMatrix;
    ASSERT_TRUE(RunUntil([&] { return window->core().instruments().motion().ModelMatrix != model; }, 20000));
    // Lets the view repaint with the new matrix before the second grab.
    QCoreApplication::processEvents();
    const QImage after = view->grabFramebuffer();
    // When this environment variable names a path prefix, both frames are saved as PNG files for
    // inspection.
    if (const QByteArray png = qgetenv("TARVOS_GRAB_GL_PNG"); !png.isEmpty()) {
        before.save(QString::fromLocal8Bit(png) + ".before.png");
        after.save(QString::fromLocal8Bit(png) + ".after.png");
    }
    ASSERT_EQ(before.size(), after.size());
    // Counts the pixels that differ between the two frames; more than 20 means the drawn model has
    // visibly moved.
    int changed = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            changed += before.pixel(x, y) != after.pixel(x, y);
    EXPECT_GT(changed, 20) << "the model turns with the body";
}

} // namespace
} // namespace tarvos
