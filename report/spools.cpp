#include "report/spools.h"

#include "telemetry/readings.h"
#include "telemetry/replay.h"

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

SpoolRun readSpools(QIODevice& in) {
    MeasurementSet series;
    MemoryReadings readings;
    SpoolTaker taker;
    (void)replayAudit(in, series, readings, [&] { taker.take(series); });
    taker.take(series);
    return {taker.taken(), taker.release()};
}

} // namespace orv::report
