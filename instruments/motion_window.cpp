/*
 * Builds and drives the motion-sensor tool window. It is a fixed column with the 3D attitude panel
 * on top and, below it, an information group (three axis labels, an LED column and an intensity
 * gauge) and three acceleration line charts. Callers push values through showInfo, showCharts and
 * showAttitude, and the widgets only display them; the two painted widgets repaint only when their
 * value changes. The attitude viewer is made on first show, and model_ keeps the latest matrix so
 * an attitude given earlier is applied then. The panel can be dragged out as a move drag carrying
 * its object name, and it returns to the top of the column on a double-click or when the window
 * hides.
 */
#include "instruments/motion_window.h"

#include "instruments/attitude_view.h"
#include "instruments/instrument_images.h"
#include "views/listing_dock.h"
#include "views/qt_values.h"

#include <QApplication>
#include <QDrag>
#include <QGraphicsLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

namespace tarvos {

namespace {

const QColor ControlColour(68, 68, 68);
// The frame is fixed at this size; the viewer inside is 4 pixels smaller so that it fits within
// glBox_'s 2-pixel margins.
constexpr int GlPanelSize = 192;
constexpr int InfoHeight = 90;
constexpr int ChartsHeight = 232;
// Indexed by axis 0..2, these give the legend names, the chart object names ("ChartX") and the "X
// : " captions.
const char* const SeriesTitles[3] = {"X", "Y", "Z"};

// Autofill is needed because a child QWidget does not paint its background otherwise; showInfo
// reads this Window colour back to skip repeat fills.
void Fill(QWidget* w, const QColor& colour)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, colour);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

// The label is placed at an absolute position inside parent, with no layout, and parent owns it;
// its text colour is set through the palette.
QLabel* InfoLabel(QWidget* parent, const char* name, const QString& text, QRect at, QColor colour)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(at);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(12);
    f.setBold(true);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    return l;
}

// Hands the new series back through the reference so the window can refill it later; the chart
// owns the series and axes it is given, and the returned view holds the chart.
QChartView* AccelerationChart(QWidget* parent, int axis, QLineSeries*& series)
{
    auto* chart = new QChart;
    chart->setBackgroundBrush(ControlColour);
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(0, 2, 0, 0));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setAnimationOptions(QChart::NoAnimation);
    series = new QLineSeries;
    series->setName(QLatin1String(SeriesTitles[axis]));
    series->setPen(QPen(ToQColor(AccelSeriesColours[axis]), 1.5));
    chart->addSeries(series);

    QFont small(QStringLiteral("Arial"));
    small.setPixelSize(9);
    auto* y = new QValueAxis;
    // The range is fixed rather than following the data; with anchor 0 and interval 1 the labels
    // read -2, -1, 0, 1 and 2.
    y->setRange(-2.5, 2.5);
    y->setTickType(QValueAxis::TicksDynamic);
    y->setTickAnchor(0);
    y->setTickInterval(1);
    y->setLabelFormat(QStringLiteral("%d"));
    y->setLabelsFont(small);
    y->setTruncateLabels(false);
    y->setLabelsColor(QColor(220, 220, 220));
    y->setGridLineColor(QColor(100, 100, 100));
    y->setLinePenColor(QColor(140, 140, 140));
    auto* x = new QValueAxis;
    // Matches showCharts, which plots sample i at x = i; with two ticks and no labels, only the
    // ends are marked.
    x->setRange(0, AccelerationHistory::Samples);
    x->setLabelsVisible(false);
    x->setTickCount(2);
    x->setGridLineVisible(false);
    x->setLinePenColor(QColor(140, 140, 140));
    chart->addAxis(y, Qt::AlignLeft);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    series->attachAxis(y);

    QLegend* legend = chart->legend();
    legend->setAlignment(Qt::AlignRight);
    legend->setFont(small);
    legend->setLabelColor(Qt::white);

    auto* view = new QChartView(chart, parent);
    view->setObjectName(QStringLiteral("Chart%1").arg(QLatin1String(SeriesTitles[axis])));
    view->setFrameStyle(QFrame::NoFrame);
    // Non-interactive with no rubber band, so clicks and drags on a chart never zoom it.
    view->setInteractive(false);
    view->setRubberBand(QChartView::NoRubberBand);
    view->setRenderHint(QPainter::Antialiasing, true);
    view->setBackgroundBrush(ControlColour);
    return view;
}

} // namespace

