#include "report/spools.h"

#include <algorithm>

namespace orv::report {
namespace {

std::optional<double> valueAt(const MeasurementSeries& series, std::size_t i) {
    if (i < series.count()) {
        return series.data()[i];
    }
    return std::nullopt;
}

} // namespace

std::vector<SpoolRow> pairedRows(const MeasurementSet& series) {
    const MeasurementSeries& length = series.length;
    const MeasurementSeries& current = series.currentWidth;
    const std::size_t n = std::min(length.count(), current.count());
    std::vector<SpoolRow> rows;
    rows.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        rows.push_back({length.data()[i], current.data()[i], valueAt(series.minimumWidth, i),
                        valueAt(series.maximumWidth, i)});
    }
    return rows;
}

void SpoolTaker::take(const MeasurementSet& series) {
    ++taken_;
    std::vector<SpoolRow> rows = pairedRows(series);
    if (!rows.empty()) {
        spools_.push_back({taken_, std::move(rows)});
    }
}

} // namespace orv::report
