#include "views/satellite_chart.h"
#include "views/qt_values.h"

#include <QPainter>
#include <QVBoxLayout>

#include <array>

namespace tarvos {

namespace {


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

} // namespace

QColor BarBandColour(int height)
{
    for (const Band& b : Bands)
        if (height <= b.top)
            return ToQColor(b.colour);
    return ToQColor(Bands.back().colour);
}

const QPixmap& BarPicture()
{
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
    setFixedSize(ChartWidth, ChartHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int SatelliteSignalChart::AxisY(double cn0) { return ChartBaseline - static_cast<int>(cn0 * 129.0 / 60.0 + 0.5); }

void SatelliteSignalChart::setValues(const SatelliteChartValues& values)
{
    if (values == values_)
        return;
    values_ = values;
    update();
}

void SatelliteSignalChart::paintEvent(QPaintEvent*)
{
    const int channels = values_.channelCount > 0 ? values_.channelCount : 12;
    if (frame_.isNull() || frameChannels_ != channels) {
        // Axes, grid lines and captions: drawn once per channel count.
        frame_ = QPixmap(size());
        frame_.fill(ToQColor(SatellitePanelColour));
        QPainter f(&frame_);
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(9);
        f.setFont(font);
        f.setPen(QColor(120, 60, 120));
        for (int k = 0; k <= 12; ++k) {   // 13 ticks: every 5 dB-Hz
            const int y = AxisY(k * 5);
            f.drawLine(ChartFieldLeft, y, ChartFieldLeft + ChartFieldWidth, y);
        }
        for (int k = 0; k <= channels; ++k) {   // channels + 1 ticks separate the slots
            const int x = SeparatorX(k + 1, channels);
            f.drawLine(x, AxisY(60), x, ChartBaseline);
        }
        f.setPen(AxisText);
        for (int k = 0; k <= 12; k += 2) {
            const int y = AxisY(k * 5);
            f.drawText(QRect(0, y - 6, ChartFieldLeft - 4, 12), Qt::AlignRight | Qt::AlignVCenter, QString::number(k * 5));
        }
        f.save();
        f.translate(7, 70);
        f.rotate(-90);
        f.drawText(QRect(-20, -6, 40, 12), Qt::AlignCenter, QStringLiteral("dB-Hz"));
        f.restore();
        f.drawLine(ChartFieldLeft, ChartBaseline, ChartFieldLeft + ChartFieldWidth, ChartBaseline);
        frameChannels_ = channels;
    }
    QPainter p(this);
    p.drawPixmap(0, 0, frame_);
    // Each satellite's constellation letter at the top of its slot, under
    // the bars (only a bar of 57 dB-Hz or more reaches it).
    if (!values_.marks.empty()) {
        QFont font(QStringLiteral("Arial"));
        font.setBold(true);
        font.setPixelSize(9);
        font.setStyleStrategy(QFont::NoAntialias);   // crisp strokes in the constellation's own colour
        p.setFont(font);
        for (const ChartMark& mark : values_.marks) {
            p.setPen(ToQColor(mark.style.colour));
            p.drawText(QRect(mark.x - 6, 2, 12, 10), Qt::AlignCenter, QString(QLatin1Char(mark.style.letter)));
        }
    }
    // Each bar is the bottom part of the colour scale, stretched to its width.
    for (const SignalBar& bar : values_.bars) {
        const int h = ChartBaseline - bar.top;
        p.drawPixmap(QRect(bar.left, bar.top, bar.width, h), BarPicture(), QRect(0, BarPictureHeight - h, 13, h));
    }
    p.setPen(QPen(ToQColor(SeparatorColour), 1));
    for (int x : values_.separators)
        p.drawLine(x, ChartBaseline, x, ChartBaseline - BarPictureHeight);
    if (values_.greyed)
        p.fillRect(rect(), DisconnectedVeil);
}

// ---------------------------------------------------------------------------

SatelliteGrid::SatelliteGrid(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("xgGPSSI"));
    setFixedHeight(HeaderHeight + Rows * RowHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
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
    int right = width();
    for (int c = n; c > column; --c)
        right -= ColumnSpecFor(n, c).width;
    const int left = column == 0 ? 0 : right - ColumnSpecFor(n, column).width;
    const int top = row < 0 ? 0 : HeaderHeight + row * RowHeight;
    return QRect(left, top, right - left, row < 0 ? HeaderHeight : RowHeight);
}

void SatelliteGrid::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ToQColor(SatellitePanelColour));
    const int n = values_.channelCount;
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
        font.setPointSize(ColumnSpecFor(n, c).fontSize);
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
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    sp_GPSSI = new SatelliteSignalChart(this);
    xgGPSSI = new SatelliteGrid(this);
    column->addWidget(sp_GPSSI, 0, Qt::AlignHCenter);
    column->addWidget(xgGPSSI);
    column->addStretch(1);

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
        Panel21->move(sp_GPSSI->x() + (sp_GPSSI->width() - Panel21->width()) / 2,
                      sp_GPSSI->y() + (sp_GPSSI->height() - Panel21->height()) / 2);
        Panel21->setVisible(!Panel21->isVisible());
        Panel21->raise();
    });
    SatelliteChartValues empty;
    empty.columns.resize(static_cast<std::size_t>(empty.channelCount));
    showValues(empty);
}

void SatellitePanel::showValues(const SatelliteChartValues& values)
{
    sp_GPSSI->setValues(values);
    xgGPSSI->setValues(values);
}

} // namespace tarvos
