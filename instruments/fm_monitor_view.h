// The FM/RDS-TMC monitor in the main window's panel Panel13: the status
// block (frequency, RSSI, CC code, channel name, message rate, seek
// indicator and the tuning tool bar) and the station spectrum sp_FMPlot.
// The tuning spin edit SEFM of the command panel is here too.
#pragma once

#include "presentation/fm_monitor.h"

#include <QSpinBox>
#include <QWidget>
#include <QtCharts/QChartView>

#include <cstdint>
#include <vector>

class QLabel;
class QToolButton;
QT_BEGIN_NAMESPACE
class QChart;
class QCategoryAxis;
QT_END_NAMESPACE

namespace tarvos {

// The spectrum: one line per station from 0 up to its RSSI, and the tuned
// station's marker (a lime triangle at the top and a line up to its RSSI),
// drawn after the chart's own painting.
class FmSpectrumPlot : public QChartView {
    Q_OBJECT
public:
    explicit FmSpectrumPlot(QWidget* parent = nullptr);

    void setAxes(const FmPlotAxes& axes);
    const FmPlotAxes& axes() const { return axes_; }
    void showValues(const FmMonitorValues& values);
    // The point of a frequency (MHz) and RSSI in the plot's pixels.
    QPointF toPixel(double mhz, double rssi) const;

protected:
    void drawForeground(QPainter* painter, const QRectF& rect) override;

private:
    QChart* chart_ = nullptr;
    QCategoryAxis* bottom_ = nullptr;
    QCategoryAxis* left_ = nullptr;
    FmPlotAxes axes_;
    std::vector<FmPoint> spectrum_;
    float markerMHz_ = 0;
    float markerRssi_ = 0;
};

class FmMonitorPanel : public QWidget {
    Q_OBJECT
public:
    explicit FmMonitorPanel(QWidget* parent = nullptr);

    void showValues(const FmMonitorValues& values);
    FmSpectrumPlot* plot() const { return sp_FMPlot; }
    QLabel* frequencyLabel() const { return lblFM2; }
    QLabel* rssiLabel() const { return lblRSSI2; }
    QLabel* ccLabel() const { return lblCC2; }
    QLabel* channelLabel() const { return lblCHNLName2; }
    QLabel* rateLabel() const { return lblRate2; }
    QLabel* seekLabel() const { return lblSTC; }

signals:
    void searchDownClicked();   // TBL
    void stayClicked();         // TBON
    void searchUpClicked();     // TBR

private:
    QLabel* lblFM2 = nullptr;
    QLabel* lblRSSI2 = nullptr;
    QLabel* lblCC2 = nullptr;
    QLabel* lblCHNLName2 = nullptr;
    QLabel* lblRate2 = nullptr;
    QLabel* lblSTC = nullptr;
    QToolButton* TBL = nullptr;
    QToolButton* TBON = nullptr;
    QToolButton* TBR = nullptr;
    FmSpectrumPlot* sp_FMPlot = nullptr;
};

// The tuning spin edit: takes any number typed, so that " Tune to " and
// Enter can bring one beyond the range back into it (typing 11000 tunes to
// 10800); the arrows step by 10 within the range.
class FmSpinBox : public QSpinBox {
    Q_OBJECT
public:
    explicit FmSpinBox(QWidget* parent = nullptr);
    // The number in the box as typed, before the range is applied.
    std::int64_t typedValue() const;

signals:
    void enterPressed();   // SEFMKeyDown with Enter

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace tarvos
