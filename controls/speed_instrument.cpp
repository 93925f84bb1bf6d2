/*
 * Builds the speed instrument: a dial picture drawn by code for each unit, labels, an odometer in
 * a black frame, three TwsMeterX needles and a grey veil over all of them. The constructor creates
 * the children in stacking order, selects unit 0 and lays them out. placeParts scales a fixed 217
 * x 213 layout as one piece and centres it; showDial then redraws the dial only when the unit, the
 * side or the pixel ratio has changed. DialFace keeps the three dials at their own size in a
 * function-local cache, and any other size is drawn afresh on each call.
 */
#include "controls/speed_instrument.h"
#include "views/qt_values.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>

namespace tarvos {
namespace {
// A see-through grey layer over the instrument and its needles.
class DisconnectedVeilWidget : public QWidget {
public:
    explicit DisconnectedVeilWidget(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("meterVeil"));
        // The veil lets mouse events through, so covering the instrument never changes how it
        // responds to the mouse.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), DisconnectedVeil); }
};
} // namespace
} // namespace tarvos

namespace tarvos {

namespace {

// Degrees to radians, for std::sin and std::cos.
constexpr double Deg = 3.14159265358979323846 / 180.0;

// Returns the point r pixels from c at a bearing measured clockwise from straight up. The y term
// is negated because screen y grows downward: bearing 0 gives c + (0, -r) and bearing 90 gives c +
// (r, 0).
QPointF At(const QPointF& c, double bearing, double r)
{
    return c + QPointF(r * std::sin(bearing * Deg), -r * std::cos(bearing * Deg));
}

// The pixmap has side × dpr device pixels and its device pixel ratio is set to dpr, so the painter
// works in side logical pixels. The scale below then maps the 211-pixel drawing onto them, which
// draws a larger dial with finer detail instead of enlarging a bitmap.
QPixmap DrawDial(int unitIndex, int side, qreal dpr)
{
    const UnitDial& dial = DialFor(unitIndex);
    QPixmap pixmap(QSize(side, side) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(QColor(28, 28, 28));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn in the dial's own 211 pixels, as large as it is shown.
    if (side != DialSide)
        p.scale(side / static_cast<qreal>(DialSide), side / static_cast<qreal>(DialSide));
    // The centre in the 211-pixel space, from which every circle, tick and label below is placed.
    const QPointF c(105.5, 106.5);

    // The dark disc and the compass ring around it.
    QRadialGradient disc(c, 104);
    disc.setColorAt(0.0, QColor(40, 44, 52));
    disc.setColorAt(1.0, QColor(8, 10, 14));
    p.setPen(QPen(QColor(90, 90, 90), 1.5));
    p.setBrush(disc);
    p.drawEllipse(c, 104, 104);
    p.setPen(QPen(QColor(70, 80, 96), 1));
    p.setBrush(QColor(22, 30, 44));
    p.drawEllipse(c, 102, 102);
    // lightFace selects a light face with dark ink; otherwise the face is near-black with light
    // ink.
    if (dial.lightFace) {
        QRadialGradient face(c, 78);
        face.setColorAt(0.0, QColor(250, 250, 244));
        face.setColorAt(1.0, QColor(205, 208, 200));
        p.setBrush(face);
    } else {
        p.setBrush(QColor(12, 14, 18));
    }
    p.drawEllipse(c, 78, 78);
    const QColor ink = dial.lightFace ? QColor(30, 30, 30) : QColor(235, 235, 235);
    const QColor minorInk = dial.lightFace ? QColor(90, 90, 90) : QColor(170, 170, 170);

    // Compass ticks every 10 degrees, longer every 30, and N, E, S, W.
    for (int b = 0; b < 360; b += 10) {
        const bool major = b % 30 == 0;
        p.setPen(QPen(QColor(170, 180, 200), major ? 1.6 : 1.0));
        p.drawLine(At(c, b, major ? 95 : 98), At(c, b, 102));
    }
    QFont letters(QStringLiteral("Arial"));
    letters.setBold(true);
    letters.setPixelSize(11);
    p.setFont(letters);
    for (const auto& [text, b] : {std::pair{"N", 0}, {"E", 90}, {"S", 180}, {"W", 270}}) {
        // North's letter alone is red.
        p.setPen(b == 0 ? QColor(255, 90, 90) : QColor(220, 225, 235));
        const QPointF at = At(c, b, 87);
        p.drawText(QRectF(at.x() - 7, at.y() - 7, 14, 14), Qt::AlignCenter, QString::fromLatin1(text));
    }

    // The speed scale over 270 degrees from the zero at the lower left:
    // a quarter turn per fullScale units, as the needle turns.
    auto bearingOf = [&](double v) { return ZeroSpeedHeading + v * 90.0 / dial.fullScale; };
    p.setPen(QPen(minorInk, 1.2));
    p.setBrush(Qt::NoBrush);
    const QRectF arc(c.x() - 70, c.y() - 70, 140, 140);
    // QPainter::drawArc counts angles counterclockwise from three o'clock, while bearings run
    // clockwise from north. So the start is 90 − bearing (bearing 0 becomes 90, bearing 90 becomes
    // 0), and the span is negated so the arc runs clockwise.
    const double start = 90 - bearingOf(0);
    const double span = -(bearingOf(dial.scaleMax) - bearingOf(0));
    // drawArc takes its angles in sixteenths of a degree.
    p.drawArc(arc, static_cast<int>(start * 16), static_cast<int>(span * 16));
    QFont numbers(QStringLiteral("Arial"));
    numbers.setBold(true);
    numbers.setPixelSize(9);
    p.setFont(numbers);
    // A major tick and a number are drawn at every scaleStep up to scaleMax. A shorter tick goes
    // halfway to the next step, except after the last value, so no tick lies beyond the end of the
    // scale.
    for (int v = 0; v <= dial.scaleMax; v += dial.scaleStep) {
        const double b = bearingOf(v);
        p.setPen(QPen(ink, 1.6));
        p.drawLine(At(c, b, 62), At(c, b, 70));
        const double half = bearingOf(v + dial.scaleStep / 2.0);
        if (v < dial.scaleMax) {
            p.setPen(QPen(minorInk, 1.0));
            p.drawLine(At(c, half, 66), At(c, half, 70));
        }
        const QPointF at = At(c, b, 52);
        // Numbers above three quarters of scaleMax are drawn in red.
        p.setPen(v > dial.scaleMax * 3 / 4 ? QColor(220, 40, 40) : ink);
        p.drawText(QRectF(at.x() - 12, at.y() - 6, 24, 12), Qt::AlignCenter, QString::number(v));
    }
    return pixmap;
}

QFont LabelFont(int pixels)
{
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPixelSize(pixels);
    return font;
}

// QLabel draws its text in the palette's WindowText role, so setting that role sets the text
// colour.
void TextColour(QLabel* label, Rgb colour)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, ToQColor(colour));
    label->setPalette(pal);
}

} // namespace

