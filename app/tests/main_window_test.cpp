/*
 * Drives the main window through its life in gtest cases. The fixture builds the window from an
 * environment holding a scripted serial port, a scheduler advanced by hand, a prompter that
 * records boxes and hands back queued answers, a clock setter, a port list and a decoder. Cases
 * then find widgets by object name, click them, inject NMEA bytes into the port and advance the
 * scheduler so the window's timed steps run. Settings go through an ini file in a temporary
 * folder, so a case can seed it before open() and read it after closeWindow(). WindowViews adds
 * helpers that bring the session to an identified receiver with a fix, for checks on the views,
 * the layout and local time. A last case checks that the prompter's Qt dialogs hand their answers
 * to callbacks after closing.
 */
#include "app/tfrm_tarvos.h"
#include "app/hint_pause.h"

#include "app/qt_prompter.h"

#include "base/port_list.h"
#include "core/tarvos_core.h"
#include "nmea/nmea_decoder.h"
#include "platform/settings_file.h"
#include "testing/nmea_text.h"
#include "controls/speed_instrument.h"
#include "testing/fake_clock_setter.h"
#include "testing/fake_prompter.h"
#include "testing/fake_scheduler.h"
#include "testing/fake_serial_port.h"
#include "views/navigation_panel_view.h"
#include "views/nmea_listing.h"
#include "views/satellite_chart.h"
#include "views/sky_plot.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFileDialog>
#include <QGroupBox>
#include <QImage>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QProgressDialog>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

#include <map>

#include <chrono>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <optional>
#include <thread>

namespace tarvos {
namespace {

// Port list whose contents a test can edit; the command-line case copies names into
// port.existingPorts so that the listed ports and the openable ports match.
class FakePortList : public PortList {
public:
    std::vector<std::string> names{"ttyS0", "ttyS1", "ttyUSB0"};
    // Returns a copy of names on every call, so edits made after open() affect only later lookups.
    std::vector<std::string> ports() override { return names; }
};

// Every sentence the tests inject or expect from the receiver is built here from a bare body,
// which is passed unchanged to testing::NmeaLine.
std::string Sentence(const std::string& body) { return tarvos::testing::NmeaLine(body); }

// Gives an empty string when the file cannot be opened, so a missing file reads the same as an
// empty one; the log test relies on this when it reads a .tmp file.
QString ReadFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Latin-1 maps each byte to one character, so sentence bytes compare one for one with the
    // std::string values the tests build.
    return QString::fromLatin1(f.readAll());
}

// Creates or truncates the file. A failed open stops only this helper, not the calling test,
// because ASSERT_TRUE returns from the function it sits in.
void WriteFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Owns one window at a time in window; open() replaces it and every helper works on the current
// one.
class MainWindowTest : public ::testing::Test {
protected:
    // Every path the fixture uses, program and settings alike, lies inside folder, so nothing can
    // run without it.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // The program lives in the temporary folder; its settings file beside it.
    QString iniPath() const { return folder.filePath(QStringLiteral("tarvos.ini")); }

    // With no place given, the settings are found from a program path inside folder, which puts
    // them at iniPath(). Cases can therefore seed that file before calling open() and read it
    // after closing. The 100 ms advance after show() lets the first-show steps run, such as
    // reading settings and any command-line connect, so their results can be checked as soon as
    // this returns.
    TFrmTarvos& open(std::optional<std::string> startPort = {}, std::optional<std::string> startBaud = {},
                     std::optional<SettingsPlace> place = {})
    {
        // The program name has no extension; LocateSettingsFile derives the settings place from
        // this path.
        const std::string program = folder.filePath(QStringLiteral("tarvos")).toStdString();
        // Designated initialisers must follow the member order of MainWindowEnvironment.
        // programFolder ends in "/", which is what the save request's folder is later compared
        // against.
        MainWindowEnvironment env{
            .scheduler = scheduler,
            .port = port,
            .decoder = decoder,
            .portList = ports,
            .settings = place ? *place : LocateSettingsFile(program),
            .programFolder = folder.path().toStdString() + "/",
            .prompter = &prompter,
            .clockSetter = &clock,
            .startPort = std::move(startPort),
            .startBaud = std::move(startBaud),
        };
        // make_unique builds the new window before the old one is destroyed, so for a moment both
        // exist and the old one still holds the port; the Ctrl-click case resets window first for
        // this reason.
        window = std::make_unique<TFrmTarvos>(env);
        window->show();
        scheduler.advance(100);
        return *window;
    }

