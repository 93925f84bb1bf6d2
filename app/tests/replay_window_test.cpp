// A log played into the main window: chosen through "Load NMEA Log", run by
// the replay bar, read by every view as from a receiver, and the statistics
// window's figures equal to tarvos-stats's for the same log.
#include "app/tfrm_tarvos.h"

#include "base/port_list.h"
#include "core/tarvos_core.h"
#include "nmea/nmea_decoder.h"
#include "platform/settings_file.h"
#include "receive/log_replay.h"
#include "testing/fake_clock_setter.h"
#include "testing/fake_prompter.h"
#include "testing/fake_scheduler.h"
#include "testing/fake_serial_port.h"
#include "testing/scatter_log.h"
#include "views/nmea_listing.h"
#include "views/statistics_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QProcess>
#include <QRegularExpression>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace tarvos {
namespace {

using testing::TScatterLog;

class FakePortList : public PortList {
public:
    std::vector<std::string> ports() override { return {"ttyUSB0"}; }
};

// Runs the event loop until done() or ten seconds have passed.
bool WaitFor(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

class ReplayWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    TFrmTarvos& open()
    {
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
            .startPort = std::nullopt,
            .startBaud = std::nullopt,
        };
        window = std::make_unique<TFrmTarvos>(env);
        window->show();
        scheduler.advance(100);
        return *window;
    }

    QString write(const QString& name, const std::string& text)
    {
        const QString path = folder.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), static_cast<qint64>(text.size()));
        return path;
    }

    // Lets the fake clock run, with the event loop turning, until done().
    bool runUntil(const std::function<bool()>& done, int maxSteps = 5000)
    {
        for (int i = 0; i < maxSteps && !done(); ++i) {
            scheduler.advance(70);
            QCoreApplication::processEvents();
        }
        return done();
    }

    QTemporaryDir folder;
    testing::FakeScheduler scheduler;
    testing::FakeSerialPort port;
    testing::FakePrompter prompter;
    testing::FakeClockSetter clock;
    FakePortList ports;
    TwsNMEA decoder;
    std::unique_ptr<TFrmTarvos> window;
};

