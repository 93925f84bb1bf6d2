/*
 * Paints the instruments' pictures with QPainter at run time. Sized makes a pixmap measured in
 * window units at the screen's pixel ratio, and Blank clears one to transparent. The private
 * helpers then paint shapes in those units. Each public function builds a new pixmap on every
 * call. TuneIcon pairs a green and a grey glyph as the Normal and Disabled modes of one icon.
 */
#include "instruments/instrument_images.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace tarvos {

namespace {

const QColor Outline(20, 20, 20);

// The screen's device pixel ratio: pictures are drawn with as many pixels as
// the screen shows for them, never enlarged from a smaller bitmap.
qreal PixelRatio() { return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0; }

// A picture of w x h in the window's units, at the screen's pixel ratio.
QPixmap Sized(int w, int h)
{
    const qreal dpr = PixelRatio();
    // The pixmap holds w*dpr by h*dpr pixels, and setting the ratio lets painters work in w by h
    // units. At a ratio of 2, a 32 x 32 picture has 64 x 64 pixels.
    QPixmap pm(QSize(w, h) * dpr);
    pm.setDevicePixelRatio(dpr);
    return pm;
}

QPixmap Blank(int w, int h)
{
    QPixmap pm = Sized(w, h);
    // A new pixmap's contents are undefined. The transparent fill lets anything left unpainted
    // show what lies beneath the picture.
    pm.fill(Qt::transparent);
    return pm;
}

// One round LED in a cell, lit or dark.
void Led(QPainter& p, int left, QColor body)
{
    // The LED is inset 2.5 units in its 23-unit cell, so its 1.5-wide pen edge spans 1.75 to 21.25
    // and stays inside the cell. The gradient's centre sits 3 units up and to the left for a
    // highlight.
    const QRectF r(left + 2.5, 2.5, LedCell - 5, LedCell - 5);
    p.setPen(QPen(QColor(30, 30, 30), 1.5));
    QRadialGradient g(r.center() - QPointF(3, 3), r.width() * 0.75);
    g.setColorAt(0, body.lighter(180));
    g.setColorAt(0.45, body);
    g.setColorAt(1, body.darker(220));
    p.setBrush(g);
    p.drawEllipse(r);
}

// A USB plug seen from the side, pointing to the right.
void UsbPlug(QPainter& p, QColor metal, QColor body, QColor cable)
{
    p.setPen(QPen(Outline, 1));
    p.setBrush(cable);
    // In 32-unit coordinates the cable stub runs from x 1 to 9, the body from 8 to 19 and the
    // metal shell from 19 to 29. The body overlaps the cable, so the joint shows no gap.
    p.drawRect(QRectF(1, 14, 8, 4));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(8, 10.5, 11, 11), 2, 2);
    p.setBrush(metal);
    p.drawRect(QRectF(19, 11.5, 10, 9));
    p.setBrush(Outline);
    p.drawRect(QRectF(22, 13.5, 2.5, 2));
    p.drawRect(QRectF(22, 16.5, 2.5, 2));
}

// A badge at the lower right corner: a plus (plugged in) or a cross (removed).
void Badge(QPainter& p, QColor colour, bool plus)
{
    p.setPen(QPen(Outline, 1));
    p.setBrush(colour);
    // The circle spans 18.5 to 31 on both axes, centred at 24.75, over the plug's right end. The
    // plus has arms 3.5 long, and the cross reaches 3 each way.
    p.drawEllipse(QRectF(18.5, 18.5, 12.5, 12.5));
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
    const QPointF c(24.75, 24.75);
    if (plus) {
        p.drawLine(c - QPointF(3.5, 0), c + QPointF(3.5, 0));
        p.drawLine(c - QPointF(0, 3.5), c + QPointF(0, 3.5));
    } else {
        p.drawLine(c - QPointF(3, 3), c + QPointF(3, 3));
        p.drawLine(c - QPointF(3, -3), c + QPointF(3, -3));
    }
}

