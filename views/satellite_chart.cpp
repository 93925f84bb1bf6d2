/*
 * Draws the satellite panel from the values it is handed: a signal chart with a cached background
 * of axes and grid lines and bars cut from a twelve-band colour scale, a four-row grid of
 * per-satellite cells under it, and a panel that stacks both in a content widget scrolled sideways
 * inside a clipping viewport. SatellitePanel::showValues takes one SatelliteChartValues, re-lays
 * out the widgets only when its column layout changed, and passes the same values to the chart and
 * the grid, which repaint only when the values differ from what they hold. Chart heights are
 * worked in the default chart's pixels, counted from ChartBaseline, and pass through mapY for any
 * other widget height. Columns come either from the fixed per-count table (layout.defaultGeometry)
 * or from the layout's own spans, and in the latter case the grid places its cells under the
 * chart's slots. room() and roomChanged tell the caller how wide the field can be without
 * scrolling.
 */
#include "views/satellite_chart.h"
#include "views/qt_values.h"

#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

#include <array>

namespace tarvos {

namespace {


// One step of the colour scale; Bands must stay in rising order of top, since BarBandColour takes
// the first band whose top is at or above the height.
struct Band {
    int top;   // highest height of the band, counted from the baseline
    Rgb colour;
};
constexpr std::array<Band, 12> Bands = {{
    {10, {168, 0, 0}},
    {21, {254, 45, 45}},
    {32, {254, 124, 128}},
    {43, {254, 153, 102}},
    {54, {254, 204, 102}},
    {64, {254, 254, 0}},
    {75, {254, 254, 153}},
    {86, {204, 254, 254}},
    {97, {102, 254, 254}},
    {107, {0, 204, 254}},
    {118, {0, 102, 254}},
    {130, {0, 0, 254}},
}};

const QColor GridCaptionBackground(192, 192, 192);
const QColor ColumnFont(0, 128, 0);        // satellite columns' text
const QColor AzimuthFont(255, 255, 185);
const QColor AxisText(220, 220, 220);
// The cap over a band's bar, so bars side by side tell their band apart
// without relying on position alone.
const std::array<QColor, SignalBandCount> BandCap = {QColor(255, 255, 255), QColor(255, 170, 0), QColor(255, 0, 255)};

// Sized in pixels, not points, so the captions keep their place in the fixed pixel layout whatever
// the screen's font scaling.
QFont ArialPixels(int pixels, bool bold = false)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace

// Heights above 130 take the last band and heights of 0 or less take the first; for example a
// height of 50 passes the bands topped 10, 21, 32 and 43 and gets the colour of the band topped
// 54.
QColor BarBandColour(int height)
{
    for (const Band& b : Bands)
        if (height <= b.top)
            return ToQColor(b.colour);
    return ToQColor(Bands.back().colour);
}

const QPixmap& BarPicture()
{
    // Built on the first call only and kept for the program's life; the lambda runs once under
    // C++'s static initialisation.
    static const QPixmap picture = [] {
        QImage image(13, BarPictureHeight, QImage::Format_RGB32);
        for (int row = 0; row < BarPictureHeight; ++row) {
            // Row 0 is the top: the greatest height.
            const QRgb colour = BarBandColour(BarPictureHeight - row).rgb();
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, row, colour);
        }
        return QPixmap::fromImage(image);
    }();
    return picture;
}

// ---------------------------------------------------------------------------

SatelliteSignalChart::SatelliteSignalChart(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sp_GPSSI"));
    setMinimumSize(ChartWidth, 60);
    resize(ChartWidth, ChartHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int SatelliteSignalChart::AxisY(double cn0) { return ChartBaseline - static_cast<int>(cn0 * 129.0 / 60.0 + 0.5); }

int SatelliteSignalChart::mapY(int y) const
{
    // The drawing's heights are those of the default chart (baseline 135,
    // 60 dB-Hz at 6); a taller or lower chart stretches them between the
    // same margins.
    if (height() == ChartHeight)
        return y;
    // Maps the baseline to height() - 4 and the 60 dB-Hz line to 6: for a height of 259, k is 249
    // / 129, and the baseline's y lands at 255.
    const double k = (height() - 10) / 129.0;
    return static_cast<int>(std::lround((height() - 4) - (ChartBaseline - y) * k));
}

void SatelliteSignalChart::setValues(const SatelliteChartValues& values)
{
    // Unchanged values cost no repaint, so the caller may hand the same values every drain.
    if (values == values_)
        return;
    values_ = values;
    update();
}

// Dropping the frame makes the next paint rebuild it at the new size.
void SatelliteSignalChart::resizeEvent(QResizeEvent*) { frame_ = QPixmap(); }

void SatelliteSignalChart::paintEvent(QPaintEvent*)
{
    // With no channel count known yet, the chart still shows twelve empty slots.
    const int channels = values_.channelCount > 0 ? values_.channelCount : 12;
    const qreal dpr = devicePixelRatioF();
    // The frame also depends on the device pixel ratio, so moving to a screen of another scale
    // rebuilds it instead of stretching a blurred copy.
    if (frame_.isNull() || frameChannels_ != channels || !(frameLayout_ == values_.layout) ||
        frame_.devicePixelRatio() != dpr) {
        // Axes, grid lines and captions: drawn once per size, scale and
        // column layout, at the screen's own resolution.
        frame_ = QPixmap(size() * dpr);
        // The pixmap has size() * dpr device pixels but is painted in logical coordinates, so the
        // same drawing code serves any scale.
        frame_.setDevicePixelRatio(dpr);
        frame_.fill(ToQColor(SatellitePanelColour));
        QPainter f(&frame_);
        f.setFont(ArialPixels(9));
        f.setPen(QColor(120, 60, 120));
        const ChartColumns& layout = values_.layout;
        const int fieldRight = ChartFieldLeft + (layout.defaultGeometry ? ChartFieldWidth : layout.fieldWidth);
        for (int k = 0; k <= 12; ++k) {   // 13 ticks: every 5 dB-Hz
            const int y = mapY(AxisY(k * 5));
            f.drawLine(ChartFieldLeft, y, fieldRight, y);
        }
        for (int k = 0; k <= channels; ++k) {   // channels + 1 ticks separate the slots
            const int x = layout.defaultGeometry ? SeparatorX(k + 1, channels)
                                                 : ChartFieldLeft + ColumnSpan(layout, k + 1).first;
            f.drawLine(x, mapY(AxisY(60)), x, mapY(ChartBaseline));
        }
        f.setPen(AxisText);
        // Only even ticks get a number: 0, 10, … 60 dB-Hz, right-aligned 4 pixels short of the
        // field.
        for (int k = 0; k <= 12; k += 2) {
            const int y = mapY(AxisY(k * 5));
            f.drawText(QRect(0, y - 6, ChartFieldLeft - 4, 12), Qt::AlignRight | Qt::AlignVCenter, QString::number(k * 5));
        }
        f.save();
        // y 70 in default coordinates lies midway between the 60 dB-Hz line and the baseline, so
        // the rotated caption centres on the axis.
        f.translate(7, mapY(70));
        f.rotate(-90);
        f.drawText(QRect(-20, -6, 40, 12), Qt::AlignCenter, QStringLiteral("dB-Hz"));
        f.restore();
        f.drawLine(ChartFieldLeft, mapY(ChartBaseline), fieldRight, mapY(ChartBaseline));
        frameChannels_ = channels;
        frameLayout_ = values_.layout;
    }
    // Marks, bars, separators, legend and veil are painted each time over the cached frame, in
    // that order; later ones cover earlier ones.
    QPainter p(this);
    p.drawPixmap(0, 0, frame_);
    // Each satellite's constellation letter at the top of its slot, under
    // the bars (only a bar of 57 dB-Hz or more reaches it).
    if (!values_.marks.empty()) {
        QFont font = ArialPixels(9, true);
        font.setStyleStrategy(QFont::NoAntialias);   // crisp strokes in the constellation's own colour
        p.setFont(font);
        for (const ChartMark& mark : values_.marks) {
            p.setPen(ToQColor(mark.style.colour));
            p.drawText(QRect(mark.x - 6, 2, 12, 10), Qt::AlignCenter, QString(QLatin1Char(mark.style.letter)));
        }
    }
    // Each bar is the bottom part of the colour scale, cut to its height and
    // drawn band by band.
    const int baseline = mapY(ChartBaseline);
    for (const SignalBar& bar : values_.bars) {
        // h is the bar's height in default pixels; a bar whose top is at or below the baseline
        // draws nothing.
        const int h = ChartBaseline - bar.top;
        for (int row = 1; row <= h;) {
            // Heights row..upto share a band's colour.
            const QColor colour = BarBandColour(row);
            int upto = row;
            while (upto < h && BarBandColour(upto + 1) == colour)
                ++upto;
            // Filling one rectangle per run of like-coloured heights keeps a stretched band solid:
            // the next run's bottom is this run's top through the same mapY, so rounding leaves no
            // gap; for h = 25 there are three runs, 1..10, 11..21 and 22..25.
            const int yTop = mapY(ChartBaseline - upto);
            const int yBottom = mapY(ChartBaseline - row + 1);
            p.fillRect(QRect(bar.left, yTop, bar.width, yBottom - yTop), colour);
            row = upto + 1;
        }
        // The 2-pixel cap is drawn only for a band index within BandCap, so other values leave the
        // bar uncapped.
        if (bar.band >= 0 && bar.band < SignalBandCount)
            p.fillRect(QRect(bar.left, mapY(bar.top), bar.width, 2), BandCap[static_cast<std::size_t>(bar.band)]);
    }
    p.setPen(QPen(ToQColor(SeparatorColour), 1));
    for (int x : values_.separators)
        p.drawLine(x, baseline, x, mapY(ChartBaseline - BarPictureHeight));
    paintLegend(p);
    // Painted last, so the veil greys the legend and separators as well.
    if (values_.greyed)
        p.fillRect(rect(), DisconnectedVeil);
}

void SatelliteSignalChart::paintLegend(QPainter& p) const
{
    // Without constellations or bands there is no legend and no box at all.
    if (values_.constellations.empty() && values_.bands.empty())
        return;
    // One line at the top right of the field: each constellation's letter
    // and name in its colour, then each band's cap colour and name.
    const QFont font = ArialPixels(9, true);
    const QFontMetrics metrics(font);
    struct Item {
        QString text;
        QColor colour;
        bool swatch;
    };
    std::vector<Item> items;
    for (const ConstellationStyle& style : values_.constellations)
        items.push_back({QString(QLatin1Char(style.letter)) + QLatin1Char(' ') +
                             QString::fromLatin1(ConstellationName(style.letter)),
                         ToQColor(style.colour), false});
    for (int band : values_.bands)
        items.push_back({QString::fromLatin1(SignalBandLegend[static_cast<std::size_t>(band)]),
                         BandCap[static_cast<std::size_t>(band)], true});
    // The box width is 4 plus, per item, its text advance, 10 more for a swatch, and 8 of spacing;
    // two plain items of 30 pixels and one swatch item of 20 give 4 + 38 + 38 + 38 = 118.
    int boxWidth = 4;
    for (const Item& item : items)
        boxWidth += metrics.horizontalAdvance(item.text) + (item.swatch ? 10 : 0) + 8;
    // At the right of the part of the chart in view (it may be scrolled).
    const QRect shown = visibleRegion().boundingRect();
    // An empty visible region, as when the chart is hidden, falls back to the widget's full width.
    const int right = shown.isEmpty() ? width() : shown.right() + 1;
    const QRect box(right - 6 - boxWidth, 13, boxWidth, 12);
    p.fillRect(box, QColor(20, 0, 20, 200));
    p.setFont(font);
    int x = box.left() + 4;
    for (const Item& item : items) {
        if (item.swatch) {
            p.fillRect(QRect(x, box.top() + 3, 7, 6), item.colour);
            x += 10;
        }
        p.setPen(item.colour);
        const int w = metrics.horizontalAdvance(item.text);
        p.drawText(QRect(x, box.top(), w + 2, box.height()), Qt::AlignLeft | Qt::AlignVCenter, item.text);
        x += w + 8;
    }
}

// Letters not listed give "other"; the returned strings are literals and live for the whole
// program.
const char* ConstellationName(char letter)
{
    switch (letter) {
    case 'G': return "GPS";
    case 'S': return "SBAS";
    case 'R': return "GLONASS";
    case 'E': return "Galileo";
    case 'C': return "BeiDou";
    case 'J': return "QZSS";
    case 'I': return "NavIC";
    default: return "other";
    }
}

// ---------------------------------------------------------------------------

SatelliteGrid::SatelliteGrid(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("xgGPSSI"));
    // Header of 10 pixels plus four rows of 16 gives a fixed height of 74.
    setFixedHeight(HeaderHeight + Rows * RowHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Sizes columns to the default channel count so a paint before the first setValues finds a
    // column for each channel.
    values_.columns.resize(static_cast<std::size_t>(values_.channelCount));
}

void SatelliteGrid::setValues(const SatelliteChartValues& values)
{
    if (values == values_)
        return;
    values_ = values;
    update();
}

QRect SatelliteGrid::cellRect(int column, int row) const
{
    const int n = values_.channelCount;
    // Row -1 is the 10-pixel header at the top; row r starts at 10 + 16r.
    const int top = row < 0 ? 0 : HeaderHeight + row * RowHeight;
    const int h = row < 0 ? HeaderHeight : RowHeight;
    if (!values_.layout.defaultGeometry) {
        // Under the chart's slots (the chart lies one pixel in).
        const int fieldLeft = 1 + ChartFieldLeft;
        if (column == 0)
            return QRect(0, top, fieldLeft, h);
        const auto [left, w] = ColumnSpan(values_.layout, column);
        return QRect(fieldLeft + left, top, w, h);
    }
    int right = width();
    // Default columns are packed against the right edge: with width 200 and two columns of 30,
    // column 2 spans 170..200, column 1 spans 140..170 and column 0 spans 0..140.
    for (int c = n; c > column; --c)
        right -= ColumnSpecFor(n, c).width;
    const int left = column == 0 ? 0 : right - ColumnSpecFor(n, column).width;
    return QRect(left, top, right - left, h);
}

void SatelliteGrid::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ToQColor(SatellitePanelColour));
    const int n = values_.channelCount;
    const bool table = values_.layout.defaultGeometry;
    QFont header(QStringLiteral("Arial"));
    header.setPixelSize(9);
    QFont captions(QStringLiteral("Arial"));
    captions.setBold(true);
    captions.setPixelSize(11);

    // Header row and the captions' column.
    p.setFont(header);
    p.fillRect(QRect(0, 0, width(), HeaderHeight), GridCaptionBackground);
    p.setPen(Qt::black);
    for (int c = 0; c <= n; ++c) {
        const QRect r = cellRect(c, -1);
        p.drawText(r, Qt::AlignCenter, c == 0 ? QString::fromStdString(values_.cornerHeader) : QString::number(c));
    }
    p.setFont(captions);
    static const char* rowCaptions[] = {"C/No", "SV", "Az", "El"};
    for (int row = 0; row < Rows; ++row) {
        const QRect r = cellRect(0, row);
        p.fillRect(r, GridCaptionBackground);
        p.drawText(r.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(rowCaptions[row]));
    }

    // Satellite columns: the panel colour; the C/No and SV cells of a
    // satellite take its state colour; azimuth in light yellow, elevation white.
    for (int c = 1; c <= n && c <= static_cast<int>(values_.columns.size()); ++c) {
        const GridColumn& column = values_.columns[static_cast<std::size_t>(c - 1)];
        QFont font(QStringLiteral("Arial"));
        font.setBold(true);
        font.setPointSize(table ? ColumnSpecFor(n, c).fontSize : FontSizeForSlot(values_.layout.slotWidth));
        p.setFont(font);
        for (int row = 0; row < Rows; ++row) {
            const QRect r = cellRect(c, row);
            QColor text = ColumnFont;
            if (column.satellite && row < 2)
                p.fillRect(r, ToQColor(column.stateColour));
            if (column.satellite && row == 2)
                text = AzimuthFont;
            if (column.satellite && row == 3)
                text = Qt::white;
            if (row == 0 && column.signalCn0.size() > 1) {
                // Each band's C/N0, one above the other in the band's order.
                const int lines = static_cast<int>(column.signalCn0.size());
                // The row's 16 pixels are shared among the bands: three bands give a pitch and
                // font of 5 pixels, two give 8; the font never drops below 5 pixels.
                const int pitch = RowHeight / lines;
                p.setFont(ArialPixels(std::max(5, pitch), true));
                p.setPen(text);
                for (int k = 0; k < lines; ++k)
                    p.drawText(QRect(r.left(), r.top() + k * pitch, r.width() - 2, pitch), Qt::AlignRight | Qt::AlignVCenter,
                               QString::fromStdString(column.signalCn0[static_cast<std::size_t>(k)]));
                // Restores the column's font, which the next rows use.
                p.setFont(font);
                continue;
            }
            // An empty cell leaves the background showing, coloured or not.
            const std::string& cell = column.cells[static_cast<std::size_t>(row)];
            if (cell.empty())
                continue;
            p.setPen(text);
            p.drawText(r.adjusted(0, 0, -2, 0), Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(cell));
        }
    }
    // Cell borders.
    p.setPen(QColor(40, 0, 40));
    for (int c = 0; c <= n; ++c) {
        const QRect r = cellRect(c, -1);
        // One vertical border at the right edge of each column, caption column included.
        p.drawLine(r.right(), 0, r.right(), height());
    }
    for (int row = 0; row <= Rows; ++row)
        p.drawLine(0, HeaderHeight + row * RowHeight - 1, width(), HeaderHeight + row * RowHeight - 1);
    if (values_.greyed)
        p.fillRect(rect(), DisconnectedVeil);
}

// ---------------------------------------------------------------------------

SatellitePanel::SatellitePanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SatellitePanel"));
    setMinimumSize(SatelliteSignalChart::ChartWidth + 2, 140);
    // The viewport clips the content; scrolling moves content_ left by the bar's value inside it.
    viewport_ = new QWidget(this);
    viewport_->setObjectName(QStringLiteral("SatelliteViewport"));
    content_ = new QWidget(viewport_);
    content_->setObjectName(QStringLiteral("SatelliteContent"));
    sp_GPSSI = new SatelliteSignalChart(content_);
    xgGPSSI = new SatelliteGrid(content_);
    // More columns than the panel has room for scroll sideways.
    scroll_ = new QScrollBar(Qt::Horizontal, this);
    scroll_->setObjectName(QStringLiteral("SatelliteScroll"));
    scroll_->hide();
    connect(scroll_, &QScrollBar::valueChanged, this, [this](int value) {
        content_->move(-value, 0);
        // The legend is placed from the chart's visible region, so it must repaint after each
        // scroll.
        sp_GPSSI->update();   // the legend keeps to the part in view
    });

