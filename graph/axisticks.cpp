/*
 * Draws the axes' ticks and the grid from tick plans the chart keeps up to date. PlanTicker
 * ignores the range, locale and precision the plotting library passes and copies the plan's
 * majors, minors and major texts as they stand. PlanGrid draws dotted lines at each unlabelled
 * tick and dashed lines at each labelled tick across the data area. Both read their plans through
 * pointers at draw time, so a plan must be current before the replot.
 */
#include "graph/axisticks.h"

#include "graph/chartstyle.h"

namespace orv {

void PlanTicker::generate(const QCPRange&, const QLocale&, QChar, int, QVector<double>& ticks,
                          QVector<double>* subTicks, QVector<QString>* tickLabels) {
    // Ticks are taken as given, so a plan with no majors leaves the axis without ticks.
    ticks = QVector<double>(plan_->majors.begin(), plan_->majors.end());
    if (subTicks != nullptr) {
        *subTicks = QVector<double>(plan_->minors.begin(), plan_->minors.end());
    }
    if (tickLabels != nullptr) {
        *tickLabels = QVector<QString>(plan_->majorTexts.begin(), plan_->majorTexts.end());
    }
}

PlanGrid::PlanGrid(QCustomPlot* plot, Along horizontal, Along vertical)
    : QCPLayerable(plot, QStringLiteral("grid")), x_(horizontal), y_(vertical) {}

void PlanGrid::applyDefaultAntialiasingHint(QCPPainter* painter) const {
    applyAntialiasingHint(painter, mAntialiased, QCP::aeGrid);
}

QRect PlanGrid::clipRect() const {
    // Clipping to the data area hides grid lines for plan values that fall outside the axis range.
    return mParentPlot->axisRect()->rect();
}

void PlanGrid::draw(QCPPainter* painter) {
    const QRectF area = mParentPlot->axisRect()->rect();
    const QPen minor(chartColour(chart::kMinorGrid), 1.0, Qt::DotLine);
    const QPen major(chartColour(chart::kMajorGrid), 1.0, Qt::DashLine);
    auto vertical = [&](const std::vector<double>& at) {
        for (const double v : at) {
            const double px = x_.axis->coordToPixel(v);
            painter->drawLine(QLineF(px, area.top(), px, area.bottom()));
        }
    };
    auto horizontal = [&](const std::vector<double>& at) {
        for (const double v : at) {
            const double py = y_.axis->coordToPixel(v);
            painter->drawLine(QLineF(area.left(), py, area.right(), py));
        }
    };
    // Minor lines go first so the dashed major lines paint over them where both fall at one value.
    painter->setPen(minor);
    vertical(x_.plan->unlabelled);
    horizontal(y_.plan->unlabelled);
    painter->setPen(major);
    vertical(x_.plan->labelled);
    horizontal(y_.plan->labelled);
}

} // namespace orv