QPixmap TuneGlyphImage(TuneGlyph glyph, bool enabled)
{
    // Each triangle has its tip at tipX, y 10, and its base at baseX from y 4 to 16, so a tip left
    // of its base points left. Search down overlaps two left-pointing triangles, and search up
    // mirrors them about x 10.
    QPixmap pm = Blank(20, 20);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = enabled ? QColor(0, 220, 90) : QColor(150, 150, 150);
    const QColor edge = enabled ? QColor(0, 80, 30) : QColor(100, 100, 100);
    p.setPen(QPen(edge, 1));
    p.setBrush(fill);
    auto triangle = [&](double tipX, double baseX) {
        QPainterPath t;
        t.moveTo(tipX, 10);
        t.lineTo(baseX, 4);
        t.lineTo(baseX, 16);
        t.closeSubpath();
        p.drawPath(t);
    };
    switch (glyph) {
    case TuneGlyph::SearchDown:
        triangle(2, 10);
        triangle(9, 17);
        break;
    case TuneGlyph::SearchUp:
        triangle(18, 10);
        triangle(11, 3);
        break;
    case TuneGlyph::Stay:
        p.drawRoundedRect(QRectF(4.5, 4.5, 11, 11), 2, 2);
        break;
    }
    return pm;
}

} // namespace

QPixmap LedStrip()
{
    // The strip is 8 cells of 23 units, 184 wide. Cell i starts at i*23, so the last starts at
    // 161. Colours step linearly, from (25,60,25) at i 0 to (40,255,60) at i 7.
    QPixmap pm = Sized(184, LedCell);
    pm.fill(QColor(68, 68, 68));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Eight cells from dark to lit; the first and the last are used.
    for (int i = 0; i < 8; ++i) {
        const double t = i / 7.0;
        const QColor body(static_cast<int>(25 + t * (40 - 25)), static_cast<int>(60 + t * (255 - 60)),
                          static_cast<int>(25 + t * (60 - 25)));
        Led(p, i * LedCell, body);
    }
    return pm;
}

QPixmap IntensityGaugeBase()
{
    // The gradient covers every pixel, so no transparent fill is needed.
    QPixmap pm = Sized(GaugeWidth, IntensityGaugeHeight);
    QPainter p(&pm);
    // Green at the bottom, yellow at 55% and red at the top.
    QLinearGradient g(0, IntensityGaugeHeight, 0, 0);
    g.setColorAt(0, QColor(0, 160, 60));
    g.setColorAt(0.55, QColor(240, 220, 0));
    g.setColorAt(1, QColor(230, 30, 20));
    p.fillRect(QRect(0, 0, GaugeWidth, IntensityGaugeHeight), g);
    // A tick every tenth of the scale.
    p.setPen(QColor(0, 0, 0, 110));
    for (int i = 1; i < 10; ++i) {
        // The division is by integers. With a height of 52, i 5 gives y 26 and a full-width tick,
        // while the other ticks span a third of the width.
        const int y = IntensityGaugeHeight - i * IntensityGaugeHeight / 10;
        p.drawLine(0, y, i % 5 == 0 ? GaugeWidth - 1 : GaugeWidth / 3, y);
    }
    p.setPen(QColor(30, 30, 30));
    // Width-1 and height-1 keep the 1-pixel border inside the picture.
    p.drawRect(0, 0, GaugeWidth - 1, IntensityGaugeHeight - 1);
    return pm;
}

