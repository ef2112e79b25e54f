/*
 * Floating legend drawn on the plot's "legend" layer. The owner hands it entries, each with a pen,
 * a caption and a band flag, and the frame is sized from the widest caption and the font height. A
 * plain left press inside the frame starts a drag, moves shift the legend by the pointer's offset
 * and replot only this layer, and a release ends the drag. Each mouse handler returns whether it
 * took the event, so the rest can go on to the plot.
 */
#include "graph/chartlegend.h"

#include "graph/chartstyle.h"

#include <QFontMetrics>
#include <QMouseEvent>

#include <algorithm>

namespace orv {

ChartLegend::ChartLegend(QCustomPlot* plot, QPoint start)
    : QCPLayerable(plot, QStringLiteral("legend")), pos_(start),
      font_(chartFont(chart::kLegendFont)), band_(bandBrush()) {}

void ChartLegend::setEntries(std::vector<Entry> entries) {
    entries_ = std::move(entries);
}

QRect ChartLegend::rect() const {
    // With no entries the rect is null: draw skips it and contains never matches, so no drag can
    // start.
    if (entries_.empty()) {
        return {};
    }
    const QFontMetrics fm(font_, mParentPlot);
    int text = 0;
    for (const Entry& e : entries_) {
        text = std::max(text, fm.horizontalAdvance(e.caption));
    }
    const int n = static_cast<int>(entries_.size());
    const int width = 2 * kPadding + kSample + kGap + text;
    const int height = 2 * kPadding + n * fm.height() + (n - 1) * kSpacing;
    return {pos_, QSize(width, height)};
}

bool ChartLegend::mousePress(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Only a lone left button with no modifiers starts a drag; other clicks fall through.
    if (event->button() != Qt::LeftButton || event->buttons() != Qt::LeftButton ||
        event->modifiers() != Qt::NoModifier || !rect().contains(at)) {
        return false;
    }
    dragging_ = true;
    dragPress_ = at;
    dragStartPos_ = pos_;
    event->accept();
    return true;
}

bool ChartLegend::mouseMove(QMouseEvent* event) {
    if (!dragging_) {
        return false;
    }
    // A move with the left button no longer held ends the drag even if no release reached
    // mouseRelease.
    if (!(event->buttons() & Qt::LeftButton)) {
        dragging_ = false;
        return true;
    }
    // Measured from the press rather than the last move, so the grip point stays under the
    // pointer.
    pos_ = dragStartPos_ + (event->position().toPoint() - dragPress_);
    layer()->replot();
    event->accept();
    return true;
}

bool ChartLegend::mouseRelease(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) {
        return false;
    }
    dragging_ = false;
    event->accept();
    return true;
}

void ChartLegend::applyDefaultAntialiasingHint(QCPPainter* painter) const {
    applyAntialiasingHint(painter, mAntialiased, QCP::aeLegend);
}

void ChartLegend::draw(QCPPainter* painter) {
    const QRect frame = rect();
    if (frame.isEmpty()) {
        return;
    }
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(chartColour(chart::kLegendFrame), 1.0));
    // The half-pixel inset puts the 1-pixel frame on pixel centres inside the rect.
    painter->drawRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5));
    painter->setFont(font_);
    const QFontMetrics fm(font_, mParentPlot);
    const int h = fm.height();
    int top = frame.top() + kPadding;
    const int left = frame.left() + kPadding;
    for (const Entry& e : entries_) {
        const double mid = top + h / 2.0;
        if (e.banded) {
            // The band fills the lower half of the row, from the sample line down.
            painter->fillRect(QRectF(left, mid, kSample, h / 2.0), band_);
        }
        painter->setPen(e.pen);
        painter->drawLine(QLineF(left, mid, left + kSample, mid));
        painter->setPen(Qt::black);
        painter->drawText(QRect(left + kSample + kGap, top, frame.width(), h),
                          Qt::AlignLeft | Qt::AlignVCenter, e.caption);
        top += h + kSpacing;
    }
}

} // namespace orv