// ---------------------------------------------------------------------------
// LEDs and gauge

LedColumn::LedColumn(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("imgMSLED_V"));
    setFixedSize(LedCell, 3 * LedCell);
}

// Only a changed pattern schedules a repaint; bits above bit 2 are stored but never drawn.
void LedColumn::setLeds(std::uint8_t bits)
{
    if (bits == bits_)
        return;
    bits_ = bits;
    update();
}

void LedColumn::paintEvent(QPaintEvent*)
{
    // Loaded once for every LedColumn, on the first paint.
    static const QPixmap strip = LedStrip();
    QPainter p(this);
    for (int i = 0; i < 3; ++i) {
        // Bit i picks the cell for row i: an on LED copies the strip part at LedOnLeft, an off LED
        // the part at 0.
        const bool on = (bits_ >> i) & 1;
        // The source is in the strip's own pixels, the target in the window's.
        const qreal dpr = strip.devicePixelRatio();
        p.drawPixmap(QRectF(0, LedCell * i, LedCell, LedCell), strip,
                     QRectF((on ? LedOnLeft : 0) * dpr, 0, LedCell * dpr, LedCell * dpr));
    }
}

IntensityGauge::IntensityGauge(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("imgINTBase"));
    setFixedSize(GaugeWidth, IntensityGaugeHeight);
}

void IntensityGauge::setMaskHeight(int height)
{
    // For example, 500 becomes IntensityGaugeHeight and -3 becomes 0. mask_ starts at full height,
    // so the gauge is fully covered until showInfo sets it.
    height = std::clamp(height, 0, IntensityGaugeHeight);
    if (height == mask_)
        return;
    mask_ = height;
    update();
}

void IntensityGauge::paintEvent(QPaintEvent*)
{
    static const QPixmap base = IntensityGaugeBase();
    QPainter p(this);
    p.drawPixmap(0, 0, base);
    // imgINTMask: the colour of the intensity label's background.
    p.fillRect(QRect(0, 0, GaugeWidth, mask_), ControlColour);
}

// ---------------------------------------------------------------------------
// The window