QPixmap UsbInfoImage(UsbPicture picture)
{
    QPixmap pm = Blank(32, 32);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The latest event is drawn in full colour and older ones in muted colour; NoPort uses
    // neither.
    const bool latest = picture == UsbPicture::RemovedLatest || picture == UsbPicture::PluggedLatest;
    const QColor metal = latest ? QColor(210, 214, 222) : QColor(190, 190, 190);
    const QColor body = latest ? QColor(40, 90, 200) : QColor(140, 140, 140);
    const QColor cable = latest ? QColor(50, 50, 50) : QColor(120, 120, 120);
    switch (picture) {
    case UsbPicture::RemovedLatest:
    case UsbPicture::RemovedOlder:
        UsbPlug(p, metal, body, cable);
        Badge(p, latest ? QColor(220, 30, 30) : QColor(150, 110, 110), false);
        break;
    case UsbPicture::PluggedLatest:
    case UsbPicture::PluggedOlder:
        UsbPlug(p, metal, body, cable);
        Badge(p, latest ? QColor(20, 170, 60) : QColor(110, 150, 120), true);
        break;
    // The braces scope warn, since a case label may not jump past its construction.
    case UsbPicture::NoPort: {
        // An empty socket with a warning mark.
        p.setPen(QPen(Outline, 1));
        p.setBrush(QColor(90, 90, 90));
        p.drawRoundedRect(QRectF(3, 9, 20, 14), 2, 2);
        p.setBrush(QColor(20, 20, 20));
        p.drawRect(QRectF(6, 13, 14, 6));
        QPainterPath warn;
        warn.moveTo(24.5, 14);
        warn.lineTo(31, 30);
        warn.lineTo(18, 30);
        warn.closeSubpath();
        p.setBrush(QColor(255, 200, 0));
        p.drawPath(warn);
        p.setPen(QPen(Outline, 2));
        p.drawLine(QPointF(24.5, 19.5), QPointF(24.5, 25.5));
        p.drawPoint(QPointF(24.5, 28));
        break;
    }
    }
    return pm;
}

QPixmap MakerPicture(int size)
{
    QPixmap pm = Blank(size, size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn in a 100-unit square scaled to size, so any size keeps the proportions; size 50 halves
    // every coordinate.
    p.scale(size / 100.0, size / 100.0);
    // The globe with its meridians and parallels.
    QRadialGradient sea(QPointF(40, 38), 55);
    sea.setColorAt(0, QColor(90, 170, 255));
    sea.setColorAt(1, QColor(0, 50, 120));
    p.setPen(QPen(QColor(200, 230, 255), 1.2));
    p.setBrush(sea);
    const QRectF globe(14, 18, 68, 68);
    p.drawEllipse(globe);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(200, 230, 255, 150), 0.9));
    for (double w : {0.25, 0.6})
        p.drawEllipse(QRectF(48 - 34 * w, 18, 68 * w, 68));
    p.drawLine(QPointF(48, 18), QPointF(48, 86));
    for (double y : {35.0, 52.0, 69.0}) {
        // The half-length is the half-chord of the radius-34 circle centred at y 52. At y 35 it is
        // sqrt(34² - 17²) ≈ 29.4.
        const double half = std::sqrt(34.0 * 34.0 - (y - 52) * (y - 52));
        p.drawLine(QPointF(48 - half, y), QPointF(48 + half, y));
    }
    // An orbit and a satellite on it.
    p.setPen(QPen(QColor(255, 210, 80), 1.6));
    p.save();
    p.translate(48, 52);
    p.rotate(-25);
    p.drawEllipse(QRectF(-46, -16, 92, 32));
    p.restore();
    p.save();
    p.translate(84, 26);
    // The satellite is turned by the orbit's angle of -25 degrees, so its panels lie along the
    // orbit.
    p.rotate(-25);
    p.setPen(QPen(Outline, 0.8));
    p.setBrush(QColor(60, 110, 220));
    p.drawRect(QRectF(-13, -3, 9, 6));
    p.drawRect(QRectF(4, -3, 9, 6));
    p.setBrush(QColor(235, 235, 235));
    p.drawRect(QRectF(-4, -4.5, 8, 9));
    p.restore();
    // Signal rings towards the globe.
    p.setPen(QPen(QColor(255, 255, 255, 170), 1.2));
    p.setBrush(Qt::NoBrush);
    for (int r : {6, 11})
        p.drawArc(QRectF(84 - r, 26 - r, 2 * r, 2 * r), 190 * 16, 70 * 16);
    return pm;
}

QIcon TuneIcon(TuneGlyph glyph)
{
    QIcon icon;
    // Both modes are given, so a disabled button shows the grey glyph drawn here rather than one
    // derived from the green glyph.
    icon.addPixmap(TuneGlyphImage(glyph, true), QIcon::Normal);
    icon.addPixmap(TuneGlyphImage(glyph, false), QIcon::Disabled);
    return icon;
}

} // namespace tarvos
