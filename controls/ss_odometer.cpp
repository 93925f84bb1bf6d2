#include "controls/ss_odometer.h"

#include <QPainter>

namespace tarvos {

namespace {

QPixmap DrawStrip(bool red)
{
    constexpr int w = OdometerCounter::GlyphWidth;
    constexpr int h = OdometerCounter::GlyphHeight;
    QPixmap strip(w, h * OdometerCounter::GlyphCount);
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
    static const QPixmap digits = DrawStrip(false);
    static const QPixmap redDigits = DrawStrip(true);
    return red ? redDigits : digits;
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
    setFixedSize(counter_.Width(), counter_.Height());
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
    QPainter p(this);
    p.drawImage(0, 0, FrameImage());
}

} // namespace tarvos