    // A missing child only records a failure and returns null, so a caller that dereferences the
    // result must check it first if a crash would hide the real failure.
    template <typename T>
    T* find(const char* name)
    {
        auto* w = window->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // An MTK receiver streams NMEA and answers the version query.
    void identifyMtk()
    {
        // Up to 40 ticks of 100 ms. A GGA goes out at ticks 0, 10, 20 and 30. Once the window has
        // written the version query, the reply is injected at ticks 5, 15, 25 and 35, and the loop
        // stops early as soon as the session is recognised.
        const std::string gga = Sentence("GPGGA,120000.00,2503.0000,N,12131.0000,E,1,08,0.9,10.0,M,15.0,M,,");
        for (int tick = 0; tick < 40 && !window->core().session().recognised(); ++tick) {
            if (tick % 10 == 0)
                port.inject(gga);
            if (port.written.find("$PMTK605") != std::string::npos && tick % 10 == 5)
                port.inject(Sentence("PMTK705,AXN_3.8_3333_16082200,5632,MC-GG1613,1.0"));
            scheduler.advance(100);
        }
        // Gives the window 300 ms more to act on the identification before the check.
        scheduler.advance(300);
        ASSERT_TRUE(window->core().session().recognised());
    }

    // Closes the window through its close sequence and lets the sequence run.
    void closeWindow()
    {
        // close() only starts the sequence; one second of scheduled time lets it disconnect and
        // save before closeFinished() is checked.
        window->close();
        scheduler.advance(1000);
        ASSERT_TRUE(window->closeFinished());
    }

    // Declared first and so destroyed last: the window and its settings file are gone before the
    // folder is removed.
    QTemporaryDir folder;
    testing::FakeScheduler scheduler;
    testing::FakeSerialPort port;
    testing::FakePrompter prompter;
    testing::FakeClockSetter clock;
    FakePortList ports;
    // The environment is handed this decoder, so it must outlive the window.
    TwsNMEA decoder;
    // Members are destroyed in reverse order, so the window goes before the scheduler, the port
    // and the prompter it was given.
    std::unique_ptr<TFrmTarvos> window;
};

TEST_F(MainWindowTest, OpensWithTheDocumentedLayout)
{
    auto& w = open();
    EXPECT_EQ(w.windowTitle(), "KESTRIN Tarvos V:0.89x");
    EXPECT_EQ(w.width(), 952);

    struct Size {
        const char* panel;
        int width, height; // 0: not fixed
    };
    // The three panels of the 215-pixel row fill the 945-pixel width together: 945 - 509 - 217
    // leaves 219 for Panel3.
    for (const Size& s : {Size{"Panel2", 945, 0}, Size{"Panel11", 945, 62}, Size{"Panel9", 945, 215},
                          Size{"Panel5", 509, 215}, Size{"Panel6", 217, 215}, Size{"Panel3", 945 - 509 - 217, 215},
                          Size{"plNaviInfo", 252, 0}, Size{"Panel13", 0, 170}, Size{"Panel7", 0, 34}}) {
        SCOPED_TRACE(s.panel);
        auto* panel = find<QWidget>(s.panel);
        ASSERT_NE(panel, nullptr);
        // A zero leaves that dimension unchecked because the panel stretches.
        if (s.width) {
            EXPECT_EQ(panel->width(), s.width);
        }
        if (s.height) {
            EXPECT_EQ(panel->height(), s.height);
        }
    }
    // At start the command panel, Panel13 and the QC panel are hidden, and the no-data box is
    // checked in step with the session's bypass flag.
    EXPECT_TRUE(find<QWidget>("Panel13")->isHidden());
    EXPECT_TRUE(find<QWidget>("Panel7")->isHidden());
    EXPECT_TRUE(find<QWidget>("plQC")->isHidden());
    EXPECT_TRUE(find<QCheckBox>("ckNoData")->isChecked());
    EXPECT_TRUE(w.core().session().noDataBypass());

    // Tool bar: nine buttons in order, the bar nine buttons wide; the unit
    // selector between the bar and x = 676, the logo after it.
    auto* bar = find<QWidget>("ToolBar1");
    auto* open = find<QToolButton>("TBOpen");
    int x = -1;
    // Each button must lie strictly right of the one before, so this loop checks the order as well
    // as the presence of all nine.
    for (const char* name : {"TBOpen", "TBPause", "TBHotStart", "TBColdStart", "TBFactory", "TBStartLog", "TBTP",
                             "TBGmap", "TBAbout"}) {
        auto* b = find<QToolButton>(name);
        EXPECT_GT(b->x(), x) << name;
        x = b->x();
    }
    // Nine times TBOpen's width, so the bar holds the buttons with no spare room.
    EXPECT_EQ(bar->width(), 9 * open->width());
    auto* unit = find<QGroupBox>("rgUNIT");
    // The unit group starts 3 pixels after the bar's right edge and must end exactly at x = 676.
    EXPECT_EQ(unit->x(), bar->x() + bar->width() + 3);
    EXPECT_EQ(unit->x() + unit->width(), 676);
    EXPECT_EQ(unit->y(), 3);
    auto* logo = find<QLabel>("ImgLogo");
    // The logo takes 296 pixels less one button width.
    EXPECT_EQ(logo->width(), 296 - open->width());
    EXPECT_EQ(logo->height(), 40);
    EXPECT_EQ(logo->y(), bar->y());

    // Status bar: sixteen panels, wide enough for the texts the engine shows.
    auto* status = find<QStatusBar>("StatusBar1");
    // The anchored pattern counts only children named StatusPanel followed by digits, not other
    // labels in the bar.
    const auto panels = status->findChildren<QLabel*>(QRegularExpression(QStringLiteral("^StatusPanel\\d+$")));
    EXPECT_EQ(panels.size(), 16);
    struct Text {
        int panel;
        const char* text;
    };
    // Each text is the widest the engine shows in that panel, for example a 115200 rate in panel 1
    // and a full open message in panel 2.
    for (const Text& t : {Text{1, "GPS Baud Rate :115200"}, Text{2, "Open (ttyUSB0,115200 bps)"}, Text{3, "UNKNOW"},
                          Text{4, " Rx(Bps):12345"}, Text{5, "Timer:00:00:12"}, Text{6, "00:01:02"}, Text{9, "*"}}) {
        auto* label = find<QLabel>(qPrintable(QStringLiteral("StatusPanel%1").arg(t.panel)));
        // Room is the contents width less the label's indent, which is where the text actually
        // starts.
        const int room = label->contentsRect().width() - label->indent();
        EXPECT_LE(label->fontMetrics().horizontalAdvance(QString::fromLatin1(t.text)), room) << t.text;
    }
    // Before any identification panel 3 shows the engine's unknown-family text.
    EXPECT_EQ(w.statusText(3), "UNKNOW");
}

TEST_F(MainWindowTest, PaintsTheTopBarAndTheLogo)
{
    auto& w = open();
    const QImage image = w.grab().toImage();
    // Setting TARVOS_GRAB_PNG to a path saves the grabbed window there for inspection; the checks
    // do not depend on it.
    if (const QByteArray png = qgetenv("TARVOS_GRAB_PNG"); !png.isEmpty())
        image.save(QString::fromLocal8Bit(png));

    auto* panel11 = find<QWidget>("Panel11");
    // A point 250 pixels into the top bar must show the bar's own colour.
    EXPECT_EQ(image.pixelColor(panel11->mapTo(&w, QPoint(250, 4))), QColor(72, 0, 72));
    // The logo: black inside a gray outline, with its text in light yellow.
    auto* logo = find<QLabel>("ImgLogo");
    const QPoint origin = logo->mapTo(&w, QPoint(0, 0));
    // The logo's top-left pixel is its gray outline; a point 3 pixels from its right edge and 2
    // pixels down is inside the outline and black.
    EXPECT_EQ(image.pixelColor(origin), QColor(Qt::gray));
    EXPECT_EQ(image.pixelColor(origin + QPoint(logo->width() - 3, 2)), QColor(Qt::black));
    bool text = false;
    // Any one light-yellow pixel in rows 8 to 33 and columns 38 to 179 counts as the text; the
    // scan stops at the first one.
    for (int y = 8; y < 34 && !text; ++y)
        for (int px = 38; px < 180 && !text; ++px)
            text = image.pixelColor(origin + QPoint(px, y)) == QColor(255, 255, 185);
    EXPECT_TRUE(text);
}

TEST_F(MainWindowTest, ReadsTheSettingsAtFirstShowAndWritesThemAtClose)
{
    // The comment line and the unknown [Other] section must survive the save. COMPort is lower
    // case and Command1 is blank, so the read must match port names without regard to case and
    // drop blank commands.
    WriteFile(iniPath(), "; kept as it is\n"
                         "[GPSCOM]\nCOMPort=ttys1\nBaudRate=115200\n"
                         "[Unit]\nIndex=2\nDDMMSS=1\n"
                         "[GPSCommand]\nCount=3\nCommand0=$PMTK605*31\nCommand1=  \n"
                         "Command2=$PMTK314,0,1,0,1,1,5,0,0,0,0,0,0,0,0,0,0,0,0,0*28\n"
                         "[Other]\nkeep=me\n");
    auto& w = open();
    auto* com = find<QComboBox>("cbGPSCOM");
    auto* rate = find<QComboBox>("cbCOMBR");
    auto* command = find<QComboBox>("cbCOMMAND");
    EXPECT_EQ(com->currentText(), "ttyS1");
    EXPECT_EQ(rate->currentText(), "115200");
    EXPECT_TRUE(find<QAbstractButton>("rgUNIT_2")->isChecked());
    // Count says 3 but the blank Command1 is skipped, leaving two entries.
    ASSERT_EQ(command->count(), 2);
    EXPECT_EQ(command->itemText(1), "$PMTK314,0,1,0,1,1,5,0,0,0,0,0,0,0,0,0,0,0,0,0*28");

    // The user picks another rate and connects: the port opens with it.
    emit rate->activated(4);
    find<QToolButton>("TBOpen")->click();
    scheduler.advance(100);
    ASSERT_TRUE(port.isOpen());
    EXPECT_EQ(port.portName(), "ttyS1");
    EXPECT_EQ(port.baudRate(), 38400);
    EXPECT_EQ(w.statusText(2), "Open (ttyS1,38400 bps)");

    closeWindow();
    EXPECT_FALSE(port.isOpen());
    const QString saved = ReadFile(iniPath());
    // The save rewrites the file in place: the leading comment keeps its place, COMPort is written
    // as the listed name ttyS1 and the user's new rate replaces 115200.
    EXPECT_TRUE(saved.startsWith("; kept as it is\n"));
    EXPECT_TRUE(saved.contains("COMPort=ttyS1\n"));
    EXPECT_TRUE(saved.contains("BaudRate=38400\n"));
    EXPECT_TRUE(saved.contains("Index=2\n"));
    EXPECT_TRUE(saved.contains("DDMMSS=1\n"));
    EXPECT_TRUE(saved.contains("Command2=$PMTK314,0,1,0,1,1,5,0,0,0,0,0,0,0,0,0,0,0,0,0*28\n"));
    EXPECT_TRUE(saved.contains("[Other]\nkeep=me"));
}

TEST_F(MainWindowTest, WithoutASettingsFileStartsAt9600AndWritesPortAndUnit)
{
    // With no ini file the first listed port and 9600 are selected and unit 0 is checked.
    open();
    EXPECT_EQ(find<QComboBox>("cbGPSCOM")->currentText(), "ttyS0");
    EXPECT_EQ(find<QComboBox>("cbCOMBR")->currentText(), "9600");
    EXPECT_TRUE(find<QAbstractButton>("rgUNIT_0")->isChecked());

    closeWindow();
    const QString saved = ReadFile(iniPath());
    EXPECT_TRUE(saved.contains("[GPSCOM]"));
    EXPECT_TRUE(saved.contains("BaudRate=9600"));
    EXPECT_TRUE(saved.contains("[Unit]"));
    EXPECT_TRUE(saved.contains("Index=0"));
    // With no commands read or sent, no [GPSCommand] section is written.
    EXPECT_FALSE(saved.contains("[GPSCommand]"));
}

TEST_F(MainWindowTest, ReadOnlyMediaTurnLoggingOffAndSaveNothing)
{
    // A place that forbids saving and logging, as when run from read-only media, while still
    // naming the file to read.
    SettingsPlace place;
    place.fileName = iniPath().toStdString();
    place.saveAllowed = false;
    place.loggingAllowed = false;
    // A preset shipped with the program is read all the same.
    const QByteArray preset = "[GPSCOM]\r\nBaudRate=38400\r\n[Unit]\r\nIndex=1\r\n";
    {
        QFile file(iniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(preset);
    }
    open({}, {}, place);
    EXPECT_EQ(find<QComboBox>("cbCOMBR")->currentText(), "38400");
    auto* log = find<QToolButton>("TBStartLog");
    // The tooltip carries the reason before any click.
    EXPECT_EQ(log->toolTip(), "The Log function was disabled when run the utility from CD-ROM !");
    log->click();
    // A click opens no save dialog, so no log can start.
    EXPECT_TRUE(prompter.saveRequests.empty()) << "the log button starts no log";
    EXPECT_TRUE(prompter.showedText("The Log function was disabled when run the utility from CD-ROM !"))
        << "a click says why";
    closeWindow();
    QFile file(iniPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), preset) << "nothing is written";
}

// The log button is disabled once the receiver's version reply marks it as suspended.
TEST_F(MainWindowTest, AClickOnTheDisabledLogButtonSaysWhy)
{
    open();
    find<QToolButton>("TBOpen")->click();
    scheduler.advance(100);
    // A suspending customer's firmware turns the log button off.
    const std::string gga = Sentence("GPGGA,120000.00,2503.0000,N,12131.0000,E,1,08,0.9,10.0,M,15.0,M,,");
    // Up to 30 ticks. The version reply goes out at ticks 5, 15 and 25 and a GGA at the others,
    // and the loop ends as soon as the log button is disabled.
    for (int tick = 0; tick < 30 && find<QToolButton>("TBStartLog")->isEnabled(); ++tick) {
        port.inject(tick % 10 == 5 ? Sentence("PMTK705,AXN_3.8,Brisante Edition,MC-GG1613,1.0") : gga);
        scheduler.advance(100);
    }
    auto* log = find<QToolButton>("TBStartLog");
    ASSERT_FALSE(log->isEnabled());
    // A real mouse event: QAbstractButton::click() does nothing on a disabled button, so the
    // reason can only come from the window's handling of the press.
    QTest::mouseClick(log, Qt::LeftButton);
    EXPECT_TRUE(prompter.showedText("Logging is not available while the receiver is suspended."));
    EXPECT_TRUE(prompter.saveRequests.empty());
}

TEST_F(MainWindowTest, CommandLineSelectsAndConnectsAtFirstShow)
{
    struct Case {
        const char* port;
        const char* baud;
        bool connects;
        const char* shownPort; // "" for no selection
        const char* shownRate;  // "" for no selection
        const char* box;        // the error box of a failed connect
    };
    // The devices that exist are the listed ones.
    port.existingPorts = ports.names;
    for (const Case& c : {Case{"ttyUSB0", "115200", true, "ttyUSB0", "115200", ""},
                          // A named port the system does not list is tried all the same: the
                          // open says why it fails, and the list no longer holds it.
                          Case{"ttyUSB7", "4800", false, "", "4800", "ttyUSB7 Connection Error !\nNo such device."},
                          Case{"/dev/ttyNOPE", "9600", false, "", "9600",
                               "/dev/ttyNOPE Connection Error !\nNo such device."},
                          // A rate that is not offered selects none: nothing opens at the port's old rate.
                          Case{"ttyUSB0", "12345", false, "ttyUSB0", "",
                               "ttyUSB0 Connection Error !\nNo baud rate is selected."}}) {
        SCOPED_TRACE(c.port);
        prompter.shown.clear();
        // Each case opens a new window with the command-line port and rate, and the first-show
        // steps connect straight away.
        open(std::string(c.port), std::string(c.baud));
        EXPECT_EQ(port.isOpen(), c.connects);
        EXPECT_EQ(find<QComboBox>("cbGPSCOM")->currentText(), c.shownPort);
        EXPECT_EQ(find<QComboBox>("cbCOMBR")->currentText(), c.shownRate);
        if (c.connects) {
            // On success the open status is built from the command-line port and rate, for example
            // "Open (ttyUSB0,115200 bps)".
            EXPECT_EQ(window->statusText(2), QStringLiteral("Open (%1,%2 bps)").arg(c.port, c.baud));
            EXPECT_TRUE(find<QToolButton>("TBOpen")->isChecked());
            EXPECT_TRUE(find<QToolButton>("TBPause")->isEnabled());
        } else {
            EXPECT_EQ(window->statusText(2), "Connection Fail");
            EXPECT_TRUE(prompter.showedText(c.box));
        }
        // Closing and resetting the window frees the port and clears the window before the next
        // case opens its own.
        closeWindow();
        window.reset();
    }
}

TEST_F(MainWindowTest, ReceivedSentencesReachTheListing)
{
    auto& w = open();
    // The load-log action is offered only while disconnected and is hidden once the port opens.
    auto* loadLog = w.listing().loadLogAction();
    EXPECT_TRUE(loadLog->isVisible());
    find<QToolButton>("TBOpen")->click();
    scheduler.advance(100);
    ASSERT_TRUE(port.isOpen());
    EXPECT_FALSE(loadLog->isVisible());

    const std::string gga = Sentence("GPGGA,120000.00,2503.0000,N,12131.0000,E,1,08,0.9,10.0,M,15.0,M,,");
    const std::string rmc = Sentence("GPRMC,120000.00,A,2503.0000,N,12131.0000,E,0.0,0.0,010124,,,A");
    // Eight seconds, each with one GGA and one RMC, so the listing has lines to show.
    for (int second = 0; second < 8; ++second) {
        port.inject(gga + rmc);
        scheduler.advance(1000);
    }
    scheduler.advance(1000); // the once-a-second step selects the newest line
    const auto& model = w.listing().listingModel();
    ASSERT_GT(w.core().listing().size(), 0u);
    // The view's model mirrors the engine's listing row for row.
    EXPECT_EQ(model.rowCount(), static_cast<int>(w.core().listing().size()));
    EXPECT_EQ(w.listing().currentIndex().row(), model.rowCount() - 1);

    // "Clear" from the context menu empties it.
    w.listing().clearAction()->trigger();
    // Clearing through the action empties the model at once, without a scheduler step.
    EXPECT_EQ(model.rowCount(), 0);

    // Pause goes down and up through the engine.
    auto* pause = find<QToolButton>("TBPause");
    pause->click();
    // A first click pauses the session and changes the open status to a "Pause (" text; a second
    // click resumes it.
    EXPECT_TRUE(w.core().session().paused());
    EXPECT_TRUE(w.statusText(2).startsWith("Pause ("));
    pause->click();
    EXPECT_FALSE(w.core().session().paused());
}

TEST_F(MainWindowTest, CommandBoxAndLogoGoThroughTheEngine)
{
    auto& w = open();
    auto* command = find<QComboBox>("cbCOMMAND");
    // "ver" is taken as a local command and answered in the box with the window title.
    command->setEditText(QStringLiteral("ver"));
    emit command->lineEdit()->returnPressed();
    EXPECT_EQ(command->currentText(), "KESTRIN Tarvos V:0.89x");

    // Ctrl + mouse-down on the logo asks for the access word and unlocks the
    // command panel.
    auto* logo = find<QLabel>("ImgLogo");
    // Queued as the answer to the access-word prompt that the Ctrl-press raises.
    prompter.inputAnswers.push_back(std::string("kestrinkey"));
    // A press with Ctrl held is what the logo reacts to; a plain press does not raise the prompt.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), logo->mapToGlobal(QPointF(10, 10)), Qt::LeftButton,
                      Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(logo, &press);
    EXPECT_TRUE(prompter.showedText("Input|Key :"));
    EXPECT_FALSE(find<QWidget>("Panel7")->isHidden());

    // Connected and the receiver identified, a typed command goes out with
    // its checksum and is echoed.
    find<QToolButton>("TBOpen")->click();
    scheduler.advance(100);
    // Sending stays disabled while connected until the receiver is identified.
    EXPECT_FALSE(find<QAbstractButton>("btnCMDSend")->isEnabled()) << "not before identification";
    identifyMtk();
    ASSERT_TRUE(find<QAbstractButton>("btnCMDSend")->isEnabled());
    // Empties the port's record of writes, so the comparison below sees only the typed command.
    port.takeWritten();
    command->setEditText(QStringLiteral("$PMTK605"));
    find<QAbstractButton>("btnCMDSend")->click();
    // The window appends the checksum and CRLF to the typed text before writing it.
    EXPECT_EQ(port.written, "$PMTK605*31\r\n");
    ASSERT_GT(w.core().listing().size(), 0u);
    // The sent sentence is echoed into the listing with a two-space indent inside angle brackets.
    EXPECT_EQ(w.core().listing().lines().back(), "  <$PMTK605*31>");
    // The command as typed, without checksum, goes to the top of the combo's history.
    EXPECT_EQ(command->itemText(0), "$PMTK605");
}

// Resting the pointer on a toolbar button shows its hint, after the pause the
// application's style gives; the open and pause buttons' hints follow the
// connection.
TEST_F(MainWindowTest, ToolbarButtonsShowTheirHintsOnHover)
{
    // InstallHintPause sets the style's tooltip wake-up delay to the 300 ms checked on the next
    // line.
    InstallHintPause(*qApp);
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 300);

