#pragma once
// What one status reply carried, as decoded: a value is present only when its
// field was in the reply and decoded without failure.

#include <QString>
#include <cstdint>
#include <optional>

namespace orv {

struct StatusReading {
    // "D": elapsed and remaining time in milliseconds, both or neither.
    std::optional<std::int32_t> elapsedMs;
    std::optional<std::int32_t> remainingMs;
    std::optional<double> lengthMm;    // "L"
    std::optional<double> currentMm;   // "Fil"
    std::optional<double> averageMm;   // "Avg"
    std::optional<double> minimumMm;   // "Mn"
    std::optional<double> maximumMm;   // "Mx"
    std::optional<double> extruderRpm; // "E"
    std::optional<double> pullerMmS;   // "P"
    // "W" and "T0": the value texts as shown in their reading fields.
    std::optional<QString> winderText;
    std::optional<QString> temperatureText;

    friend bool operator==(const StatusReading&, const StatusReading&) = default;
};

} // namespace orv
