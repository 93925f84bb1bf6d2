// The instruments in the main window, driven as the program drives them: the
// receiver's sentences arrive on the (fake) port, the user clicks and types.
// The FM/RDS-TMC monitor with its tuning controls, the motion-sensor window,
// the port list following devices that come and go, the USB connection info
// window and the About box.
#include "app/tfrm_tarvos.h"

#include "base/port_list.h"
#include "core/tarvos_core.h"
#include "base/vocabulary.h"
#include "instruments/about_box.h"
#include "instruments/fm_monitor_view.h"
#include "instruments/motion_window.h"
#include "instruments/usb_info_window.h"
#include "nmea/nmea_decoder.h"
#include "platform/settings_file.h"
#include "testing/fake_clock_setter.h"
#include "testing/fake_port_watcher.h"
#include "testing/fake_prompter.h"
#include "testing/fake_scheduler.h"
#include "testing/fake_serial_port.h"
#include "views/listing_dock.h"
#include "views/nmea_listing.h"

#include <QMimeData>
#include <QDropEvent>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QtCharts/QLineSeries>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace tarvos {
namespace {

// The test changes names between device notices to make ports appear and disappear; ports()
// returns a copy of it.
class FakePortList : public PortList {
public:
    std::vector<std::string> names{"ttyS0", "ttyUSB0"};
    std::vector<std::string> ports() override { return names; }
};

// Builds a complete NMEA sentence: the checksum is the XOR of every byte of the body, written as
// two upper-case hex digits after '*' and followed by CR LF. For example, body "A" (0x41) gives
// "$A*41\r\n". The tail needs 6 characters plus the terminator, so it fits in 8.
std::string Line(const std::string& body)
{
    unsigned x = 0;
    for (char c : body)
        x ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", x);
    return "$" + body + tail;
}

// A tuner report in the same units the expectations use. For example, freq 9810 shows as "FM:
// 98.10 MHz" and rssi 45 shows as "RSSI: 45 dBuV". State 0 leaves the seek label teal, while state
// 1 turns it black.
std::string Tq(int freq, int rssi, int state)
{
    return Line("PLTTQ," + std::to_string(freq) + "," + std::to_string(rssi) + ",STC," + std::to_string(state) + ",0");
}

// Registered as the https handler, so a click on the web label records the URL instead of
// launching a browser. open is a slot because QDesktopServices calls the handler by its method
// name.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

// Every collaborator is a fake. Time moves only when the test advances the scheduler, so each step
// below has a fixed amount of simulated time behind it.
class InstrumentsWindow : public ::testing::Test {
protected:
    // The settings and the program folder live in this directory.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // With no start port, the window stays disconnected until clickOpen. The watcher is passed in
    // so the tests can fire device notices. Advancing 100 ms lets the window's startup timers run.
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
            .portWatcher = &watcher,
            .startPort = {},
            .startBaud = {},
        };
        window = std::make_unique<TFrmTarvos>(env);
        window->show();
        scheduler.advance(100);
        return *window;
    }

    // A missing widget is reported by its name as a non-fatal failure, and null is returned.
    template <typename T>
    T* find(const char* name)
    {
        auto* w = window->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // TBOpen toggles the connection, so calling this twice makes a new connection. Advancing 300
    // ms lets the open or close complete.
    void clickOpen()
    {
        find<QToolButton>("TBOpen")->click();
        scheduler.advance(300);
    }

    // Connects a receiver that streams NMEA and names itself with reply
    // when asked with query.
    void identify(const std::string& query, const std::string& reply)
    {
        clickOpen();
        ASSERT_TRUE(window->core().portConnected());
        // A fixed position fix makes the fake receiver appear to stream NMEA.
        const std::string gga = Line("GPGGA,120000.00,2503.0000,N,12131.0000,E,1,08,0.9,10.0,M,15.0,M,,");
        bool answered = false;
        // This allows at most 60 ticks of 100 ms, which is six seconds of fake time, and stops
        // early once the receiver is recognised.
        for (int tick = 0; tick < 60 && !window->core().session().recognised(); ++tick) {
            // GGA is sent on every tenth tick, which is once a fake second.
            if (tick % 10 == 0)
                port.inject(gga);
            // The reply is sent once, and only after the window has written the query.
            if (!answered && port.written.find(query) != std::string::npos) {
                port.inject(reply);
                answered = true;
            }
            scheduler.advance(100);
        }
        // Gives the window time to act on the recognition, such as showing the family's panels.
        scheduler.advance(300);
        ASSERT_TRUE(window->core().session().recognised());
    }

    // 200 ms lets the decoder and the views handle the injected bytes.
    void feed(const std::string& bytes)
    {
        port.inject(bytes);
        scheduler.advance(200);
    }

    QTemporaryDir folder;
    testing::FakeScheduler scheduler;
    testing::FakeSerialPort port;
    testing::FakePrompter prompter;
    testing::FakeClockSetter clock;
    testing::FakePortWatcher watcher;
    FakePortList ports;
    TwsNMEA decoder;
    std::unique_ptr<TFrmTarvos> window;
};