    struct Case {
        const char* state;
        const char* button;
        const char* hint;
    };
    // Cases run in order, and the state moves only forward: disconnected, connected, paused,
    // resumed, then disconnected again.
    const Case cases[] = {
        {"disconnected", "TBOpen", "Connect to GPS"},
        {"disconnected", "TBPause", "Click to Pause"},
        {"disconnected", "TBHotStart", "Hot Start"},
        {"disconnected", "TBColdStart", "Cold Start"},
        {"disconnected", "TBFactory", "Factory Default"},
        {"disconnected", "TBStartLog", "Start to Log data"},
        {"disconnected", "TBTP", "update AGPS data"},
        {"disconnected", "TBGmap", "Link to Google Map"},
        {"disconnected", "TBAbout", "About the GPS Utility .....  "},
        {"connected", "TBOpen", "Disconnect"},
        {"connected", "TBPause", "Click to Pause"},
        {"paused", "TBPause", "Click to Continue"},
        {"resumed", "TBPause", "Click to Pause"},
        {"disconnected again", "TBOpen", "Connect to GPS"},
    };
    open();
    std::string state = "disconnected";
    for (const Case& c : cases) {
        // A change of state costs one click: TBOpen to connect or disconnect, TBPause to pause or
        // resume, then 200 ms for the window to update its hints.
        if (state != c.state) {
            state = c.state;
            if (state == "connected" || state == "disconnected again")
                find<QToolButton>("TBOpen")->click();
            else
                find<QToolButton>("TBPause")->click();
            scheduler.advance(200);
        }
        SCOPED_TRACE(std::string(c.state) + " " + c.button);
        auto* b = find<QToolButton>(c.button);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->toolTip(), QString::fromUtf8(c.hint));
        // What Qt does once the pointer has rested on the button.
        QToolTip::hideText();
        const QPoint at(b->width() / 2, b->height() / 2);
        // Sending the ToolTip help event directly skips the style's wake-up delay.
        QHelpEvent hover(QEvent::ToolTip, at, b->mapToGlobal(at));
        QApplication::sendEvent(b, &hover);
        EXPECT_EQ(QToolTip::text(), QString::fromUtf8(c.hint));
    }
    QToolTip::hideText();
    // The last case disconnected, so the port ends closed.
    EXPECT_FALSE(port.isOpen());
}

