// TssOdometer: the rolling digit counter. The counting and the roll's frames
// are OdometerCounter's (on the program's scheduler); this control paints
// the frame with the digit strips "DIGITS" and "RDIGITS" (red), each 17
// glyphs of 15 x 20 pixels, 0-9, A-F and a blank, drawn once by code.
#pragma once

#include "presentation/odometer.h"

#include <QPixmap>
#include <QWidget>

namespace tarvos {

// The glyph strips, 15 x 340 pixels.
const QPixmap& DigitStrip(bool red);
// The same strips drawn with `ratio` device pixels to a glyph pixel (the
// counter's scale times the screen's pixel ratio).
const QPixmap& DigitStrip(bool red, qreal ratio);

class TssOdometer : public QWidget {
    Q_OBJECT
public:
    TssOdometer(Scheduler& scheduler, QWidget* parent = nullptr);

    OdometerCounter& counter() { return counter_; }
    const OdometerCounter& counter() const { return counter_; }
    // The properties, sizing the control to DigitCount x 15 by 20 (times
    // the scale).
    void SetDigitCount(int count);
    // Draws the counter `scale` times its glyphs' size (1 by default).
    void SetScale(qreal scale);
    qreal Scale() const { return scale_; }
    void SetValue(std::uint32_t value) { counter_.SetValue(value); }
    std::uint32_t Value() const { return counter_.Value(); }

    // The composed image of the current frame (all digits side by side).
    QImage FrameImage() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QSize ScaledSize() const;

    OdometerCounter counter_;
    qreal scale_ = 1.0;
};

} // namespace tarvos
