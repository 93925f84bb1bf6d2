// The window's repaints spaced by the pacer: changes close together share a
// repaint, and a change that waits is still painted.
#include "views/paint_pacer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <gtest/gtest.h>

using namespace tarvos;

namespace {

class CountingView : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// Runs the event loop until the view has been painted `count` times or
// `ms` have passed.
bool PaintedWithin(const CountingView& view, int count, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (view.paints < count && clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return view.paints >= count;
}

TEST(PaintPacer, ChangesWithinTheGapShareOneLaterRepaint)
{
    constexpr int Gap = 1500;
    QWidget window;
    window.resize(120, 80);
    auto* view = new CountingView(&window);
    view->setGeometry(10, 10, 40, 30);
    window.show();
    ASSERT_TRUE(PaintedWithin(*view, 1, 5000));
    new PaintPacer(&window, Gap);

    // After a quiet spell a change is painted at once.
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    const int before = view->paints;
    view->update();
    QApplication::processEvents();
    ASSERT_EQ(view->paints, before + 1);

    // Three more changes right after it: none is painted before the gap has
    // passed, and then all of them in one repaint.
    for (int i = 0; i < 3; ++i) {
        view->update(i * 5, 0, 5, 5);
        QApplication::processEvents();
    }
    if (sinceFirst.elapsed() < Gap / 2) {   // the machine did not stall
        EXPECT_EQ(view->paints, before + 1);
    }
    ASSERT_TRUE(PaintedWithin(*view, before + 2, 10 * Gap)) << "a change that waited was never painted";
    QApplication::processEvents();
    EXPECT_EQ(view->paints, before + 2);
    EXPECT_GE(sinceFirst.elapsed(), Gap - 50);
}

} // namespace
