#include "app/tfrm_tarvos.h"

#include "app/qt_prompter.h"
#include "app/tfm_epo.h"
#include "controls/tool_images.h"
#include "controls/speed_instrument.h"
#include "base/port_list.h"
#include "base/port_watcher.h"
#include "core/tarvos_core.h"
#include "families/family_traits.h"
#include "base/vocabulary.h"
#include "instruments/about_box.h"
#include "instruments/fm_monitor_view.h"
#include "instruments/motion_window.h"
#include "instruments/usb_info_window.h"
#include "platform/clock_setter.h"
#include "platform/qt_downloader.h"
#include "platform/program_places.h"
#include "platform/settings_file.h"
#include "platform/system.h"
#include "receive/log_replay.h"
#include "views/listing_dock.h"
#include "views/navigation_panel_view.h"
#include "views/nmea_listing.h"
#include "views/qt_values.h"
#include "views/satellite_chart.h"
#include "views/sky_plot.h"
#include "views/compare_window.h"
#include "views/statistics_window.h"

#include <QButtonGroup>
#include <QMenu>
#include <QMessageBox>
#include <QShortcut>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QProgressDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMoveEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <thread>

namespace tarvos {

namespace {

const QColor Accent(72, 0, 72);

constexpr int ToolButtonWidth = 32;
// Loading a log larger than this shows its progress.
constexpr qint64 LoadProgressAbove = 4 << 20;
constexpr int ToolButtonHeight = 40;
constexpr int ToolButtonCount = 9;
constexpr int UnitRightEdge = 676;
constexpr int LogoHeight = 40;
constexpr int LogoWidthBase = 296;

// Status bar panel widths (panel 15 takes the rest).
constexpr std::array<int, TFrmTarvos::StatusPanelCount - 1> StatusWidths = {
    30,  // 0 data lamp
    130, // 1 rate / detection ("GPS Baud Rate :115200")
    160, // 2 connection ("Open (ttyUSB0,115200 bps)")
    72,  // 3 protocol kind
    84,  // 4 receive rate (" Rx(Bps):12345")
    120, // 5 restart-to-fix timer ("Timer:00:00:12", "Fix (H):+00:00:03.0")
    54,  // 6 connection duration ("00:01:02")
    26,  // 7
    64,  // 8 log state ("Log failing")
    16,  // 9 silence mark ("*")
    40,  // 10
    56,  // 11 EASY state
    18,  // 12
    18,  // 13
    18,  // 14
};

std::string ToBytes(const QString& s)
{
    const QByteArray b = s.toLatin1();
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

void SetBackground(QWidget* w, const QColor& colour)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, colour);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

// White text on the accent colour for a box and its drop-down list.
void AccentColours(QWidget* w)
{
    QPalette pal = w->palette();
    for (auto role : {QPalette::Base, QPalette::Button, QPalette::Window})
        pal.setColor(role, Accent);
    for (auto role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
        pal.setColor(role, Qt::white);
    for (auto role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
        pal.setColor(QPalette::Disabled, role, QColor(170, 140, 170));
    w->setPalette(pal);
}

QFrame* NewPanel(QWidget* parent, const char* name, QFrame::Shadow shadow = QFrame::Raised)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setFrameStyle(QFrame::Panel | shadow);
    panel->setLineWidth(1);
    return panel;
}

// The tool bar: buttons side by side, with etched separators drawn on the
// borders between groups so that the bar is exactly as wide as its buttons.
class ToolStrip : public QWidget {
public:
    using QWidget::QWidget;
    std::vector<int> separatorsAfter; // button indexes

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        for (int after : separatorsAfter) {
            const int x = (after + 1) * ToolButtonWidth;
            p.setPen(QColor(30, 0, 30));
            p.drawLine(x - 1, 4, x - 1, height() - 5);
            p.setPen(QColor(150, 90, 150));
            p.drawLine(x, 4, x, height() - 5);
        }
    }
};

QToolButton* NewToolButton(QWidget* bar, const char* name, int index, int image, const QString& hint)
{
    auto* b = new QToolButton(bar);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(index * ToolButtonWidth, 0, ToolButtonWidth, ToolButtonHeight);
    b->setAutoRaise(true);
    b->setIconSize(QSize(ToolImageSize, ToolImageSize));
    b->setIcon(QIcon(ToolBarImage(image)));
    b->setToolTip(hint);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// The port selector: each drop-down first lists the ports again.
class PortComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> droppingDown;

    void showPopup() override
    {
        if (droppingDown)
            droppingDown();
        QComboBox::showPopup();
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Creation

TFrmTarvos::TFrmTarvos(MainWindowEnvironment env, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      env_(std::move(env))
{
    setObjectName(QStringLiteral("FrmTarvos"));
    if (!env_.prompter)
        ownPrompter_ = std::make_unique<QtPrompter>(this);
    buildWidgets();
    replay_ = std::make_unique<TLogReplay>(env_.scheduler);
    port_ = std::make_unique<TReplaySwitchPort>(env_.port, *replay_);
    if (!env_.clockSetter)
        ownClockSetter_ = new QtClockSetter(this);
    core_ = std::make_unique<TarvosCore>(env_.scheduler, *port_,
                                         env_.prompter ? *env_.prompter : *ownPrompter_, *this, env_.decoder,
                                         coreEnvironment());
    lbxNMEA = new NmeaListingView(core_->listing(), plNMEA);
    plNMEA->layout()->addWidget(lbxNMEA);
    // The AGPS dialog downloads EPO files over HTTP.
    downloader_ = std::make_unique<QtDownloader>();
    core_->agps().setDownloader(downloader_.get());
    core_->agps().setInternetCheck([] { return InternetConnected(); });
    buildReplayBar();
    FormCreate();
}

TFrmTarvos::~TFrmTarvos()
{
    *alive_ = false;
    // The compare window holds the core and a core of its own.
    delete compare_;
    compare_ = nullptr;
    core_.reset();
}

CoreEnvironment TFrmTarvos::coreEnvironment()
{
    CoreEnvironment environment;
    environment.utcNow = [] { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 86400000.0 + 25569.0; };
    // Times in the views are in the system's zone. The local time is shown
    // several times an epoch, and each look-up of the zone reads the
    // system's zone file again. Zones change their offset only at quarter
    // hours of UTC, so the offset is kept for the quarter hour it was found
    // for, and looked up again after a few seconds so a change of the
    // system's zone shows.
    environment.timeZoneBias = [slot = std::int64_t{-1}, bias = 0, found = QElapsedTimer()](DateTime utc) mutable {
        // To the nearest millisecond: a day count in a double may fall a
        // hair short of the instant it stands for (01:00:00.000 read as
        // 00:59:59.999 takes the offset before a change at 01:00).
        const auto ms = static_cast<qint64>(std::llround((utc - 25569.0) * 86400000.0));
        const std::int64_t quarter = ms >= 0 ? ms / 900000 : (ms - 899999) / 900000;
        if (quarter != slot || !found.isValid() || found.hasExpired(5000)) {
            bias = TimeZoneBiasMinutes(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
            slot = quarter;
            found.start();
        }
        return bias;
    };
    environment.listPorts = [this] { return env_.portList.ports(); };
    environment.clockSetter = env_.clockSetter ? env_.clockSetter : ownClockSetter_;
    environment.portWatcher = env_.portWatcher;
    // The log's file names are proposed from the local clock; the save
    // dialog first opens in the program's folder, or in the user's home
    // when the program's folder takes no files or is the system's.
    environment.localNow = [] { return LocalNow(); };
    environment.logFolder = env_.logFolder.empty() ? env_.programFolder : env_.logFolder;
    environment.homeFolder = HomeFolder();
    return environment;
}

void TFrmTarvos::buildWidgets()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(9);
    setFont(font);

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(central);
    Panel2 = new QWidget(central);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* centralLayout = new QHBoxLayout(central);
    // The panels keep the seven pixels at the right that the window has
    // always shown beside them; they take any width beyond.
    centralLayout->setContentsMargins(0, 0, WindowWidth - PanelsWidth, 0);
    centralLayout->setSpacing(0);
    centralLayout->addWidget(Panel2, 1);

    auto* column = new QVBoxLayout(Panel2);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildTopBar(Panel2);
    buildInstrumentRow(Panel2);
    buildLowerArea(Panel2);
    column->addWidget(Panel11);
    column->addWidget(Panel9);
    column->addWidget(Panel13);
    column->addWidget(Panel17, 1);
    buildStatusBar();
}

void TFrmTarvos::buildTopBar(QWidget* panel2)
{
    Panel11 = NewPanel(panel2, "Panel11");
    Panel11->setFixedHeight(62);
    SetBackground(Panel11, Accent);

    gbxCOMSetting = new QGroupBox(QStringLiteral(" COM Port Setting "), Panel11);
    gbxCOMSetting->setObjectName(QStringLiteral("gbxCOMSetting"));
    gbxCOMSetting->setGeometry(3, 1, 236, 58);
    AccentColours(gbxCOMSetting);
    cbGPSCOM = new PortComboBox(gbxCOMSetting);
    cbGPSCOM->setObjectName(QStringLiteral("cbGPSCOM"));
    cbGPSCOM->setGeometry(8, 24, 124, 24);
    AccentColours(cbGPSCOM);
    cbCOMBR = new QComboBox(gbxCOMSetting);
    cbCOMBR->setObjectName(QStringLiteral("cbCOMBR"));
    cbCOMBR->setGeometry(138, 24, 90, 24);
    AccentColours(cbCOMBR);
    for (auto rate : BaudRateText)
        cbCOMBR->addItem(FromBytes(rate));

    auto* strip = new ToolStrip(Panel11);
    strip->separatorsAfter = {1, 4, 5, 7};
    ToolBar1 = strip;
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setGeometry(243, 11, ToolButtonCount * ToolButtonWidth, ToolButtonHeight);
    TBOpen = NewToolButton(ToolBar1, "TBOpen", 0, ImgDisconnected, QStringLiteral("Connect to GPS"));
    TBOpen->setCheckable(true);
    TBPause = NewToolButton(ToolBar1, "TBPause", 1, ImgPause, QStringLiteral("Click to Pause"));
    TBPause->setCheckable(true);
    TBHotStart = NewToolButton(ToolBar1, "TBHotStart", 2, ImgHotStart, QStringLiteral("Hot Start"));
    TBColdStart = NewToolButton(ToolBar1, "TBColdStart", 3, ImgColdStart, QStringLiteral("Cold Start"));
    TBFactory = NewToolButton(ToolBar1, "TBFactory", 4, ImgFactory, QStringLiteral("Factory Default"));
    TBStartLog = NewToolButton(ToolBar1, "TBStartLog", 5, ImgLogIdle, QStringLiteral("Start to Log data"));
    TBStartLog->installEventFilter(this);
    TBTP = NewToolButton(ToolBar1, "TBTP", 6, ImgAgps, QStringLiteral("update AGPS data"));
    TBGmap = NewToolButton(ToolBar1, "TBGmap", 7, ImgMap, QStringLiteral("Link to Google Map"));
    TBAbout = NewToolButton(ToolBar1, "TBAbout", 8, ImgAbout, QString());

    rgUNIT = new QGroupBox(Panel11);
    rgUNIT->setObjectName(QStringLiteral("rgUNIT"));
    rgUNIT->setGeometry(534, 3, UnitRightEdge - 534, 56);
    AccentColours(rgUNIT);
    auto* units = new QHBoxLayout(rgUNIT);
    units->setContentsMargins(8, 4, 4, 4);
    unitButtons_ = new QButtonGroup(rgUNIT);
    for (int i = 0; i < static_cast<int>(UnitText.size()); ++i) {
        auto* radio = new QRadioButton(FromBytes(UnitText[static_cast<std::size_t>(i)]), rgUNIT);
        radio->setObjectName(QStringLiteral("rgUNIT_%1").arg(i));
        AccentColours(radio);
        // The circles light on the dark accent, the dot dark in them.
        QPalette pal = radio->palette();
        for (auto group : {QPalette::Active, QPalette::Inactive})
            pal.setColor(group, QPalette::Base, QColor(235, 225, 235));
        pal.setColor(QPalette::Disabled, QPalette::Base, QColor(150, 120, 150));
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            pal.setColor(group, QPalette::Text, QColor(72, 0, 72));
        radio->setPalette(pal);
        unitButtons_->addButton(radio, i);
        units->addWidget(radio, 1);
    }
    // Room a wider group has beyond the buttons' own stays at their right.
    units->addStretch(0);
    unitButtons_->button(0)->setChecked(true);

    ImgLogo = new QLabel(Panel11);
    ImgLogo->setObjectName(QStringLiteral("ImgLogo"));
    ImgLogo->setGeometry(UnitRightEdge + 3, 11, LogoWidthBase - ToolButtonWidth, LogoHeight);
    ImgLogo->setCursor(Qt::PointingHandCursor);
    ImgLogo->installEventFilter(this);
}

void TFrmTarvos::buildInstrumentRow(QWidget* panel2)
{
    Panel9 = NewPanel(panel2, "Panel9");
    Panel9->setFrameStyle(QFrame::NoFrame);
    Panel9->setFixedHeight(215);
    auto* row = new QHBoxLayout(Panel9);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto inside = [](QFrame* panel, QWidget* content, Qt::Alignment align) {
        auto* box = new QVBoxLayout(panel);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
        box->addWidget(content, 0, align);
    };
    // Satellite signal chart and grid: all the width the others leave.
    Panel5 = NewPanel(Panel9, "Panel5", QFrame::Sunken);
    Panel5->setMinimumWidth(509);
    SetBackground(Panel5, Accent);
    satellites_ = new SatellitePanel(Panel5);
    inside(Panel5, satellites_, {});
    // Sky plot: a square as high as the row.
    Panel6 = NewPanel(Panel9, "Panel6", QFrame::Sunken);
    Panel6->setFixedWidth(217);
    SetBackground(Panel6, QColor(0, 46, 91));
    skyPlot_ = new SkyPlotView(Panel6);
    inside(Panel6, skyPlot_, {});
    // Speed meter, as large as its panel holds it, in the middle.
    Panel3 = NewPanel(Panel9, "Panel3", QFrame::Sunken);
    Panel3->setFixedWidth(219);
    SetBackground(Panel3, QColor(28, 28, 28));
    instrument_ = new SpeedInstrument(env_.scheduler, Panel3);
    inside(Panel3, instrument_, {});
    row->addWidget(Panel5, 1);
    row->addWidget(Panel6);
    row->addWidget(Panel3);

    // FM/RDS-TMC monitor, shown for TMC receivers only.
    Panel13 = NewPanel(panel2, "Panel13");
    Panel13->setFixedHeight(170);
    fmMonitor_ = new FmMonitorPanel(Panel13);
    auto* fmBox = new QVBoxLayout(Panel13);
    fmBox->setContentsMargins(1, 1, 1, 1);
    fmBox->addWidget(fmMonitor_);
    Panel13->hide();
}

void TFrmTarvos::buildLowerArea(QWidget* panel2)
{
    Panel17 = new QWidget(panel2);
    Panel17->setObjectName(QStringLiteral("Panel17"));
    auto* lower = new QVBoxLayout(Panel17);
    lower->setContentsMargins(0, 0, 0, 0);
    lower->setSpacing(0);

    // Command panel.
    Panel7 = NewPanel(Panel17, "Panel7");
    Panel7->setFixedHeight(34);
    Label3DBorder1 = new QLabel(QStringLiteral(" Command "), Panel7);
    Label3DBorder1->setObjectName(QStringLiteral("Label3DBorder1"));
    Label3DBorder1->setGeometry(4, 6, 66, 22);
    Label3DBorder1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Label3DBorder1->setLineWidth(2);
    Label3DBorder1->setAlignment(Qt::AlignCenter);
    Label3DBorder1->setAutoFillBackground(true);
    cbCOMMAND = new QComboBox(Panel7);
    cbCOMMAND->setObjectName(QStringLiteral("cbCOMMAND"));
    cbCOMMAND->setEditable(true);
    cbCOMMAND->setInsertPolicy(QComboBox::NoInsert);
    cbCOMMAND->setGeometry(76, 6, 657, 22);
    // Lays the navigation panel's positions out in the listing.
    Button5 = new QPushButton(QStringLiteral("Button5"), Panel7);
    Button5->setObjectName(QStringLiteral("Button5"));
    Button5->setGeometry(667, 5, 68, 24);
    btnCMDSend = new QPushButton(QStringLiteral("Send"), Panel7);
    btnCMDSend->setObjectName(QStringLiteral("btnCMDSend"));
    btnCMDSend->setGeometry(740, 5, 60, 24);
    ckNoData = new QCheckBox(QStringLiteral("bypass no data"), Panel7);
    ckNoData->setObjectName(QStringLiteral("ckNoData"));
    ckNoData->setGeometry(808, 1, 134, 16);
    ckNoCK = new QCheckBox(QStringLiteral("No_checksum"), Panel7);
    ckNoCK->setObjectName(QStringLiteral("ckNoCK"));
    ckNoCK->setGeometry(808, 17, 134, 16);
    // FM tuning group of the TMC receivers.
    Panel22 = NewPanel(Panel7, "Panel22");
    Panel22->setGeometry(446, 3, 290, 28);
    // Opaque: the group covers what lies under it on the command panel.
    Panel22->setAutoFillBackground(true);
    SEFM = new FmSpinBox(Panel22);
    SEFM->setGeometry(4, 3, 90, 22);
    Button6 = new QPushButton(QStringLiteral(" Tune to "), Panel22);
    Button6->setObjectName(QStringLiteral("Button6"));
    Button6->setGeometry(100, 2, 80, 24);
    Button8 = new QPushButton(QStringLiteral("Auto"), Panel22);
    Button8->setObjectName(QStringLiteral("Button8"));
    Button8->setToolTip(QStringLiteral("auto tuning"));
    Button8->setGeometry(186, 2, 80, 24);
    Panel22->hide();
    Panel7->hide();

    Panel12 = new QWidget(Panel17);
    Panel12->setObjectName(QStringLiteral("Panel12"));
    auto* row = new QHBoxLayout(Panel12);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    plNMEA = new ListingDockSite(Panel12);
    auto* listColumn = new QVBoxLayout(plNMEA);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);

    // QC panel (production check of the firmware version).
    plQC = NewPanel(plNMEA, "plQC");
    plQC->setFixedHeight(30);
    auto* qc = new QHBoxLayout(plQC);
    qc->setContentsMargins(4, 2, 4, 2);
    lblFwVer = new QLabel(plQC);
    lblFwVer->setObjectName(QStringLiteral("lblFwVer"));
    lblFwVer->setMinimumWidth(160);
    edFwVer = new QLineEdit(plQC);
    edFwVer->setObjectName(QStringLiteral("edFwVer"));
    // The check boxes' captions are Chinese: a font that has the glyphs.
    QFont cjk(QStringLiteral("WenQuanYi Micro Hei"));
    cjk.setPointSize(9);
    ckChkVer = new QCheckBox(QStringLiteral("比對軟體版別"), plQC);
    ckChkVer->setObjectName(QStringLiteral("ckChkVer"));
    ckChkVer->setFont(cjk);
    lblPassFail = new QLabel(plQC);
    lblPassFail->setObjectName(QStringLiteral("lblPassFail"));
    lblPassFail->setAutoFillBackground(true);
    lblPassFail->hide();
    ckAutoConnect = new QCheckBox(QStringLiteral("自動連線"), plQC);
    ckAutoConnect->setObjectName(QStringLiteral("ckAutoConnect"));
    ckAutoConnect->setFont(cjk);
    lblFwVer->installEventFilter(this);
    qc->addWidget(lblFwVer);
    qc->addWidget(edFwVer, 1);
    qc->addWidget(ckChkVer);
    qc->addWidget(lblPassFail);
    qc->addWidget(ckAutoConnect);
    plQC->hide();
    listColumn->addWidget(plQC);

    // Navigation panel.
    plNaviInfo = new NaviInfoPanel(Panel12);
    row->addWidget(plNMEA, 1);
    row->addWidget(plNaviInfo);

    lower->addWidget(Panel7);
    lower->addWidget(Panel12, 1);
}

void TFrmTarvos::buildStatusBar()
{
    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    setStatusBar(bar);
    auto* row = new QWidget(bar);
    row->setObjectName(QStringLiteral("StatusPanels"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    QFont small(QStringLiteral("Arial"));
    small.setPointSize(8);
    for (int i = 0; i < StatusPanelCount; ++i) {
        auto* panel = new QLabel(row);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setFont(small);
        panel->setIndent(2);
        panel->setFixedHeight(18);
        if (i < StatusPanelCount - 1)
            panel->setFixedWidth(StatusWidths[static_cast<std::size_t>(i)]);
        else
            panel->setMinimumWidth(0);
        layout->addWidget(panel, i == StatusPanelCount - 1 ? 1 : 0);
        statusPanels_[static_cast<std::size_t>(i)] = panel;
    }
    // Panel 0: the connection lamp and the data lamp.
    auto* lamps = new QHBoxLayout(statusPanels_[0]);
    lamps->setContentsMargins(2, 0, 2, 0);
    lamps->setSpacing(2);
    connectionLamp_ = new QLabel(statusPanels_[0]);
    dataLamp_ = new QLabel(statusPanels_[0]);
    connectionLamp_->setPixmap(LampImage(true, false));
    dataLamp_->setPixmap(LampImage(false, false));
    lamps->addWidget(connectionLamp_);
    lamps->addWidget(dataLamp_);
    bar->addWidget(row, 1);
}

void TFrmTarvos::FormCreate()
{
    TBAbout->setToolTip(QStringLiteral("About the GPS Utility .....  "));
    lblPassFail->clear();
    ckNoData->setChecked(true);
    core_->setNoDataBypass(true);
    // The views show numbers with the user's decimal separator.
    const QString point = QLocale::system().decimalPoint();
    core_->setDecimalSeparator(point.size() == 1 && point[0].unicode() < 0x80 ? point[0].toLatin1() : '.');

    TBHotStart->setVisible(true);
    core_->portSelection().selectBaud(StartBaudIndex);
    SEFM->setMinimum(FmTuneMin);
    setWindowSize(WindowHeight, true);
    connect(satellites_, &SatellitePanel::roomChanged, this, [this](int room) { core_->displays().SetChartRoom(room); });
    core_->displays().SetChartRoom(satellites_->room());

    Label3DBorder1->setPalette(QPalette(QColor(192, 192, 192)));

    core_->portSelection().listAtStart();
    static_cast<PortComboBox*>(cbGPSCOM)->droppingDown = [this] { core_->portSelection().listOnDropDown(); };

    ImgLogo->setToolTip(FromBytes(LogoHint));

    // An installed program keeps the receiver's reply to a failed EPO upload
    // in the user's cache folder (made when needed), else the temporary one.
    if (!env_.cacheFolder.empty())
        core_->epoTransfer().setCurrentFolder([folder = env_.cacheFolder] { return MakeFolder(folder); });

    // A program on read-only media cannot log: the log button says so and
    // does nothing.
    loggingAvailable_ = env_.settings.loggingAllowed;
    TBStartLog->setCheckable(loggingAvailable_);
    if (!loggingAvailable_) {
        TBStartLog->setIcon(QIcon(ToolBarImage(ImgLogDisabled)));
        TBStartLog->setToolTip(FromBytes(std::string(LoggingUnavailableText)));
        core_->setLoggingAvailable(false);
    }
    core_->SetDisconnectedControls();

    // User input goes to the engine.
    connect(cbGPSCOM, qOverload<int>(&QComboBox::activated), this,
            [this](int i) { core_->portSelection().selectPort(i); });
    connect(cbCOMBR, qOverload<int>(&QComboBox::activated), this,
            [this](int i) { core_->portSelection().selectBaud(i); });
    connect(TBOpen, &QToolButton::clicked, this, [this] { core_->TBOpenClick(); });
    connect(ckNoCK, &QCheckBox::toggled, this, [this](bool on) { core_->setNoChecksum(on); });
    connect(TBPause, &QToolButton::clicked, this, [this](bool down) { core_->TBPauseClick(down); });
    connect(TBHotStart, &QToolButton::clicked, this, [this] {
        core_->TBHotStartClick();
        restartSentToStatistics(TRestartKind::Hot);
    });
    connect(TBColdStart, &QToolButton::clicked, this, [this] {
        core_->TBColdStartClick();
        restartSentToStatistics(TRestartKind::Cold);
    });
    connect(TBFactory, &QToolButton::clicked, this, [this] {
        core_->TBFactoryClick();
        restartSentToStatistics(TRestartKind::Factory);
    });
    connect(TBTP, &QToolButton::clicked, this, [this] { core_->TBTPClick(); });
    connect(TBStartLog, &QToolButton::clicked, this, [this] {
        const bool ctrl = logClickCtrl_;
        logClickCtrl_ = false;
        core_->TBStartLogClick(ctrl);
    });
    connect(cbCOMMAND->lineEdit(), &QLineEdit::returnPressed, this, &TFrmTarvos::commandEntered);
    connect(btnCMDSend, &QPushButton::clicked, this, &TFrmTarvos::sendClicked);
    connect(ckNoData, &QCheckBox::toggled, this, [this](bool on) { core_->setNoDataBypass(on); });
    connect(unitButtons_, &QButtonGroup::idClicked, this, [this](int id) { core_->rgUNITClick(id); });
    connect(TBGmap, &QToolButton::clicked, this, [this] { core_->displays().TBGmapClick(); });
    connect(Button5, &QPushButton::clicked, this, [this] { core_->Button5Click(plNaviInfo->childPlacements()); });

    // The views' own events go to the engine.
    plNaviInfo->layoutFor = [this](int naviHeight, int panel10Height) {
        return core_->displays().LayoutNaviPanel(naviHeight, panel10Height);
    };
    connect(plNaviInfo, &NaviInfoPanel::coordinateDoubleClicked, this,
            [this] { core_->displays().ToggleCoordinateFormat(); });
    connect(plNaviInfo, &NaviInfoPanel::captionDoubleClicked, this,
            [this] { core_->displays().CopyPositionToClipboard(); });
    connect(plNaviInfo, &NaviInfoPanel::timeDoubleClicked, this, [this] { core_->displays().lbGPSTimeDblClick(); });
    connect(plNaviInfo, &NaviInfoPanel::speedDoubleClicked, this, [this] { core_->displays().ToggleSpeedChart(); });
    connect(plNaviInfo, &NaviInfoPanel::maxSpeedDoubleClicked, this,
            [this] { core_->displays().lblMaxSpeedDblClick(); });
    connect(skyPlot_, &SkyPlotView::cornerReleased, this, [this] { core_->Label23MouseUp(); });
    core_->rgUNITClick(0);
    core_->displays().SetSVChannel(12);
    connect(lbxNMEA, &NmeaListingView::clearRequested, this, [this] { core_->popClearClick(); });
    connect(lbxNMEA, &NmeaListingView::loadLogRequested, this, &TFrmTarvos::loadLogClicked);
    lbxNMEA->listingModel().setTmcColours([this] { return Traits(core_->session().family()).tunerModule; });
    lbxNMEA->listingChanged();

    // The instruments of particular receivers.
    connect(fmMonitor_, &FmMonitorPanel::searchDownClicked, this, [this] { core_->instruments().TBLClick(); });
    connect(fmMonitor_, &FmMonitorPanel::stayClicked, this, [this] { core_->instruments().TBONClick(); });
    connect(fmMonitor_, &FmMonitorPanel::searchUpClicked, this, [this] { core_->instruments().TBRClick(); });
    connect(Button6, &QPushButton::clicked, this, &TFrmTarvos::tuneClicked);
    connect(SEFM, &FmSpinBox::enterPressed, this, &TFrmTarvos::tuneClicked);
    connect(Button8, &QPushButton::clicked, this, [this] { core_->instruments().Button8Click(); });
    frmGS_ = new TfrmGS(this);
    frmGS_->hide();

    // The small windows: hidden until shown.
    infoUsb_ = new TInfoUSB(this);
    infoUsb_->onOk = [this] { core_->portSelection().usbInfoOk(); };
    infoUsb_->onActivate = [this] { core_->portSelection().usbInfoActivate(); };
    aboutBox_ = new TTarvosAboutBox(this);
    aboutBox_->setWebAddress(core_->makerWebSite());
    aboutBox_->openUrl = [this](const std::string& url) { openUrl(url); };
    // The box may have covered the signal chart.
    aboutBox_->closed = [this] { satellites_->update(); };
    TBAbout->installEventFilter(this);

    // The statistics follow the session from the start, shown or not.
    statistics_ = new StatisticsWindow(this);
    statistics_->hide();
    // Opened from the listing's menu; the tool bar keeps its documented nine buttons.
    if (auto* menu = lbxNMEA->findChild<QMenu*>(QStringLiteral("PopupMenu1"))) {
        QAction* open = menu->addAction(QStringLiteral("Statistics...\tCtrl+Shift+S"));
        open->setObjectName(QStringLiteral("popStatistics"));
        connect(open, &QAction::triggered, this, &TFrmTarvos::showStatistics);
    }
    // Anywhere in the program, the statistics window itself included.
    auto* statisticsKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), this);
    statisticsKey->setContext(Qt::ApplicationShortcut);
    connect(statisticsKey, &QShortcut::activated, this, &TFrmTarvos::showStatistics);

    // A second receiver beside this one, opened the same ways.
    compare_ = new CompareWindow(env_.scheduler, *core_, env_.comparePort, this);
    compare_->hide();
    if (auto* menu = lbxNMEA->findChild<QMenu*>(QStringLiteral("PopupMenu1"))) {
        QAction* open = menu->addAction(QStringLiteral("Compare Receivers...\tCtrl+Shift+C"));
        open->setObjectName(QStringLiteral("popCompare"));
        connect(open, &QAction::triggered, this, &TFrmTarvos::showCompare);
    }
    auto* compareKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), this);
    compareKey->setContext(Qt::ApplicationShortcut);
    connect(compareKey, &QShortcut::activated, this, &TFrmTarvos::showCompare);

    setWindowIcon(QIcon(ProgramIcon(32)));
    FormActivate();
}

// ---------------------------------------------------------------------------
// Show, activation, close

void TFrmTarvos::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    FormShow();
}

void TFrmTarvos::FormShow()
{
    const SettingsFileRead file = ReadSettingsWithPresets(env_.settings);
    const std::optional<IniFile> ini = file.forLoading();
    const LoadedSettings loaded = LoadSettings(ini, core_->portSelection().portList());
    if (!loaded.fileMissing) {
        if (loaded.portIndex) {
            core_->portSelection().selectPort(*loaded.portIndex);
            env_.port.setPortName(core_->portSelection().selectedPortName());
        }
        // The port takes the stored rate too, so that a close without a
        // connect saves it back; a rate the port refuses is not shown chosen.
        const bool taken = env_.port.setBaudRate(BaudRates[static_cast<std::size_t>(loaded.baudIndex)]);
        core_->portSelection().selectBaud(taken ? loaded.baudIndex : -1);
    }
    // The unit is chosen as a click on it would, then the coordinate format.
    if (auto* button = unitButtons_->button(loaded.unitIndex))
        button->setChecked(true);
    core_->rgUNITClick(loaded.unitIndex);
    core_->displays().setShowDegMinSec(loaded.showDegMinSec);
    core_->displays().setMapService(LoadMapService(ini));
    core_->setMakerWebSite(LoadMakerWebSite(ini));
    aboutBox_->setWebAddress(core_->makerWebSite());
    core_->commandBox().setHistory(loaded.commands);
    core_->commandBox().setAccessWord(LoadAccessWord(ini));
    core_->agps().setServer(LoadEpoServerSettings(ini));

    if (env_.startPort && !core_->portConnected()) {
        core_->portSelection().selectPortByName(*env_.startPort);
        if (core_->portSelection().selectedPort() < 0 && !env_.startPort->empty()) {
            // A port named on the command line that the system does not list
            // is tried all the same, so that the failed open says why ("no
            // such device"); the list after the failure no longer holds it.
            std::vector<std::string> ports = core_->portSelection().portList();
            ports.push_back(*env_.startPort);
            const int named = static_cast<int>(ports.size()) - 1;
            core_->portSelection().setPortList(std::move(ports), named);
        }
        core_->portSelection().selectBaudByText(env_.startBaud.value_or(std::string()));
        core_->connectReceiver();
    }
    if (env_.replayLog)
        startReplay(QString::fromStdString(*env_.replayLog), env_.replaySpeed);
    if (env_.showStatistics)
        QTimer::singleShot(0, this, [this] { showStatistics(); });
    if (env_.startCompare) {
        int baud = 9600;
        if (env_.startBaud) {
            try {
                baud = std::stoi(*env_.startBaud);
            } catch (const std::exception&) {
            }
        }
        showCompare();
        compare_->openSecond(*env_.startCompare, baud);
        env_.startCompare.reset();
    }
    FormActivate();
}

void TFrmTarvos::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TFrmTarvos::FormActivate()
{
    rgUNIT->move(rgUNIT->x(), 3);
    Panel6->update();
    ImgLogo->setVisible(true);
    ImgLogo->clear();
    ToolBar1->resize(ToolButtonCount * TBOpen->width(), ToolBar1->height());
    ImgLogo->resize(LogoWidthBase - TBOpen->width(), LogoHeight);
    placeTopBar();
    PaintLogo(ImgLogo, 3, 5, FromBytes(LogoText));
}

void TFrmTarvos::placeTopBar()
{
    // The logo keeps to the right edge of the panels; the unit group fills
    // the room between the tool bar and the logo, so a wider window shows
    // no blank band in the top bar.
    const int extra = std::max(0, width() - WindowWidth);
    const int logoLeft = UnitRightEdge + 3 + extra;
    ImgLogo->move(logoLeft, ToolBar1->y());
    const int unitLeft = ToolBar1->x() + ToolBar1->width() + 3;
    rgUNIT->setGeometry(unitLeft, rgUNIT->y(), logoLeft - 3 - unitLeft, rgUNIT->height());
    fitUnitButtons();
}

void TFrmTarvos::fitUnitButtons()
{
    // The buttons share the group as they do at the window's own size and
    // grow no further, so a wider group keeps them together. Where their
    // texts need more than that share on a dense screen, the left margin
    // and the gaps between the buttons give way first.
    auto* units = static_cast<QBoxLayout*>(rgUNIT->layout());
    const QList<QAbstractButton*> buttons = unitButtons_->buttons();
    const int count = static_cast<int>(buttons.size());
    if (count == 0)
        return;
    units->setSpacing(-1);
    const int ownGap = std::max(0, units->spacing());   // the style's
    constexpr int OwnLeft = 8, Right = 4;
    // The share of each at the window's own width (inside the group's frame
    // and the layout's margins), rounded up.
    const int frame = rgUNIT->width() - rgUNIT->contentsRect().width();
    const int ownShare = (UnitRightEdge - 534 - frame - OwnLeft - Right - (count - 1) * ownGap + count - 1) / count;
    // On a screen of more than one device pixel to the pixel the glyphs come
    // out wider than the metrics say, and the share cut the last text: there
    // each button has at least its own hint.
    const bool dense = rgUNIT->devicePixelRatioF() > 1.0;
    int hints = 0, widest = 0;
    for (const QAbstractButton* b : buttons) {
        hints += b->sizeHint().width();
        widest = std::max(widest, b->sizeHint().width());
    }
    const int room = rgUNIT->contentsRect().width() - Right;
    if (!dense || OwnLeft + count * std::max(widest, ownShare) + (count - 1) * ownGap <= room) {
        units->setContentsMargins(OwnLeft, 4, Right, 4);
    } else {
        const int slack = std::max(0, room - hints);
        const int left = std::min(OwnLeft, slack / (count + 1));
        units->setContentsMargins(left, 4, Right, 4);
        units->setSpacing(count > 1 ? std::min(ownGap, (slack - left) / (count - 1)) : 0);
    }
    for (int i = 0; i < count; ++i)
        buttons[i]->setMaximumWidth(dense ? std::max(ownShare, buttons[i]->sizeHint().width()) : ownShare);
}

void TFrmTarvos::showStatistics()
{
    statistics_->show();
    statistics_->raise();
    statistics_->activateWindow();
}

void TFrmTarvos::showCompare()
{
    compare_->show();
    compare_->raise();
    compare_->activateWindow();
}

void TFrmTarvos::sentenceDecoded(TSentenceKind kind)
{
    statistics_->sentenceDecoded(kind, core_->decoder());
    if (compare_)
        compare_->mainSentenceDecoded(kind, core_->decoder());
}

void TFrmTarvos::restartSentToStatistics(TRestartKind kind)
{
    // Only a restart that went out (the port was open) starts a measurement.
    if (core_->portConnected() && core_->session().restartTiming().AwaitingFix)
        statistics_->restartSent(kind);
}

void TFrmTarvos::closeEvent(QCloseEvent* event)
{
    if (closeStage_ == CloseStage::Done) {
        event->accept();
        return;
    }
    // The close runs as a short sequence on the scheduler: the window stays
    // until the port is closed and the settings are written.
    event->ignore();
    if (closeStage_ == CloseStage::Running)
        return;
    closeStage_ = CloseStage::Running;
    // The AGPS dialog stops first (a download is dropped).
    if (fmEPO_)
        core_->agps().Stop();
    Wait(env_.scheduler, 100, [this, alive = alive_] {
        if (!*alive)
            return;
        if (core_->portConnected()) {
            core_->disconnectReceiver([this, alive] {
                if (*alive)
                    finishClose();
            });
        } else {
            finishClose();
        }
    });
}

void TFrmTarvos::finishClose()
{
    if (closeStage_ == CloseStage::Done)
        return;
    saveSettings();
    core_->StopReceiveTimers();
    // A running log: save it or not, as the user says; then a short pause
    // and the window goes (the log writer thread ends with the engine).
    core_->QuitLogQuestion([this, alive = alive_] {
        if (!*alive)
            return;
        Wait(env_.scheduler, 50, [this, alive] {
            if (!*alive || closeStage_ == CloseStage::Done)
                return;
            closeStage_ = CloseStage::Done;
            close();
        });
    });
}

void TFrmTarvos::shutdownNow()
{
    if (closeStage_ == CloseStage::Done)
        return;
    if (fmEPO_)
        core_->agps().Stop();
    if (core_->portConnected())
        core_->disconnectReceiver();
    saveSettings();
    core_->StopReceiveTimers();
    // No one is left to answer a question: a running log is saved.
    core_->FinishLogNow();
    closeStage_ = CloseStage::Done;
}

void TFrmTarvos::saveSettings()
{
    // Refused (read-only media) and failed writes alike are let go.
    std::optional<StoredPort> port;
    if (env_.savePortAndRate)
        port = StoredPort{env_.port.portName(), env_.port.baudRate()};
    StoreSettings(env_.settings, port, core_->displays().navigation().UnitIndex(),
                  core_->displays().navigation().ShowDegMinSec);
}

// ---------------------------------------------------------------------------
// User actions

bool TFrmTarvos::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lblFwVer && event->type() == QEvent::MouseButtonDblClick) {
        lblFwVerDblClick();
        return true;
    }
    if (watched == TBStartLog && event->type() == QEvent::MouseButtonRelease && !TBStartLog->isEnabled()) {
        // A disabled button takes no click: the engine says why it is off.
        core_->TBStartLogClick(false);
        return true;
    }
    if (watched == TBStartLog && event->type() == QEvent::MouseButtonRelease) {
        // The button's mouse-up: with Ctrl held, a log that starts also
        // starts the binary capture. The click follows this release.
        logClickCtrl_ = static_cast<QMouseEvent*>(event)->modifiers().testFlag(Qt::ControlModifier);
        return false;
    }
    if (watched == TBAbout && event->type() == QEvent::MouseButtonPress) {
        // The About box comes on the press; the click does nothing.
        aboutBox_->showBox();
        return false;
    }
    if (watched == ImgLogo && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        core_->ImgLogoMouseDown(mouse->modifiers().testFlag(Qt::ControlModifier));
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFrmTarvos::lblFwVerDblClick()
{
    // The version just read becomes the expected one of the QC check.
    edFwVer->setText(lblFwVer->text());
}

void TFrmTarvos::tuneClicked()
{
    // The value as typed: one beyond the range is brought back into it.
    if (const std::optional<int> tuned = core_->instruments().Button6Click(SEFM->typedValue()))
        SEFM->setValue(*tuned);
}

void TFrmTarvos::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    if (frmGS_ && frmGS_->isVisible())
        frmGS_->followMainWindow();
}

