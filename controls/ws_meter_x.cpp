/*
 * Draws a needle and optional arrowhead around a hub as a see-through widget over the dial beneath
 * it. Each setter stores a value and repaints; SetSize and SetScale also resize the widget to size
 * times scale, while paintEvent draws in the unscaled size_ units and maps heading and radius to
 * points through PolarPoint.
 */
#include "controls/ws_meter_x.h"

#include <QPainter>
#include <QPolygon>

#include <cmath>

namespace tarvos {

TwsMeterX::TwsMeterX(QWidget* parent) : QWidget(parent)
{
    // Mouse events pass through and no background is painted, so the dial beneath stays visible
    // and clickable; the default geometry matches the default size_ of 184.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(100, 100, 184, 184);
}

// Each setter repaints on every call, even when the value is unchanged.
#define TARVOS_METER_SETTER(Name, member, Type)                                                                      \
    void TwsMeterX::Set##Name(Type value)                                                                            \
    {                                                                                                                \
        member = value;                                                                                              \
        update();                                                                                                    \
    }
TARVOS_METER_SETTER(Heading, heading_, int)
TARVOS_METER_SETTER(NeedleLength, needleLength_, int)
TARVOS_METER_SETTER(NeedleLen0, needleLen0_, int)
TARVOS_METER_SETTER(NeedleWidth, needleWidth_, int)
TARVOS_METER_SETTER(Color, color_, const QColor&)
TARVOS_METER_SETTER(OuterCircleWidth, outerCircleWidth_, int)
TARVOS_METER_SETTER(CenterCircleWidth, centerCircleWidth_, int)
TARVOS_METER_SETTER(CenterCircleColor, centerCircleColor_, const QColor&)
TARVOS_METER_SETTER(NeedleColor, needleColor_, const QColor&)
TARVOS_METER_SETTER(ArrAngle, arrAngle_, std::int16_t)
TARVOS_METER_SETTER(ArrLen, arrLen_, std::int16_t)
TARVOS_METER_SETTER(ArrAngleLen, arrAngleLen_, std::int16_t)
TARVOS_METER_SETTER(ArrFill, arrFill_, bool)
TARVOS_METER_SETTER(ArrFillColor, arrFillColor_, const QColor&)
#undef TARVOS_METER_SETTER

void TwsMeterX::SetSize(int size)
{
    size_ = size;
    // The widget's side is the size times the scale, rounded: 184 at scale 1.5 gives 276.
    const int side = static_cast<int>(std::lround(size * scale_));
    resize(side, side);
    update();
}

void TwsMeterX::SetScale(qreal scale)
{
    // Non-positive and unchanged scales are ignored; a new one is applied by resizing from the
    // stored size.
    if (scale <= 0 || scale == scale_)
        return;
    scale_ = scale;
    SetSize(size_);
}

QPoint TwsMeterX::PolarPoint(double h, int r) const
{
    constexpr double deg = 3.14159265358979323846 / 180.0;
    // Heading 0 is straight up and grows clockwise; results truncate toward zero. With size_ 184,
    // heading 90 and r 90 give (182, 92), and heading 0 gives (92, 2).
    const int x = static_cast<int>(r * std::sin(h * deg) + size_ / 2.0);
    const int y = size_ - static_cast<int>(r * std::cos(h * deg) + size_ / 2.0);
    return {x, y};
}

void TwsMeterX::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // At scale 1 the meter is drawn without antialiasing.
    if (scale_ != 1.0) {
        // Drawn in the meter's own pixels, smoothed as it grows.
        p.scale(scale_, scale_);
        p.setRenderHint(QPainter::Antialiasing);
    }
    // Hub.
    p.setPen(QPen(centerCircleColor_, outerCircleWidth_));
    p.setBrush(color_);
    // Centres the hub: for size 184 and width 23, d is 80 and the rectangle is 80, 80, 22, 22.
    const int d = (size_ - centerCircleWidth_) / 2;
    p.drawEllipse(QRect(d, d, centerCircleWidth_ - 1, centerCircleWidth_ - 1));

    // Needle from its inner to its outer radius.
    p.setPen(QPen(needleColor_, needleWidth_, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(arrFillColor_);
    const QPoint p0 = PolarPoint(heading_, needleLength_);
    // Equal inner and outer radii draw no shaft, only the arrowhead if there is one.
    if (needleLen0_ != needleLength_) {
        const QPoint p1 = needleLen0_ == 0 ? QPoint(size_ / 2, size_ / 2) : PolarPoint(heading_, needleLen0_);
        p.drawLine(p0, p1);
    }
    // Arrowhead: two barbs and a tip beyond the needle's end.
    if (arrAngle_ != 0) {
        // Points run needle end, one barb, tip at needleLength_ + arrLen_, other barb; with the
        // default radii (90 for needle and barbs, arrLen_ 10) and arrAngle_ 10 at heading 90, the
        // barbs sit at 80 and 100 degrees and the tip at radius 100.
        const QPolygon head{p0, PolarPoint(heading_ - arrAngle_, arrAngleLen_), PolarPoint(heading_, needleLength_ + arrLen_),
                            PolarPoint(heading_ + arrAngle_, arrAngleLen_)};
        if (arrFill_) {
            p.drawPolygon(head);
        } else {
            p.setBrush(Qt::NoBrush);
            p.drawPolygon(head);
        }
    }
}

} // namespace tarvos
