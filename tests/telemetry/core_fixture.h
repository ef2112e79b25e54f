/*
 * Connects one Telemetry to an in-memory measurement set, reading fields and log view, all public
 * so a test can feed the core and then look at each part directly. The helpers view the nine
 * numeric series together.
 */
#pragma once
// The telemetry core with in-memory reading fields and log view.

#include "telemetry/loglines.h"
#include "telemetry/readings.h"
#include "telemetry/series.h"
#include "telemetry/telemetry.h"

#include <array>

struct Core {
    orv::MeasurementSet set;
    orv::MemoryReadings readings;
    orv::LogLines log;
    // Declared after the three parts it is given, so they are built before it and destroyed after
    // it.
    orv::Telemetry core{set, readings, log};

    [[nodiscard]] std::array<const orv::MeasurementSeries*, 9> all() const {
        return {&set.length,         &set.currentWidth,  &set.averageWidth,
                &set.minimumWidth,   &set.maximumWidth,  &set.minimumPercent,
                &set.maximumPercent, &set.extruderSpeed, &set.pullerSpeed};
    }
    [[nodiscard]] std::size_t total() const {
        std::size_t n = 0;
        for (const auto* s : all()) {
            n += s->count();
        }
        return n;
    }
    [[nodiscard]] static std::vector<double> values(const orv::MeasurementSeries& s) {
        return {s.data(), s.data() + s.count()};
    }
    [[nodiscard]] QString text(orv::Reading r) const { return readings.text(r); }
};