void TFrmTarvos::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    shareExtraSpace();
    if (frmGS_ && frmGS_->isVisible())
        frmGS_->followMainWindow();
}

void TFrmTarvos::commandEntered()
{
    core_->commandBox().setText(ToBytes(cbCOMMAND->currentText()));
    core_->cbCOMMANDEnter();
}

void TFrmTarvos::sendClicked()
{
    core_->commandBox().setText(ToBytes(cbCOMMAND->currentText()));
    core_->SendCommandLine();
}

void TFrmTarvos::loadLogClicked()
{
    if (core_->portConnected())
        return;
    // Logs are where the log button proposes them: beside a portable copy,
    // in the home folder of an installed program.
    const std::string& start = env_.logFolder.empty() ? env_.programFolder : env_.logFolder;
    auto* dialog = new QFileDialog(this, QStringLiteral("Load NMEA Log"), QString::fromStdString(start),
                                   QStringLiteral("NMEA log File (*.log *.txt);;") +
                                       AnyFileFilter(QStringLiteral("Other type (*.* )")));
    dialog->setObjectName(QStringLiteral("LoadLogDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        // Let the dialog go away before asking how the log is used.
        QTimer::singleShot(0, this, [this, path] {
            auto* choice = new QMessageBox(QMessageBox::Question, QStringLiteral("Load NMEA Log"),
                                           QStringLiteral("Load \"%1\" into the listing only, or play it into "
                                                          "every view as if a receiver sent it?")
                                               .arg(QFileInfo(path).fileName()),
                                           QMessageBox::Cancel, this);
            choice->setObjectName(QStringLiteral("LoadLogChoice"));
            choice->setAttribute(Qt::WA_DeleteOnClose);
            QPushButton* listing = choice->addButton(QStringLiteral("Listing only"), QMessageBox::AcceptRole);
            QPushButton* play = choice->addButton(QStringLiteral("Play into views"), QMessageBox::ActionRole);
            listing->setObjectName(QStringLiteral("LoadLogListingOnly"));
            play->setObjectName(QStringLiteral("LoadLogPlay"));
            choice->setDefaultButton(listing);
            connect(choice, &QMessageBox::buttonClicked, this, [this, path, listing, play](QAbstractButton* button) {
                if (button != listing && button != play)
                    return;
                const LoadLogMode mode = button == play ? LoadLogMode::Replay : LoadLogMode::Listing;
                QTimer::singleShot(0, this, [this, path, mode] { loadLogChosen(path, mode); });
            });
            choice->open();
        });
    });
    dialog->open();
}

