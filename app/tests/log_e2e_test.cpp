// The data log end to end, as a user runs it: the main window on the real
// platform objects against the simulated receiver on a pseudo terminal, the
// log started and stopped with the log button; then the log file played
// back by tarvos-sim --replay into the same window and logged again. Both
// files decode (tarvos-decode) to the same sentences.
#include "app/tfrm_tarvos.h"

#include "core/tarvos_core.h"
#include "event_loop.h"
#include "nmea/nmea_decoder.h"
#include "platform/qt_port_list.h"
#include "platform/qt_scheduler.h"
#include "platform/settings_file.h"
#include "serial/qt_serial_port.h"
#include "testing/fake_prompter.h"
#include "testing/sim_fixture.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace tarvos {
namespace {

using testing::RunEventsFor;
using testing::RunEventsUntil;

// tarvos-decode's lines for a file.
QList<QByteArray> Decode(const QString& file)
{
    QProcess decode;
    decode.start(QStringLiteral(TARVOS_DECODE_EXE), {file});
    if (!decode.waitForFinished(60000) || decode.exitCode() != 0)
        return {QByteArray("tarvos-decode failed: ") + decode.readAllStandardError()};
    return decode.readAllStandardOutput().split('\n');
}

class LogEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        sim.options().rateHz = 5;
        sim.options().baud = 115200;
        ASSERT_TRUE(sim.start()) << sim.error();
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
            .startPort = sim.slavePath(),
            .startBaud = std::string("115200"),
        };
        window = std::make_unique<TFrmTarvos>(env);
        window->show();
    }
    void TearDown() override
    {
        if (replay.state() != QProcess::NotRunning) {
            replay.terminate();
            replay.waitForFinished(5000);
        }
    }

    TarvosCore& core() { return window->core(); }
    QToolButton* button(const char* name) { return window->findChild<QToolButton*>(QLatin1String(name)); }

    // Starts (or stops) the log with the log button, the dialog answering file.
    void clickLog(const QString& file = {})
    {
        if (!file.isEmpty())
            prompter.saveAnswers.push_back(file.toStdString());
        QTest::mouseClick(button("TBStartLog"), Qt::LeftButton);
    }
    bool stopLog()
    {
        clickLog();
        return RunEventsUntil([&] { return !core().dataLog().Busy(); }, 20000);
    }

    QTemporaryDir folder;
    testing::SimFixture sim;
    TwsNMEA decoder;
    QtScheduler scheduler;
    QtSerialPort port;
    QtPortList ports;
    testing::FakePrompter prompter;
    std::unique_ptr<TFrmTarvos> window;
    QProcess replay;
};

TEST_F(LogEndToEnd, ALoggedRunPlayedBackAndLoggedAgainDecodesToTheSameSentences)
{
    ASSERT_TRUE(RunEventsUntil(
        [&] { return core().session().protocol() == TProtocolKind::NMEA && core().listing().size() >= 20; }, 15000));

    // Four seconds of the live receiver into run.txt.
    const QString run = folder.filePath(QStringLiteral("run.txt"));
    clickLog(run);
    ASSERT_TRUE(core().dataLog().LoggingOn);
    EXPECT_EQ(window->statusText(8), "Start Log");
    RunEventsFor(4000);
    ASSERT_TRUE(stopLog());
    EXPECT_TRUE(prompter.showedText(run.toStdString() + " was saved !"));
    EXPECT_EQ(window->statusText(8), "Stop Log");

    // Off the live receiver, onto the replay of run.txt at the same rate.
    button("TBOpen")->click();
    ASSERT_TRUE(RunEventsUntil([&] { return !core().portConnected() && !core().clickInProgress(); }, 5000));
    replay.start(QStringLiteral(TARVOS_SIM_EXE), {QStringLiteral("--replay"), run, QStringLiteral("--baud"),
                                                  QStringLiteral("115200"), QStringLiteral("--fast")});
    ASSERT_TRUE(replay.waitForReadyRead(10000)) << replay.readAllStandardError().toStdString();
    const std::string replayPort = replay.readLine().trimmed().toStdString();
    ASSERT_FALSE(replayPort.empty());
    ports.addExtraPort(replayPort);
    const std::vector<std::string> list = ports.ports();
    core().portSelection().setPortList(list, static_cast<int>(std::find(list.begin(), list.end(), replayPort) - list.begin()));

    // The second log runs before the replay starts, so that it misses nothing;
    // the replay hangs up when it is done, which ends the connection.
    const QString again = folder.filePath(QStringLiteral("again.txt"));
    clickLog(again);
    ASSERT_TRUE(core().dataLog().LoggingOn);
    button("TBOpen")->click();
    ASSERT_TRUE(RunEventsUntil([&] { return core().portConnected(); }, 5000));
    ASSERT_TRUE(RunEventsUntil([&] { return replay.state() == QProcess::NotRunning && !core().portConnected(); }, 60000));
    ASSERT_TRUE(stopLog());
    EXPECT_TRUE(prompter.showedText(again.toStdString() + " was saved !"));

    const QList<QByteArray> live = Decode(run);
    const QList<QByteArray> played = Decode(again);
    ASSERT_GT(live.size(), 40) << "four seconds of a 5 Hz receiver";
    const auto mismatch = std::mismatch(live.begin(), live.end(), played.begin(), played.end());
    EXPECT_TRUE(mismatch.first == live.end() && mismatch.second == played.end())
        << "first difference at sentence " << (mismatch.first - live.begin()) << " of " << live.size() << " and "
        << played.size() << ":\n  live:   "
        << (mismatch.first == live.end() ? std::string("<end>") : mismatch.first->toStdString())
        << "\n  replay: " << (mismatch.second == played.end() ? std::string("<end>") : mismatch.second->toStdString());
}

} // namespace
} // namespace tarvos
