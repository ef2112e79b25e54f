#pragma once
// The axes' tick plans on the plot: ticks and numbers on each axis, the grid behind them.
//
// The plotting library draws an axis' ticks and numbers where the tick plan puts them;
// the grid stands at the length and width axes' ticks.

#include "axisrules/axisrules.h"

#include <qcustomplot.h>

namespace orv {

// Hands an axis the ticks and numbers of its tick plan, which the chart keeps up to date.
class PlanTicker : public QCPAxisTicker {
public:
    explicit PlanTicker(const chart::TickPlan* plan) : plan_(plan) {}

    void generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision,
                  QVector<double>& ticks, QVector<double>* subTicks,
                  QVector<QString>* tickLabels) override;

private:
    const chart::TickPlan* plan_;
};

// Major grid (green, dashed) at the labels and minor grid (grey, dotted) at every other
// tick of the horizontal and the vertical axis, over the data area.
class PlanGrid : public QCPLayerable {
public:
    struct Along {
        const QCPAxis* axis;
        const chart::TickPlan* plan;
    };

    // Lies on the plot's "grid" layer; the plot owns it.
    PlanGrid(QCustomPlot* plot, Along horizontal, Along vertical);

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
    QRect clipRect() const override;
    void draw(QCPPainter* painter) override;

private:
    Along x_;
    Along y_;
};

} // namespace orv
