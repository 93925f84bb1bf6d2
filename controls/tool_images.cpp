/*
 * Draws the main window's pictures with QPainter into transparent pixmaps whose device size is the
 * logical size times the ratio ScreenPixelRatio returns, with that ratio set on the pixmap so
 * every drawing call works in logical units (0 to 24 for a tool image). ToolBarImage picks a
 * drawing by index and hands its painter to the helpers in the anonymous namespace, which share
 * the Outline colour and assume the 24-unit box. ProgramIcon draws in a 32-unit box scaled to the
 * asked size, and PaintLogo lays that icon and a line of text into a label's pixmap.
 */
#include "controls/tool_images.h"
#include "views/qt_values.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace tarvos {

namespace {

const QColor Outline(20, 20, 20);

QPixmap Blank(int size)
{
    // The device size follows the ratio: at a ratio of 2, Blank(24) is 48 x 48 device pixels yet
    // painted as 24 x 24, so an edge steps in one device pixel.
    const qreal dpr = ScreenPixelRatio();
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    // Starts transparent, so whatever a drawing leaves untouched stays see-through.
    pm.fill(Qt::transparent);
    return pm;
}

void Disc(QPainter& p, QColor fill)
{
    p.setPen(QPen(Outline, 1.2));
    p.setBrush(fill);
    // A 21-unit circle inset 1.5 from each side of the 24-unit box, so the 1.2-wide pen stays
    // inside the pixmap.
    p.drawEllipse(QRectF(1.5, 1.5, 21, 21));
}

// A power plug pointing up, centred on x; gap lifts the plug off its socket.
void Plug(QPainter& p, double gap, bool socket)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // A positive gap moves the whole plug up. The cable's height, 8 - top + 3.5 - gap, works out
    // to 6 for any gap because top is 5.5 - gap; for gap -1.5 top is 7 and the cable runs from
    // 16.5 to 22.5.
    const double top = 5.5 - gap;
    p.drawRect(QRectF(9, top, 1.8, 4));          // prongs
    p.drawRect(QRectF(13.2, top, 1.8, 4));
    p.drawRoundedRect(QRectF(7.5, top + 3.5, 9, 6), 1.5, 1.5);   // body
    p.drawRect(QRectF(11, top + 9.5, 2, 8 - top + 3.5 - gap));   // cable
    if (socket) {
        p.setBrush(QColor(30, 70, 30));
        p.drawRect(QRectF(6.5, 4, 11, 2));
    }
}

// A round arrow (three quarters of a circle) with a letter in the middle.
void RoundArrow(QPainter& p, QColor colour, QChar letter)
{
    p.setBrush(Qt::NoBrush);
    // The ring is stroked twice on the same arc, a 5-wide dark stroke and then a 3-wide coloured
    // one over it, leaving a 1-unit outline on each side; flat caps make both strokes end at the
    // same angle.
    p.setPen(QPen(Outline, 5, Qt::SolidLine, Qt::FlatCap));
    const QRectF ring(4, 4, 16, 16);
    // Qt arc angles are in sixteenths of a degree, counter-clockwise from three o'clock: the arc
    // starts at 100 degrees and sweeps 290, ending at 30 degrees, which leaves a 70-degree gap at
    // the top right for the head.
    p.drawArc(ring, 100 * 16, 290 * 16);
    p.setPen(QPen(colour, 3, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(ring, 100 * 16, 290 * 16);
    // Arrow head at the end of the arc (30 degrees from the top, clockwise side).
    QPainterPath head;
    head.moveTo(14.5, 0.8);
    head.lineTo(20.5, 5.2);
    head.lineTo(13.8, 8.6);
    head.closeSubpath();
    p.setPen(QPen(Outline, 1));
    p.setBrush(colour);
    p.drawPath(head);

    // The letter is sized in pixels, not points, so it fits the 16-unit ring; it is centred in the
    // same rectangle as the ring.
    QFont f(QStringLiteral("Arial"));
    f.setBold(true);
    f.setPixelSize(10);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(4, 4, 16, 16), Qt::AlignCenter, QString(letter));
}

void Page(QPainter& p, QColor paper, QColor lines)
{
    // The top edge stops at 15 and slants down to (19, 6), cutting off the top right corner.
    QPainterPath page;
    page.moveTo(5, 2);
    page.lineTo(15, 2);
    page.lineTo(19, 6);
    page.lineTo(19, 22);
    page.lineTo(5, 22);
    page.closeSubpath();
    p.setPen(QPen(Outline, 1));
    p.setBrush(paper);
    p.drawPath(page);
    p.setPen(QPen(lines, 1.2));
    // Draws lines at y 8, 11, 14 and 17; the next step, 20, is past 18.
    for (double y = 8; y <= 18; y += 3)
        p.drawLine(QPointF(7.5, y), QPointF(16.5, y));
}

void Connection(QPainter& p, int index)
{
    // ToolBarImage calls this only for the three connection indices, so default draws the
    // connecting state.
    switch (index) {
    case ImgConnected:
        Disc(p, QColor(40, 170, 60));
        Plug(p, -1.5, true);
        break;
    case ImgDisconnected:
        Disc(p, QColor(190, 45, 45));
        Plug(p, 2.5, false);
        p.setBrush(QColor(255, 220, 220));
        p.setPen(Qt::NoPen);
        // A pale bar across the top, above the lifted plug whose prongs start at 3.
        p.drawRect(QRectF(6.5, 1.0, 11, 1.6));
        break;
    default: // connecting
        Disc(p, QColor(235, 160, 20));
        Plug(p, 0.5, false);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // Three dots down the right side at y 7.5, 11 and 14.5.
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QRectF(17.6, 7.5 + 3.5 * i, 2.2, 2.2));
        break;
    }
}

