/*
 * Keeps the chart's line and axis styles in two constant tables and looks a row up by the enum's
 * value, so each table's order must follow its enum. Captions are read as UTF-8, and an axis label
 * adds the scale's power note.
 */
#include "axisrules/chartdefs.h"

#include <array>
#include <cstddef>

namespace orv::chart {

namespace {

// Indexed by Line, which is the drawing order.
constexpr std::array<LineStyle, kLineCount> kLines = {{
    {"Average", Axis::Width, 0xFF4040FF, Qt::DashLine},
    {"Maximum", Axis::Width, 0xFFFF0000, Qt::DotLine},
    {"Maximum %", Axis::Percent, 0xFFFF0000, Qt::DotLine},
    {"Minimum %", Axis::Percent, 0xFF000000, Qt::DotLine},
    {"Minimum", Axis::Width, 0xFF000000, Qt::DotLine},
    {"Current width", Axis::Width, 0xFF40FF40, Qt::SolidLine},
    {"Extruder speed", Axis::Extruder, 0xFF0000FF, Qt::SolidLine},
    {"Puller speed", Axis::Puller, 0xFF000000, Qt::SolidLine},
}};

// Indexed by Axis.
constexpr std::array<AxisStyle, kAxisCount> kAxes = {{
    {"Length (mm)", {10000.0, 0.001}, 10.0},
    {"Filament width (mm)", {1000.0, 0.001}, 30.0},
    {"Filament Volume Fluctuation (%)", {1000.0, 0.001}, 10.0},
    {"Extruder speed (rpm)", {1000.0, 0.001}, 6.0},
    {"Puller speed (mm/s)", {1000.0, 0.001}, 3.0},
}};

} // namespace

const LineStyle& lineStyle(Line line) noexcept {
    // The enum's value is the row, so a Line inserted into the enum needs its row at the same
    // place in kLines.
    return kLines[static_cast<std::size_t>(line)];
}

const AxisStyle& axisStyle(Axis axis) noexcept {
    return kAxes[static_cast<std::size_t>(axis)];
}

QString caption(Line line) {
    return QString::fromUtf8(lineStyle(line).caption);
}

QString caption(Axis axis) {
    return QString::fromUtf8(axisStyle(axis).caption);
}

QString axisLabel(Axis axis, const AxisScale& scale) {
    const QString note = scale.powerNote();
    // Three spaces part the note from the caption, as in "Length (mm)   ×10⁵"; without a note the
    // caption stands alone.
    return note.isEmpty() ? caption(axis) : caption(axis) + QStringLiteral("   ") + note;
}

} // namespace orv::chart
