// The navigation panel plNaviInfo: the captions and value labels of Panel10,
// the DOP row, the course row's compass labels and the speed-history chart
// plSpeed. It shows the read-outs it is handed, places its labels where the
// core's layout says and reports the user's double-clicks.
#pragma once

#include "presentation/navigation_panel.h"

#include <QFrame>
#include <QLabel>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

namespace tarvos {

// The speed chart's plot sp_Speed: a yellow line with round markers on
// black, the left axis in km/h.
class SpeedChartPlot : public QWidget {
    Q_OBJECT
public:
    explicit SpeedChartPlot(QWidget* parent = nullptr);
    void setValues(const SpeedChartValues& values);
    const SpeedChartValues& values() const { return values_; }
    // The pixel of point i (0..29) for value y, in widget coordinates.
    QPointF pointAt(int i, float y) const;
    QRect field() const;

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override { emit doubleClicked(); }

private:
    SpeedChartValues values_;
};

class NaviInfoPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int PanelWidth = 252;
    static constexpr int SpeedChartHeight = 132;

    explicit NaviInfoPanel(QWidget* parent = nullptr);

    // Asked at every resize of the read-out part: where the tagged labels go.
    std::function<NaviLayout(int naviHeight, int panel10Height)> layoutFor;

    void showReadouts(const NavigationReadouts& readouts);
    void showSpeedChart(const SpeedChartValues& chart);
    // The read-out part's controls in child order, for the layout dump.
    std::vector<NaviChild> childPlacements() const;
    // Places the labels again (after the family changed, for example).
    void relayout();

    QWidget* readoutPart() const { return Panel10; }
    QWidget* speedPart() const { return plSpeed; }
    SpeedChartPlot* speedPlot() const { return sp_Speed; }
    QLabel* valueLabel(int tag) const;     // 11..19
    QLabel* captionLabel(int tag) const;   // 1..9
    QLabel* dopLabel(int i) const { return dopValues_[static_cast<std::size_t>(i)]; }   // PDOP, HDOP, VDOP
    QLabel* headingLabel() const { return lbMN; }
    // The small line under a row (value tags 11 latitude, 12 longitude,
    // 13 altitude, 14 fix), shown where the rows leave room for it (a panel
    // taller than the default); the value's tooltip always carries its
    // text. Null for other tags.
    QLabel* detailLabel(int tag) const;
    QLabel* variationLabel() const { return lbMV; }
    // How many times their own size the rows' texts may grow (1 at the
    // default size).
    double textScale() const { return textScale_; }

signals:
    void coordinateDoubleClicked();   // lbLat, lbLon: the other coordinate format
    void captionDoubleClicked();      // "Latitude :", "Longitude : ": copy the position
    void timeDoubleClicked();         // the time labels: set the computer's clock
    void speedDoubleClicked();        // "Speed (SOG) :", lbSOG, the chart: show or hide the chart
    void maxSpeedDoubleClicked();     // lblMaxSpeed: reset the chart

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyLayout();
    void applyCourseRow(CourseRowMode mode);
    void setFixColour(bool fix);
    // Places the lines under the rows below their value labels, and shows
    // those with a text where the rows leave room for them.
    void placeDetails();
    // Sets the label's font to its own size times the text scale, or the
    // largest size below that at which its text fits.
    void fitText(QLabel* label, int ownPixels);
    void fitAllText();

    QWidget* plSpeed = nullptr;
    QLabel* lblMaxSpeed = nullptr;
    SpeedChartPlot* sp_Speed = nullptr;
    QWidget* Panel10 = nullptr;
    QFrame* plDOP = nullptr;
    std::array<QLabel*, 10> captions_{};   // by tag 1..9
    std::array<QLabel*, 10> values_{};     // by tag 11..19, at tag - 10
    std::array<QLabel*, 3> dopValues_{};
    std::array<QLabel*, 3> dopCaptions_{};
    QLabel* lbMN = nullptr;
    QLabel* lbMV = nullptr;
    // Children of the panel, not of Panel10: the read-out part's controls
    // stay the ones its layout places.
    std::array<QLabel*, 4> details_{};
    NavigationReadouts shown_;
    bool readoutsShown_ = false;   // shown_ holds what the labels show
    bool fixColour_ = true;
    CourseRowMode courseRow_ = CourseRowMode::Plain;
    bool layingOut_ = false;
    // How many times their own size the rows' texts are drawn, and the
    // rows' height that goes with it.
    double textScale_ = 1.0;
    int rowHeight_ = NaviRowHeight;
};

} // namespace tarvos