void Satellite(QPainter& p)
{
    p.save();
    // Panels and body are drawn round (12, 8) turned by -30 degrees, counter-clockwise on screen;
    // save and restore keep the arrow below unrotated.
    p.translate(12, 8);
    p.rotate(-30);
    p.setPen(QPen(Outline, 1));
    p.setBrush(QColor(80, 150, 255));
    p.drawRect(QRectF(-10, -2.5, 6, 5));
    p.drawRect(QRectF(4, -2.5, 6, 5));
    p.setBrush(QColor(230, 230, 230));
    p.drawRect(QRectF(-3.5, -3.5, 7, 7));
    p.restore();
    // Arrow down: data coming in.
    QPainterPath arrow;
    arrow.moveTo(10, 13);
    arrow.lineTo(14, 13);
    arrow.lineTo(14, 17);
    arrow.lineTo(17.5, 17);
    arrow.lineTo(12, 23);
    arrow.lineTo(6.5, 17);
    arrow.lineTo(10, 17);
    arrow.closeSubpath();
    p.setPen(QPen(Outline, 1));
    p.setBrush(QColor(80, 220, 90));
    p.drawPath(arrow);
}

void MapPin(QPainter& p)
{
    QPainterPath pin;
    // Starts at the tip, curves up the left side to (4.5, 9), takes the upper half of the circle
    // of radius 7.5 centred at (12, 9) with a negative sweep from 180 degrees over the top to
    // (19.5, 9), and curves back to the tip.
    pin.moveTo(12, 23);
    pin.cubicTo(4, 13, 4.5, 9.5, 4.5, 9);
    pin.arcTo(QRectF(4.5, 1.5, 15, 15), 180, -180);
    pin.cubicTo(19.5, 9.5, 20, 13, 12, 23);
    p.setPen(QPen(Outline, 1));
    p.setBrush(QColor(230, 50, 50));
    p.drawPath(pin);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(9, 6, 6, 6));
}

void About(QPainter& p)
{
    Disc(p, QColor(40, 110, 220));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(10.5, 5, 3, 3));
    p.drawRoundedRect(QRectF(10.5, 9.5, 3, 9), 1, 1);
}

} // namespace

QPixmap ToolBarImage(int index)
{
    QPixmap pm = Blank(ToolImageSize);
    QPainter p(&pm);
    // With the pixmap's ratio set, the smoothing falls on device pixels.
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case ImgConnected:
    case ImgDisconnected:
    case ImgConnecting:
        Connection(p, index);
        break;
    case ImgPause:
        Disc(p, QColor(60, 120, 210));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(8, 7, 3, 10));
        p.drawRect(QRectF(13, 7, 3, 10));
        break;
    case ImgHotStart:
        RoundArrow(p, QColor(240, 90, 30), QLatin1Char('H'));
        break;
    case ImgColdStart:
        RoundArrow(p, QColor(60, 160, 255), QLatin1Char('C'));
        break;
    case ImgFactory:
        RoundArrow(p, QColor(230, 200, 40), QLatin1Char('F'));
        break;
    case ImgLogIdle:
        // A page with a red record dot: click to start.
        Page(p, QColor(250, 250, 240), QColor(120, 120, 160));
        p.setPen(QPen(Outline, 1));
        p.setBrush(QColor(230, 30, 30));
        p.drawEllipse(QRectF(12.5, 13.5, 9, 9));
        break;
    case ImgLogging:
        // A page being written, with a stop square: click to stop.
        Page(p, QColor(255, 250, 200), QColor(40, 130, 40));
        p.setPen(QPen(Outline, 1));
        p.setBrush(QColor(60, 60, 70));
        p.drawRect(QRectF(13, 14, 8, 8));
        break;
    case ImgLogDisabled:
        Page(p, QColor(170, 170, 170), QColor(120, 120, 120));
        p.setPen(QPen(QColor(220, 30, 30), 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case ImgAgps:
        Satellite(p);
        break;
    case ImgMap:
        MapPin(p);
        break;
    case ImgAbout:
        About(p);
        break;
    // Indices with no drawing (6, 10 to 13, 15 to 17, or any other value) return the transparent
    // blank.
    default:
        break;
    }
    return pm;
}