// The three dials are drawn once, on the first call, at the screen ratio of that moment. An index
// outside 0–2 falls back to dial 0.
const QPixmap& DialFace(int unitIndex)
{
    const qreal dpr = ScreenPixelRatio();
    static const std::array<QPixmap, 3> faces = {DrawDial(0, DialSide, dpr), DrawDial(1, DialSide, dpr),
                                                 DrawDial(2, DialSide, dpr)};
    return faces[static_cast<std::size_t>(unitIndex >= 0 && unitIndex < 3 ? unitIndex : 0)];
}

// Only the dial's own size at the current screen ratio comes from the cache; every other size or
// ratio is a new drawing on each call.
QPixmap DialFace(int unitIndex, int side, qreal dpr)
{
    if (side == DialSide && dpr == ScreenPixelRatio())
        return DialFace(unitIndex);
    return DrawDial(unitIndex >= 0 && unitIndex < 3 ? unitIndex : 0, side, dpr);
}

// Siblings are painted in creation order, so later children lie above earlier ones. The black
// frame therefore lies under the odometer, the speed needle over the ring arrows, and the veil
// over everything.
SpeedInstrument::SpeedInstrument(Scheduler& scheduler, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SpeedInstrument"));
    // At least its own size; larger, it grows as a whole in the middle of
    // the room it is given.
    setMinimumSize(BaseSize);
    resize(BaseSize);
    // The instrument does not react to the mouse.
    setAttribute(Qt::WA_TransparentForMouseEvents);

    ImgMeter = new QLabel(this);
    ImgMeter->setObjectName(QStringLiteral("ImgMeter"));

    lbKESTRIN = new QLabel(QStringLiteral("KESTRIN"), this);
    lbKESTRIN->setObjectName(QStringLiteral("lbKESTRIN"));
    lbKESTRIN->setAlignment(Qt::AlignCenter);

    // The black box behind the odometer. At base size the frame (74, 149, 66, 26) leaves 3 pixels
    // around the 60 × 20 counter placed at (77, 152).
    mjLabel2 = new QLabel(this);
    mjLabel2->setObjectName(QStringLiteral("mjLabel2"));
    mjLabel2->setAutoFillBackground(true);
    QPalette black = mjLabel2->palette();
    black.setColor(QPalette::Window, Qt::black);
    mjLabel2->setPalette(black);
    mjLabel2->setFrameStyle(QFrame::Box | QFrame::Plain);

    ssOdometer1 = new TssOdometer(scheduler, this);
    ssOdometer1->setObjectName(QStringLiteral("ssOdometer1"));
    OdometerCounter& counter = ssOdometer1->counter();
    counter.SetAnimationType(TAnimationType::atAsynchronous);
    // Each frame of a roll takes 100 scheduler units. The counter shows 4 digits, and the last of
    // them is red.
    counter.SetFrameInterval(100);
    counter.SetBaseType(TBaseType::btDecimal);
    ssOdometer1->SetDigitCount(4);
    counter.SetRedDigitCount(1);
    counter.SetIncTopToBottom(false);
    counter.SetValue(0);

    lbSPEED = new QLabel(this);
    lbSPEED->setObjectName(QStringLiteral("lbSPEED"));
    lbSPEED->setAlignment(Qt::AlignCenter);

    // Arrows on the compass ring, hidden until there is a course or a heading.
    auto ringArrow = [this](const char* name, std::int16_t halfAngle, const QColor& colour) {
        auto* arrow = new TwsMeterX(this);
        arrow->setObjectName(QLatin1String(name));
        arrow->SetSize(MeterSize);
        arrow->SetNeedleLength(82);
        arrow->SetNeedleLen0(80);
        arrow->SetNeedleWidth(1);
        arrow->SetArrAngle(halfAngle);
        arrow->SetArrLen(8);
        arrow->SetArrAngleLen(78);
        arrow->SetArrFill(true);
        arrow->SetNeedleColor(colour);
        arrow->SetArrFillColor(colour);
        arrow->hide();
        return arrow;
    };
    // The course over ground, yellow.
    wsMeterX2 = ringArrow("wsMeterX2", 4, Qt::yellow);
    wsMeterX2->SetColor(Qt::gray);
    wsMeterX2->SetCenterCircleWidth(2);
    // The motion sensor's heading.
    wsMeterCP = ringArrow("wsMeterCP", 6, QColor(255, 0, 128));

    // The speed needle.
    wsMeterX3 = new TwsMeterX(this);
    wsMeterX3->setObjectName(QStringLiteral("wsMeterX3"));
    wsMeterX3->SetSize(MeterSize);
    wsMeterX3->SetHeading(ZeroSpeedHeading);
    wsMeterX3->SetNeedleLength(57);
    wsMeterX3->SetNeedleLen0(0);
    wsMeterX3->SetNeedleWidth(2);
    wsMeterX3->SetColor(ToQColor(SpeedNeedleHubColour));
    wsMeterX3->SetOuterCircleWidth(2);
    wsMeterX3->SetCenterCircleWidth(12);
    wsMeterX3->SetCenterCircleColor(QColor(128, 0, 128));
    wsMeterX3->SetNeedleColor(QColor(255, 128, 128));
    wsMeterX3->SetArrAngle(0);
    wsMeterX3->SetArrLen(10);
    wsMeterX3->SetArrAngleLen(90);
    wsMeterX3->SetArrFillColor(Qt::yellow);
    wsMeterX3->hide();

    // Over everything, shown while the connection has ended.
    veil_ = new DisconnectedVeilWidget(this);
    veil_->hide();

    // unit_ starts at −1, so this call is never skipped. Its showDial returns at once because
    // scale_ is still 0; placeParts then draws the dial.
    showUnit(0);
    placeParts();
}

