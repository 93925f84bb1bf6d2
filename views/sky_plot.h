// The sky plot Panel6: the polar background ImaRadarBK drawn once, the layer
// Image3 with one disc per satellite, the " DGPS" label and the invisible
// corner Label23.
#pragma once

#include "presentation/satellite_view.h"

#include <QLabel>
#include <QPixmap>
#include <QWidget>

class QPainter;

namespace tarvos {

// The background: a dark blue disc shaded toward the centre, elevation rings
// at 0, 30 and 60 degrees, spokes every 45 degrees and their labels. Its
// centre is the layer's (106, 108).
const QPixmap& SkyBackground();
// The same drawn at a scale, for a screen of a device pixel ratio.
QPixmap SkyBackground(double scale, double dpr);

class SkyPlotView : public QWidget {
    Q_OBJECT
public:
    static constexpr int PlotWidth = 215;
    static constexpr int PlotHeight = 213;
    explicit SkyPlotView(QWidget* parent = nullptr);
    void setValues(const SkyPlotValues& values);
    // Where the layer Image3 lies in this widget.
    QPoint layerOrigin() const { return {1, 1}; }
    // The plot's scale (1 at its own size) and where its square lies.
    double scale() const;
    QPointF plotOrigin() const;
    QLabel* dgpsLabel() const { return lblDGPS; }
    QWidget* cornerArea() const { return Label23; }

signals:
    void cornerReleased();   // Label23

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeChildren();
    void paintLegend(QPainter& p) const;
    SkyPlotValues values_;
    QPixmap background_;
    QLabel* lblDGPS = nullptr;
    QWidget* Label23 = nullptr;
};

} // namespace tarvos
