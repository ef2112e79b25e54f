#pragma once
// A spool's chart for the report: its current, minimum and maximum width against
// its length over the whole spool, on the tolerance band, with the longest
// stretch out of tolerance shaded. Drawn with QPainter, so it stays a vector
// drawing on a PDF page and becomes pixels in a picture.

#include "report/figures.h"
#include "report/spools.h"

#include <QByteArray>
#include <QFont>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <vector>

namespace orv::report {

// The report's sans-serif face at `points`, on charts and pages alike.
[[nodiscard]] QFont reportFont(double points, bool bold = false);

// The size of the charts in the HTML report, in pixels.
inline constexpr QSize kChartPictureSize{960, 400};

// Draws into `area` of the painter's device (device units). Sizes of text and
// strokes follow the device's resolution. Needs a running QGuiApplication.
void drawSpoolChart(QPainter& painter, const QRectF& area, const Spool& spool,
                    const SpoolFigures& figures, const Tolerance& tolerance);

// The chart as a PNG file's bytes, on white. Needs a running QGuiApplication.
[[nodiscard]] QByteArray spoolChartPng(const Spool& spool, const SpoolFigures& figures,
                                       const Tolerance& tolerance, QSize size = kChartPictureSize);

// A polyline with no more than four points per `column` of x, thinned by the live
// chart's rule (ColumnDecimator): of the points in one column it keeps the first, the
// lowest, the highest and the last, in their order, so the drawing looks the same at
// that resolution. Points run in x order.
[[nodiscard]] std::vector<QPointF> thinnedPolyline(const std::vector<QPointF>& points,
                                                   double column);

} // namespace orv::report
