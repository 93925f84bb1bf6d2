/*
 * Builds the FM monitor's widgets and paints its spectrum. FmMonitorPanel lays out the status
 * labels and the tuning tool bar beside an FmSpectrumPlot, and passes each FmMonitorValues to
 * both. A label is set only when its text changes, and the plot repaints only when its stations or
 * marker change. FmSpectrumPlot keeps a QChart only for its background, grid and axis labels. The
 * station lines and the marker are painted in drawForeground, placed by toPixel from the axes last
 * given to setAxes. FmSpinBox accepts up to nine typed digits and reports Enter through
 * enterPressed in place of the spin box's own handling.
 */
#include "instruments/fm_monitor_view.h"

#include "instruments/instrument_images.h"
#include "views/qt_values.h"

#include <QGraphicsLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>

#include <cmath>

namespace tarvos {

namespace {

const QColor PlotField = ToQColor(FmPlotField);

// Creates a label owned by parent and named for lookup by object name. The font is set in pixels
// rather than points, so its height does not follow the screen's DPI. The disabled colour greys a
// label out when it is disabled, which showValues uses for the channel name.
QLabel* NewLabel(QWidget* parent, const char* name, const QString& text, int pixelSize, QColor colour, bool bold = false)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    pal.setColor(QPalette::Disabled, QPalette::WindowText, QColor(110, 110, 110));
    l->setPalette(pal);
    return l;
}

// Replaces the axis's labels with ticks evenly spaced ones from min to max, both ends included. A
// ticks value below 2 still gives one step, so both ends are labelled. Example: min 87.5, max 108
// and ticks 5 give steps 4 and labels at 87.5, 92.625, 97.75, 102.875 and 108.
void SetAxisTicks(QCategoryAxis* axis, double min, double max, int ticks)
{
    // categoriesLabels returns a list by value, so removing entries does not disturb the loop.
    // Without this, each call would add to the old labels.
    for (const QString& label : axis->categoriesLabels())
        axis->remove(label);
    axis->setRange(min, max);
    // With labels placed on their values, each category ends at its tick. The start value is set
    // to min so that the first band begins at the axis's lower end.
    axis->setStartValue(min);
    const int steps = std::max(1, ticks - 1);
    for (int i = 0; i <= steps; ++i) {
        const double v = min + (max - min) * i / steps;
        axis->append(QString::fromStdString(FmAxisLabel(v)), v);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Spectrum

FmSpectrumPlot::FmSpectrumPlot(QWidget* parent) : QChartView(parent)
{
    setObjectName(QStringLiteral("sp_FMPlot"));
    // The chart stays static, with no legend, no animation and fixed margins. The values are
    // painted in drawForeground rather than added as series.
    chart_ = new QChart;
    chart_->legend()->hide();
    chart_->setBackgroundBrush(ToQColor(FmPlotBackground));
    chart_->setBackgroundRoundness(0);
    chart_->setPlotAreaBackgroundBrush(PlotField);
    chart_->setPlotAreaBackgroundVisible(true);
    chart_->setMargins(QMargins(2, 10, 6, 0));
    chart_->layout()->setContentsMargins(0, 0, 0, 0);
    chart_->setAnimationOptions(QChart::NoAnimation);

    bottom_ = new QCategoryAxis;
    left_ = new QCategoryAxis;
    // Both axes share their pen, label colour and label settings; only their grid colours differ.
    for (QCategoryAxis* axis : {bottom_, left_}) {
        axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        axis->setLinePen(QPen(ToQColor(FmAxisLine), 1));
        axis->setLabelsColor(ToQColor(FmAxisLine));
        // The frequencies stand whole under their ticks.
        axis->setTruncateLabels(false);
        chart_->addAxis(axis, axis == bottom_ ? Qt::AlignBottom : Qt::AlignLeft);
    }
    bottom_->setGridLinePen(QPen(ToQColor(FmBottomGrid), 1));
    left_->setGridLinePen(QPen(ToQColor(FmLeftGrid), 1));
    // The axes belong to a series; the stations and the marker are drawn over the chart.
    auto* anchor = new QLineSeries;
    // The anchor has no points and no pen, so it draws nothing itself.
    anchor->setPen(Qt::NoPen);
    chart_->addSeries(anchor);
    anchor->attachAxis(bottom_);
    anchor->attachAxis(left_);

    // The view came with a chart of its own; setting ours hands that one
    // back to us, and nothing else would delete it.
    QChart* own = chart();
    setChart(chart_);
    delete own;
    setRenderHint(QPainter::Antialiasing, false);
    // The plot only displays. It has no zoom and no selection, and mouse events pass through to
    // the widgets beneath it.
    setInteractive(false);
    setRubberBand(QChartView::NoRubberBand);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFrameStyle(QFrame::NoFrame);
    // Default-constructed axes give toPixel a range before any caller sets its own.
    setAxes(FmPlotAxes{});
}

void FmSpectrumPlot::setAxes(const FmPlotAxes& axes)
{
    // toPixel maps by this copy rather than by the chart's axes, so the ticks and the drawn lines
    // stay in step only because both are set here. The font size is in points. The viewport
    // repaints so the foreground follows the new scale.
    axes_ = axes;
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(axes.fontSize);
    bottom_->setLabelsFont(font);
    left_->setLabelsFont(font);
    SetAxisTicks(bottom_, axes.bottomMin, axes.bottomMax, axes.bottomTicks);
    SetAxisTicks(left_, axes.leftMin, axes.leftMax, axes.leftTicks);
    viewport()->update();
}

void FmSpectrumPlot::showValues(const FmMonitorValues& values)
{
    // Floats are compared exactly, so any change repaints, while a run of identical updates costs
    // no painting.
    if (spectrum_ == values.spectrum && markerMHz_ == values.markerMHz && markerRssi_ == values.markerRssi)
        return;
    spectrum_ = values.spectrum;
    markerMHz_ = values.markerMHz;
    markerRssi_ = values.markerRssi;
    viewport()->update();
}

QPointF FmSpectrumPlot::toPixel(double mhz, double rssi) const
{
    // The mapping is linear within the current plot area. x grows with frequency from the left
    // edge, and y grows upward from the bottom edge because pixel rows grow downward. Example:
    // with 87.5 to 108 MHz over an area 400 wide starting at x 50, 97.75 MHz lands at 50 + 10.25 /
    // 20.5 * 400 = 250. Values beyond the axes land outside the area.
    const QRectF area = chart_->plotArea();
    const double x = area.left() + (mhz - axes_.bottomMin) / (axes_.bottomMax - axes_.bottomMin) * area.width();
    const double y = area.bottom() - (rssi - axes_.leftMin) / (axes_.leftMax - axes_.leftMin) * area.height();
    return {x, y};
}

void FmSpectrumPlot::drawForeground(QPainter* painter, const QRectF& rect)
{
    QChartView::drawForeground(painter, rect);
    // The chart's own foreground comes first. The painter state is saved because the clip, pen and
    // brush change below.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    // Far beyond the plot a point is not drawn (a receiver can report any number).
    const QRectF near = QRectF(viewport()->rect()).adjusted(-50, -50, 50, 50);
    // A point is drawable only when both of its coordinates are finite and it lies within 50
    // pixels of the viewport.
    auto drawable = [&](QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()) && near.contains(p); };

    // The stations, each a line from the base line up to its RSSI.
    const QRectF area = chart_->plotArea();
    // Station lines are cut at the plot area. Clipping is turned off before the marker, so that
    // its triangle in the viewport's top rows is not cut.
    painter->setClipRect(area);
    painter->setPen(QPen(ToQColor(FmSpectrumLine), 1));
    for (const FmPoint& s : spectrum_) {
        const QPointF base = toPixel(s.mhz, 0);
        QPointF top = toPixel(s.mhz, s.rssi);
        // Only the base decides whether a station is drawn. Its top is clamped to the widened
        // band, so a very large RSSI still draws up to the band's edge.
        if (!drawable(base))
            continue;
        top.setY(std::clamp(top.y(), near.top(), near.bottom()));
        painter->drawLine(base, top);
    }
    painter->setClipping(false);

    // The tuned station: a filled triangle at the plot's top and a line.
    const QPointF zero = toPixel(markerMHz_, 0);
    if (drawable(zero)) {
        // The marker's x is rounded to a whole pixel, so the 1-pixel line and the triangle's tip
        // line up sharply with antialiasing off.
        const double x = std::round(zero.x());
        painter->setPen(QPen(ToQColor(FmMarker), 1));
        painter->setBrush(ToQColor(FmMarker));
        // The triangle points down: its base runs at y 1 from x-4 to x+4, and its tip is at y 7.
        const QPointF triangle[3] = {{x - 4, 1}, {x, 7}, {x + 4, 1}};
        painter->drawPolygon(triangle, 3);
        const double top = std::clamp(toPixel(markerMHz_, markerRssi_).y(), near.top(), near.bottom());
        painter->drawLine(QPointF(x, zero.y()), QPointF(x, top));
    }
    painter->restore();
}

// ---------------------------------------------------------------------------
// Status block and tool bar

FmMonitorPanel::FmMonitorPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FmMonitor"));
    // The row holds the status block at a fixed 188 pixels on the left, with the plot taking all
    // the remaining width (stretch 1).
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* block = new QWidget(this);
    block->setObjectName(QStringLiteral("Panel18"));
    block->setFixedWidth(188);
    block->setAutoFillBackground(true);
    QPalette dark = block->palette();
    dark.setColor(QPalette::Window, QColor(20, 20, 28));
    block->setPalette(dark);

    lblFM2 = NewLabel(block, "lblFM2", QStringLiteral("FM:107.77 MHz"), 17, QColor(255, 255, 128), true);
    lblRSSI2 = NewLabel(block, "lblRSSI2", QStringLiteral("RSSI:100 dBuV"), 13, QColor(128, 255, 255), true);
    lblCC2 = NewLabel(block, "lblCC2", QStringLiteral("CC: "), 13, QColor(255, 255, 255), true);
    lblCHNLName2 = NewLabel(block, "lblCHNLName2", QString(), 13, QColor(128, 255, 128), true);
    lblRate2 = NewLabel(block, "lblRate2", QString(), 13, QColor(255, 190, 120), true);
    lblRate2->setToolTip(QStringLiteral("TMC Message Rate : msg/s"));
    lblRate2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblSTC = NewLabel(block, "lblSTC", QString(), 12, QColor(255, 255, 255), true);
    // The seek indicator shows its state by its background colour, so it fills its background. It
    // starts in the stay colour, and showValues switches it between that and the seeking colour.
    lblSTC->setAutoFillBackground(true);
    lblSTC->setAlignment(Qt::AlignCenter);
    lblSTC->setMinimumWidth(44);
    QPalette stc = lblSTC->palette();
    stc.setColor(QPalette::Window, ToQColor(FmStayColour));
    lblSTC->setPalette(stc);

    auto* bar = new QWidget(block);
    bar->setObjectName(QStringLiteral("ToolBar2"));
    auto* buttons = new QHBoxLayout(bar);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(1);
    // Each button takes its green and grey glyphs from TuneIcon. NoFocus means a click leaves
    // keyboard focus where it was.
    auto tool = [&](const char* name, TuneGlyph glyph, const QString& hint) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QLatin1String(name));
        b->setIcon(TuneIcon(glyph));
        b->setIconSize(QSize(16, 16));
        b->setAutoRaise(true);
        b->setToolTip(hint);
        b->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(b);
        return b;
    };
    TBL = tool("TBL", TuneGlyph::SearchDown, QStringLiteral("Search down"));
    TBON = tool("TBON", TuneGlyph::Stay, QStringLiteral("Stay fixed on current frequency, auto tuning off"));
    TBR = tool("TBR", TuneGlyph::SearchUp, QStringLiteral("Search up"));
    // The buttons' clicks come out as the panel's own signals, so callers connect to the panel and
    // not to its buttons.
    connect(TBL, &QToolButton::clicked, this, &FmMonitorPanel::searchDownClicked);
    connect(TBON, &QToolButton::clicked, this, &FmMonitorPanel::stayClicked);
    connect(TBR, &QToolButton::clicked, this, &FmMonitorPanel::searchUpClicked);

    // Row 0 holds the frequency across both columns; row 1 holds RSSI and CC; row 2 holds the
    // channel name and the rate; row 3 holds the seek indicator on the left and the tool bar on
    // the right.
    auto* grid = new QGridLayout(block);
    grid->setContentsMargins(6, 2, 6, 2);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(0);
    grid->addWidget(lblFM2, 0, 0, 1, 2);
    grid->addWidget(lblRSSI2, 1, 0);
    grid->addWidget(lblCC2, 1, 1);
    grid->addWidget(lblCHNLName2, 2, 0);
    grid->addWidget(lblRate2, 2, 1);
    grid->addWidget(lblSTC, 3, 0, Qt::AlignLeft);
    grid->addWidget(bar, 3, 1, Qt::AlignRight);

    sp_FMPlot = new FmSpectrumPlot(this);
    row->addWidget(block);
    row->addWidget(sp_FMPlot, 1);
}

