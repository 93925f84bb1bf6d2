// TwsMeterX: a needle with an optional arrowhead around a hub, drawn over
// whatever lies beneath it (the dial picture). Every property setter stores
// the value and repaints.
#pragma once

#include <QColor>
#include <QPoint>
#include <QWidget>

namespace tarvos {

class TwsMeterX : public QWidget {
    Q_OBJECT
public:
    explicit TwsMeterX(QWidget* parent = nullptr);

    int Heading() const { return heading_; }
    void SetHeading(int degrees);                 // 0 up, clockwise
    int NeedleLength() const { return needleLength_; }
    void SetNeedleLength(int r);
    int NeedleLen0() const { return needleLen0_; }
    void SetNeedleLen0(int r);                    // 0: from the centre
    int NeedleWidth() const { return needleWidth_; }
    void SetNeedleWidth(int w);
    QColor Color() const { return color_; }
    void SetColor(const QColor& c);               // hub fill
    int Size() const { return size_; }
    void SetSize(int size);                       // width and height
    // Draws the meter `scale` times its size; its properties keep their
    // values (1 by default).
    void SetScale(qreal scale);
    qreal Scale() const { return scale_; }
    int OuterCircleWidth() const { return outerCircleWidth_; }
    void SetOuterCircleWidth(int w);
    int CenterCircleWidth() const { return centerCircleWidth_; }
    void SetCenterCircleWidth(int d);
    QColor CenterCircleColor() const { return centerCircleColor_; }
    void SetCenterCircleColor(const QColor& c);   // hub outline
    QColor NeedleColor() const { return needleColor_; }
    void SetNeedleColor(const QColor& c);
    std::int16_t ArrAngle() const { return arrAngle_; }
    void SetArrAngle(std::int16_t half);          // 0: no arrowhead
    std::int16_t ArrLen() const { return arrLen_; }
    void SetArrLen(std::int16_t len);
    std::int16_t ArrAngleLen() const { return arrAngleLen_; }
    void SetArrAngleLen(std::int16_t r);
    bool ArrFill() const { return arrFill_; }
    void SetArrFill(bool on);
    QColor ArrFillColor() const { return arrFillColor_; }
    void SetArrFillColor(const QColor& c);

    // The point at heading h (degrees) and radius r, as the needle is drawn
    // (in the meter's unscaled pixels).
    QPoint PolarPoint(double h, int r) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int size_ = 184;
    qreal scale_ = 1.0;
    int heading_ = 90;
    int needleLength_ = 90;
    int needleLen0_ = 0;
    int needleWidth_ = 2;
    QColor color_ = Qt::gray;
    int outerCircleWidth_ = 2;
    int centerCircleWidth_ = 23;
    QColor centerCircleColor_ = Qt::black;
    QColor needleColor_ = Qt::black;
    std::int16_t arrAngle_ = 0;
    std::int16_t arrLen_ = 10;
    std::int16_t arrAngleLen_ = 90;
    bool arrFill_ = false;
    QColor arrFillColor_ = Qt::yellow;
};

} // namespace tarvos
