// The satellite panel Panel5: the signal chart sp_GPSSI (a bar of C/N0 per
// satellite), the grid xgGPSSI under it (C/N0, number, azimuth, elevation,
// one column per satellite) and the maroon strip Panel21 that a double-click
// on the chart shows or hides. They paint the values they are handed.
#pragma once

#include "presentation/satellite_view.h"

#include <QPixmap>
#include <QWidget>

class QPainter;
class QScrollBar;

namespace tarvos {

// The colour scale a bar is cut from: 13 x 130 pixels, twelve bands from dark
// red at the bottom to blue at the top. Drawn once.
const QPixmap& BarPicture();
// The band colour at a height above the baseline (1..130).
QColor BarBandColour(int height);
// The name of a constellation by its letter, for the legend.
const char* ConstellationName(char letter);

class SatelliteSignalChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int ChartWidth = 505;
    static constexpr int ChartHeight = 139;
    explicit SatelliteSignalChart(QWidget* parent = nullptr);
    void setValues(const SatelliteChartValues& values);
    // y of a C/N0 value on the left axis (0 to 60 dB-Hz).
    static int AxisY(double cn0);

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override { emit doubleClicked(); }
    void resizeEvent(QResizeEvent*) override;

private:
    int mapY(int y) const;
    void paintLegend(QPainter& p) const;
    QPixmap frame_;   // axes and field for the current channel count
    int frameChannels_ = 0;
    ChartColumns frameLayout_;
    SatelliteChartValues values_;
};

class SatelliteGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int HeaderHeight = 10;
    static constexpr int RowHeight = 16;
    static constexpr int Rows = 4;
    explicit SatelliteGrid(QWidget* parent = nullptr);
    void setValues(const SatelliteChartValues& values);
    // Cell rectangle of (column, row); row -1 is the header.
    QRect cellRect(int column, int row) const;
    int columnCount() const { return values_.channelCount + 1; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    SatelliteChartValues values_;
};

class SatellitePanel : public QWidget {
    Q_OBJECT
public:
    explicit SatellitePanel(QWidget* parent = nullptr);
    void showValues(const SatelliteChartValues& values);
    SatelliteSignalChart* chart() const { return sp_GPSSI; }
    SatelliteGrid* grid() const { return xgGPSSI; }
    QWidget* strip() const { return Panel21; }
    QScrollBar* scrollBar() const { return scroll_; }
    // The width the chart's field has in the panel.
    int room() const;

signals:
    void roomChanged(int fieldWidth);

protected:
    void resizeEvent(QResizeEvent*) override;
    void wheelEvent(QWheelEvent*) override;

private:
    void arrange();
    SatelliteChartValues values_;
    QWidget* viewport_ = nullptr;
    QWidget* content_ = nullptr;
    QScrollBar* scroll_ = nullptr;
    SatelliteSignalChart* sp_GPSSI = nullptr;
    SatelliteGrid* xgGPSSI = nullptr;
    QWidget* Panel21 = nullptr;
};

} // namespace tarvos
