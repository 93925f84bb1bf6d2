// The compare window: the main window's receiver and a second one on its own
// port and core, both simulated receivers under the same sky, the second
// 3 dB weaker. The window shows the difference per satellite and over the
// span, the distance between them, and restarts both at once.
#include "app/tfrm_tarvos.h"

#include "base/port_list.h"
#include "core/tarvos_core.h"
#include "nmea/nmea_decoder.h"
#include "platform/settings_file.h"
#include "sim/receiver_engine.h"
#include "testing/fake_clock_setter.h"
#include "testing/fake_prompter.h"
#include "testing/fake_scheduler.h"
#include "testing/fake_serial_port.h"
#include "views/compare_window.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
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

class FakePortList : public PortList {
public:
    std::vector<std::string> ports() override { return {"ttyUSB0"}; }
};

// A simulated receiver behind a fake port: what the program writes reaches it,
// what it sends arrives on the port.
struct SimulatedLine {
    SimulatedLine(double cn0Offset) : engine(Options(cn0Offset), 1709294400000, 5) {}
    static sim::SimOptions Options(double cn0Offset)
    {
        sim::SimOptions o;
        o.family = sim::Family::Mtk;
        o.nmea = sim::NmeaEdition::V411;
        o.speedKmh = 0;
        o.ttffHotSeconds = 2;
        o.cn0OffsetDb = cn0Offset;
        o.baud = 115200;
        return o;
    }
    void step(std::int64_t now)
    {
        if (port.written.size() > heard) {
            engine.receive(std::string_view(port.written).substr(heard), now);
            heard = port.written.size();
        }
        engine.advance(now);
        port.inject(engine.takeOutput(1 << 20));
    }
    testing::FakeSerialPort port;
    sim::ReceiverEngine engine;
    std::size_t heard = 0;
};

class CompareWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        const std::string program = folder.filePath(QStringLiteral("tarvos")).toStdString();
        MainWindowEnvironment env{
            .scheduler = scheduler,
            .port = a.port,
            .decoder = decoder,
            .portList = ports,
            .settings = LocateSettingsFile(program),
            .programFolder = folder.path().toStdString() + "/",
            .prompter = &prompter,
            .clockSetter = &clock,
            .startPort = std::nullopt,
            .startBaud = std::nullopt,
            .savePortAndRate = true,
            .startCompare = std::nullopt,
            .comparePort = &b.port,
        };
        window = std::make_unique<TFrmTarvos>(env);
        window->show();
        scheduler.advance(100);
    }

    void run(std::int64_t ms)
    {
        for (std::int64_t end = now + ms; now < end; now += 100) {
            a.step(now);
            b.step(now);
            scheduler.advance(100);
        }
    }

    QString cell(const char* table, int row, int column)
    {
        auto* t = window->compare().findChild<QTableWidget*>(QLatin1String(table));
        return t && t->item(row, column) ? t->item(row, column)->text() : QString();
    }
    int rows(const char* table)
    {
        auto* t = window->compare().findChild<QTableWidget*>(QLatin1String(table));
        return t ? t->rowCount() : -1;
    }
    QString label(const char* name)
    {
        auto* l = window->compare().findChild<QLabel*>(QLatin1String(name));
        return l ? l->text() : QString();
    }

    QTemporaryDir folder;
    testing::FakeScheduler scheduler;
    SimulatedLine a{0}, b{-3};
    testing::FakePrompter prompter;
    testing::FakeClockSetter clock;
    FakePortList ports;
    TwsNMEA decoder;
    std::unique_ptr<TFrmTarvos> window;
    std::int64_t now = 0;
};