TEST_F(MainWindowTest, IdentifiedReceiverInTheWindow)
{
    auto& w = open();
    find<QToolButton>("TBOpen")->click();
    scheduler.advance(100);
    // The restart buttons stay disabled until the receiver is identified.
    EXPECT_FALSE(find<QToolButton>("TBHotStart")->isEnabled());
    identifyMtk();
    // After identification the title gains the reply's fields in a different order: model, number,
    // then firmware text.
    EXPECT_EQ(w.windowTitle(), "KESTRIN Tarvos V:0.89x (MC-GG1613,5632,AXN_3.8_3333_16082200)");
    // Identification sets the window to its full height, which is also its minimum size.
    EXPECT_EQ(w.height(), 550);
    EXPECT_TRUE(w.listing().listingModel().coloured());
    EXPECT_FALSE(find<QToolButton>("TBTP")->isHidden()) << "an EPO-capable receiver";
    for (const char* name : {"TBHotStart", "TBColdStart", "TBFactory"})
        EXPECT_TRUE(find<QToolButton>(name)->isEnabled()) << name;

    // The restart buttons speak the family's dialect.
    port.takeWritten();
    find<QToolButton>("TBHotStart")->click();
    // A hot start writes one framed sentence, returned and cleared by takeWritten().
    EXPECT_EQ(port.takeWritten(), "$PMTK101*32\r\n");
    EXPECT_EQ(find<QToolButton>("TBHotStart")->toolTip(), "Hot Start");
    EXPECT_EQ(find<QToolButton>("TBColdStart")->toolTip(), "Cold Start");
    EXPECT_EQ(find<QToolButton>("TBFactory")->toolTip(), "Factory Default");

    // The QC panel: the version read, copied as the expected one by a
    // double click, then checked at the next identification.
    auto* command = find<QComboBox>("cbCOMMAND");
    // "qc" shows the QC panel, whose label holds the version read at identification.
    command->setEditText(QStringLiteral("qc"));
    emit command->lineEdit()->returnPressed();
    auto* fwVer = find<QLabel>("lblFwVer");
    EXPECT_EQ(fwVer->text(), "MC-GG1613,5632,AXN_3.8_3333_16082200");
    auto* check = find<QCheckBox>("ckChkVer");
    EXPECT_EQ(check->text(), QStringLiteral("比對軟體版別"));
    EXPECT_EQ(QFontInfo(check->font()).family(), "WenQuanYi Micro Hei");
    // A double click on the read version copies it into the expected-version field.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), fwVer->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(fwVer, &dbl);
    EXPECT_EQ(find<QLineEdit>("edFwVer")->text(), fwVer->text());
    check->setChecked(true);

    // Reconnecting clears the read version and hides the verdict until the next identification.
    find<QToolButton>("TBOpen")->click();   // disconnect
    scheduler.advance(100);
    find<QToolButton>("TBOpen")->click();   // connect
    scheduler.advance(100);
    auto* verdict = find<QLabel>("lblPassFail");
    EXPECT_TRUE(fwVer->text().isEmpty()) << "cleared at connect";
    EXPECT_TRUE(verdict->isHidden());
    identifyMtk();
    EXPECT_FALSE(verdict->isHidden());
    EXPECT_EQ(verdict->text(), "  Pass !");
    // The Pass verdict uses a light blue background; Fail below uses dark red with white text.
    EXPECT_EQ(verdict->palette().color(QPalette::Window), QColor(128, 191, 255));

    // An expected version that differs from the read one makes the next check fail.
    find<QLineEdit>("edFwVer")->setText(QStringLiteral("another version"));
    find<QToolButton>("TBOpen")->click();
    scheduler.advance(100);
    find<QToolButton>("TBOpen")->click();
    scheduler.advance(100);
    identifyMtk();
    EXPECT_EQ(verdict->text(), "  Fail !");
    EXPECT_EQ(verdict->palette().color(QPalette::Window), QColor(198, 0, 0));
    EXPECT_EQ(verdict->palette().color(QPalette::WindowText), QColor(Qt::white));
}

// Loads a log through the window and waits until it is in (or refused).
std::optional<bool> LoadLog(TFrmTarvos& w, const QString& path)
{
    // Stays empty until the window's callback fires; qWaitFor runs the event loop for up to 60 s
    // and an empty optional is returned if it never does.
    std::optional<bool> result;
    w.loadListingFile(path, [&result](bool ok) { result = ok; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 60000));
    return result;
}