// Each channel may differ by up to tolerance, which absorbs antialiasing; alpha is not compared.
bool IsColour(QRgb pixel, QColor colour, int tolerance = 40)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// Whether a column of the picture holds the colour between two rows.
bool ColumnHas(const QImage& image, int x, int top, int bottom, QColor colour)
{
    // The columns on either side are also searched, because the expected x comes from rounding;
    // rows are clamped to the picture.
    for (int dx = -1; dx <= 1; ++dx)
        for (int y = std::max(top, 0); y <= std::min(bottom, image.height() - 1); ++y)
            if (x + dx >= 0 && x + dx < image.width() && IsColour(image.pixel(x + dx, y), colour))
                return true;
    return false;
}

TEST_F(InstrumentsWindow, TmcReceiverShowsTheMonitorAndTheTuningControlsSendItsCommands)
{
    auto& w = open();
    // This version reply identifies the receiver as the TMC family.
    identify("$PLTCM,V", Line("PLTCM,V,\"VZTMC_V2.10\",20120312"));
    ASSERT_EQ(w.core().session().family(), TChipFamily::TMC);
    EXPECT_TRUE(find<QWidget>("Panel13")->isVisible());
    EXPECT_TRUE(find<QWidget>("Panel22")->isVisible());
    FmSpinBox& sefm = w.fmTuning();
    EXPECT_TRUE(sefm.isEnabled());
    // 8750 is 87.50 MHz, the value before any tuning.
    EXPECT_EQ(sefm.value(), 8750);

    // Two stations seen; the tuner stays on the second.
    feed(Line("PLTTM,8123,4567,89AB") + Line("PLTTM,8123,4567,89AB") + Line("PLTMT,D,D311") +
         Line("PLTCH,\"RADIO 1\",D311") + Tq(9810, 30, 0));
    FmMonitorPanel& fm = w.fmMonitor();
    // The report's 9810 is shown as megahertz with two decimals.
    EXPECT_EQ(fm.frequencyLabel()->text(), "FM: 98.10 MHz");
    EXPECT_EQ(fm.rateLabel()->text(), " 2");
    EXPECT_EQ(fm.ccLabel()->text(), "CC:D");
    EXPECT_EQ(fm.channelLabel()->text(), "RADIO 1");
    EXPECT_EQ(fm.seekLabel()->palette().color(QPalette::Window), QColor(0, 128, 128));
    feed(Tq(10777, 45, 1));
    // With three digits before the point, the number fills the gap after the colon.
    EXPECT_EQ(fm.frequencyLabel()->text(), "FM:107.77 MHz");
    EXPECT_EQ(fm.rssiLabel()->text(), "RSSI: 45 dBuV");
    EXPECT_EQ(fm.rateLabel()->text(), " 0");
    // The channel name belongs to the previous station, so the label is disabled.
    EXPECT_FALSE(fm.channelLabel()->isEnabled());
    EXPECT_EQ(fm.seekLabel()->palette().color(QPalette::Window), QColor(0, 0, 0));

    // The spectrum: a line at each station, the marker's triangle at the top
    // above the tuned one only.
    FmSpectrumPlot* plot = fm.plot();
    // toPixel maps a frequency in MHz and a level to the plot's widget pixels.
    const QImage image = plot->grab().toImage();
    const QPointF base98 = plot->toPixel(98.10, 0), top98 = plot->toPixel(98.10, 30);
    const QPointF base107 = plot->toPixel(107.77, 0), top107 = plot->toPixel(107.77, 45);
    // Higher levels are drawn higher, so each row range below runs from top to bottom.
    ASSERT_LT(top98.y(), base98.y());
    const QColor line(255, 128, 128), lime(0, 255, 0);
    // The rows are inset 2 px at each end to stay clear of the axis and of the line's tip. The
    // untuned station is drawn in the line colour and the tuned one in lime.
    EXPECT_TRUE(ColumnHas(image, qRound(base98.x()), qRound(top98.y()) + 2, qRound(base98.y()) - 2, line));
    EXPECT_TRUE(ColumnHas(image, qRound(base107.x()), qRound(top107.y()) + 2, qRound(base107.y()) - 2, lime));
    // Rows 1 to 5 hold the marker's triangle, which appears only above the tuned station.
    EXPECT_TRUE(ColumnHas(image, qRound(base107.x()), 1, 5, lime));
    EXPECT_FALSE(ColumnHas(image, qRound(base98.x()), 1, 5, lime));

    // The tool bar's buttons and the tuning group.
    port.written.clear();
    find<QToolButton>("TBL")->click();
    find<QToolButton>("TBON")->click();
    find<QToolButton>("TBR")->click();
    find<QPushButton>("Button8")->click();
    scheduler.advance(100);
    // TBL sends "-", TBON sends A1, TBR sends "+" and Button8 sends A2, each as a command line of
    // its own.
    EXPECT_EQ(port.written, "$PLTCM,-\r\n$PLTCM,A1\r\n$PLTCM,+\r\n$PLTCM,A2\r\n");

    struct Case {
        const char* typed;
        int shown;
    };
    // 9810 is in range and kept as is. 11000 is clamped to the maximum of 10800, and 100 is raised
    // to the minimum of 8750. The value that results is the one sent with H2.
    for (const Case& c : {Case{"9810", 9810}, Case{"11000", 10800}, Case{"100", 8750}}) {
        SCOPED_TRACE(c.typed);
        port.written.clear();
        sefm.setFocus();
        sefm.selectAll();
        QTest::keyClicks(&sefm, QLatin1String(c.typed));
        QTest::keyClick(&sefm, Qt::Key_Return);
        scheduler.advance(100);
        EXPECT_EQ(sefm.value(), c.shown);
        EXPECT_EQ(port.written, "$PLTCM,H2," + std::to_string(c.shown) + "\r\n");
    }
    port.written.clear();
    // Button6 sends H2 with 8750.
    find<QPushButton>("Button6")->click();
    scheduler.advance(100);
    EXPECT_EQ(port.written, "$PLTCM,H2,8750\r\n");

    // Disconnected: the tuning group is disabled and sends nothing.
    clickOpen();
    ASSERT_FALSE(w.core().portConnected());
    EXPECT_FALSE(sefm.isEnabled());
    port.written.clear();
    // The handlers are called directly because the disabled widgets would ignore clicks; nothing
    // may reach the port.
    w.core().instruments().Button6Click(9000);
    w.core().instruments().Button8Click();
    EXPECT_EQ(port.written, "");
}

