#pragma once
// What the audit chart shows and how it looks, as plain values free of widgets.
//
// Its lines and axes with their captions, colours, strokes and number limits, the chart's
// other colours and its fonts. The live chart draws from these; the report takes its
// captions.

#include "axisrules/axisrules.h"

#include <QString>
#include <QtCore/qnamespace.h>

#include <cstdint>

namespace orv::chart {

// In drawing order: a later line lies over an earlier one.
enum class Line {
    AverageWidth,
    MaximumWidth,
    MaximumPercent,
    MinimumPercent,
    MinimumWidth,
    CurrentWidth,
    ExtruderSpeed,
    PullerSpeed
};
enum class Axis { Length, Width, Percent, Extruder, Puller };
inline constexpr int kLineCount = 8;
inline constexpr int kAxisCount = 5;

// A colour as 0xAARRGGBB, as Qt's QRgb holds it.
using Rgb = std::uint32_t;

struct LineStyle {
    const char* caption;
    Axis axis;
    Rgb colour;
    Qt::PenStyle stroke;
};

struct AxisStyle {
    const char* caption;
    NumberLimits limits;
    double stopWithoutData; // unused by the length axis, whose window has its own rule
};

[[nodiscard]] const LineStyle& lineStyle(Line line) noexcept;
[[nodiscard]] const AxisStyle& axisStyle(Axis axis) noexcept;
[[nodiscard]] QString caption(Line line);
[[nodiscard]] QString caption(Axis axis);
// The axis' caption, followed by the power of ten its numbers are divided by, if any.
[[nodiscard]] QString axisLabel(Axis axis, const AxisScale& scale);

// Every line's stroke, in pixels.
inline constexpr double kLineWidth = 2.0;

inline constexpr const char* kTitle = "Filament Audit Trail";
inline constexpr Rgb kMajorGrid = 0xFF008000;
inline constexpr Rgb kMinorGrid = 0xFF808080;
inline constexpr Rgb kNumbers = 0xFF00008B;
inline constexpr Rgb kCaptions = 0xFF8B0000;
inline constexpr Rgb kLegendFrame = 0xFF646464;
// The two colours of the band's solid-diamond hatch between the percentage lines.
inline constexpr Rgb kBandFore = 0xFFD0D0D0;
inline constexpr Rgb kBandBack = 0xFFB0B0B0;

// A font by its family, and the metric twin that stands in where the family is missing.
struct FontStyle {
    const char* family;
    const char* twin;
    int points;
    bool bold;
};
inline constexpr FontStyle kNumbersFont{"Arial", "Liberation Sans", 12, true};
inline constexpr FontStyle kCaptionsFont{"Times New Roman", "Liberation Serif", 14, true};
inline constexpr FontStyle kLegendFont{"Arial", "Liberation Sans", 9, false};

} // namespace orv::chart
