// The sky plot Panel6: the polar background ImaRadarBK drawn once, the layer
// Image3 with one disc per satellite, the " DGPS" label and the invisible
// corner Label23.
#pragma once

#include "presentation/satellite_view.h"

#include <QLabel>
#include <QPixmap>
#include <QWidget>

class QFontMetrics;
class QPainter;

namespace tarvos {

// The background: a dark blue disc shaded toward the centre, elevation rings
// at 0, 30 and 60 degrees, spokes every 45 degrees and their labels. Its
// centre is the layer's (106, 108).
const QPixmap& SkyBackground();
// The same drawn at a scale, for a screen of a device pixel ratio.
QPixmap SkyBackground(double scale, double dpr);

// In the layer's pixels: the box a disc's shape covers, and the box of its
// number, for a disc drawn at (x, y).
QRect SkyShapeBox(TGnssSystem system, int x, int y);
QRect SkyNumberBox(const QFontMetrics& metrics, const QString& number, int x, int y);
// Moves discs whose shapes or numbers meet apart, so that no disc hides
// another's number; discs clear of the others keep their places.
void SpaceSkyDiscs(std::vector<SkyDisc>& discs, const QFontMetrics& metrics);

class SkyPlotView : public QWidget {
    Q_OBJECT
public:
    static constexpr int PlotWidth = 215;
    static constexpr int PlotHeight = 213;
    explicit SkyPlotView(QWidget* parent = nullptr);
    void setValues(const SkyPlotValues& values);
    // The discs as drawn: their places moved apart where numbers would hide.
    const std::vector<SkyDisc>& drawnDiscs() const { return drawn_; }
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
    std::vector<SkyDisc> drawn_;   // values_.discs, moved apart where numbers would hide
    QPixmap background_;
    QLabel* lblDGPS = nullptr;
    QWidget* Label23 = nullptr;
};

} // namespace tarvos
