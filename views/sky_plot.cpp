#include "views/sky_plot.h"
#include "views/qt_values.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QRadialGradient>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace tarvos {

namespace {
constexpr QPoint SkyCentre(106, 108);

// The font of the discs' numbers: 6 point on a 120 dots-per-inch screen, 7
// otherwise.
QFont NumberFont(const QWidget* view)
{
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPointSize(view->logicalDpiY() == 120 ? 6 : 7);
    return font;
}

constexpr double Pi = 3.14159265358979323846;

// The compass letters N, E, S, W: drawn centred 99 pixels out on the main
// spokes, just inside the layer's edges.
struct CompassLetter {
    char text;
    int azimuth;
};
constexpr CompassLetter CompassLetters[] = {{'N', 0}, {'E', 90}, {'S', 180}, {'W', 270}};

QFont CompassFont()
{
    QFont bold(QStringLiteral("Arial"));
    bold.setPixelSize(11);
    bold.setBold(true);
    return bold;
}

QPointF CompassPlace(int azimuth)
{
    const QPointF c(SkyCentre.x() + 0.5, SkyCentre.y() + 0.5);
    const double a = azimuth * Pi / 180.0;
    return c + QPointF(99 * std::sin(a), -99 * std::cos(a));
}

// The box the letter's ink covers, in the layer's pixels.
QRectF CompassInk(const CompassLetter& letter)
{
    const QFontMetricsF metrics(CompassFont());
    const QString text(QLatin1Char(letter.text));
    const QPointF at = CompassPlace(letter.azimuth);
    // Centred in a 16 x 14 box around its place, as it is drawn.
    const double left = at.x() - metrics.horizontalAdvance(text) / 2.0;
    const double baseline = at.y() - metrics.height() / 2.0 + metrics.ascent();
    return metrics.tightBoundingRect(text).translated(left, baseline);
}
} // namespace

QRect SkyShapeBox(TGnssSystem system, int x, int y)
{
    const int r = SkyDiscRadius;
    switch (system) {
    case TGnssSystem::GLONASS:
        return QRect(x - r + 1, y - r + 1, 2 * r - 1, 2 * r - 1);
    case TGnssSystem::Galileo:
        return QRect(x - r - 1, y - r - 1, 2 * r + 3, 2 * r + 3);
    case TGnssSystem::BeiDou:
        return QRect(x - r - 2, y - r - 2, 2 * r + 5, 2 * r + 2);
    case TGnssSystem::NavIC:
        return QRect(x - r - 2, y - r + 1, 2 * r + 5, 2 * r + 2);
    case TGnssSystem::QZSS:
        return QRect(x - r - 1, y - r - 1, 2 * r + 3, 2 * r + 3);
    default:
        return QRect(x - r, y - r, 2 * r, 2 * r);
    }
}

QRect SkyNumberBox(const QFontMetrics& metrics, const QString& number, int x, int y)
{
    const int w = metrics.horizontalAdvance(number);
    return QRect(x - w / 2, y - 5, w, metrics.height());
}

