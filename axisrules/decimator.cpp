/*
 * Keeps the open column's first, lowest, highest and last arrivals and rewrites only that column's
 * tail of points_ on each append, so earlier columns stay fixed and the returned index tells a
 * redraw where to begin.
 */
#include "axisrules/decimator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace orv::chart {

void ColumnDecimator::reset(double windowStart, double pixelsPerUnit) {
    start_ = windowStart;
    scale_ = pixelsPerUnit;
    points_.clear();
    arrivals_ = 0;
    open_ = false;
}

long long ColumnDecimator::columnOf(double x) const {
    // With a start of 0 and 0.5 px per unit, x = 7 falls in column floor(3.5) = 3.
    const double column = std::floor((x - start_) * scale_);
    if (!(column >= 0.0)) {
        return kBeforeWindow; // left of the window, or not a number
    }
    // The cap keeps the cast inside long long's range when x is huge or infinite.
    constexpr auto kLast = static_cast<double>(std::numeric_limits<long long>::max() / 2);
    return static_cast<long long>(std::min(column, kLast));
}

void ColumnDecimator::startColumn(long long column, Point p) {
    open_ = true;
    column_ = column;
    columnBegin_ = points_.size();
    first_ = low_ = high_ = last_ = Taken{p, arrivals_};
    points_.push_back(p);
}

std::size_t ColumnDecimator::append(Point p) {
    // A length below the previous one stays in the last column rather than step back.
    const long long column = open_ ? std::max(columnOf(p.x), column_) : columnOf(p.x);
    const Taken taken{p, arrivals_};
    if (!open_ || column != column_) {
        startColumn(column, p);
    } else if (column == kBeforeWindow) {
        // Before the window, only the latest point is kept, in place of the column's single point.
        first_ = low_ = high_ = last_ = taken;
        points_[columnBegin_] = p;
    } else {
        last_ = taken;
        if (p.y < low_.p.y) {
            low_ = taken;
        }
        if (p.y > high_.p.y) {
            high_ = taken;
        }
        // With y = 5, 2, 8, 3, all four stay. A fifth point with y = 1 is both low and last, so
        // the orders 0, 2, 4, 4 lose the repeat, leaving 5, 8, 1.
        std::array<Taken, 4> kept = {first_, low_, high_, last_};
        std::sort(kept.begin(), kept.end(),
                  [](const Taken& a, const Taken& b) { return a.order < b.order; });
        points_.resize(columnBegin_);
        for (std::size_t i = 0; i < kept.size(); ++i) {
            if (i == 0 || kept[i].order != kept[i - 1].order) {
                points_.push_back(kept[i].p);
            }
        }
    }
    ++arrivals_;
    return columnBegin_;
}

} // namespace orv::chart
