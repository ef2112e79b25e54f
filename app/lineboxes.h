#pragma once
// The Graph page's check boxes that show and hide the chart's lines.
//
// Their names, captions and places, and what each box shows.

#include "graph/auditchart.h"

#include <array>
#include <cstddef>
#include <optional>

namespace orv {

// In tab order. Each box's handler assigns its state to `Visible` of its lines, then of its
// axis, in this order.
struct LineBox {
    const char* name;
    const char* caption;
    int top;
    int width;
    std::array<std::optional<AuditChart::Line>, 2> lines;
    std::optional<AuditChart::Axis> axis;
    bool uncheckedAtStart; // the window unchecks these while it is created
};
inline constexpr int kLineBoxLeft = 4;
inline constexpr int kLineBoxPanelWidth = 106;
inline constexpr std::size_t kLineBoxCount = 7;
extern const std::array<LineBox, kLineBoxCount> kLineBoxes;

// What a box's click handler does with the box's state.
void applyLineBox(AuditChart& chart, const LineBox& box, bool checked);

} // namespace orv