TfrmGS::TfrmGS(QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), mainWindow_(mainWindow)
{
    setObjectName(QStringLiteral("frmGS"));
    setWindowTitle(QStringLiteral("CMS"));
    setFixedSize(WindowWidth, WindowHeight);
    Fill(this, ControlColour);

    auto* panel6 = new QWidget(this);
    panel6->setObjectName(QStringLiteral("Panel6"));
    panel6->setGeometry(0, 0, 194, WindowHeight);
    auto* column = new QVBoxLayout(panel6);
    // Kept so that returnGlPanel can find Panel6 as the parent and re-insert plGL at index 0.
    column_ = column;
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    // The 3D view; the NMEA listing takes it in when it is dragged there.
    auto* gl = new QFrame(panel6);
    gl->setObjectName(QStringLiteral("plGL"));
    gl->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    gl->setLineWidth(2);
    gl->setFixedSize(GlPanelSize, GlPanelSize);
    gl->setToolTip(QStringLiteral(" Attitude "));
    Fill(gl, Qt::black);
    // plGL is a QPointer, so a panel destroyed while it sits in another window reads as null, and
    // returnGlPanel then does nothing.
    plGL = gl;
    // Through this filter eventFilter sees the presses, moves and double-clicks that start a drag
    // or bring the panel back.
    gl->installEventFilter(this);
    glBox_ = new QVBoxLayout(gl);
    glBox_->setContentsMargins(2, 2, 2, 2);
    // The 3D view itself is made when the window is first shown: asking
    // whether OpenGL works loads the display's graphics driver, which a
    // session that never shows this window should not carry.
    column->addWidget(gl);

    // plCTL: the information panel and the charts.
    auto* ctl = new QWidget(panel6);
    ctl->setObjectName(QStringLiteral("plCTL"));
    Fill(ctl, ControlColour);
    auto* ctlColumn = new QVBoxLayout(ctl);
    ctlColumn->setContentsMargins(0, 0, 0, 0);
    ctlColumn->setSpacing(0);

    grpInfo = new QGroupBox(QStringLiteral(" Information Panel "), ctl);
    grpInfo->setObjectName(QStringLiteral("grpInfo"));
    grpInfo->setFixedHeight(InfoHeight);
    // This is only the starting colour; showInfo replaces it with info.panelColour.
    Fill(grpInfo, ToQColor(MotionPanelColour));
    QPalette captions = grpInfo->palette();
    captions.setColor(QPalette::WindowText, QColor(230, 230, 230));
    grpInfo->setPalette(captions);
    const char* const axisNames[3] = {"lblMS_X", "lblMS_Y", "lblMS_Z"};
    const char* const valueNames[3] = {"lblGS_X", "lblGS_Y", "lblGS_Z"};
    for (int i = 0; i < 3; ++i) {
        // The rows are 22 pixels apart: y is 18, 40 and 62.
        const int y = 18 + 22 * i;
        InfoLabel(grpInfo, axisNames[i], QStringLiteral("%1 : ").arg(QLatin1String(SeriesTitles[i])), QRect(6, y, 24, 18),
                  QColor(230, 230, 230));
        // Only the value labels are kept; grpInfo owns the caption labels, and they never change.
        valueLabels_[static_cast<std::size_t>(i)] =
            InfoLabel(grpInfo, valueNames[i], QString(), QRect(26, y, 86, 18), ToQColor(AccelPositiveColour));
    }
    imgMSLED_V = new LedColumn(grpInfo);
    imgMSLED_V->move(116, 16);
    gauge_ = new IntensityGauge(grpInfo);
    gauge_->move(150, 14);
    lblINT = InfoLabel(grpInfo, "lblINT", QString(), QRect(120, 68, 72, 18), QColor(255, 255, 160));
    lblINT->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ctlColumn->addWidget(grpInfo);

    auto* plots = new QWidget(ctl);
    plots->setObjectName(QStringLiteral("plGSXYZ"));
    plots->setFixedHeight(ChartsHeight);
    auto* chartColumn = new QVBoxLayout(plots);
    chartColumn->setContentsMargins(0, 0, 0, 0);
    chartColumn->setSpacing(0);
    for (int i = 0; i < 3; ++i) {
        auto*& series = series_[static_cast<std::size_t>(i)];
        QChartView* chart = AccelerationChart(plots, i, series);
        // The first two charts get 232 / 3 = 77 pixels and the third gets the rest, 232 - 154 =
        // 78, so the three fill ChartsHeight exactly.
        chart->setFixedHeight(i < 2 ? ChartsHeight / 3 : ChartsHeight - 2 * (ChartsHeight / 3));
        charts_[static_cast<std::size_t>(i)] = chart;
        chartColumn->addWidget(chart);
    }
    ctlColumn->addWidget(plots);
    ctlColumn->addStretch(1);
    column->addWidget(ctl, 1);
}

void TfrmGS::followMainWindow()
{
    // The frame geometry includes the main window's border and title bar, so x + width is its
    // outer right edge.
    const QRect main = mainWindow_->frameGeometry();
    move(main.x() + main.width(), main.y() + TopOffset);
}

void TfrmGS::showInfo(const MotionInfoValues& info)
{
    const QColor panel = ToQColor(info.panelColour);
    // The panel is refilled only when its colour changes, not on every update.
    if (grpInfo->palette().color(QPalette::Window) != panel)
        Fill(grpInfo, panel);
    for (std::size_t i = 0; i < 3; ++i) {
        QLabel* l = valueLabels_[i];
        l->setText(FromBytes(info.axisText[i]));
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, ToQColor(info.axisColour[i]));
        l->setPalette(pal);
    }
    lblINT->setText(FromBytes(info.intensityText));
    gauge_->setMaskHeight(info.maskHeight);
    imgMSLED_V->setLeds(info.leds);
}