void FmMonitorPanel::showValues(const FmMonitorValues& v)
{
    // A label's text is replaced only when it differs, which spares the label a relayout and
    // repaint on each identical update.
    auto set = [](QLabel* l, const std::string& text) {
        const QString t = FromBytes(text);
        if (l->text() != t)
            l->setText(t);
    };
    set(lblFM2, v.lblFM2);
    set(lblRSSI2, v.lblRSSI2);
    set(lblCC2, v.lblCC2);
    set(lblCHNLName2, v.lblCHNLName2);
    // When disabled, the channel name takes the grey disabled colour that NewLabel set.
    lblCHNLName2->setEnabled(v.channelNameEnabled);
    set(lblRate2, v.lblRate2);
    set(lblSTC, v.lblSTC);
    const QColor stc = ToQColor(v.seeking ? FmSeekingColour : FmStayColour);
    // The palette is replaced only when the colour changes, for the same reason as the texts.
    if (lblSTC->palette().color(QPalette::Window) != stc) {
        QPalette pal = lblSTC->palette();
        pal.setColor(QPalette::Window, stc);
        lblSTC->setPalette(pal);
    }
    // The plot skips its own unchanged values.
    sp_FMPlot->showValues(v);
}

// ---------------------------------------------------------------------------
// Tuning spin edit