TEST_F(MainWindowTest, LoadsALogFileIntoTheListing)
{
    auto& w = open();
    const QString log = folder.filePath(QStringLiteral("track.log"));
    // The second line is empty and the last has no line end. That gives GGA, RMC, an empty row and
    // GSV, plus one row naming the file: five rows, with the file row selected.
    WriteFile(log, "$GPGGA,1*00\r\n$GPRMC,2*00\r\n\r\n$GPGSV,3*00");
    ASSERT_EQ(LoadLog(w, log), true);
    const auto& model = w.listing().listingModel();
    ASSERT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.data(model.index(1), Qt::DisplayRole).toString(), "$GPRMC,2*00");
    EXPECT_EQ(model.data(model.index(2), Qt::DisplayRole).toString(), "");
    EXPECT_EQ(model.data(model.index(4), Qt::DisplayRole).toString(), log);
    EXPECT_EQ(w.listing().currentIndex().row(), 4);

    // A missing file reports false through the callback and shows one error box, and the five rows
    // stay as they were.
    EXPECT_EQ(LoadLog(w, folder.filePath(QStringLiteral("missing.log"))), false);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].icon, BoxIcon::Error);
    EXPECT_EQ(model.rowCount(), 5);
}

// The names a file dialog lists in its folder, once its file system model
// has read the folder.
QStringList ListedFiles(QFileDialog& dialog)
{
    // listView is the list inside Qt's own dialog; it exists only when the native dialog is not
    // used, and an empty list comes back when it is missing.
    auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
    if (!view || !view->model())
        return {};
    QStringList names;
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row)
        names << view->model()->index(row, 0, root).data().toString();
    // Sorted so the result can be compared with a sorted directory listing whatever order the
    // model reads in.
    names.sort();
    return names;
}

TEST_F(MainWindowTest, LoadLogsOtherTypeFilterListsFilesWithoutAnExtension)
{
    auto& w = open();
    WriteFile(folder.filePath(QStringLiteral("track.log")), "$GPGGA,1*00\r\n");
    WriteFile(folder.filePath(QStringLiteral("capture")), "$GPGGA,1*00\r\n");
    WriteFile(folder.filePath(QStringLiteral("drive.nmea")), "$GPGGA,1*00\r\n");
    w.listing().loadLogAction()->trigger();
    auto* dialog = w.findChild<QFileDialog*>(QStringLiteral("LoadLogDialog"));
    ASSERT_NE(dialog, nullptr);
    // Must be set before the directory so that the Qt dialog, with its list view, is the one that
    // shows the folder.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setDirectory(folder.path());
    // Every file of the folder under the last filter, only logs under the first.
    const QStringList filters = dialog->nameFilters();
    ASSERT_EQ(filters.size(), 2);
    // The folder holds exactly the three files written here, so this is the full set the last
    // filter must list.
    QStringList every = QDir(folder.path()).entryList(QDir::Files);
    every.sort();
    ASSERT_TRUE(every.contains("capture"));
    dialog->selectNameFilter(filters[1]);
    // The file system model reads the folder asynchronously, so each filter's result is awaited
    // rather than read at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ListedFiles(*dialog) == every; }, 10000))
        << ListedFiles(*dialog).join(' ').toStdString();
    dialog->selectNameFilter(filters[0]);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ListedFiles(*dialog) == QStringList{"track.log"}; }, 10000))
        << ListedFiles(*dialog).join(' ').toStdString();
    dialog->reject();
}

TEST_F(MainWindowTest, ALargeLogLoadsWithProgressShownAndCrAloneEndsLines)
{
    auto& w = open();
    const QString log = folder.filePath(QStringLiteral("large.log"));
    QByteArray bytes;
    const QByteArray line = "$GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,*76\r";
    // Enough copies of one CR-ended line to reach 8 MiB, large enough for the window to show its
    // progress dialog.
    const int lines = 8 * 1024 * 1024 / static_cast<int>(line.size());
    bytes.reserve(lines * line.size());
    for (int i = 0; i < lines; ++i)
        bytes += line;
    WriteFile(log, bytes);
    bool progressSeen = false;
    std::optional<bool> result;
    w.loadListingFile(log, [&result](bool ok) { result = ok; });
    // The progress dialog may appear and go away between polls, so each poll checks for it and
    // remembers any sighting.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        progressSeen = progressSeen || w.findChild<QProgressDialog*>(QStringLiteral("LoadLogProgress")) != nullptr;
        return result.has_value();
    }, 60000));
    ASSERT_EQ(result, true);
    EXPECT_TRUE(progressSeen);
    const auto& model = w.listing().listingModel();
    // One row per CR-ended line plus the row naming the file; each row holds the line without its
    // CR.
    ASSERT_EQ(model.rowCount(), lines + 1);
    EXPECT_EQ(model.data(model.index(lines - 1), Qt::DisplayRole).toString(), line.chopped(1));
    EXPECT_EQ(model.data(model.index(lines), Qt::DisplayRole).toString(), log);
}

// Receives the addresses the window hands to the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Every address handed to the desktop, in the order received.
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

class WindowViews : public MainWindowTest {
protected:
    // Connected, the stream recognised and the receiver identified from its
    // version reply.
    TFrmTarvos& connected()
    {
        // One second of empty GGA, the version reply, then three more seconds, so that recognition
        // and identification both finish before the family is checked.
        auto& w = open();
        find<QToolButton>("TBOpen")->click();
        scheduler.advance(100);
        second(Sentence("GPGGA,000000.000,,,,,0,00,,,M,,M,,"));
        second(Sentence("PMTK705,AXN_3.8_3333_16082200,5632,MC-GG1613,1.0"));
        for (int i = 0; i < 3; ++i)
            second(Sentence("GPGGA,000000.000,,,,,0,00,,,M,,M,,"));
        EXPECT_EQ(w.core().session().family(), TChipFamily::MTK);
        return w;
    }
    void second(const std::string& bytes)
    {
        port.inject(bytes);
        scheduler.advance(1000);
    }
    // One second of a receiver with a fix and five satellites.
    void fix(const std::string& knots = "10.00")
    {
        second(Sentence("GPGGA,120000.000,2503.7200,N,12133.8220,E,1,04,0.90,100.0,M,15.0,M,,") +
               Sentence("GPGSA,A,3,03,07,,,,,,,,,,,1.50,0.80,1.20") +
               Sentence("GPGSV,2,1,05,03,90,000,45,07,00,090,38,12,30,180,20,19,60,270,00") +
               Sentence("GPGSV,2,2,05,24,45,045,60") +
               Sentence("GPRMC,120000.000,A,2503.7200,N,12133.8220,E," + knots + ",45.0,050512,,,A") +
               Sentence("GPVTG,45.0,T,,M," + knots + ",N,18.52,K,A"));
        // A once-a-second update surely after the drain.
        scheduler.advance(1000);
    }
};