void TfrmGS::showCharts(const AccelerationHistory& history)
{
    for (std::size_t axis = 0; axis < 3; ++axis) {
        QList<QPointF> points;
        // Each call replaces the whole series; sample i goes to x = i, so a full history spans
        // 0..Samples-1 on the fixed x axis.
        points.reserve(static_cast<qsizetype>(history.series[axis].size()));
        for (std::size_t i = 0; i < history.series[axis].size(); ++i)
            points.append(QPointF(static_cast<double>(i), history.series[axis][i]));
        series_[axis]->replace(points);
    }
}

void TfrmGS::setVisible(bool visible)
{
    // Before the native window exists, so it is made for OpenGL from the start.
    if (visible)
        ensureViewer();
    else
        returnGlPanel();
    // The viewer is made before the base class creates the native window, and a panel in another
    // window is brought back before this window hides.
    QWidget::setVisible(visible);
}

void TfrmGS::returnGlPanel()
{
    // Nothing is done if the panel is gone or already in this window; a panel docked elsewhere has
    // another top-level window.
    if (!plGL || plGL->window() == this)
        return;
    // Taken from the listing's layout as it changes parent.
    plGL->setParent(column_->parentWidget());
    // Index 0 puts the panel back above plCTL, in the order the constructor built.
    column_->insertWidget(0, plGL);
    plGL->show();
}

void TfrmGS::ensureViewer()
{
    // viewerMade_ is set even without OpenGL, so Available() is asked once and the fallback label
    // is made once.
    if (viewerMade_)
        return;
    viewerMade_ = true;
    QWidget* viewer = nullptr;
    if (AttitudeView::Available()) {
        GLSceneViewer1 = new AttitudeView(plGL);
        // Applies any attitude that showAttitude stored before the viewer existed.
        GLSceneViewer1->setModelMatrix(model_);
        viewer = GLSceneViewer1;
    } else {
        auto* none = new QLabel(QStringLiteral(" Attitude \n(no OpenGL on this display)"), plGL);
        none->setAlignment(Qt::AlignCenter);
        none->setStyleSheet(QStringLiteral("color: #888; background: black;"));
        viewer = none;
    }
    viewer->setFixedSize(GlPanelSize - 4, GlPanelSize - 4);
    // The viewer covers the frame and receives mouse events itself, so it needs the same filter.
    viewer->installEventFilter(this);
    glBox_->addWidget(viewer);
}

void TfrmGS::showAttitude(const Matrix4& model)
{
    // Always stored, so that ensureViewer can apply it when the viewer is made later.
    model_ = model;
    if (GLSceneViewer1)
        GLSceneViewer1->setModelMatrix(model);
}

bool TfrmGS::eventFilter(QObject* watched, QEvent* event)
{
    // Dragging the 3D view offers its panel to the NMEA listing; a
    // double-click on it there brings it back.
    if (event->type() == QEvent::MouseButtonDblClick && plGL && plGL->window() != this) {
        returnGlPanel();
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Only a left press arms a drag; positions are in the watched widget's coordinates.
        pressed_ = mouse->button() == Qt::LeftButton;
        pressAt_ = mouse->position().toPoint();
    } else if (event->type() == QEvent::MouseButtonRelease) {
        pressed_ = false;
    } else if (event->type() == QEvent::MouseMove && pressed_ && plGL->window() == this) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Measured as a Manhattan length: with a drag distance of 10, a move of 6 right and 4 down
        // starts the drag.
        if ((mouse->position().toPoint() - pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
            // Cleared before exec, which runs its own event loop, so later moves cannot start a
            // second drag.
            pressed_ = false;
            auto* drag = new QDrag(plGL);
            auto* mime = new QMimeData;
            // The payload is only the panel's object name under DockPanelMimeType; the drop target
            // decides what to do with it.
            mime->setData(QLatin1String(DockPanelMimeType), plGL->objectName().toUtf8());
            drag->setMimeData(mime);
            drag->setPixmap(plGL->grab().scaled(64, 64, Qt::KeepAspectRatio));
            drag->exec(Qt::MoveAction);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tarvos