    // The maroon strip, centred over the chart, hidden at start.
    Panel21 = new QWidget(this);
    Panel21->setObjectName(QStringLiteral("Panel21"));
    Panel21->setAutoFillBackground(true);
    QPalette pal = Panel21->palette();
    pal.setColor(QPalette::Window, QColor(128, 0, 0));
    Panel21->setPalette(pal);
    Panel21->resize(300, 24);
    Panel21->hide();
    connect(sp_GPSSI, &SatelliteSignalChart::doubleClicked, this, [this] {
        // Centred over the part of the chart in view, 1 pixel in like the chart; each double-click
        // toggles it and raises it above the content.
        const int visible = std::min(sp_GPSSI->width(), viewport_->width());
        Panel21->move((visible - Panel21->width()) / 2 + 1, sp_GPSSI->y() + (sp_GPSSI->height() - Panel21->height()) / 2);
        Panel21->setVisible(!Panel21->isVisible());
        Panel21->raise();
    });
    // values_ is set before arrange(), which reads its layout.
    SatelliteChartValues empty;
    empty.columns.resize(static_cast<std::size_t>(empty.channelCount));
    values_ = empty;
    sp_GPSSI->setValues(empty);
    xgGPSSI->setValues(empty);
    resize(SatelliteSignalChart::ChartWidth + 2, SatelliteSignalChart::ChartHeight + xgGPSSI->height());
    arrange();
}