TEST_F(WindowViews, EveryViewMovesWithTheReceiver)
{
    auto& w = connected();
    // Three seconds of fix data, so the views have more than one update behind them.
    for (int i = 0; i < 3; ++i)
        fix();
    NaviInfoPanel& navi = w.navigationPanel();
    // 2503.7200 N is 25 degrees plus 3.72 minutes: 3.72 / 60 = 0.062, giving 25.0620000.
    EXPECT_EQ(navi.valueLabel(11)->text(), QString::fromLatin1("N 25.0620000\xB0"));
    // 18.52 km/h shows with one decimal as 18.5.
    EXPECT_EQ(navi.valueLabel(15)->text(), "18.5 Km/H ");
    EXPECT_EQ(navi.valueLabel(17)->text(), "4 ");
    // RMC's ddmmyy date and hhmmss.sss time show as year/month/day and time with milliseconds.
    EXPECT_TRUE(navi.valueLabel(18)->text().startsWith("2012/05/05 12:00:00.000"));
    // The map button is enabled only once there is a fix.
    EXPECT_TRUE(find<QToolButton>("TBGmap")->isEnabled());

    const QImage image = w.grab().toImage();
    if (const QByteArray png = qgetenv("TARVOS_GRAB_VIEWS_PNG"); !png.isEmpty())
        image.save(QString::fromLocal8Bit(png));

    // The fifth satellite's bar (C/N0 60, slot 4 of 12): blue at its top.
    SatelliteSignalChart* chart = w.satellitePanel().chart();
    const QPoint barTop = chart->mapTo(&w, QPoint(34 + 155 + 11 + 8, 6));
    EXPECT_EQ(image.pixelColor(barTop), QColor(0, 0, 254));
    EXPECT_EQ(image.pixelColor(chart->mapTo(&w, QPoint(34 + 155 + 11 + 8, 134))), QColor(168, 0, 0));
    // PRN 3 at the zenith, used: a green disc at the plot's centre.
    SkyPlotView& sky = w.skyPlot();
    // Points are taken from the sky plot's layer origin, so they follow the plot wherever the
    // layout puts it.
    EXPECT_EQ(image.pixelColor(sky.mapTo(&w, sky.layerOrigin() + QPoint(106, 108 - 6))), QColor(187, 255, 119));
    // PRN 7 on the horizon due east, used; PRN 12 at 30 degrees due south, tracked.
    EXPECT_EQ(image.pixelColor(sky.mapTo(&w, sky.layerOrigin() + QPoint(196 - 5, 108))), QColor(187, 255, 119));
    EXPECT_EQ(image.pixelColor(sky.mapTo(&w, sky.layerOrigin() + QPoint(106, 168 - 6))), QColor(128, 191, 255));
    // The needle at 18.5 km/h and the counter.
    SpeedInstrument& meter = w.speedInstrument();
    EXPECT_TRUE(meter.speedNeedle()->isVisible());
    EXPECT_EQ(meter.speedNeedle()->Heading(), 240);
    EXPECT_EQ(meter.odometer()->Value(), 185u);
    EXPECT_TRUE(meter.courseArrow()->isVisible());
    EXPECT_EQ(meter.courseArrow()->Heading(), 45);
}

// Where every visible widget of the window lies, in window coordinates.
std::map<std::string, std::string> Layout(QWidget& window)
{
    // Let the layouts run as the event loop would.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    // Maps each visible widget's name to its window position and size; the results of two layouts
    // compare equal only if every widget landed in the same place.
    std::map<std::string, std::string> where;
    int unnamed = 0;
    for (QWidget* child : window.findChildren<QWidget*>()) {
        if (!child->isVisible())
            continue;
        QString name = child->objectName();
        // Unnamed widgets get their class name and a running count in findChildren order, which
        // stays stable only while the set of visible unnamed widgets does not change.
        if (name.isEmpty())
            name = QString::fromLatin1(child->metaObject()->className()) + QString::number(unnamed++);
        const QPoint at = child->mapTo(&window, QPoint(0, 0));
        QString place = QStringLiteral("%1,%2 %3x%4").arg(at.x()).arg(at.y()).arg(child->width()).arg(child->height());
        // A text's size is part of its place.
        if (qobject_cast<QLabel*>(child))
            place += QStringLiteral(" %1px").arg(child->font().pixelSize());
        where[name.toStdString()] = place.toStdString();
    }
    return where;
}

TEST_F(WindowViews, ResizingThroughSeveralSizesEndsAsAResizeStraightThere)
{
    auto& w = connected();
    for (int i = 0; i < 2; ++i)
        fix();
    // The default size is the minimum, so the window never shrinks below it.
    EXPECT_EQ(w.minimumSize(), QSize(952, 550)) << "the default size is the least";
    EXPECT_GT(w.maximumWidth(), 1920) << "the window can be maximised";
    const std::map<std::string, std::string> atDefault = Layout(w);
    // Recorded at the default size, so later checks can tell which texts grew.
    std::map<const QLabel*, int> ownPixels;   // the navigation texts' sizes at the default size
    for (const QLabel* label : w.navigationPanel().findChildren<QLabel*>())
        ownPixels[label] = label->font().pixelSize();

    const QSize final(1400, 820);
    w.resize(final);
    const std::map<std::string, std::string> straight = Layout(w);
    ASSERT_EQ(w.size(), final);
    // The views take the room: the chart and the sky plot grow, the sky
    // plot stays square.
    // The chart takes all the width the sky plot and the speed instrument
    // leave (the panels end 7 pixels short of the window's edge).
    const QWidget* chartPanel = w.findChild<QWidget*>(QStringLiteral("Panel5"));
    const QWidget* skyPanel = w.findChild<QWidget*>(QStringLiteral("Panel6"));
    const QWidget* meterPanel = w.findChild<QWidget*>(QStringLiteral("Panel3"));
    ASSERT_TRUE(chartPanel && skyPanel && meterPanel);
    // At 1400 pixels wide the three panels together take 1393.
    EXPECT_EQ(chartPanel->width() + skyPanel->width() + meterPanel->width(), final.width() - 7);
    EXPECT_GT(w.satellitePanel().width(), 507 + 150);
    EXPECT_GT(w.skyPlot().height(), 213 + 100);
    // The sky plot stays square to within 2 pixels.
    EXPECT_LE(std::abs(w.skyPlot().width() - w.skyPlot().height()), 2);
    EXPECT_GT(w.navigationPanel().height(), 250);
    // The speed instrument grows with its row as a whole; the navigation
    // panel's texts grow and still fit their labels.
    EXPECT_GT(w.speedInstrument().scale(), 1.5);
    // The dial grows at least half as large again: 211 * 3 / 2 = 316 pixels wide.
    EXPECT_GE(w.speedInstrument().dialLabel()->width(), 211 * 3 / 2);
    EXPECT_GT(w.speedInstrument().odometer()->height(), 30);
    EXPECT_TRUE(w.speedInstrument().rect().contains(w.speedInstrument().odometer()->geometry()));
    // A text may never shrink. A text at its default size is skipped, while a grown one must fit
    // its label's width and its height to within 2 pixels.
    auto navTextsFit = [&](const char* where) {
        SCOPED_TRACE(where);
        NaviInfoPanel& nav = w.navigationPanel();
        for (QLabel* label : nav.findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            EXPECT_GE(label->font().pixelSize(), ownPixels[label]) << label->objectName().toStdString();
            if (label->font().pixelSize() == ownPixels[label])
                continue;   // a text at its own size is as at the default size
            EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width())
                << label->objectName().toStdString() << " is cut";
            EXPECT_GE(label->height(), QFontMetrics(label->font()).height() - 2) << label->objectName().toStdString();
        }
    };
    navTextsFit("straight to 1400 x 820");
    EXPECT_GT(w.navigationPanel().valueLabel(11)->font().pixelSize(), 13) << "the latitude grows";
    EXPECT_GT(w.navigationPanel().captionLabel(3)->font().pixelSize(), 12) << "the captions grow";

    // A run of sizes, larger and smaller, that ends at the same 1400 x 820; afterwards every
    // widget must stand exactly where a single resize put it.
    for (const QSize size : {QSize(1920, 1080), QSize(952, 550), QSize(1100, 1000), QSize(960, 560), final}) {
        w.resize(size);
        Layout(w);
    }
    const std::map<std::string, std::string> after = Layout(w);
    for (const auto& [name, rect] : straight) {
        const auto it = after.find(name);
        ASSERT_NE(it, after.end()) << name << " went away";
        EXPECT_EQ(it->second, rect) << name;
    }
    // Equal counts mean no widget became visible on the way that was not there after the straight
    // resize.
    EXPECT_EQ(after.size(), straight.size());

    // Maximised on a 1920 x 1080 screen: the texts still fit, the top bar
    // has no blank band at its right.
    w.resize(1920, 1040);
    Layout(w);
    navTextsFit("1920 x 1040");
    const QWidget* logo = w.findChild<QWidget*>(QStringLiteral("ImgLogo"));
    const QWidget* units = w.findChild<QWidget*>(QStringLiteral("rgUNIT"));
    ASSERT_TRUE(logo && units);
    // The logo ends within 20 pixels of the 1920-pixel edge, and at most 10 pixels separate it
    // from the unit group.
    EXPECT_GE(logo->mapTo(&w, QPoint(logo->width(), 0)).x(), 1920 - 20);
    EXPECT_LE(logo->x() - (units->x() + units->width()), 10);
    // The unit buttons keep together in the wider group.
    const QWidget* km = w.findChild<QWidget*>(QStringLiteral("rgUNIT_0"));
    const QWidget* nm = w.findChild<QWidget*>(QStringLiteral("rgUNIT_2"));
    ASSERT_TRUE(km && nm);
    // The spacing between the first and last unit buttons at this size, compared below with the
    // spacing at the default size.
    const int maximisedSpread = nm->x() - km->x();

    // Back at the default size everything is where it was.
    w.resize(952, 550);
    const std::map<std::string, std::string> back = Layout(w);
    // A widget missing at the default size compares as "gone", so its name shows in the failure.
    for (const auto& [name, rect] : atDefault)
        EXPECT_EQ(back.count(name) ? back.at(name) : "gone", rect) << name;
    // The maximised spacing may exceed the default one by at most 2 pixels.
    EXPECT_LE(maximisedSpread, nm->x() - km->x() + 2) << "the unit buttons spread apart when maximised";
}

