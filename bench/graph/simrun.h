#pragma once
// A plausible run of a filament line for the chart's benchmark and screenshot: widths
// wandering around 1.75 mm with sensor noise, the fluctuation percentages derived
// from them as the decoder derives them, steady extruder and puller speeds.

#include "telemetry/series.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace orv::bench {

class SimulatedRun {
public:
    explicit SimulatedRun(double mmPerReply) : mmPerReply_(mmPerReply) {}

    // Appends reply number i, field by field in the order a status reply carries them.
    void reply(MeasurementSet& s, std::size_t i) {
        const auto t = static_cast<double>(i);
        const double cur =
            1.75 + 0.010 * std::sin(t * 0.004) + 0.003 * std::sin(t * 0.031) + 0.0015 * noise();
        const double avg = 1.75 + 0.004 * std::sin(t * 0.0021);
        const double mn = std::min(cur, 1.722 - 0.006 * std::fabs(std::sin(t * 0.0047)));
        const double mx = std::max(cur, 1.778 + 0.006 * std::fabs(std::cos(t * 0.0039)));
        s.length.append(t * mmPerReply_);
        s.currentWidth.append(cur);
        s.averageWidth.append(avg);
        s.minimumWidth.append(mn);
        s.minimumPercent.append(mn * mn / (cur * cur) * 100.0);
        s.maximumWidth.append(mx);
        s.maximumPercent.append(mx * mx / (cur * cur) * 100.0);
        s.extruderSpeed.append(4.2 + 0.05 * std::sin(t * 0.003) + 0.002 * noise());
        s.pullerSpeed.append(mmPerReply_ * 3.0 + 0.02 * std::sin(t * 0.002) + 0.001 * noise());
    }

private:
    // Deterministic noise in [-1, 1].
    double noise() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state_ >> 11) / 4503599627370496.0 - 1.0;
    }

    double mmPerReply_;
    std::uint64_t state_ = 42;
};

} // namespace orv::bench
