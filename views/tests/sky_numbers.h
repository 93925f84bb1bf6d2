// Finds the sky plot's disc numbers that another disc (or anything drawn
// later) covers: each disc is drawn alone at its place, at the plot's size,
// and the black pixels of its number there must stay dark in the whole plot.
// (The smoothed edge of a glyph takes a little of whatever lies beneath it,
// so only a pixel turned bright counts as covered.)
#pragma once

#include "views/sky_plot.h"

#include <QImage>

#include <string>
#include <vector>

namespace tarvos::testing {

inline bool NumberInk(QRgb c) { return qRed(c) < 16 && qGreen(c) < 16 && qBlue(c) < 16; }
inline bool StillDark(QRgb c) { return qRed(c) < 80 && qGreen(c) < 80 && qBlue(c) < 80; }

inline std::vector<std::string> HiddenSkyNumbers(SkyPlotView& plot)
{
    std::vector<std::string> hidden;
    const QImage whole = plot.grab().toImage();
    const double s = plot.scale();
    const QPointF o = plot.plotOrigin() + QPointF(plot.layerOrigin()) * s;
    SkyPlotView alone;
    alone.resize(plot.size());
    for (const SkyDisc& d : plot.drawnDiscs()) {
        SkyPlotValues one;
        SkyDisc at = d;
        at.trueX = d.x;
        at.trueY = d.y;
        one.discs = {at};
        alone.setValues(one);
        const QImage single = alone.grab().toImage();
        // The number's neighbourhood: a little wider than any number.
        const QRect around = QRectF(o + QPointF(d.x - 14, d.y - 8) * s, QSizeF(28, 16) * s).toAlignedRect() &
                             single.rect();
        int ink = 0, covered = 0;
        for (int y = around.top(); y <= around.bottom(); ++y)
            for (int x = around.left(); x <= around.right(); ++x) {
                if (!NumberInk(single.pixel(x, y)))
                    continue;
                ++ink;
                covered += !StillDark(whole.pixel(x, y));
            }
        if (ink == 0 || covered > 0)
            hidden.push_back(d.label + " (" + std::to_string(covered) + " of " + std::to_string(ink) + " pixels)");
    }
    return hidden;
}

} // namespace tarvos::testing
