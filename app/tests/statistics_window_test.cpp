// The statistics window: fed by the live stream and the restart buttons of
// the main window, and by a log it reads, whose figures equal tarvos-stats's.
#include "app/tfrm_tarvos.h"

#include "base/port_list.h"
#include "core/tarvos_core.h"
#include "nmea/nmea_decoder.h"
#include "platform/settings_file.h"
#include "testing/fake_clock_setter.h"
#include "testing/fake_prompter.h"
#include "testing/fake_scheduler.h"
#include "testing/fake_serial_port.h"
#include "testing/nmea_text.h"
#include "testing/scatter_log.h"
#include "views/statistics_window.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace tarvos {
namespace {

using testing::NmeaLine;
using testing::TScatterLog;

// A port list that reports only ttyUSB0, so the port selection has exactly one entry to restore
// after a session ends.
class FakePortList : public PortList {
public:
    std::vector<std::string> ports() override { return {"ttyUSB0"}; }
};

// Runs the event loop until done() or ten seconds have passed.
bool WaitFor(const std::function<bool()>& done)
{
    // Measures real elapsed time, not the fake scheduler's, so this only bounds work done by the
    // event loop itself.
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Checks done() once more after the loop, so a condition that turns true during the last pass
    // still counts as success.
    return done();
}

QString TableCell(QTableWidget* table, int row, int column)
{
    // A cell that has no item gives an empty string, so a missing row fails the comparison instead
    // of dereferencing null.
    return table->item(row, column) ? table->item(row, column)->text() : QString();
}

class StatisticsWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    TFrmTarvos& open()
    {
        // The settings file is located from a program path inside the temporary folder, so each
        // test starts from its own settings.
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
        // Lets the work the window schedules at startup run before the test acts on it.
        scheduler.advance(100);
        return *window;
    }

    // Connects to an MTK receiver that streams NMEA and answers the version query.
    void connectMtk()
    {
        window->findChild<QToolButton*>(QStringLiteral("TBOpen"))->click();
        scheduler.advance(100);
        const std::string gga = NmeaLine("GPGGA,095950.00,2503.0000,N,12131.0000,E,1,08,0.9,10.0,M,15.0,M,,");
        // Stops after 40 ticks of 100 ms (four seconds) or as soon as the session recognises the
        // receiver; a GGA sentence is injected on ticks 0, 10, 20 and 30.
        for (int tick = 0; tick < 40 && !window->core().session().recognised(); ++tick) {
            if (tick % 10 == 0)
                port.inject(gga);
            // The version reply is injected only once the window has written a $PMTK605 query, and
            // only on ticks 5, 15, 25 and 35, so it always follows the query.
            if (port.written.find("$PMTK605") != std::string::npos && tick % 10 == 5)
                port.inject(NmeaLine("PMTK705,AXN_3.8_3333_16082200,5632,MC-GG1613,1.0"));
            scheduler.advance(100);
        }
        // Gives the recognition path a further 300 ms before the assertion.
        scheduler.advance(300);
        ASSERT_TRUE(window->core().session().recognised());
    }