void SpeedInstrument::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeParts();
}

// scale is the smaller of the two ratios and never less than 1. At 434 × 426 it is 2 with the
// origin at (0, 0). At 700 × 320 it is 320/213 ≈ 1.502, the scaled width is 326, and the origin is
// ((700 − 326)/2, 0) = (187, 0).
void SpeedInstrument::placeParts()
{
    // The largest whole instrument the widget holds, in its middle.
    const qreal scale = std::max(1.0, std::min(width() / static_cast<qreal>(BaseSize.width()),
                                               height() / static_cast<qreal>(BaseSize.height())));
    const QPoint origin((width() - static_cast<int>(std::lround(BaseSize.width() * scale))) / 2,
                        (height() - static_cast<int>(std::lround(BaseSize.height() * scale))) / 2);
    const bool rescaled = scale != scale_;
    scale_ = scale;
    auto at = [&](int x, int y) {
        return origin + QPoint(static_cast<int>(std::lround(x * scale)), static_cast<int>(std::lround(y * scale)));
    };
    // Both corners are mapped and one pixel is taken off, because QRect(topLeft, bottomRight)
    // includes its bottom-right corner. At scale 2, (77, 80, 60, 14) becomes (154, 160) to (273,
    // 187): 120 × 28.
    auto place = [&](QWidget* w, const QRect& base) {
        const QPoint topLeft = at(base.left(), base.top());
        const QPoint end = at(base.left() + base.width(), base.top() + base.height());
        w->setGeometry(QRect(topLeft, end - QPoint(1, 1)));
    };
    // The dial stays square at lround(211 × scale) pixels; at scale 2 that is 422 pixels at (4,
    // 4).
    const int dialSide = static_cast<int>(std::lround(DialSide * scale));
    ImgMeter->setGeometry(QRect(at(DialOrigin.x(), DialOrigin.y()), QSize(dialSide, dialSide)));
    place(lbKESTRIN, QRect(77, 80, 60, 14));
    place(mjLabel2, QRect(74, 149, 66, 26));
    place(lbSPEED, QRect(77, 175, 60, 13));
    // The odometer and the meters size themselves from the scale, so here they are only moved.
    ssOdometer1->SetScale(scale);
    ssOdometer1->move(at(77, 152));
    for (TwsMeterX* meter : {wsMeterX2, wsMeterCP, wsMeterX3}) {
        meter->SetScale(scale);
        meter->move(origin);
    }
    veil_->setGeometry(rect());
    // Fonts and the frame's line width are reset only when the scale changes. At scale 2 the
    // labels are 20 and 22 pixels and the frame line is 2 pixels.
    if (rescaled) {
        lbKESTRIN->setFont(LabelFont(static_cast<int>(std::lround(10 * scale))));
        lbSPEED->setFont(LabelFont(static_cast<int>(std::lround(11 * scale))));
        mjLabel2->setLineWidth(std::max(1, static_cast<int>(scale)));
    }
    showDial();
}