// Matches the width arrange() needs: the field fits without scrolling exactly when its width is at
// most room().
int SatellitePanel::room() const { return width() - 2 - ChartFieldLeft - 5; }

void SatellitePanel::showValues(const SatelliteChartValues& values)
{
    // Arranging comes before setValues so the chart and grid get their new sizes before they
    // repaint with the new layout.
    const bool rearrange = !(values.layout == values_.layout);
    values_ = values;
    if (rearrange)
        arrange();
    sp_GPSSI->setValues(values);
    xgGPSSI->setValues(values);
}

void SatellitePanel::resizeEvent(QResizeEvent*)
{
    arrange();
    // Lets the listener choose a column layout for the new field width.
    emit roomChanged(room());
}

void SatellitePanel::wheelEvent(QWheelEvent* event)
{
    // Without a scroll bar the wheel is left to the default handling.
    if (!scroll_->isVisible())
        return QWidget::wheelEvent(event);
    const QPoint delta = event->angleDelta();
    // One wheel notch is 120; horizontal deltas win, and each notch moves three single steps,
    // which is three slot widths, with a forward notch moving left.
    const int steps = (delta.x() != 0 ? delta.x() : delta.y()) / 120;
    scroll_->setValue(scroll_->value() - steps * scroll_->singleStep() * 3);
    event->accept();
}