    // Sends text as the receiver would, a tenth of a second at a time.
    void receive(const std::string& text)
    {
        port.inject(text);
        // Advancing the fake clock lets the scheduled read pick up what was injected.
        scheduler.advance(100);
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

TEST_F(StatisticsWindowTest, TheLiveStreamAndARestartReachTheWindow)
{
    auto& w = open();
    EXPECT_FALSE(w.statistics().isVisible());
    // Ctrl+Shift+S and the popStatistics menu action both open the same statistics window.
    QTest::keyClick(w.windowHandle(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(w.statistics().isVisible());
    w.statistics().hide();
    auto* menuEntry = w.findChild<QAction*>(QStringLiteral("popStatistics"));
    ASSERT_NE(menuEntry, nullptr);
    menuEntry->trigger();
    EXPECT_TRUE(w.statistics().isVisible());

    connectMtk();
    // What came before is forgotten with "Reset".
    for (auto* b : w.statistics().findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Reset"))
            b->click();
    EXPECT_EQ(w.statistics().figureText(QStringLiteral("Fixes")), QStringLiteral("0"));

    TScatterLog::TOptions o;   // epochs from 10:00:00, one a second
    TScatterLog log(o);
    // Twenty epochs, stamped 10:00:00 through 10:00:19, each yielding one fix.
    for (int i = 0; i < 20; ++i)
        receive(log.Epoch());
    // A hot start at 10:00:19; the receiver has no fix for 4 s, then one at 10:00:24.
    w.findChild<QToolButton*>(QStringLiteral("TBHotStart"))->click();
    for (int s = 20; s < 24; ++s)
        receive(NmeaLine("GPGGA,1000" + std::to_string(s) + ".00,,,,,0,00,,,,,,,"));
    // The first fix after the restart: 10:00:24 minus 10:00:19 is the 5.0 s expected below, and it
    // brings the count to 20 + 1 = 21.
    receive(NmeaLine("GPGGA,100024.00,4722.614000,N,00832.502000,E,1,08,0.9,408.000,M,47.0,M,,"));
    w.statistics().refresh();

    EXPECT_EQ(w.statistics().figureText(QStringLiteral("Fixes")), QStringLiteral("21"));
    auto* restarts = w.statistics().findChild<QTableWidget*>(QStringLiteral("restarts"));
    ASSERT_NE(restarts, nullptr);
    EXPECT_EQ(TableCell(restarts, 0, 0), QStringLiteral("hot"));
    EXPECT_EQ(TableCell(restarts, 0, 1), QStringLiteral("10:00:19"));
    EXPECT_EQ(TableCell(restarts, 0, 2), QStringLiteral("5.0 s"));

    // A restart the port was closed for is not one.
    window->findChild<QToolButton*>(QStringLiteral("TBOpen"))->click();
    // Closing the port first means the cold start below finds no open port, so the engine keeps
    // its single restart.
    scheduler.advance(100);
    w.findChild<QToolButton*>(QStringLiteral("TBColdStart"))->click();
    w.statistics().refresh();
    EXPECT_EQ(w.statistics().engine().Restarts().size(), 1u);
}

TEST(StatisticsWindow, AReplayedLogShowsTheFiguresOfTarvosStats)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TScatterLog::TOptions o;
    o.Seed = 31;
    o.Rate = 10;
    TScatterLog log(o);
    const QString path = dir.filePath(QStringLiteral("scatter.log"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const std::string text = log.Epochs(3000);
        f.write(text.data(), static_cast<qint64>(text.size()));
    }

    QProcess tool;
    // The command-line tool reads the same log and prints JSON; it is given up to 30 seconds and
    // must exit with code 0.
    tool.start(QStringLiteral(TARVOS_STATS_EXE), {QStringLiteral("--json"), path});
    ASSERT_TRUE(tool.waitForFinished(30000));
    ASSERT_EQ(tool.exitCode(), 0);
    const QString json = QString::fromLatin1(tool.readAllStandardOutput());
    auto fromTool = [&json](const char* key) {
        // Takes the number that follows the quoted key and formats it like the window's figures,
        // with three decimals and " m"; for example, 1.23456 becomes "1.235 m".
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\"%1\":(-?[0-9.eE+-]+)").arg(QLatin1String(key))).match(json);
        EXPECT_TRUE(m.hasMatch()) << key;
        return QStringLiteral("%1 m").arg(m.captured(1).toDouble(), 0, 'f', 3);
    };

    StatisticsWindow window;
    window.show();
    bool finished = false, ok = false;
    // Reading a real file finishes asynchronously, so the test turns the event loop until the
    // callback runs.
    window.loadLog(path, [&](bool result) {
        finished = true;
        ok = result;
    });
    ASSERT_TRUE(WaitFor([&] { return finished; }));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(window.sourceText().startsWith(QStringLiteral("Log: "))) << window.sourceText().toStdString();
    EXPECT_EQ(window.figureText(QStringLiteral("Fixes")), QStringLiteral("3000"));
    const std::vector<std::pair<const char*, const char*>> figures = {
        {"CEP50", "cep50_m"}, {"CEP95", "cep95_m"}, {"2DRMS", "drms2_m"},
        {"Vertical 50 %", "vertical50_m"}, {"Vertical 95 %", "vertical95_m"}};
    for (const auto& [row, key] : figures)
        EXPECT_EQ(window.figureText(QLatin1String(row)), fromTool(key)) << row;
    // And both are the scatter the generator drew, to the log's rounding.
    const auto want = testing::ScatterFigures(log.Offsets(), std::nullopt);
    // chopped(2) drops the " m" suffix; the 0.0025 tolerance allows for the three-decimal rounding
    // of the window's figures.
    EXPECT_NEAR(window.figureText(QStringLiteral("CEP95")).chopped(2).toDouble(), want.Cep95, 0.0025);

    // A log that cannot be read says so and keeps the figures.
    finished = false;
    // For a missing file the callback has already run by the time loadLog returns, which is why
    // finished is checked without waiting.
    window.loadLog(dir.filePath(QStringLiteral("missing.log")), [&](bool result) {
        finished = true;
        ok = result;
    });
    EXPECT_TRUE(finished);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(window.sourceText().contains(QStringLiteral("Cannot read"))) << window.sourceText().toStdString();
    // The failed load leaves the figures from the earlier 3000-epoch log in place.
    EXPECT_EQ(window.figureText(QStringLiteral("Fixes")), QStringLiteral("3000"));
}

TEST(StatisticsWindow, TypedReferenceAndCsvExport)
{
    TScatterLog log({});
    StatisticsWindow window;
    window.show();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("a.log"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const std::string text = log.Epochs(200);
        f.write(text.data(), static_cast<qint64>(text.size()));
    }
    bool finished = false;
    window.loadLog(path, [&](bool) { finished = true; });
    ASSERT_TRUE(WaitFor([&] { return finished; }));
    // With no reference typed, the figures are taken about the mean position.
    EXPECT_TRUE(window.figureText(QStringLiteral("Reference")).startsWith(QStringLiteral("(mean)")));

    // A latitude of 91, a pair without a height, words, and an empty string are all rejected, and
    // each leaves the mean reference in place.
    for (const char* bad : {"91, 0, 0", "47.3, 8.5", "north, east, up", ""})
        EXPECT_FALSE(window.setReferenceText(QLatin1String(bad))) << bad;
    EXPECT_TRUE(window.figureText(QStringLiteral("Reference")).startsWith(QStringLiteral("(mean)")));
    // Latitude, longitude and height are accepted and shown with eight decimals for the degrees
    // and three for the height in metres.
    ASSERT_TRUE(window.setReferenceText(QStringLiteral("47.3769, 8.5417, 408")));
    EXPECT_EQ(window.figureText(QStringLiteral("Reference")),
              QStringLiteral("(typed) 47.37690000, 8.54170000, 408.000 m"));
    // Here the expected figures are computed about a zero offset instead of the mean, to match the
    // typed reference.
    const auto want = testing::ScatterFigures(log.Offsets(), testing::TScatterOffset{0, 0, 0});
    EXPECT_NEAR(window.figureText(QStringLiteral("CEP50")).chopped(2).toDouble(), want.Cep50, 0.0025);

    const QString out = dir.filePath(QStringLiteral("csv"));
    ASSERT_TRUE(QDir().mkpath(out));
    // An empty string means success; on success the five named CSV files exist in the folder.
    EXPECT_EQ(window.exportCsv(out), QString());
    for (const char* name : {"cn0.csv", "top4.csv", "position.csv", "restarts.csv", "summary.csv"})
        EXPECT_TRUE(QFile::exists(out + QLatin1Char('/') + QLatin1String(name))) << name;
    // A folder that does not exist produces an error message containing "cannot write" instead of
    // an empty string.
    EXPECT_TRUE(window.exportCsv(dir.filePath(QStringLiteral("no/such/folder"))).contains(QStringLiteral("cannot write")));
}

} // namespace
} // namespace tarvos
