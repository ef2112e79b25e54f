/*
 * Turns the chart's plain style definitions into Qt fonts, pens and brushes.
 */
#include "graph/chartstyle.h"

#include <QImage>

namespace orv {

QFont chartFont(const chart::FontStyle& style) {
    QFont font;
    font.setFamilies({QString::fromUtf8(style.family), QString::fromUtf8(style.twin)});
    font.setPointSize(style.points);
    font.setBold(style.bold);
    return font;
}

QPen linePen(chart::Line line) {
    const chart::LineStyle& style = chart::lineStyle(line);
    return QPen(chartColour(style.colour), chart::kLineWidth, style.stroke);
}

QBrush bandBrush() {
    QImage tile(8, 8, QImage::Format_ARGB32);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // A pixel takes the foreground when u and v fall on the same side of 4: at (0,0) both
            // are 0, so foreground; at (0,2) u is 2 and v is 6, so background.
            const int u = (x + y) % 8;
            const int v = (x - y + 8) % 8;
            tile.setPixel(x, y, (u < 4) == (v < 4) ? chart::kBandFore : chart::kBandBack);
        }
    }
    return QBrush(tile);
}

} // namespace orv