void SpeedInstrument::showDial()
{
    if (scale_ == 0)
        return;   // not placed yet
    const qreal dpr = devicePixelRatioF();
    const int side = ImgMeter->width();
    // Skips the redraw when nothing has changed, because a dial at other than its own size is
    // drawn anew on every DialFace call.
    if (dialUnit_ == unit_ && dialSide_ == side && dialRatio_ == dpr)
        return;
    dialUnit_ = unit_;
    dialSide_ = side;
    dialRatio_ = dpr;
    ImgMeter->setPixmap(DialFace(unit_, side, dpr));
}

void SpeedInstrument::showUnit(int unitIndex)
{
    if (unitIndex == unit_)
        return;
    unit_ = unitIndex;
    showDial();
    // Out-of-range indexes use the first unit's text.
    const std::string_view text = SpeedUnitTexts[static_cast<std::size_t>(unitIndex >= 0 && unitIndex < 3 ? unitIndex : 0)];
    lbSPEED->setText(FromBytes(text));
    const UnitDial& dial = DialFor(unitIndex);
    TextColour(lbSPEED, dial.speedLabel);
    TextColour(lbKESTRIN, dial.makerLabel);
}

void SpeedInstrument::showMeter(const MeterValues& v)
{
    wsMeterX3->setVisible(v.needleVisible);
    if (wsMeterX3->Heading() != v.needleHeading)
        wsMeterX3->SetHeading(v.needleHeading);
    if (wsMeterX3->Color() != ToQColor(v.hubColour))
        wsMeterX3->SetColor(ToQColor(v.hubColour));
    wsMeterX2->setVisible(v.courseVisible);
    if (wsMeterX2->Heading() != v.courseHeading)
        wsMeterX2->SetHeading(v.courseHeading);
    wsMeterCP->setVisible(v.compassVisible);
    if (wsMeterCP->Heading() != v.compassHeading)
        wsMeterCP->SetHeading(v.compassHeading);
    // Only a new value is set: setting the same one would cut a roll short.
    if (ssOdometer1->Value() != v.counter)
        ssOdometer1->SetValue(v.counter);
    // While greyed, the veil is stretched over the whole widget again and raised above every
    // sibling before it is shown.
    if (v.greyed) {
        veil_->setGeometry(rect());
        veil_->raise();
    }
    veil_->setVisible(v.greyed);
}

} // namespace tarvos
