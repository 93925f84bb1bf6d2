#include "views/sky_plot.h"
#include "views/qt_values.h"

#include <QEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace tarvos {

namespace {
constexpr QPoint SkyCentre(106, 108);
} // namespace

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
        QFont bold(QStringLiteral("Arial"));
        bold.setPixelSize(11);
        bold.setBold(true);
        for (const auto& [text, az] : {std::pair{"N", 0}, {"E", 90}, {"S", 180}, {"W", 270}}) {
            const double a = az * 3.14159265358979323846 / 180.0;
            const QPointF at = c + QPointF(99 * std::sin(a), -99 * std::cos(a));
            p.setFont(bold);
            p.setPen(az == 0 ? QColor(255, 220, 120) : QColor(190, 215, 255));
            p.drawText(QRectF(at.x() - 8, at.y() - 7, 16, 14), Qt::AlignCenter, QString::fromLatin1(text));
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
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    // 6 point on a 120 dots-per-inch screen, 7 otherwise.
    font.setPointSize(logicalDpiY() == 120 ? 6 : 7);
    p.setFont(font);
    const QFontMetrics metrics(font);
    bool several = false;
    for (const SkyDisc& d : values_.discs)
        several = several || d.system != values_.discs.front().system;
    for (const SkyDisc& d : values_.discs) {
        const QColor colour = ToQColor(d.colour);
        if (d.x != d.trueX || d.y != d.trueY) {
            // Nudged aside: a leader from the satellite's own place.
            p.setPen(colour);
            p.drawLine(d.trueX, d.trueY, d.x, d.y);
            p.fillRect(QRect(d.trueX - 1, d.trueY - 1, 2, 2), colour);
        }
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