TEST_F(InstrumentsWindow, CompassReceiverShowsTheMotionWindowAtTheMainWindowsRightEdge)
{
    auto& w = open();
    TfrmGS& gs = w.motionWindow();
    // The window stays hidden until a CMS receiver is recognised.
    EXPECT_FALSE(gs.isVisible());
    identify("$PVZC,201", Line("PVZC,201,GSW3.5.0_3.5.00.00-SDK-3EP2.01.CMS_1.02"));
    ASSERT_EQ(w.core().session().family(), TChipFamily::CMS);
    ASSERT_TRUE(gs.isVisible());
    EXPECT_EQ(gs.windowTitle(), "CMS");
    EXPECT_EQ(gs.size(), QSize(195, 522));
    const QRect main = w.frameGeometry();
    // The window is placed against the main window's right frame edge, 27 px below its top.
    EXPECT_EQ(gs.pos(), QPoint(main.x() + main.width(), main.y() + 27));
    w.move(w.pos() + QPoint(40, 30));
    // Delivers the move, after which the motion window follows the main window.
    QCoreApplication::processEvents();
    const QRect moved = w.frameGeometry();
    EXPECT_EQ(gs.pos(), QPoint(moved.x() + moved.width(), moved.y() + 27));

    // Heading 45, status 5 (top and bottom LEDs), INT 100, +2 G, 0 G, -2 G, alarm.
    feed(Line("PVZR,245,1,45,5,100,511,0,-512,0,0,0"));
    EXPECT_EQ(gs.axisLabel(0)->text(), " +2.000 G ");
    EXPECT_EQ(gs.axisLabel(1)->text(), " +0.000 G ");
    EXPECT_EQ(gs.axisLabel(2)->text(), " -2.000 G ");
    EXPECT_EQ(gs.axisLabel(2)->palette().color(QPalette::WindowText), QColor(255, 128, 192));
    // An INT of 100 shows as 400 mGs.
    EXPECT_EQ(gs.intensityLabel()->text(), "400 mGs");
    EXPECT_EQ(gs.infoPanel()->palette().color(QPalette::Window), QColor(173, 7, 24));
    // 14 of the gauge's 52 rows are uncovered.
    EXPECT_EQ(gs.gauge()->maskHeight(), 52 - 14);
    // The LEDs as drawn: top and bottom alike and unlike the middle one.
    {
        const QImage leds = gs.ledColumn()->grab().toImage();
        // One pixel is sampled in the middle of each LED, at x 11 and rows 11, 34 and 57.
        const QRgb top = leds.pixel(11, 11), middle = leds.pixel(11, 34), bottom = leds.pixel(11, 57);
        EXPECT_EQ(top, bottom);
        EXPECT_NE(top, middle);
    }
    // Each sentence adds one point to each chart.
    EXPECT_EQ(gs.series(0)->count(), 1);
    EXPECT_DOUBLE_EQ(gs.series(2)->at(0).y(), -2.0);

    // Status 1 turns the bottom LED off; no alarm restores the grey; the
    // 22nd sample scrolls the charts.
    for (int i = 0; i < 21; ++i)
        feed(Line("PVZR,245,1,46,1,100,0,0," + std::to_string(i) + ",0,0,1"));
    EXPECT_EQ(gs.infoPanel()->palette().color(QPalette::Window), QColor(68, 68, 68));
    {
        const QImage leds = gs.ledColumn()->grab().toImage();
        EXPECT_EQ(leds.pixel(11, 34), leds.pixel(11, 57));
        EXPECT_NE(leds.pixel(11, 11), leds.pixel(11, 57));
    }
    // The charts keep 21 points. After 22 samples the first one falls out, so point 0 is the
    // loop's i = 0 and point 20 is i = 20.
    ASSERT_EQ(gs.series(2)->count(), 21);
    EXPECT_DOUBLE_EQ(gs.series(2)->at(0).y(), 0.0);   // the -2 G sample fell out
    EXPECT_NEAR(gs.series(2)->at(20).y(), 2.0 * 20 / 511, 1e-6);

    // A new connection hides the window and empties its charts.
    clickOpen();
    clickOpen();
    EXPECT_FALSE(gs.isVisible());
    EXPECT_EQ(gs.series(0)->count(), 0);
}