TEST_F(WindowViews, UnitSelectorIsVisibleChangesTheDialAndIsSaved)
{
    auto& w = connected();
    auto* nm = find<QRadioButton>("rgUNIT_2");
    ASSERT_TRUE(nm->isEnabled());
    // The selector's circles stand out from the dark accent colour.
    QStyleOptionButton option;
    option.initFrom(nm);
    const QRect indicator = nm->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, nm);
    const QImage radio = nm->grab().toImage();
    int light = 0;
    // Counts indicator pixels with a gray value above 150; more than a quarter of the indicator
    // must be light.
    for (int y = indicator.top(); y <= indicator.bottom(); ++y)
        for (int x = indicator.left(); x <= indicator.right(); ++x)
            light += qGray(radio.pixel(x, y)) > 150;
    EXPECT_GT(light, indicator.width() * indicator.height() / 4);

    // The knot unit switches the dial label at once; the navigation texts change with the next
    // fix.
    nm->click();
    EXPECT_EQ(w.unitIndex(), 2);
    EXPECT_EQ(w.speedInstrument().unitLabel()->text(), "Knot");
    fix();
    EXPECT_EQ(w.navigationPanel().valueLabel(15)->text(), "10.0 Knot ");
    // With DDMMSS on, 3.72 minutes shows as 03' and 0.72 * 60 = 43.200 seconds.
    EXPECT_EQ(w.navigationPanel().valueLabel(11)->text(), QString::fromLatin1("N  25\xB0" "03'43.200\""));
    closeWindow();
    const QString saved = ReadFile(iniPath());
    EXPECT_TRUE(saved.contains("Index=2\n"));
    EXPECT_TRUE(saved.contains("DDMMSS=1\n"));
}

TEST_F(WindowViews, MapButtonOpensThePositionInTheWebMap)
{
    // The map address comes from the [WebMap] section of the settings read at first show.
    WriteFile(iniPath(), "[WebMap]\nAddress=https://maps.example.org\n");
    UrlCatcher catcher;
    // https addresses the window hands to QDesktopServices go to catcher.open instead of a
    // browser.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    connected();
    auto* map = find<QToolButton>("TBGmap");
    EXPECT_FALSE(map->isEnabled());
    fix();
    ASSERT_TRUE(map->isEnabled());
    map->click();
    // Removed before the checks, so a failed check cannot leave the handler in place for later
    // tests.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    ASSERT_EQ(catcher.urls.size(), 1);
    // 12133.8220 E is 121 + 33.822 / 60 = 121.563700; the position goes into the query with the
    // latitude first and the hemisphere letters after each number.
    EXPECT_EQ(catcher.urls[0].toString(), "https://maps.example.org/maps?q=25.062000+N+121.563700+E&z=18&om=1&t=k");
}

TEST_F(WindowViews, DoubleClicksCopyThePositionAndSetTheClock)
{
    auto& w = connected();
    fix();
    auto doubleClick = [](QWidget* target) {
        QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(3, 3), target->mapToGlobal(QPointF(3, 3)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    };
    doubleClick(w.navigationPanel().captionLabel(1));
    // The caption's double click copies longitude first with eight decimals, then latitude with
    // six.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Lon:121.56370000, Lat:25.062000");

    doubleClick(w.navigationPanel().valueLabel(19));
    // A double click on the time asks first; one clock setting follows, then the confirmation box.
    EXPECT_TRUE(prompter.showedText("Do you want to synchronize your PC/NB clock with GPS time ?"));
    ASSERT_EQ(clock.set.size(), 1u);
    EXPECT_TRUE(prompter.showedText("PC/NB clock has been synchronized with GPS time !"));

    // The speed row shows the chart, docked at the top.
    doubleClick(w.navigationPanel().valueLabel(15));
    EXPECT_TRUE(w.navigationPanel().speedPart()->isVisible());
}

TEST_F(WindowViews, LayoutDumpAndDriftNote)
{
    auto& w = connected();
    const std::size_t before = w.core().listing().size();
    // Button5 writes a layout dump into the listing, starting just after the lines that were there
    // before.
    find<QPushButton>("Button5")->click();
    const auto& lines = w.core().listing().lines();
    ASSERT_GT(lines.size(), before + 10);
    EXPECT_EQ(lines[before], "+---------------------------------+");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "  (00) [lblNaviInfo]<3>"), lines.end());

    QWidget* corner = w.skyPlot().cornerArea();
    // A release, not a press, on the sky plot's corner adds the drift note, and the listing
    // selects it as its last row.
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(5, 5), corner->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(corner, &up);
    EXPECT_EQ(w.core().listing().lines().back(), "Drift Panel !!");
    EXPECT_EQ(w.listing().currentIndex().row(), static_cast<int>(w.core().listing().size()) - 1);
}

// The process's time zone set to a rule for one test, and given back however
// the test ends.
class ZoneForTest {
public:
    // Remembers any TZ already set so the destructor can restore it; tzset makes the C library
    // reread TZ at once.
    explicit ZoneForTest(const char* rule)
    {
        if (const char* saved = std::getenv("TZ"))
            saved_ = saved;
        ::setenv("TZ", rule, 1);
        ::tzset();
    }
    // Restores the saved TZ, or removes TZ if none was set, then rereads it.
    ~ZoneForTest()
    {
        if (saved_)
            ::setenv("TZ", saved_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    // Not copyable, so the zone is restored exactly once.
    ZoneForTest(const ZoneForTest&) = delete;
    ZoneForTest& operator=(const ZoneForTest&) = delete;

private:
    std::optional<std::string> saved_;
};

// The local time follows the zone's offset to the epoch, across a change of
// the offset between two epochs a tenth of a second apart (central Europe
// goes to summer time at 01:00 UTC on the last Sunday of March).
TEST_F(WindowViews, LocalTimeTakesTheZonesNewOffsetAtTheEpochItChanges)
{
    // A POSIX TZ rule: one hour ahead of UTC in winter and two in summer, switching on the last
    // Sunday of March and of October. Across the spring change, 00:59:59.900 UTC shows
    // 01:59:59.900 and 01:00:00.000 UTC shows 03:00:00.000.
    const ZoneForTest zone("CET-1CEST,M3.5.0,M10.5.0/3");
    auto& w = connected();
    struct Case {
        const char* time;
        const char* date;
        const char* local;
    };
    const Case cases[] = {
        {"005959.800", "290326", "2026/03/29 01:59:59.800"},
        {"005959.900", "290326", "2026/03/29 01:59:59.900"},
        {"010000.000", "290326", "2026/03/29 03:00:00.000"},
        {"010000.100", "290326", "2026/03/29 03:00:00.100"},
        // And back to winter time at 01:00 UTC on the last Sunday of October.
        {"005959.900", "251026", "2026/10/25 02:59:59.900"},
        {"010000.000", "251026", "2026/10/25 02:00:00.000"},
    };
    for (const Case& c : cases) {
        // RMC alone: it carries the date, so its local time is the one of
        // the receiver's own instant.
        port.inject(Sentence(std::string("GPRMC,") + c.time + ",A,2503.7200,N,12133.8220,E,10.00,45.0," + c.date + ",,,A"));
        scheduler.advance(1000);
        EXPECT_TRUE(w.navigationPanel().valueLabel(19)->text().startsWith(QLatin1String(c.local)))
            << c.date << " " << c.time << ": " << w.navigationPanel().valueLabel(19)->text().toStdString();
    }
}

// After a GGA, which carries the time of day alone, the local time takes the
// zone's offset at the receiver's instant (the day of the last RMC), not at
// the computer's: a replay from summer shows summer time in winter and the
// other way round. One case of each season, so one of them differs from the
// computer's season whenever the test runs.
TEST_F(WindowViews, LocalTimeAfterAGgaTakesTheOffsetOfTheReceiversDate)
{
    const ZoneForTest zone("CET-1CEST,M3.5.0,M10.5.0/3");
    auto& w = connected();
    struct Case {
        const char* rmcTime;
        const char* date;
        const char* ggaTime;
        const char* local;
    };
    const Case cases[] = {
        {"120000.000", "010726", "120000.500", "2026/07/01 14:00:00.500"},   // summer: UTC+2
        {"120000.000", "150126", "120000.500", "2026/01/15 13:00:00.500"},   // winter: UTC+1
        // Past midnight UTC since the RMC: the GGA's instant is on the next
        // day, the one summer time starts.
        {"235959.900", "280326", "010000.000", "2026/03/29 03:00:00.000"},
    };
    for (const Case& c : cases) {
        port.inject(Sentence(std::string("GPRMC,") + c.rmcTime + ",A,2503.7200,N,12133.8220,E,10.00,45.0," + c.date +
                             ",,,A") +
                    Sentence(std::string("GPGGA,") + c.ggaTime + ",2503.7200,N,12133.8220,E,1,08,0.9,10.0,M,15.0,M,,"));
        scheduler.advance(1000);
        EXPECT_TRUE(w.navigationPanel().valueLabel(19)->text().startsWith(QLatin1String(c.local)))
            << c.date << " " << c.ggaTime << ": " << w.navigationPanel().valueLabel(19)->text().toStdString();
    }
}

TEST(QtPrompterTest, AnswersArriveAfterTheBoxCloses)
{
    QWidget parent;
    parent.show();
    // The prompter's boxes are children of parent, which is how the test finds them.
    QtPrompter prompter(&parent);

    std::optional<bool> yes;
    prompter.confirm("Do you want to save log data before quit ? ", [&](bool answer) { yes = answer; });
    EXPECT_FALSE(yes.has_value()); // no nested event loop: the call returns first
    auto* question = parent.findChild<QMessageBox*>();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), "Do you want to save log data before quit ? ");
    // The answer reaches the callback during the click, as the box closes.
    question->button(QMessageBox::No)->click();
    EXPECT_EQ(yes, false);