TEST_F(ReplayWindowTest, TheStatisticsOfAReplayedLogAreThoseOfTarvosStats)
{
    TScatterLog::TOptions o;
    o.Seed = 7;
    o.Rate = 10;
    TScatterLog log(o);
    const QString path = write(QStringLiteral("scatter.log"), log.Epochs(2000));

    QProcess tool;
    tool.start(QStringLiteral(TARVOS_STATS_EXE), {QStringLiteral("--json"), path});
    ASSERT_TRUE(tool.waitForFinished(30000));
    ASSERT_EQ(tool.exitCode(), 0);
    const QString json = QString::fromLatin1(tool.readAllStandardOutput());
    auto fromTool = [&json](const char* key) {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("\"%1\":(-?[0-9.eE+-]+)").arg(QLatin1String(key))).match(json);
        EXPECT_TRUE(m.hasMatch()) << key;
        return QStringLiteral("%1 m").arg(m.captured(1).toDouble(), 0, 'f', 3);
    };

    auto& w = open();
    bool started = false;
    w.startReplay(path, TLogReplay::MaxSpeed, [&](bool ok) { started = ok; });
    ASSERT_TRUE(runUntil([&] { return started; }));
    ASSERT_TRUE(runUntil([&] { return w.replay().AtEnd() && w.replay().bytesAvailable() == 0; }));
    scheduler.advance(1000);   // the last drain
    w.statistics().refresh();
    ASSERT_TRUE(w.core().portConnected()) << w.core().statusText(1) << "|" << w.core().statusText(2);

    EXPECT_EQ(w.statistics().figureText(QStringLiteral("Fixes")), QStringLiteral("2000"));
    for (const auto& [row, key] : {std::pair{"CEP50", "cep50_m"}, std::pair{"CEP95", "cep95_m"},
                                   std::pair{"2DRMS", "drms2_m"}})
        EXPECT_EQ(w.statistics().figureText(QLatin1String(row)), fromTool(key)) << row;
    // The bar shows the log's own time at its end.
    auto* time = w.findChild<QLabel*>(QStringLiteral("ReplayTime"));
    ASSERT_NE(time, nullptr);
    EXPECT_TRUE(time->text().contains(QStringLiteral("10:03:19 UTC"))) << time->text().toStdString();
    EXPECT_TRUE(time->text().contains(QStringLiteral("2000/2000"))) << time->text().toStdString();
    // Nothing went to the port the user had chosen.
    EXPECT_TRUE(port.written.empty());
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(ReplayWindowTest, LoadNmeaLogOffersThePlayAndTheBarRunsIt)
{
    TScatterLog log({});   // one epoch a second from 10:00:00
    const QString path = write(QStringLiteral("drive.log"), log.Epochs(60));
    auto& w = open();
    auto* bar = &w.replayBar();
    EXPECT_FALSE(bar->isVisible());
    const int height = w.height();

    emit w.listing().loadLogRequested();
    auto* files = w.findChild<QFileDialog*>(QStringLiteral("LoadLogDialog"));
    ASSERT_NE(files, nullptr);
    // The file chosen, as the dialog reports it.
    emit files->fileSelected(path);
    files->reject();
    QMessageBox* choice = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (choice = w.findChild<QMessageBox*>(QStringLiteral("LoadLogChoice"))) != nullptr; }));
    // Listing only stays the default.
    ASSERT_NE(choice->defaultButton(), nullptr);
    EXPECT_EQ(choice->defaultButton()->objectName(), QStringLiteral("LoadLogListingOnly"));
    choice->findChild<QAbstractButton*>(QStringLiteral("LoadLogPlay"))->click();
    ASSERT_TRUE(runUntil([&] { return w.replaying() && w.replay().Playing(); }, 20));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_GT(w.height(), height);   // the bar takes room of its own
    EXPECT_TRUE(w.core().portConnected());

    // 1x: ten seconds of log in ten seconds (and a drain of the receive path).
    scheduler.advance(10'100);
    QCoreApplication::processEvents();
    EXPECT_NE(w.core().displays().navigation().Readouts.lbGPSTime.find("10:00:10"), std::string::npos)
        << w.core().displays().navigation().Readouts.lbGPSTime;
    auto* time = w.findChild<QLabel*>(QStringLiteral("ReplayTime"));
    ASSERT_NE(time, nullptr);
    EXPECT_TRUE(time->text().contains(QStringLiteral("10:00:10 UTC"))) << time->text().toStdString();

    // Pause holds it; 10x goes on ten times as fast.
    auto* play = w.findChild<QToolButton*>(QStringLiteral("ReplayPlay"));
    play->click();
    EXPECT_FALSE(w.replay().Playing());
    scheduler.advance(5'000);
    EXPECT_EQ(w.replay().CurrentEpoch(), 10u);
    auto* speed = w.findChild<QComboBox*>(QStringLiteral("ReplaySpeed"));
    const int tenTimes = speed->findText(QStringLiteral("10x"));
    ASSERT_GE(tenTimes, 0);
    speed->setCurrentIndex(tenTimes);
    emit speed->activated(tenTimes);
    play->click();
    scheduler.advance(1'000);
    EXPECT_EQ(w.replay().CurrentEpoch(), 20u);

    // The slider goes back to the start: the views show that moment.
    auto* slider = w.findChild<QSlider*>(QStringLiteral("ReplayPosition"));
    EXPECT_EQ(slider->maximum(), 59);
    EXPECT_EQ(slider->value(), 20);
    play->click();   // pause, so that the moment stays
    slider->setValue(2);
    scheduler.advance(300);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.replay().CurrentEpoch(), 2u);
    EXPECT_EQ(w.core().decoder().Gga.Time.Second, 2);
    // The statistics hold the log up to that point.
    w.statistics().refresh();
    EXPECT_EQ(w.statistics().figureText(QStringLiteral("Fixes")), QStringLiteral("3"));

    // Disconnecting ends the replay: the bar goes, the ports come back.
    w.findChild<QToolButton*>(QStringLiteral("TBOpen"))->click();
    ASSERT_TRUE(runUntil([&] { return !w.replaying(); }, 20));
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(w.height(), height);
    EXPECT_EQ(w.core().portSelection().portList(), std::vector<std::string>{"ttyUSB0"});
    EXPECT_TRUE(port.written.empty());
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(ReplayWindowTest, ALogThatCannotBePlayedSaysWhy)
{
    auto& w = open();
    const QString empty = write(QStringLiteral("empty.log"), "");
    for (const QString& path : {folder.filePath(QStringLiteral("missing.log")), empty}) {
        bool result = true;
        w.startReplay(path, 1, [&](bool ok) { result = ok; });
        EXPECT_FALSE(result);
        EXPECT_FALSE(w.replaying());
        EXPECT_FALSE(w.replayBar().isVisible());
        EXPECT_FALSE(w.core().portConnected());
    }
    ASSERT_EQ(prompter.shown.size(), 2u);
    EXPECT_NE(prompter.shown[0].text.find("missing.log"), std::string::npos);
    EXPECT_NE(prompter.shown[1].text.find("nothing to play"), std::string::npos);
}

} // namespace
} // namespace tarvos
