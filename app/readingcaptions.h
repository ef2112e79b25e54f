#pragma once
// The captions of the ten reading fields on the Log page, with their units, in
// the order of orv::Reading. orvanta-audit prints its readings under them too.

#include "telemetry/readings.h"

#include <QString>
#include <array>

namespace orv {

inline constexpr std::array<const char*, kReadingCount> kReadingCaptions = {
    "Time elapsed \\ remaining (hh:mm)",
    "Length produced (mm)",
    "Current Filament width (mm)",
    "Average Filament width (mm)",
    "Minimum Filament width (mm)",
    "Maximum Filament width (mm)",
    "Extruder speed (rpm)",
    "Puller speed (mm/s)",
    "Winder speed (rpm)",
    "Barrel temperature Actual \\ Setpoint (C)",
};

[[nodiscard]] inline QString readingCaption(Reading reading) {
    return QString::fromLatin1(kReadingCaptions[static_cast<std::size_t>(reading)]);
}

} // namespace orv