    bool dismissed = false;
    prompter.message(BoxIcon::Error, "ttyUSB3 Connection Error !", [&] { dismissed = true; });
    QMessageBox* error = nullptr;
    // The earlier question box may still be a child, so only the visible box is taken.
    for (auto* box : parent.findChildren<QMessageBox*>())
        if (box->isVisible())
            error = box;
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->icon(), QMessageBox::Critical);
    EXPECT_FALSE(dismissed);
    error->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(dismissed);

    std::optional<std::string> word;
    // The true argument asks for hidden input, seen below as password echo.
    prompter.inputText("Input", "Key :", true, [&](std::optional<std::string> text) { word = std::move(text); });
    auto* input = parent.findChild<QInputDialog*>();
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->textEchoMode(), QLineEdit::Password);
    EXPECT_EQ(input->windowTitle(), "Input");
    input->setTextValue(QStringLiteral("kestrinkey"));
    input->accept();
    EXPECT_EQ(word, std::optional<std::string>("kestrinkey"));

    // The log's save dialog: the program asks its own overwrite question, and
    // a name typed without extension gets ".txt".
    QTemporaryDir folder;
    std::optional<std::string> chosen;
    // The filter string holds label|pattern pairs; the dialog shows only the labels, and "(*.* )"
    // becomes "(*)".
    SaveFileRequest request{"SaveDialog1", "Text File (*.txt)|*.txt|NMEA log File (*.log)|*.log|Other type (*.* )|*.*",
                            "txt", folder.path().toStdString() + "/", "NMEA_20120505-123456.txt"};
    prompter.chooseSaveFile(request, [&](std::optional<std::string> path) { chosen = std::move(path); });
    auto* save = parent.findChild<QFileDialog*>(QStringLiteral("SaveDialog1"));
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->nameFilters(),
              QStringList({"Text File (*.txt)", "NMEA log File (*.log)", "Other type (*)"}));
    EXPECT_EQ(save->directory().absolutePath(), folder.path());
    EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
    // The dialog does not ask about overwriting because the program asks its own question.
    EXPECT_TRUE(save->testOption(QFileDialog::DontConfirmOverwrite));
    ASSERT_EQ(save->selectedFiles().size(), 1);
    EXPECT_EQ(save->selectedFiles()[0], folder.filePath(QStringLiteral("NMEA_20120505-123456.txt")));
    save->selectFile(QStringLiteral("drive"));
    // A name typed with no extension gets the request's "txt" suffix.
    QMetaObject::invokeMethod(save, "accept");   // the Save button
    EXPECT_EQ(chosen, folder.filePath(QStringLiteral("drive.txt")).toStdString());
}

TEST_F(MainWindowTest, CtrlClickOnTheLogButtonLogsAndCapturesAndClosingAsksToSaveTheLog)
{
    // Runs once answering Yes to the save question and once answering No, each in its own window.
    for (const bool save : {true, false}) {
        SCOPED_TRACE(save ? "Yes" : "No");
        prompter.saveRequests.clear();
        // Destroying the old window before open() builds the next means the old one has released
        // the port first.
        window.reset();   // the one before lets go of the port first
        auto& w = open();
        find<QToolButton>("TBOpen")->click();
        scheduler.advance(100);
        const QString name = save ? QStringLiteral("kept") : QStringLiteral("dropped");
        const QString txt = folder.filePath(name + ".txt");
        // The path the log's save dialog will be answered with.
        prompter.saveAnswers.push_back(txt.toStdString());
        auto* log = find<QToolButton>("TBStartLog");
        // Ctrl held starts the capture as well as the log; both are checked below.
        QTest::mouseClick(log, Qt::LeftButton, Qt::ControlModifier);

        ASSERT_EQ(prompter.saveRequests.size(), 1u);
        EXPECT_EQ(prompter.saveRequests[0].folder, folder.path().toStdString() + "/") << "the program's folder";
        EXPECT_TRUE(w.core().dataLog().LoggingOn);
        EXPECT_TRUE(w.core().dataLog().CaptureOn) << "Ctrl held: the capture too";
        EXPECT_TRUE(log->isChecked());
        EXPECT_EQ(log->toolTip(), "Stop Log");
        EXPECT_EQ(w.statusText(8), "Start Log");
        // While the log runs, its data goes to a .tmp file beside the chosen .txt.
        EXPECT_TRUE(QFile::exists(folder.filePath(name + ".tmp")));

        const std::string gga = Sentence("GPGGA,120000.00,2503.0000,N,12130.0000,E,1,08,1.0,50.0,M,15.0,M,,");
        port.inject(gga);
        // Two GGAs, 70 ms apart in scheduled time.
        scheduler.advance(70);
        port.inject(gga);
        scheduler.advance(70);

        // Closing disconnects, then asks about the running log: Yes saves it
        // before the window goes; No leaves the .tmp file with what was
        // written so far (here nothing: no batch was full) and still saves
        // the capture.
        prompter.confirmAnswers = {save};
        w.close();
        // Up to 1000 rounds, each advancing 20 ms of scheduled time and pausing 1 ms of real time,
        // until the close sequence reports it has finished.
        for (int i = 0; i < 1000 && !w.closeFinished(); ++i) {
            scheduler.advance(20);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(w.closeFinished());
        EXPECT_TRUE(prompter.showedText("Do you want to save log data before quit ? "));
        EXPECT_EQ(prompter.showedText(txt.toStdString() + " was saved !"), save);
        EXPECT_EQ(QFile::exists(folder.filePath(name + ".tmp")), !save);
        // Yes moves both GGAs into the .txt and removes the .tmp; No leaves the .tmp empty.
        EXPECT_EQ(ReadFile(save ? txt : folder.filePath(name + ".tmp")).toStdString(), save ? gga + gga : "");
        // The capture's .bin file holds both GGAs with either answer.
        EXPECT_EQ(ReadFile(folder.filePath(name + ".bin")).toStdString(), gga + gga);
    }
}

} // namespace
} // namespace tarvos

#include "main_window_test.moc"
