#pragma once
// What the report's charts share on a page: the frame, grid and text colours, the
// type sizes and the resolution their axis steps are chosen for.

#include <QRgb>

namespace orv::report::page {

constexpr QRgb kGrid = 0xFFD0D0D0;
constexpr QRgb kFrame = 0xFF606060;
constexpr QRgb kText = 0xFF202020;

constexpr double kNumberPoints = 8.0;
constexpr double kCaptionPoints = 9.0;
constexpr double kTickPoints = 4.0;
// Axis steps are chosen as on a screen of this resolution, so a page, a picture and
// the review window get the same ticks.
constexpr double kStepDpi = 96.0;

} // namespace orv::report::page