void SatellitePanel::arrange()
{
    // The chart and grid are as wide as their columns need, at least the
    // panel; what does not fit is reached with the scroll bar under them.
    const int needed = values_.layout.defaultGeometry ? 0 : values_.layout.fieldWidth + ChartFieldLeft + 5 + 2;
    // needed is 0 in the default geometry, so the content is then exactly the panel's width.
    const int contentWidth = std::max(width(), needed);
    const bool scrolls = contentWidth > width();
    const int bar = scrolls ? scroll_->sizeHint().height() : 0;
    const int contentHeight = height() - bar;
    viewport_->setGeometry(0, 0, width(), contentHeight);
    const int gridHeight = xgGPSSI->height();
    // The chart keeps at least its 60-pixel minimum height, and the grid always sits directly
    // under it.
    sp_GPSSI->setGeometry(1, 0, contentWidth - 2, std::max(contentHeight - gridHeight, sp_GPSSI->minimumHeight()));
    xgGPSSI->setGeometry(0, sp_GPSSI->height(), contentWidth, gridHeight);
    content_->resize(contentWidth, contentHeight);
    scroll_->setVisible(scrolls);
    if (scrolls) {
        scroll_->setGeometry(0, contentHeight, width(), bar);
        // The range ends at fieldWidth - room(): a field of 600 in a room of 480 scrolls from 0 to
        // 120.
        scroll_->setRange(0, contentWidth - width());
        scroll_->setPageStep(width());
        scroll_->setSingleStep(std::max(1, static_cast<int>(values_.layout.slotWidth)));
    } else {
        // A zero range pulls the value back to 0, and the move below then brings the content home.
        scroll_->setRange(0, 0);
    }
    content_->move(-scroll_->value(), 0);
}

} // namespace tarvos
