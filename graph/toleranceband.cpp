/*
 * Shades the widths between the limits across the chart's data area, to which it is clipped, and
 * draws a line along each limit at its pixel height on the width axis.
 */
#include "graph/toleranceband.h"

#include <algorithm>

namespace orv {

ToleranceBand::ToleranceBand(AuditChart& chart, double lower, double upper)
    // The background layer lies under the grid and the lines.
    : QCPLayerable(&chart, QStringLiteral("background")), chart_(chart), lower_(lower),
      upper_(upper) {
    setObjectName(QStringLiteral("toleranceBand"));
    // Queued, so the band first shows on the next replot the event loop runs.
    chart.replot(QCustomPlot::rpQueuedReplot);
}

void ToleranceBand::applyDefaultAntialiasingHint(QCPPainter* painter) const {
    applyAntialiasingHint(painter, false, QCP::aeNone);
}

QRect ToleranceBand::clipRect() const {
    return chart_.dataArea();
}

void ToleranceBand::draw(QCPPainter* painter) {
    const QCPAxis* width = chart_.plotAxis(AuditChart::Axis::Width);
    const QRect area = chart_.dataArea();
    const double top = width->coordToPixel(upper_);
    const double bottom = width->coordToPixel(lower_);
    // Pixel y grows downward, so min and max order the limits' heights; right() + 1 reaches
    // QRect's inclusive right column.
    painter->fillRect(QRectF(QPointF(area.left(), std::min(top, bottom)),
                             QPointF(area.right() + 1, std::max(top, bottom))),
                      QColor::fromRgba(kFill));
    painter->setPen(QPen(QColor::fromRgba(kEdge), 1.0));
    for (const double y : {top, bottom}) {
        painter->drawLine(QLineF(area.left(), y, area.right(), y));
    }
}

} // namespace orv
