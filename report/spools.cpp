#include "report/spools.h"

#include "report/median.h"

#include "base/errors.h"
#include "telemetry/numbers.h"
#include "telemetry/readings.h"
#include "telemetry/replay.h"
#include "telemetry/telemetry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace orv::report {
namespace {

std::optional<double> valueAt(const MeasurementSeries& series, std::size_t i) {
    if (i < series.count()) {
        return series.data()[i];
    }
    return std::nullopt;
}

} // namespace

std::vector<SpoolRow> pairedRows(const MeasurementSet& series, std::size_t lengths) {
    const MeasurementSeries& length = series.length;
    const MeasurementSeries& current = series.currentWidth;
    const std::size_t n = std::min({lengths, length.count(), current.count()});
    std::vector<SpoolRow> rows;
    rows.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        rows.push_back({length.data()[i], current.data()[i], valueAt(series.minimumWidth, i),
                        valueAt(series.maximumWidth, i)});
    }
    return rows;
}

void SpoolTaker::note(const StatusReading& reply) {
    if (reply.extruderRpm) {
        extruder_.push_back(*reply.extruderRpm);
    }
    if (reply.pullerMmS) {
        puller_.push_back(*reply.pullerMmS);
    }
    if (reply.winderText) {
        try {
            const double w = textToReal(*reply.winderText);
            if (std::isfinite(w)) {
                winder_.push_back(w);
            }
        } catch (const Error&) {
            // A text that is no number says nothing about the winder.
        }
    }
}

void SpoolTaker::take(const MeasurementSet& series, bool atLengthDrop) {
    ++taken_;
    // At a drop the last length is the one that dropped: the reset clears it and
    // it belongs to no spool (paired with the ended spool's last width it would
    // end the spool short of where it began).
    const std::size_t lengths =
        atLengthDrop && series.length.count() > 0 ? series.length.count() - 1 : SIZE_MAX;
    std::vector<SpoolRow> rows = pairedRows(series, lengths);
    if (!rows.empty()) {
        spools_.push_back(
            {taken_, std::move(rows), {median(extruder_), median(puller_), median(winder_)}});
    }
    extruder_.clear();
    puller_.clear();
    winder_.clear();
}

SpoolRun readSpools(QIODevice& in) {
    MeasurementSet series;
    MemoryReadings readings;
    SpoolTaker taker;
    (void)replayAudit(
        in, series, readings, [&] { taker.take(series, true); },
        [&](const Telemetry& core) {
            if (core.lastStatus()) {
                taker.note(*core.lastStatus());
            }
        });
    taker.take(series, false);
    return {taker.taken(), taker.release()};
}

} // namespace orv::report
