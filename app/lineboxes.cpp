/*
 * Holds the seven check boxes' table and applies one box's state to the chart's lines and axis.
 */
#include "app/lineboxes.h"

namespace orv {

namespace {
using Line = AuditChart::Line;
using Axis = AuditChart::Axis;
} // namespace

// Each row gives name, caption, top, width, up to two lines, an optional axis, and whether the box
// starts unchecked. Tops step by 24 from 22. The fluctuation box drives two lines and the percent
// axis.
const std::array<LineBox, kLineBoxCount> kLineBoxes = {{
    {"chkCurrent",
     "Current Width",
     22,
     89,
     {Line::CurrentWidth, std::nullopt},
     std::nullopt,
     false},
    {"chkAvg", "Average", 46, 89, {Line::AverageWidth, std::nullopt}, std::nullopt, false},
    {"chkMin", "Minimum", 70, 89, {Line::MinimumWidth, std::nullopt}, std::nullopt, false},
    {"chkMax", "Maximum", 94, 89, {Line::MaximumWidth, std::nullopt}, std::nullopt, false},
    {"chkMinPerc",
     "Fluctuation (%)",
     118,
     95,
     {Line::MinimumPercent, Line::MaximumPercent},
     Axis::Percent,
     true},
    {"chkPuller", "Puller speed", 142, 95, {Line::PullerSpeed, std::nullopt}, Axis::Puller, true},
    {"chkExtruder",
     "Extruder speed",
     166,
     95,
     {Line::ExtruderSpeed, std::nullopt},
     Axis::Extruder,
     true},
}};

// Lines first, then the axis; an empty slot is skipped. For example, chkPuller unchecked hides
// PullerSpeed, then the Puller axis.
void applyLineBox(AuditChart& chart, const LineBox& box, bool checked) {
    for (const auto& line : box.lines) {
        if (line) {
            chart.setLineVisible(*line, checked);
        }
    }
    if (box.axis) {
        chart.setAxisVisible(*box.axis, checked);
    }
}

} // namespace orv