void TFrmTarvos::loadListingFile(const QString& path, std::function<void(bool)> done)
{
    Prompter& prompter = env_.prompter ? *env_.prompter : *ownPrompter_;
    auto fail = [&prompter, &done](const QString& text) {
        ErrorBox(prompter, ToBytes(text));
        if (done)
            done(false);
    };
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file->errorString()));
    const qint64 size = file->size();
    if (size < 0 || static_cast<std::uint64_t>(size) > LoadedLogLimit)
        return fail(QStringLiteral("File \"%1\" is too large to load.").arg(path));

    // The worker reads and cuts; the window only watches its progress.
    struct Job {
        std::atomic<int> percent{0};
        std::atomic<bool> finished{false};
        QString error;
        LoadedLog log;
    };
    auto job = std::make_shared<Job>();
    std::thread([job, file, size] {
        try {
            std::string bytes(static_cast<std::size_t>(size), '\0');
            constexpr qint64 Chunk = 4 << 20;
            qint64 at = 0;
            while (at < size) {
                const qint64 n = file->read(bytes.data() + at, std::min(Chunk, size - at));
                if (n < 0) {
                    job->error = file->errorString();
                    break;
                }
                if (n == 0)
                    break;   // the file got shorter meanwhile
                at += n;
                job->percent = static_cast<int>(at * 90 / size);
            }
            bytes.resize(static_cast<std::size_t>(at));
            if (job->error.isEmpty())
                SplitLogLines(std::move(bytes), job->log);
        } catch (const std::bad_alloc&) {
            job->error = QStringLiteral("Not enough memory.");
        }
        job->percent = 100;
        job->finished = true;
    }).detach();

    QProgressDialog* progress = nullptr;
    if (size > LoadProgressAbove) {
        progress = new QProgressDialog(QStringLiteral("Loading %1").arg(QFileInfo(path).fileName()), QString(), 0, 100,
                                       this);
        progress->setObjectName(QStringLiteral("LoadLogProgress"));
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(0);
        progress->setCancelButton(nullptr);
        progress->setValue(0);
    }
    auto* watch = new QTimer(this);
    watch->setInterval(50);
    connect(watch, &QTimer::timeout, this, [this, watch, progress, job, path, done = std::move(done)] {
        if (progress)
            progress->setValue(std::min(job->percent.load(), 99));
        if (!job->finished)
            return;
        watch->stop();
        watch->deleteLater();
        if (progress)
            progress->deleteLater();
        Prompter& prompter = env_.prompter ? *env_.prompter : *ownPrompter_;
        if (!job->error.isEmpty()) {
            ErrorBox(prompter, ToBytes(QStringLiteral("Read error on file \"%1\". %2").arg(path, job->error)));
            if (done)
                done(false);
            return;
        }
        const bool loaded = core_->LoadListing(std::move(job->log), ToBytes(QFileInfo(path).absoluteFilePath()));
        if (done)
            done(loaded);
    });
    watch->start();
}

