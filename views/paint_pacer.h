// Spaces the repaints of a window. Its views change at different moments of
// each epoch (the data lamp at a read, the read-outs at the drain a few
// milliseconds later, the counter's roll on its own timer), and each repaint
// costs a round trip to the X server and a hand-over of the picture however
// little changed. A change that comes sooner than the gap after the window's
// last repaint waits for the next one, so close changes share a repaint;
// nothing is dropped, a change shows at most the gap later.
#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>

class QWidget;

namespace tarvos {

class PaintPacer : public QObject {
public:
    PaintPacer(QWidget* window, int gapMs);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QWidget* window_;
    int gapMs_;
    QElapsedTimer sinceRepaint_;
    QBasicTimer wait_;
    bool repainting_ = false;
};

} // namespace tarvos
