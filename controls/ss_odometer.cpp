#include "controls/ss_odometer.h"

#include <QPainter>

#include <array>
#include <cmath>

namespace tarvos {

namespace {

QPixmap DrawStrip(bool red, qreal ratio)
{
    constexpr int w = OdometerCounter::GlyphWidth;
    constexpr int h = OdometerCounter::GlyphHeight;
    // Drawn with `ratio` device pixels to the glyph's pixel, so a larger or
    // sharper counter gets glyphs of its own and never an enlarged bitmap.
    QPixmap strip(static_cast<int>(std::ceil(w * ratio)), static_cast<int>(std::ceil(h * OdometerCounter::GlyphCount * ratio)));
    strip.setDevicePixelRatio(ratio);
    strip.fill(QColor(16, 16, 16));
    QPainter p(&strip);
    QFont font(QStringLiteral("Liberation Mono"));
    font.setStyleHint(QFont::TypeWriter);
    font.setBold(true);
    font.setPixelSize(17);
    p.setFont(font);
    static const char glyphs[] = "0123456789ABCDEF";
    for (int i = 0; i < OdometerCounter::GlyphCount; ++i) {
        const QRect cell(0, i * h, w, h);
        // A drum face: lighter in the middle, darker at the edges.
        QLinearGradient face(cell.topLeft(), cell.bottomLeft());
        face.setColorAt(0.0, QColor(10, 10, 10));
        face.setColorAt(0.5, QColor(40, 40, 40));
        face.setColorAt(1.0, QColor(10, 10, 10));
        p.fillRect(cell, face);
        if (i == OdometerCounter::BlankGlyph)
            continue;
        p.setPen(red ? QColor(255, 48, 48) : QColor(235, 235, 235));
        p.drawText(cell, Qt::AlignCenter, QString(QChar::fromLatin1(glyphs[i])));
    }
    return strip;
}

} // namespace

const QPixmap& DigitStrip(bool red)
{
    static const QPixmap digits = DrawStrip(false, 1.0);
    static const QPixmap redDigits = DrawStrip(true, 1.0);
    return red ? redDigits : digits;
}

const QPixmap& DigitStrip(bool red, qreal ratio)
{
    if (ratio == 1.0)
        return DigitStrip(red);
    // The last ratio asked for: a window shows one counter size at a time.
    static qreal drawnRatio = 0;
    static std::array<QPixmap, 2> strips;
    if (ratio != drawnRatio) {
        strips = {DrawStrip(false, ratio), DrawStrip(true, ratio)};
        drawnRatio = ratio;
    }
    return strips[red ? 1 : 0];
}

TssOdometer::TssOdometer(Scheduler& scheduler, QWidget* parent) : QWidget(parent), counter_(scheduler)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(counter_.Width(), counter_.Height());
    counter_.Changed = [this] { update(); };
}

void TssOdometer::SetDigitCount(int count)
{
    counter_.SetDigitCount(count);
    setFixedSize(ScaledSize());
}

void TssOdometer::SetScale(qreal scale)
{
    if (scale <= 0 || scale == scale_)
        return;
    scale_ = scale;
    setFixedSize(ScaledSize());
    update();
}

QSize TssOdometer::ScaledSize() const
{
    return {static_cast<int>(std::lround(counter_.Width() * scale_)),
            static_cast<int>(std::lround(counter_.Height() * scale_))};
}

QImage TssOdometer::FrameImage() const
{
    constexpr int w = OdometerCounter::GlyphWidth;
    constexpr int h = OdometerCounter::GlyphHeight;
    QImage image(counter_.Width(), h, QImage::Format_RGB32);
    QPainter p(&image);
    const auto digits = counter_.Frame();
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const auto& d = digits[i];
        const QPixmap& strip = DigitStrip(d.red);
        const int x = static_cast<int>(i) * w;
        p.setClipRect(x, 0, w, h);
        // The window slides `offset` pixels from the old glyph toward the
        // new one, which lies below it (or above).
        const int shift = d.toFromAbove ? d.offset : -d.offset;
        p.drawPixmap(x, shift, strip, 0, d.from * h, w, h);
        if (d.offset != 0)
            p.drawPixmap(x, d.toFromAbove ? shift - h : shift + h, strip, 0, d.to * h, w, h);
    }
    return image;
}

void TssOdometer::paintEvent(QPaintEvent*)
{
    const qreal dpr = devicePixelRatioF();
    if (scale_ == 1.0 && dpr == 1.0) {
        QPainter(this).drawImage(0, 0, FrameImage());
        return;
    }
    // Larger or on a denser screen: the frame is composed in the glyphs'
    // pixels through a scaled painter, from strips drawn for this scale.
    constexpr int w = OdometerCounter::GlyphWidth;
    constexpr int h = OdometerCounter::GlyphHeight;
    QPainter p(this);
    p.fillRect(rect(), QColor(16, 16, 16));
    p.scale(width() / static_cast<qreal>(counter_.Width()), height() / static_cast<qreal>(counter_.Height()));
    const auto digits = counter_.Frame();
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const auto& d = digits[i];
        const QPixmap& strip = DigitStrip(d.red, scale_ * dpr);
        const int x = static_cast<int>(i) * w;
        p.setClipRect(QRectF(x, 0, w, h));
        const int shift = d.toFromAbove ? d.offset : -d.offset;
        p.drawPixmap(QPointF(x, shift - d.from * h), strip);
        if (d.offset != 0)
            p.drawPixmap(QPointF(x, (d.toFromAbove ? shift - h : shift + h) - d.to * h), strip);
    }
}

} // namespace tarvos
