// The motion-sensor window TfrmGS ("CMS"): a narrow borderless tool window at
// the main window's right edge with the 3D attitude view plGL, the
// information panel grpInfo (acceleration in G, magnetic intensity gauge,
// three status LEDs) and the three scrolling acceleration charts. It shows
// the values it is handed.
#pragma once

#include "presentation/motion_sensor.h"

#include <QPointer>
#include <QWidget>

#include <array>

class QGroupBox;
class QLabel;
class QVBoxLayout;
QT_BEGIN_NAMESPACE
class QChartView;
class QLineSeries;
QT_END_NAMESPACE

namespace tarvos {

class AttitudeView;

// The LED column imgMSLED_V: three LEDs, 23 pixels apart, bit 0 at the top.
class LedColumn : public QWidget {
    Q_OBJECT
public:
    explicit LedColumn(QWidget* parent = nullptr);
    void setLeds(std::uint8_t bits);
    std::uint8_t leds() const { return bits_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::uint8_t bits_ = 0;
};

// The intensity gauge: imgINTBase with imgINTMask covering its top.
class IntensityGauge : public QWidget {
    Q_OBJECT
public:
    explicit IntensityGauge(QWidget* parent = nullptr);
    void setMaskHeight(int height);
    int maskHeight() const { return mask_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int mask_ = IntensityGaugeHeight;
};

class TfrmGS : public QWidget {
    Q_OBJECT
public:
    static constexpr int WindowWidth = 195;
    static constexpr int WindowHeight = 522;
    static constexpr int TopOffset = 27;

    explicit TfrmGS(QWidget* mainWindow);

    // At the main window's right edge, its top 27 pixels lower.
    void followMainWindow();
    void showInfo(const MotionInfoValues& info);
    void showCharts(const AccelerationHistory& history);
    void showAttitude(const Matrix4& model);

    QWidget* glPanel() const { return plGL; }
    // Brings the 3D view panel back from the NMEA listing it was dropped
    // into, to the top of this window; the listing gets its space back.
    // A double-click on the docked panel, and hiding this window (a new
    // connection), do it too.
    void returnGlPanel();
    // Null until the window is first shown, and without OpenGL.
    AttitudeView* attitudeView() const { return GLSceneViewer1; }
    void setVisible(bool visible) override;
    QGroupBox* infoPanel() const { return grpInfo; }
    QLabel* axisLabel(int axis) const { return valueLabels_[static_cast<std::size_t>(axis)]; }
    QLabel* intensityLabel() const { return lblINT; }
    LedColumn* ledColumn() const { return imgMSLED_V; }
    IntensityGauge* gauge() const { return gauge_; }
    QLineSeries* series(int axis) const { return series_[static_cast<std::size_t>(axis)]; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ensureViewer();

    QWidget* mainWindow_;
    QPointer<QWidget> plGL;
    QVBoxLayout* column_ = nullptr;
    AttitudeView* GLSceneViewer1 = nullptr;
    QVBoxLayout* glBox_ = nullptr;
    Matrix4 model_ = Identity4;
    bool viewerMade_ = false;
    QGroupBox* grpInfo = nullptr;
    std::array<QLabel*, 3> valueLabels_{};
    QLabel* lblINT = nullptr;
    LedColumn* imgMSLED_V = nullptr;
    IntensityGauge* gauge_ = nullptr;
    std::array<QChartView*, 3> charts_{};
    std::array<QLineSeries*, 3> series_{};
    QPoint pressAt_;
    bool pressed_ = false;
};

} // namespace tarvos
