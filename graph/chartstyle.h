#pragma once
// The chart's definitions as Qt's fonts, colours, pens and brushes.

#include "axisrules/chartdefs.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPen>

namespace orv {

[[nodiscard]] QFont chartFont(const chart::FontStyle& style);
[[nodiscard]] inline QColor chartColour(chart::Rgb rgb) {
    return QColor::fromRgba(rgb);
}
[[nodiscard]] QPen linePen(chart::Line line);
// The band's solid-diamond hatch: a checkerboard turned by 45 degrees.
[[nodiscard]] QBrush bandBrush();

} // namespace orv