// ---------------------------------------------------------------------------
// MainView

QString TFrmTarvos::statusText(int panel) const
{
    return panel > 0 && panel < StatusPanelCount ? statusPanels_[static_cast<std::size_t>(panel)]->text() : QString();
}

int TFrmTarvos::statusPanelWidth(int panel) const
{
    return panel >= 0 && panel < StatusPanelCount ? statusPanels_[static_cast<std::size_t>(panel)]->width() : 0;
}

void TFrmTarvos::setStatusText(int panel, const std::string& text)
{
    if (panel <= 0 || panel >= StatusPanelCount)
        return;
    statusPanels_[static_cast<std::size_t>(panel)]->setText(FromBytes(text));
}

void TFrmTarvos::setStatusRaised(int panel, bool raised)
{
    if (panel < 0 || panel >= StatusPanelCount)
        return;
    statusPanels_[static_cast<std::size_t>(panel)]->setFrameShadow(raised ? QFrame::Raised : QFrame::Sunken);
}

void TFrmTarvos::setDataLamp(bool connected, bool lit)
{
    // Only a lamp that changes is drawn again; the data lamp blinks with
    // every read, so the lamps' pictures are drawn once for the screen.
    if (lampPictures_[0].isNull() || lampPictures_[0].devicePixelRatio() != ScreenPixelRatio())
        lampPictures_ = {LampImage(true, false), LampImage(true, true), LampImage(false, false), LampImage(false, true)};
    if (!lamps_ || lamps_->first != connected)
        connectionLamp_->setPixmap(lampPictures_[connected ? 1 : 0]);
    if (!lamps_ || lamps_->second != lit)
        dataLamp_->setPixmap(lampPictures_[lit ? 3 : 2]);
    lamps_ = std::make_pair(connected, lit);
}