void SpaceSkyDiscs(std::vector<SkyDisc>& discs, const QFontMetrics& metrics)
{
    const std::size_t n = discs.size();
    if (n < 2)
        return;
    // Each disc with its number takes a box around its place; boxes that
    // meet are pushed apart along the axis where they overlap least, until
    // no disc lies on another's number. The same discs always end in the
    // same places, whatever the plot's size (its drawing only scales).
    struct Box {
        double x, y;            // the disc's place
        double left, right;     // the box's extent from the place
        double up, down;
    };
    std::vector<Box> boxes(n);
    for (std::size_t i = 0; i < n; ++i) {
        const SkyDisc& d = discs[i];
        const QRect shape = SkyShapeBox(d.system, 0, 0);
        // A pixel around the number: its smoothed edges, and the font's
        // pixels differ a little when the plot is drawn larger.
        const QRect number = SkyNumberBox(metrics, QString::fromStdString(d.label), 0, 0).adjusted(-1, -1, 1, 1);
        const QRect all = shape | number;
        boxes[i] = {static_cast<double>(d.x), static_cast<double>(d.y), static_cast<double>(-all.left()),
                    static_cast<double>(all.right() + 1), static_cast<double>(-all.top()),
                    static_cast<double>(all.bottom() + 1)};
    }
    // Two pixels between boxes: drawn larger, outlines and the numbers'
    // smoothed edges reach about a pixel beyond them.
    const double gap = 2.0;
    // A disc moved aside, pushed to the rim, could come to lie on a compass
    // letter: such a disc slides along the rim off the letter. (A satellite
    // whose own place is there keeps it.)
    QRectF letters[std::size(CompassLetters)];
    for (std::size_t k = 0; k < std::size(CompassLetters); ++k)
        letters[k] = CompassInk(CompassLetters[k]).adjusted(-gap, -gap, gap, gap);
    auto offLetters = [&](std::size_t i) {
        Box& b = boxes[i];
        if (std::abs(b.x - discs[i].x) < 0.5 && std::abs(b.y - discs[i].y) < 0.5)
            return false;
        bool moved = false;
        for (std::size_t k = 0; k < std::size(CompassLetters); ++k) {
            const QRectF& l = letters[k];
            if (b.x + b.right <= l.left() || b.x - b.left >= l.right() || b.y + b.down <= l.top() ||
                b.y - b.up >= l.bottom())
                continue;
            if (CompassLetters[k].azimuth % 180 == 0) {
                // N and S: to the nearer side, left or right.
                const double toLeft = b.x - (l.left() - b.right);
                const double toRight = l.right() + b.left - b.x;
                b.x += toLeft <= toRight ? -toLeft : toRight;
            } else {
                const double up = b.y - (l.top() - b.down);
                const double down = l.bottom() + b.up - b.y;
                b.y += up <= down ? -up : down;
            }
            moved = true;
        }
        return moved;
    };
    for (int round = 0; round < 400; ++round) {
        bool moved = false;
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = i + 1; j < n; ++j) {
                Box& a = boxes[i];
                Box& b = boxes[j];
                const double dx = b.x - a.x;
                const double dy = b.y - a.y;
                // Overlap of the boxes along each axis (positive: they meet).
                const double ox = dx >= 0 ? a.right + b.left + gap - dx : b.right + a.left + gap + dx;
                const double oy = dy >= 0 ? a.down + b.up + gap - dy : b.down + a.up + gap + dy;
                if (ox <= 0 || oy <= 0)
                    continue;
                if (ox <= oy) {
                    const double sign = dx > 0 || (dx == 0 && (i + j) % 2 == 0) ? 1.0 : -1.0;
                    a.x -= sign * ox / 2;
                    b.x += sign * ox / 2;
                } else {
                    const double sign = dy > 0 || (dy == 0 && (i + j) % 2 == 0) ? 1.0 : -1.0;
                    a.y -= sign * oy / 2;
                    b.y += sign * oy / 2;
                }
                moved = true;
            }
        for (Box& b : boxes) {
            b.x = std::clamp(b.x, b.left, SkyLayerWidth - b.right);
            b.y = std::clamp(b.y, b.up, SkyLayerHeight - b.down);
        }
        for (std::size_t i = 0; i < n; ++i)
            moved = offLetters(i) || moved;
        if (!moved)
            break;
    }
    for (std::size_t i = 0; i < n; ++i) {
        // Rounding to whole pixels takes at most a pixel of the gap.
        discs[i].x = static_cast<int>(std::lround(boxes[i].x));
        discs[i].y = static_cast<int>(std::lround(boxes[i].y));
    }
}

const QPixmap& SkyBackground()
{
    static const QPixmap picture = SkyBackground(1.0, 1.0);
    return picture;
}

