#include "views/sky_plot.h"
#include "views/qt_values.h"

#include <QEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QScreen>

#include <cmath>

namespace tarvos {

namespace {
constexpr QPoint SkyCentre(106, 108);
} // namespace

const QPixmap& SkyBackground()
{
    static const QPixmap picture = [] {
        QPixmap pixmap(SkyLayerWidth, SkyLayerHeight);
        pixmap.fill(ToQColor(SkyPanelColour));
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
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
        return pixmap;
    }();
    return picture;
}

SkyPlotView::SkyPlotView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SkyPlot"));
    setFixedSize(PlotWidth, PlotHeight);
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
    lblDGPS->move(2, PlotHeight - lblDGPS->height() - 2);
    lblDGPS->hide();

    // An invisible corner; releasing the mouse over it notes the drift panel.
    Label23 = new QWidget(this);
    Label23->setObjectName(QStringLiteral("Label23"));
    Label23->setGeometry(PlotWidth - 30, 0, 30, 29);
    Label23->installEventFilter(this);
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

void SkyPlotView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ToQColor(SkyPanelColour));
    p.translate(layerOrigin());
    p.drawPixmap(0, 0, SkyBackground());
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    // 6 point on a 120 dots-per-inch screen, 7 otherwise.
    font.setPointSize(logicalDpiY() == 120 ? 6 : 7);
    p.setFont(font);
    const QFontMetrics metrics(font);
    for (const SkyDisc& d : values_.discs) {
        const QColor colour = ToQColor(d.colour);
        p.setPen(colour);
        p.setBrush(colour);
        // The bounding box (x - 7, y - 7) to (x + 7, y + 7), its right and
        // bottom edges outside.
        p.drawEllipse(QRect(d.x - SkyDiscRadius, d.y - SkyDiscRadius, 2 * SkyDiscRadius - 1, 2 * SkyDiscRadius - 1));
        const QString number = QString::fromStdString(d.label);
        p.setPen(Qt::black);
        const int w = metrics.horizontalAdvance(number);
        p.drawText(QPoint(d.x - w / 2, d.y - 5 + metrics.ascent()), number);
    }
    if (values_.greyed) {
        p.resetTransform();
        p.fillRect(rect(), DisconnectedVeil);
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