FmSpinBox::FmSpinBox(QWidget* parent) : QSpinBox(parent)
{
    setObjectName(QStringLiteral("SEFM"));
    setRange(FmTuneMin, FmTuneMax);
    setSingleStep(FmTuneStep);
    setValue(FmTuneMin);
    // With keyboard tracking off, valueChanged fires only on Enter, on focus loss or on the
    // arrows, not on each typed digit.
    setKeyboardTracking(false);
    // When editing finishes, a number out of range is corrected to the nearest value within it.
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

// Reads the number as typed, before QSpinBox clamps it, so a caller sees 11000 rather than the
// range's maximum. Text that is not a number, such as an empty box, gives the current value
// instead.
std::int64_t FmSpinBox::typedValue() const
{
    bool ok = false;
    const qlonglong typed = cleanText().toLongLong(&ok);
    return ok ? typed : value();
}

// Accepts digits only, up to nine of them, with no check against the range, so numbers beyond it
// can be typed. An empty box is Intermediate so that it can be cleared while editing. Nine digits
// stay below 10^9, which fits an int. A minus sign or a space is Invalid and cannot be typed.
QValidator::State FmSpinBox::validate(QString& input, int& /*pos*/) const
{
    if (input.isEmpty())
        return QValidator::Intermediate;
    if (input.size() > 9)
        return QValidator::Invalid;
    for (const QChar c : input)
        if (!c.isDigit())
            return QValidator::Invalid;
    return QValidator::Acceptable;
}

void FmSpinBox::keyPressEvent(QKeyEvent* event)
{
    // Enter is consumed after emitting enterPressed, so QSpinBox's own Enter handling does not
    // run. All other keys, the arrows included, go to QSpinBox.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit enterPressed();
        event->accept();
        return;
    }
    QSpinBox::keyPressEvent(event);
}

} // namespace tarvos
