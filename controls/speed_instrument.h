// The speed instrument Panel3: the dial picture of the selected unit with
// its compass ring, the speed needle wsMeterX3, the course arrow wsMeterX2,
// the motion sensor's heading arrow wsMeterCP and the odometer ssOdometer1
// in its black frame. It shows the unit and meter values it is handed.
#pragma once

#include "controls/ss_odometer.h"
#include "controls/ws_meter_x.h"
#include "presentation/navigation_panel.h"
#include "presentation/speed_meter.h"

#include <QLabel>
#include <QPixmap>
#include <QWidget>

namespace tarvos {

// The dial of a unit (0 KM, 1 ML, 2 NM), 211 x 211 pixels, its centre at
// (105, 106). Drawn once per unit.
inline constexpr int DialSide = 211;
const QPixmap& DialFace(int unitIndex);
// The same dial `side` pixels wide, drawn at the pixel ratio dpr.
QPixmap DialFace(int unitIndex, int side, qreal dpr);
// Where the dial picture lies in the instrument, so that its centre is the
// meters' centre.
inline constexpr QPoint DialOrigin{2, 2};

class SpeedInstrument : public QWidget {
    Q_OBJECT
public:
    static constexpr int MeterSize = 215;
    // The instrument at its own size; given more room it grows as a whole.
    static constexpr QSize BaseSize{217, 213};
    SpeedInstrument(Scheduler& scheduler, QWidget* parent = nullptr);

    void showUnit(int unitIndex);
    void showMeter(const MeterValues& values);

    TwsMeterX* speedNeedle() const { return wsMeterX3; }
    TwsMeterX* courseArrow() const { return wsMeterX2; }
    TwsMeterX* headingArrow() const { return wsMeterCP; }
    TssOdometer* odometer() const { return ssOdometer1; }
    QLabel* unitLabel() const { return lbSPEED; }
    QLabel* makerLabel() const { return lbKESTRIN; }
    QLabel* dialLabel() const { return ImgMeter; }
    // How many times its own size the instrument is drawn.
    qreal scale() const { return scale_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeParts();
    void showDial();

    QLabel* ImgMeter = nullptr;
    QLabel* lbKESTRIN = nullptr;
    QLabel* mjLabel2 = nullptr;
    TssOdometer* ssOdometer1 = nullptr;
    QLabel* lbSPEED = nullptr;
    TwsMeterX* wsMeterX2 = nullptr;
    TwsMeterX* wsMeterCP = nullptr;
    TwsMeterX* wsMeterX3 = nullptr;
    QWidget* veil_ = nullptr;   // over the whole instrument while disconnected
    int unit_ = -1;
    qreal scale_ = 0;
    int dialUnit_ = -1;
    int dialSide_ = 0;
    qreal dialRatio_ = 0;
};

} // namespace tarvos