QPixmap SkyBackground(double scale, double dpr)
{
    {
        const double pixels = scale * dpr;
        QPixmap pixmap(static_cast<int>(std::ceil(SkyLayerWidth * pixels)), static_cast<int>(std::ceil(SkyLayerHeight * pixels)));
        pixmap.fill(ToQColor(SkyPanelColour));
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(pixels, pixels);
        const QPointF c(SkyCentre.x() + 0.5, SkyCentre.y() + 0.5);
        QRadialGradient shade(c, 92);
        shade.setColorAt(0.0, QColor(0, 40, 110));
        shade.setColorAt(1.0, QColor(0, 18, 60));
        p.setPen(Qt::NoPen);
        p.setBrush(shade);
        p.drawEllipse(c, 92, 92);

        // Elevation rings: 0 degrees at 90 pixels, 30 at 60, 60 at 30.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(70, 120, 190), 1));
        for (int r : {90, 60, 30})
            p.drawEllipse(c, r, r);
        // Spokes every 45 degrees.
        p.setPen(QPen(QColor(50, 90, 150), 1, Qt::DotLine));
        for (int az = 0; az < 360; az += 45) {
            const double a = az * 3.14159265358979323846 / 180.0;
            p.drawLine(c, c + QPointF(90 * std::sin(a), -90 * std::cos(a)));
        }
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(9);
        p.setFont(font);
        p.setPen(QColor(150, 190, 240));
        for (const auto& [text, r] : {std::pair{"0\xB0", 90}, {"30\xB0", 60}, {"60\xB0", 30}})
            p.drawText(QRectF(c.x() + 2, c.y() - r, 24, 11), Qt::AlignLeft | Qt::AlignTop, QString::fromLatin1(text));
        // N, E, S, W at the main spokes; the diagonal bearings at the others.
        p.setFont(CompassFont());
        for (const CompassLetter& letter : CompassLetters) {
            const QPointF at = CompassPlace(letter.azimuth);
            p.setPen(letter.azimuth == 0 ? QColor(255, 220, 120) : QColor(190, 215, 255));
            p.drawText(QRectF(at.x() - 8, at.y() - 7, 16, 14), Qt::AlignCenter, QString(QLatin1Char(letter.text)));
        }
        p.setFont(font);
        p.setPen(QColor(120, 160, 220));
        for (int az : {45, 135, 225, 315}) {
            const double a = az * 3.14159265358979323846 / 180.0;
            const QPointF at = c + QPointF(97 * std::sin(a), -97 * std::cos(a));
            p.drawText(QRectF(at.x() - 13, at.y() - 6, 26, 12), Qt::AlignCenter, QString::number(az) + QChar(0xB0));
        }
        p.end();
        pixmap.setDevicePixelRatio(dpr);
        return pixmap;
    }
}

SkyPlotView::SkyPlotView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SkyPlot"));
    setMinimumSize(100, 100);
    resize(PlotWidth, PlotHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);

    lblDGPS = new QLabel(QStringLiteral(" DGPS"), this);
    lblDGPS->setObjectName(QStringLiteral("lblDGPS"));
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPixelSize(9);
    lblDGPS->setFont(font);
    QPalette pal = lblDGPS->palette();
    pal.setColor(QPalette::WindowText, ToQColor(SatUsedColour));
    lblDGPS->setPalette(pal);
    lblDGPS->adjustSize();
    lblDGPS->hide();

    // An invisible corner; releasing the mouse over it notes the drift panel.
    Label23 = new QWidget(this);
    Label23->setObjectName(QStringLiteral("Label23"));
    Label23->installEventFilter(this);
    placeChildren();
}

double SkyPlotView::scale() const
{
    return std::min(width() / static_cast<double>(PlotWidth), height() / static_cast<double>(PlotHeight));
}

QPointF SkyPlotView::plotOrigin() const
{
    const double s = scale();
    return {std::floor((width() - PlotWidth * s) / 2.0), std::floor((height() - PlotHeight * s) / 2.0)};
}

void SkyPlotView::placeChildren()
{
    const QPointF o = plotOrigin();
    const double s = scale();
    lblDGPS->move(static_cast<int>(o.x()) + 2, static_cast<int>(o.y() + PlotHeight * s) - lblDGPS->height() - 2);
    Label23->setGeometry(static_cast<int>(o.x() + PlotWidth * s) - 30, static_cast<int>(o.y()), 30, 29);
}

void SkyPlotView::resizeEvent(QResizeEvent*)
{
    background_ = QPixmap();
    placeChildren();
}

void SkyPlotView::setValues(const SkyPlotValues& values)
{
    if (values.dgps != lblDGPS->isVisibleTo(this))
        lblDGPS->setVisible(values.dgps);
    if (values.discs == values_.discs && values.greyed == values_.greyed)
        return;
    values_ = values;
    drawn_ = values.discs;
    SpaceSkyDiscs(drawn_, QFontMetrics(NumberFont(this)));
    update();
}