TEST_F(InstrumentsWindow, TheMotionWindowsViewDroppedIntoTheListingComesBack)
{
    auto& w = open();
    TfrmGS& gs = w.motionWindow();
    identify("$PVZC,201", Line("PVZC,201,GSW3.5.0_3.5.00.00-SDK-3EP2.01.CMS_1.02"));
    ASSERT_TRUE(gs.isVisible());
    QWidget* plGL = gs.glPanel();
    auto* plNMEA = w.findChild<QWidget*>(QStringLiteral("plNMEA"));
    ASSERT_NE(plNMEA, nullptr);
    QCoreApplication::processEvents();
    // The height is measured before docking, so the space the panel takes and gives back can be
    // compared.
    const int listingHeight = w.listing().height();

    // The panel dropped into the listing, as a drag from the motion window ends.
    const auto drop = [&] {
        QMimeData mime;
        mime.setData(QLatin1String(DockPanelMimeType), QByteArray("plGL"));
        QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(plNMEA, &enter);
        QDropEvent event(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(plNMEA, &event);
        QCoreApplication::processEvents();
        return plNMEA->isAncestorOf(plGL);
    };
    // Each way of giving the panel back is tried after a fresh drop.
    const struct {
        const char* name;
        std::function<void()> giveBack;
    } ways[] = {
        {"a double-click on it", [&] { QTest::mouseDClick(plGL, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1)); }},
        {"a new connection", [&] {
             clickOpen();
             clickOpen();
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(drop()) << "docked in the listing; parent "
                            << (plGL->parentWidget() ? plGL->parentWidget()->objectName().toStdString() : "none");
        // Docking takes its space from the listing.
        EXPECT_LT(w.listing().height(), listingHeight);
        way.giveBack();
        QCoreApplication::processEvents();
        EXPECT_EQ(plGL->window(), &gs) << "back in the motion window";
        EXPECT_EQ(plGL->geometry().topLeft().y(), 1) << "at its top";
        EXPECT_FALSE(plNMEA->isAncestorOf(plGL));
        EXPECT_EQ(w.listing().height(), listingHeight) << "the listing has its space back";
    }
}

TEST_F(InstrumentsWindow, PortListFollowsDevicesComingAndGoing)
{
    // These names are in place before open, so the window's first list holds them.
    ports.names = {"ttyUSB1", "ttyUSB10"};
    auto& w = open();
    ASSERT_TRUE(watcher.started());
    auto* com = find<QComboBox>("cbGPSCOM");
    TInfoUSB& info = w.usbInfoWindow();
    EXPECT_FALSE(info.isVisible());

    // Plugged in while disconnected: listed, selected and reported.
    ports.names.push_back("ttyACM0");
    // Fires a device notice; 300 ms lets the window compare the old and new lists.
    watcher.fire();
    scheduler.advance(300);
    EXPECT_EQ(com->count(), 3);
    EXPECT_EQ(com->currentText(), "ttyACM0");
    ASSERT_TRUE(info.isVisible());
    ASSERT_EQ(info.list()->count(), 1);
    // The exact text, spacing included, is what the info window lists for a plugged port.
    EXPECT_EQ(info.list()->item(0)->text(), " (ttyACM0) Plug In !   ");

    // Connected to ttyUSB1; ttyUSB1 pulled while ttyUSB10 stays: the
    // connection ends and the line names ttyUSB1.
    com->setCurrentIndex(0);
    com->activated(0);
    clickOpen();
    ASSERT_TRUE(w.core().portConnected());
    ASSERT_EQ(port.portName(), "ttyUSB1");
    // ttyUSB1 goes away while ttyUSB10 and ttyACM0 remain.
    ports.names = {"ttyUSB10", "ttyACM0"};
    watcher.fire();
    scheduler.advance(300);
    EXPECT_FALSE(w.core().portConnected());
    ASSERT_EQ(info.list()->count(), 2);
    EXPECT_EQ(info.list()->item(1)->text(), " (ttyUSB1) Remove !   ");
    // The newest line is selected.
    EXPECT_EQ(info.list()->currentRow(), 1);

    // OK empties the list; the next event shows alone.
    find<QPushButton>("OKButton")->click();
    EXPECT_FALSE(info.isVisible());
    // Both remaining ports go away in a single notice.
    ports.names.clear();
    watcher.fire();
    scheduler.advance(300);
    EXPECT_EQ(com->count(), 0);
    ASSERT_TRUE(info.isVisible());
    // Each port that went, and after each that none is left.
    ASSERT_EQ(info.list()->count(), 4);
    EXPECT_EQ(info.list()->item(0)->text(), " (ttyUSB10) Remove !   ");
    EXPECT_EQ(info.list()->item(1)->text(), "No any COM Port exist !");
    EXPECT_EQ(info.list()->item(2)->text(), " (ttyACM0) Remove !   ");
    EXPECT_EQ(info.list()->item(3)->text(), "No any COM Port exist !");
    // When this environment variable names a file, the info window's picture is saved to it.
    if (const QByteArray png = qgetenv("TARVOS_GRAB_USB_PNG"); !png.isEmpty())
        info.grab().save(QString::fromLocal8Bit(png));

    // A port that comes without a notice is listed when the selector drops down.
    ports.names = {"ttyS4"};
    // Opening the drop-down lists the ports again, without any notice from the watcher.
    com->showPopup();
    com->hidePopup();
    EXPECT_EQ(com->count(), 1);
    EXPECT_EQ(com->itemText(0), "ttyS4");
}

TEST_F(InstrumentsWindow, QcPanelsAutoConnectConnectsToAPortPluggedIn)
{
    auto& w = open();
    clickOpen();
    ASSERT_TRUE(w.core().portConnected());
    // The production panel comes with the command "QC"; auto connect is ticked with it.
    auto* command = find<QComboBox>("cbCOMMAND");
    // Typing QC and pressing Return runs it as a command.
    command->setEditText(QStringLiteral("QC"));
    emit command->lineEdit()->returnPressed();
    ASSERT_FALSE(find<QWidget>("plQC")->isHidden());
    auto* autoConnect = find<QCheckBox>("ckAutoConnect");
    ASSERT_TRUE(autoConnect->isChecked());
    // Disconnects, so that plugging in a port can connect again.
    clickOpen();
    ASSERT_FALSE(w.core().portConnected());

    ports.names.push_back("ttyUSB3");
    watcher.fire();
    // 200 ms is still inside the settling time.
    scheduler.advance(200);
    EXPECT_FALSE(w.core().portConnected()) << "the device settles for a quarter second first";
    scheduler.advance(300);
    ASSERT_TRUE(w.core().portConnected());
    EXPECT_EQ(port.portName(), "ttyUSB3");

    // Unticked, a plugged port is only selected.
    clickOpen();
    autoConnect->setChecked(false);
    ports.names.push_back("ttyUSB4");
    watcher.fire();
    // 500 ms is well past the settling time, yet no connection is made.
    scheduler.advance(500);
    EXPECT_FALSE(w.core().portConnected());
    EXPECT_EQ(find<QComboBox>("cbGPSCOM")->currentText(), "ttyUSB4");
}

TEST_F(InstrumentsWindow, AboutBoxComesOnThePressAndOpensTheMakersSite)
{
    // The site address is written to the settings file before open, so the window reads it at
    // startup.
    QFile ini(folder.filePath(QStringLiteral("tarvos.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[WebSite]\r\nAddress=https://kestrin.example.org/\r\n");
    ini.close();
    auto& w = open();
    TTarvosAboutBox& about = w.aboutBox();
    EXPECT_FALSE(about.isVisible());
    // The box appears on the press, before the button is released.
    QTest::mousePress(find<QToolButton>("TBAbout"), Qt::LeftButton);
    ASSERT_TRUE(about.isVisible());
    QTest::mouseRelease(find<QToolButton>("TBAbout"), Qt::LeftButton);
    EXPECT_EQ(about.windowTitle(), "About Tarvos .......");
    // The version line is built from VersionText.
    EXPECT_EQ(about.versionLabel()->text(), QStringLiteral("  Version : ") + QString::fromLatin1(VersionText.data(), static_cast<qsizetype>(VersionText.size())));
    EXPECT_EQ(about.nameLabel()->text(), "Tarvos Utility ");
    EXPECT_EQ(about.webLabel()->text(), "https://kestrin.example.org/");

    UrlCatcher catcher;
    // The handler is removed straight after the click, so later tests are not affected by it.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    QTest::mouseClick(about.webLabel(), Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0].toString(), "https://kestrin.example.org/");

    // BitBtn1 closes the box.
    find<QPushButton>("BitBtn1")->click();
    EXPECT_FALSE(about.isVisible());
}

} // namespace
} // namespace tarvos

#include "instruments_window_test.moc"