void TFrmTarvos::setCaption(const std::string& caption) { setWindowTitle(FromBytes(caption)); }

void TFrmTarvos::applyControls(const ControlStates& c)
{
    // A replay ends with its connection, whoever ended it (once the click
    // that did has finished).
    if (replayActive_ && !c.openDown)
        QTimer::singleShot(0, this, [this] {
            if (replayActive_ && !core_->portConnected() && !core_->clickInProgress())
                finishReplay();
        });
    {
        const QSignalBlocker block(TBOpen);
        TBOpen->setChecked(c.openDown);
    }
    TBOpen->setEnabled(c.openEnabled);
    TBOpen->setIcon(QIcon(ToolBarImage(c.openImage)));
    TBOpen->setToolTip(FromBytes(c.openHint));
    {
        const QSignalBlocker block(TBPause);
        TBPause->setChecked(c.pauseDown);
    }
    TBPause->setEnabled(c.pauseEnabled);
    TBPause->setIcon(QIcon(ToolBarImage(c.pauseImage)));
    TBPause->setToolTip(FromBytes(c.pauseHint));
    TBHotStart->setEnabled(c.hotStartEnabled);
    TBColdStart->setEnabled(c.coldStartEnabled);
    TBFactory->setEnabled(c.factoryEnabled);
    TBTP->setEnabled(c.agpsEnabled);
    TBGmap->setEnabled(c.mapEnabled);
    // Without logging the button keeps its hint visible and does nothing.
    TBStartLog->setEnabled(loggingAvailable_ ? c.logEnabled : true);
    if (loggingAvailable_) {
        {
            const QSignalBlocker block(TBStartLog);
            TBStartLog->setChecked(c.logDown);
        }
        TBStartLog->setIcon(QIcon(ToolBarImage(c.logImage)));
        TBStartLog->setToolTip(FromBytes(c.logHint));
    }
    rgUNIT->setEnabled(c.unitEnabled);
    cbCOMBR->setEnabled(c.rateApplies);
    cbCOMBR->setToolTip(c.rateApplies ? QString()
                                      : QStringLiteral("Not applicable: a network source's rate is set where the "
                                                       "receiver is attached"));
    {
        const QSignalBlocker block(ckNoCK);
        ckNoCK->setChecked(c.noChecksumChecked);
    }

    Panel7->setEnabled(c.commandPanelEnabled);
    Panel7->setVisible(c.commandPanelVisible);
    cbCOMMAND->setEnabled(c.commandBoxEnabled);
    QPalette box = cbCOMMAND->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        box.setColor(group, QPalette::Base, ToQColor(c.commandBoxColor));
    cbCOMMAND->setPalette(box);
    btnCMDSend->setEnabled(c.sendEnabled);
    QPalette label = Label3DBorder1->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        label.setColor(group, QPalette::Window, ToQColor(c.commandLabelColor));
    Label3DBorder1->setPalette(label);

    for (QWidget* w : {static_cast<QWidget*>(Button6), static_cast<QWidget*>(Button8), static_cast<QWidget*>(SEFM)}) {
        w->setEnabled(c.fmTuningEnabled);
        w->setVisible(c.fmTuningVisible);
    }
    Panel13->setVisible(c.tmcPanelVisible);
    Panel22->setVisible(c.tmcInfoVisible);
    // The tuning group takes the right part of the command box's room.
    cbCOMMAND->setGeometry(76, 6, c.tmcInfoVisible ? 297 : 657, 22);
    btnCMDSend->move(c.tmcInfoVisible ? 380 : 740, btnCMDSend->y());

    if (lbxNMEA) {
        lbxNMEA->setEnabled(c.listingEnabled);
        lbxNMEA->setLoadLogVisible(c.loadLogVisible);
    }
}