QPixmap ProgramIcon(int size)
{
    QPixmap pm = Blank(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // All coordinates below are in a 32-unit box: for size 16 the scale is 0.5 and the globe, 5 to
    // 27, covers 2.5 to 13.5.
    p.scale(size / 32.0, size / 32.0);
    // Globe.
    const QRectF globe(5, 5, 22, 22);
    QRadialGradient sea(QPointF(12, 11), 18);
    sea.setColorAt(0, QColor(110, 190, 255));
    sea.setColorAt(1, QColor(20, 70, 170));
    p.setPen(QPen(QColor(200, 230, 255), 1));
    p.setBrush(sea);
    p.drawEllipse(globe);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(200, 230, 255, 170), 0.8));
    p.drawEllipse(QRectF(11, 5, 10, 22));
    p.drawLine(QPointF(16, 5), QPointF(16, 27));
    p.drawLine(QPointF(5, 16), QPointF(27, 16));
    p.drawLine(QPointF(7, 10.5), QPointF(25, 10.5));
    p.drawLine(QPointF(7, 21.5), QPointF(25, 21.5));
    // Orbit and satellite.
    p.save();
    // The orbit is a 30 x 12 ellipse round the globe's centre, tilted 25 degrees counter-clockwise
    // on screen.
    p.translate(16, 16);
    p.rotate(-25);
    p.setPen(QPen(QColor(255, 230, 120), 1.2));
    p.drawEllipse(QRectF(-15, -6, 30, 12));
    // The satellite, on the near side of its orbit.
    const double t = 0.35 * std::numbers::pi;
    p.setPen(QPen(Qt::black, 0.8));
    p.setBrush(QColor(255, 80, 60));
    p.drawEllipse(QPointF(15 * std::cos(t), 6 * std::sin(t)), 2.6, 2.6);
    p.restore();
    return pm;
}

void PaintLogo(QLabel* image, int x, int y, const QString& text)
{
    // At least 1 each, so a label that has no size yet still gets a non-empty pixmap.
    const int w = std::max(1, image->width());
    const int h = std::max(1, image->height());
    const qreal dpr = ScreenPixelRatio();
    QPixmap pm(QSize(w, h) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::black);
    QPainter p(&pm);
    p.setPen(Qt::gray);
    p.setBrush(Qt::NoBrush);
    // The 1-wide outline is drawn at w - 1 and h - 1 so its right and bottom edges land inside the
    // pixmap; it comes before the antialiasing hint, so it is not smoothed.
    p.drawRect(0, 0, w - 1, h - 1);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    const QPixmap icon = ProgramIcon(32);
    p.drawPixmap(x, y, icon);

    QFont font(QStringLiteral("Arial"));
    font.setPointSize(15);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(255, 255, 185));
    const QFontMetrics fm(font);
    const int textWidth = fm.horizontalAdvance(text);
    // drawText takes the baseline, so adding the ascent puts the text's top at y + 5.
    p.drawText(QPoint(x + 35, y + 5 + fm.ascent()), text);
    // The second icon needs more than 32 units after the text width and a 38-unit margin; for w
    // 400 and text 200 wide, 162 is left and the icon goes at x + 238.
    if (w - textWidth - 38 > 32)
        p.drawPixmap(textWidth + x + 38, y, icon);
    p.end();
    image->setPixmap(pm);
}

QPixmap LampImage(bool connectionLamp, bool on)
{
    constexpr int size = 12;
    QPixmap pm = Blank(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QColor colour;
    if (connectionLamp)
        colour = on ? QColor(40, 200, 60) : QColor(110, 110, 110);
    else
        colour = on ? QColor(255, 230, 40) : QColor(90, 60, 20);
    // The highlight sits up and left of the 6-unit centre and fades to the plain colour at radius
    // 7; a lit lamp's centre is lightened to 160 percent, an unlit one's to 120.
    QRadialGradient glow(QPointF(4.5, 4.5), 7);
    glow.setColorAt(0, colour.lighter(on ? 160 : 120));
    glow.setColorAt(1, colour);
    p.setPen(QPen(QColor(30, 30, 30), 1));
    p.setBrush(glow);
    // A 10-unit disc inset 1 in the 12-unit pixmap, leaving room for the 1-wide edge.
    p.drawEllipse(QRectF(1, 1, size - 2, size - 2));
    return pm;
}

} // namespace tarvos