namespace {
// Each constellation's disc shape, so that they differ by more than the
// colour of their numbers: GPS a circle, GLONASS a square, Galileo a
// diamond, BeiDou a triangle, QZSS a hexagon, NavIC a triangle pointing down.
void DrawDisc(QPainter& p, TGnssSystem system, int x, int y)
{
    const int r = SkyDiscRadius;
    switch (system) {
    case TGnssSystem::GLONASS:
        p.drawRect(QRect(x - r + 1, y - r + 1, 2 * r - 3, 2 * r - 3));
        return;
    case TGnssSystem::Galileo: {
        const QPointF pts[] = {{x + 0.0, y - r - 1.0}, {x + r + 1.0, y + 0.0}, {x + 0.0, y + r + 1.0}, {x - r - 1.0, y + 0.0}};
        p.drawPolygon(pts, 4);
        return;
    }
    case TGnssSystem::BeiDou: {
        const QPointF pts[] = {{x + 0.0, y - r - 2.0}, {x + r + 2.0, y + r - 1.0}, {x - r - 2.0, y + r - 1.0}};
        p.drawPolygon(pts, 3);
        return;
    }
    case TGnssSystem::NavIC: {
        const QPointF pts[] = {{x + 0.0, y + r + 2.0}, {x + r + 2.0, y - r + 1.0}, {x - r - 2.0, y - r + 1.0}};
        p.drawPolygon(pts, 3);
        return;
    }
    case TGnssSystem::QZSS: {
        QPointF pts[6];
        for (int k = 0; k < 6; ++k)
            pts[k] = QPointF(x + (r + 0.5) * std::cos(k * 3.14159265358979 / 3), y + (r + 0.5) * std::sin(k * 3.14159265358979 / 3));
        p.drawPolygon(pts, 6);
        return;
    }
    default:
        // The bounding box (x - 7, y - 7) to (x + 7, y + 7), its right and
        // bottom edges outside.
        p.drawEllipse(QRect(x - r, y - r, 2 * r - 1, 2 * r - 1));
        return;
    }
}
} // namespace

void SkyPlotView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ToQColor(SkyPanelColour));
    const double s = scale();
    const qreal dpr = devicePixelRatioF();
    if (background_.isNull() || background_.devicePixelRatio() != dpr)
        background_ = s == 1.0 && dpr == 1.0 ? SkyBackground() : SkyBackground(s, dpr);
    const QPointF o = plotOrigin();
    p.drawPixmap(o + QPointF(layerOrigin()) * s, background_);
    p.translate(o);
    p.scale(s, s);
    p.translate(layerOrigin());
    if (s != 1.0)
        p.setRenderHint(QPainter::Antialiasing);
    const QFont font = NumberFont(this);
    p.setFont(font);
    const QFontMetrics metrics(font);
    bool several = false;
    for (const SkyDisc& d : values_.discs)
        several = several || d.system != values_.discs.front().system;
    // Discs moved aside: a leader from the satellite's own place, all of
    // them under the discs, so that none crosses a number.
    for (const SkyDisc& d : drawn_) {
        if (d.x == d.trueX && d.y == d.trueY)
            continue;
        const QColor colour = ToQColor(d.colour);
        p.setPen(colour);
        p.drawLine(d.trueX, d.trueY, d.x, d.y);
        p.fillRect(QRect(d.trueX - 1, d.trueY - 1, 2, 2), colour);
    }
    for (const SkyDisc& d : drawn_) {
        const QColor colour = ToQColor(d.colour);
        p.setPen(colour);
        p.setBrush(colour);
        DrawDisc(p, d.system, d.x, d.y);
        const QString number = QString::fromStdString(d.label);
        p.setPen(Qt::black);
        const int w = metrics.horizontalAdvance(number);
        p.drawText(QPoint(d.x - w / 2, d.y - 5 + metrics.ascent()), number);
    }
    if (several)
        paintLegend(p);
    if (values_.greyed) {
        p.resetTransform();
        p.fillRect(rect(), DisconnectedVeil);
    }
}

void SkyPlotView::paintLegend(QPainter& p) const
{
    // The shapes of the constellations in view, down the top left corner.
    std::vector<TGnssSystem> systems;
    for (const SkyDisc& d : values_.discs)
        if (std::find(systems.begin(), systems.end(), d.system) == systems.end())
            systems.push_back(d.system);
    std::sort(systems.begin(), systems.end());
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPixelSize(8);
    p.setFont(font);
    int y = 6;
    for (TGnssSystem system : systems) {
        p.save();
        p.translate(5, y);
        p.scale(0.5, 0.5);
        p.setPen(QColor(220, 220, 220));
        p.setBrush(QColor(220, 220, 220));
        DrawDisc(p, system, 0, 0);
        p.restore();
        p.setPen(QColor(220, 220, 220));
        p.drawText(QRect(10, y - 5, 14, 10), Qt::AlignLeft | Qt::AlignVCenter, QString(QLatin1Char(LetterOf(system))));
        y += 10;
    }
}

bool SkyPlotView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Label23 && event->type() == QEvent::MouseButtonRelease) {
        emit cornerReleased();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tarvos