void TFrmTarvos::showPorts(const std::vector<std::string>& ports, int selected)
{
    const QSignalBlocker block(cbGPSCOM);
    QStringList items;
    for (const auto& p : ports)
        items << FromBytes(p);
    QStringList current;
    for (int i = 0; i < cbGPSCOM->count(); ++i)
        current << cbGPSCOM->itemText(i);
    if (items != current) {
        cbGPSCOM->clear();
        cbGPSCOM->addItems(items);
    }
    cbGPSCOM->setCurrentIndex(selected);
}

void TFrmTarvos::showBaud(int selected)
{
    const QSignalBlocker block(cbCOMBR);
    cbCOMBR->setCurrentIndex(selected);
}

void TFrmTarvos::showCommandBox(const std::string& text, const std::vector<std::string>& history)
{
    const QSignalBlocker block(cbCOMMAND);
    QStringList items;
    for (const auto& h : history)
        items << FromBytes(h);
    QStringList current;
    for (int i = 0; i < cbCOMMAND->count(); ++i)
        current << cbCOMMAND->itemText(i);
    if (items != current) {
        cbCOMMAND->clear();
        cbCOMMAND->addItems(items);
    }
    cbCOMMAND->setEditText(FromBytes(text));
}

void TFrmTarvos::focusCommandBox() { cbCOMMAND->setFocus(Qt::OtherFocusReason); }