TEST_F(CompareWindowTest, ASecondReceiverThreeDecibelsWeakerAndRestartBoth)
{
    // Reached from the listing's menu and from the keyboard.
    EXPECT_FALSE(window->compare().isVisible());
    QTest::keyClick(window->windowHandle(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(window->compare().isVisible());
    window->compare().hide();
    auto* entry = window->findChild<QAction*>(QStringLiteral("popCompare"));
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    EXPECT_TRUE(window->compare().isVisible());

    // Not both connected: no restart goes anywhere.
    window->compare().restartBoth(TRestartKind::Hot);
    EXPECT_TRUE(label("lblTimesToFix").contains(QStringLiteral("must be connected"))) << label("lblTimesToFix").toStdString();

    window->findChild<QToolButton*>(QStringLiteral("TBOpen"))->click();
    window->compare().findChild<QLineEdit*>(QStringLiteral("edComparePort"))->setText(QStringLiteral("ttyUSB1"));
    window->compare().findChild<QPushButton*>(QStringLiteral("btnCompareOpen"))->click();
    run(30000);
    window->compare().refresh();
    ASSERT_TRUE(window->compare().second().portConnected());
    // Identified as the main window identifies: the version it read.
    EXPECT_TRUE(label("lblIdentityB").contains(QStringLiteral("MC-GG1613,5632,AXN_3.8_3333_16082200")))
        << label("lblIdentityB").toStdString();

    // Each matched satellite: both values, 3 dB apart.
    ASSERT_GT(rows("comparePairs"), 8);
    for (int r = 0; r < rows("comparePairs"); ++r) {
        EXPECT_EQ(cell("comparePairs", r, 4).toInt() - cell("comparePairs", r, 3).toInt(), -3) << r;
        EXPECT_EQ(cell("comparePairs", r, 5), QStringLiteral("-3"));
    }
    // Per constellation and signal over the last 60 s, and all together.
    const int figureRows = rows("compareFigures");
    ASSERT_GE(figureRows, 5);
    EXPECT_EQ(cell("compareFigures", figureRows - 1, 0), QStringLiteral("All"));
    for (int r = 0; r < figureRows; ++r) {
        EXPECT_NEAR(cell("compareFigures", r, 5).toDouble(), -3, 0.3) << r;
        EXPECT_GT(cell("compareFigures", r, 2).toInt(), 0) << r;
    }
    // The same place: the positions agree.
    EXPECT_TRUE(label("lblCompareDistance").startsWith(QStringLiteral("Horizontal distance: 0.00 m")))
        << label("lblCompareDistance").toStdString();

    // Both restarted at once; both times to fix shown.
    auto* kind = window->compare().findChild<QComboBox*>(QStringLiteral("cbCompareRestart"));
    kind->setCurrentIndex(0);
    const std::size_t writtenA = a.port.written.size(), writtenB = b.port.written.size();
    window->compare().findChild<QPushButton*>(QStringLiteral("btnRestartBoth"))->click();
    EXPECT_GT(a.port.written.size(), writtenA);
    EXPECT_EQ(a.port.written.substr(writtenA), b.port.written.substr(writtenB));
    EXPECT_TRUE(label("lblTimesToFix").contains(QStringLiteral("waiting"))) << label("lblTimesToFix").toStdString();
    run(15000);
    window->compare().refresh();
    const QString times = label("lblTimesToFix");
    EXPECT_FALSE(times.contains(QStringLiteral("waiting"))) << times.toStdString();
    EXPECT_TRUE(times.contains(QRegularExpression(QStringLiteral("A \\d+\\.\\d s, B \\d+\\.\\d s")))) << times.toStdString();

    // The second receiver closed: the window says so and keeps its figures.
    window->compare().findChild<QPushButton*>(QStringLiteral("btnCompareOpen"))->click();
    run(500);
    window->compare().refresh();
    EXPECT_FALSE(window->compare().second().portConnected());
    EXPECT_TRUE(label("lblIdentityB").contains(QStringLiteral("not connected"))) << label("lblIdentityB").toStdString();
    EXPECT_GT(window->compare().engine().Figures().All.Samples, 0u);
}

} // namespace
} // namespace tarvos
