#pragma once
// The audit chart drawn into a PNG file, as it stands for the given series with all
// eight lines and every axis shown, on a white background (a picture for reports has
// no page behind it).

#include "telemetry/series.h"

#include <QString>

namespace orv {

// Needs a running QApplication (the offscreen platform will do). Throws ArgumentError
// for a size outside 1 to 20000 pixels and InOutError when the file cannot be written.
void renderChartPng(const MeasurementSet& series, const QString& path, int width = 904,
                    int height = 419);

} // namespace orv