void TFrmTarvos::setQcPanelVisible(bool visible)
{
    plQC->setVisible(visible);
    ckAutoConnect->setChecked(visible);
}

bool TFrmTarvos::qcPanelVisible() const { return !plQC->isHidden(); }

void TFrmTarvos::openAgpsDialog()
{
    if (!fmEPO_) {
        fmEPO_ = new TfmEPO(core_->agps(), this);
        core_->agps().setView(fmEPO_);
    }
    fmEPO_->showOver(*this);
}

void TFrmTarvos::openUrl(const std::string& url) { QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); }

void TFrmTarvos::listingChanged()
{
    if (lbxNMEA)
        lbxNMEA->listingChanged();
}

void TFrmTarvos::selectLastListingLine()
{
    if (lbxNMEA)
        lbxNMEA->selectLastLine();
}

int TFrmTarvos::unitIndex() const { return core_->displays().navigation().UnitIndex(); }

void TFrmTarvos::showNavigation(const NavigationReadouts& readouts) { plNaviInfo->showReadouts(readouts); }

void TFrmTarvos::showUnit(int unitIndex)
{
    if (auto* button = unitButtons_->button(unitIndex); button && !button->isChecked()) {
        const QSignalBlocker block(unitButtons_);
        button->setChecked(true);
    }
    instrument_->showUnit(unitIndex);
}

