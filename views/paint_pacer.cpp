#include "views/paint_pacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimerEvent>
#include <QWidget>

#include <algorithm>

namespace tarvos {

PaintPacer::PaintPacer(QWidget* window, int gapMs) : QObject(window), window_(window), gapMs_(std::max(gapMs, 0))
{
    window_->installEventFilter(this);
}

bool PaintPacer::eventFilter(QObject* watched, QEvent* event)
{
    // The window's repaint request, posted by the first change after a
    // repaint; later changes join the waiting ones without a request of
    // their own until the window repaints.
    if (watched != window_ || event->type() != QEvent::UpdateRequest || repainting_)
        return false;
    if (!sinceRepaint_.isValid() || sinceRepaint_.elapsed() >= gapMs_) {
        sinceRepaint_.start();
        return false;
    }
    if (!wait_.isActive())
        wait_.start(static_cast<int>(gapMs_ - sinceRepaint_.elapsed()), Qt::PreciseTimer, this);
    return true;
}

void PaintPacer::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != wait_.timerId())
        return;
    wait_.stop();
    sinceRepaint_.start();
    repainting_ = true;
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(window_, &request);
    repainting_ = false;
}

} // namespace tarvos