void TFrmTarvos::showSpeedChart(const SpeedChartValues& chart) { plNaviInfo->showSpeedChart(chart); }

void TFrmTarvos::showSatelliteChart(const SatelliteChartValues& chart) { satellites_->showValues(chart); }

void TFrmTarvos::showSkyPlot(const SkyPlotValues& sky) { skyPlot_->setValues(sky); }

void TFrmTarvos::showMeter(const MeterValues& meter) { instrument_->showMeter(meter); }

void TFrmTarvos::copyToClipboard(const std::string& text)
{
    if (auto* clipboard = QGuiApplication::clipboard())
        clipboard->setText(FromBytes(text));
}

// ---------------------------------------------------------------------------
// Identification

void TFrmTarvos::applyFamilyLayout(const FamilyLayout& layout)
{
    TBTP->setVisible(layout.agpsButtonVisible);
    Panel9->setVisible(layout.instrumentsVisible);
    plNaviInfo->setVisible(layout.navigationPanelVisible);
    Panel13->setFixedHeight(layout.tmcPanelHeight);
    Panel13->setVisible(layout.tmcPanelVisible);
    if (layout.tmcPanelVisible) {
        // The spectrum's axes for the plot's width.
        Panel2->layout()->activate();
        Panel13->layout()->activate();
        fmMonitor_->layout()->activate();
        fmMonitor_->plot()->setAxes(FmPlotAxesForWidth(fmMonitor_->plot()->width()));
    }
    placeTopBar();
    setWindowSize(layout.windowHeight, false);
}

void TFrmTarvos::setWindowSize(int height, bool creating)
{
    // The receiver's default size is the least the window takes; a screen
    // lower than that (a 1920 x 1080 screen at twice the scale is 960 x 540)
    // lowers it to what the screen has room for, the panel under the
    // instruments giving up the height.
    const int width = WindowWidth;
    const QScreen* screen = this->screen();
    if (screen && screen->availableGeometry().height() < height) {
        height = std::max(screen->availableGeometry().height() - 42, MinimumWindowHeight);
        move(x(), 3);
    }
    setMinimumSize(width, height);
    // The window takes the receiver's height unless the user has sized it.
    const bool userSized = isMaximized() || isFullScreen() || size() != familySize_;
    if (creating || !userSized)
        resize(width, height);
    familySize_ = QSize(width, height);
    baseHeight_ = height;
    shareExtraSpace();
}

void TFrmTarvos::shareExtraSpace()
{
    if (!Panel9)
        return;
    placeTopBar();
    // Half of the height beyond the default goes to the instrument row, the
    // rest to the listing and the navigation panel; the sky plot stays a
    // square as high as its row, the chart takes the width that is left.
    const int extra = std::max(0, height() - baseHeight_);
    const int rowHeight = 215 + extra / 2;
    if (Panel9->height() != rowHeight || Panel9->minimumHeight() != rowHeight)
        Panel9->setFixedHeight(rowHeight);
    if (Panel6->width() != rowHeight + 2)
        Panel6->setFixedWidth(rowHeight + 2);
    // The speed instrument grows with the row's height, keeping its shape.
    const QSize meter = SpeedInstrument::BaseSize;
    const int meterWidth = static_cast<int>((rowHeight - 2) * static_cast<qint64>(meter.width()) / meter.height());
    const int panel3Width = std::max(meter.width(), meterWidth) + 2;
    if (Panel3->width() != panel3Width || Panel3->minimumWidth() != panel3Width)
        Panel3->setFixedWidth(panel3Width);
}

void TFrmTarvos::suspendWindow()
{
    setMinimumSize(WindowWidth, 550);
    resize(WindowWidth, 550);
    statusBar()->hide();
    lbxNMEA->setContextMenuPolicy(Qt::NoContextMenu);
}

void TFrmTarvos::endSuspension() { lbxNMEA->setContextMenuPolicy(Qt::DefaultContextMenu); }

void TFrmTarvos::setStatusBarVisible(bool visible) { statusBar()->setVisible(visible); }

QcInputs TFrmTarvos::qcInputs() const
{
    QcInputs in;
    in.panelVisible = qcPanelVisible();
    in.checkVersion = ckChkVer->isChecked();
    in.expectedVersion = ToBytes(edFwVer->text());
    in.autoConnect = ckAutoConnect->isChecked();
    return in;
}

void TFrmTarvos::showQcVersion(const std::string& version) { lblFwVer->setText(FromBytes(version)); }

void TFrmTarvos::showQcVerdict(QcVerdict verdict)
{
    QPalette pal = lblPassFail->palette();
    if (verdict == QcVerdict::Pass) {
        lblPassFail->setText(QStringLiteral("  Pass !"));
        pal.setColor(QPalette::WindowText, Qt::blue);
        pal.setColor(QPalette::Window, QColor(128, 191, 255));
    } else {
        lblPassFail->setText(QStringLiteral("  Fail !"));
        pal.setColor(QPalette::WindowText, Qt::white);
        pal.setColor(QPalette::Window, QColor(198, 0, 0));
    }
    lblPassFail->setPalette(pal);
    lblPassFail->show();
}

void TFrmTarvos::showFmMonitor(const FmMonitorValues& values) { fmMonitor_->showValues(values); }

void TFrmTarvos::setMotionWindowVisible(bool visible)
{
    if (visible) {
        frmGS_->followMainWindow();
        frmGS_->show();
    } else {
        frmGS_->hide();
    }
}

void TFrmTarvos::showMotionInfo(const MotionInfoValues& info) { frmGS_->showInfo(info); }

void TFrmTarvos::showAccelerationCharts(const AccelerationHistory& history) { frmGS_->showCharts(history); }

void TFrmTarvos::showAttitude(const std::array<std::array<float, 4>, 4>& model) { frmGS_->showAttitude(model); }

void TFrmTarvos::showUsbInfo(const std::vector<std::string>& lines) { infoUsb_->showLines(lines); }

void TFrmTarvos::bringToFront()
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void TFrmTarvos::clearQcPanel()
{
    if (!qcPanelVisible())
        return;
    lblFwVer->clear();
    lblPassFail->hide();
}

} // namespace tarvos
