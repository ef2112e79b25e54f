/*
 * Draws one spool's chart onto any QPainter: the current, minimum and maximum widths against
 * length over the tolerance band, with the longest stretch out of tolerance shaded, then frame,
 * ticks, axis captions and a legend. spoolChartPng renders the same drawing into a PNG.
 * drawSpoolChart fixes the width range first, then the margins from font metrics, the y scale
 * before the x scale, and one Mapping from both scales that every later step draws through.
 */
#include "report/spoolchart.h"
#include "report/pagelook.h"

#include "axisrules/axisrules.h"
#include "axisrules/chartdefs.h"
#include "axisrules/decimator.h"
#include "telemetry/numbers.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace orv::report {
namespace {

// Lines as the live chart colours them, darker where the paper is white.
constexpr QRgb kCurrentColour = 0xFF1E9E1E;
constexpr QRgb kMinimumColour = 0xFF000000;
constexpr QRgb kMaximumColour = 0xFFE00000;
constexpr QRgb kBandFill = 0xFFDDF2DD;
constexpr QRgb kBandEdge = 0xFF2E7D32;
// Translucent, so the band drawn beneath the shaded stretch still shows.
constexpr QRgb kStretchFill = 0x40E00000;
using namespace page;

struct Trace {
    QString caption;
    QRgb colour;
    std::optional<double> SpoolRow::*value; // none: the current width
};

// A null member gives the row's current width, always present; otherwise the member's optional
// value, so rows lacking it are left out of that line and of the range.
std::optional<double> valueOf(const SpoolRow& row, std::optional<double> SpoolRow::*member) {
    return member == nullptr ? std::optional<double>(row.current) : row.*member;
}

// Maps lengths and widths to device units inside the plot rectangle.
struct Mapping {
    QRectF plot;
    chart::Range x;
    chart::Range y;
    // Linear from the x range onto the plot's width: with x from 0 to 1000 mm and a plot from 50
    // to 550, length 250 lands at 175.
    [[nodiscard]] double px(double length) const {
        return plot.left() + (length - x.lo) / x.span() * plot.width();
    }
    // Measured up from the plot's bottom, since device y grows downward.
    [[nodiscard]] double py(double width) const {
        return plot.bottom() - (width - y.lo) / y.span() * plot.height();
    }
};

// Gives the axis rules their room in kStepDpi pixels by dividing device lengths and font sizes by
// perStepPx: at 300 dpi (3.125) a 1000-unit plot counts as 320 pixels.
chart::AxisScale scaleFor(chart::Range raw, double lengthDevice, double perStepPx, bool horizontal,
                          const QFontMetricsF& numbers, double maxForExtraExponent) {
    chart::AxisRoom room;
    room.lengthPx = lengthDevice / perStepPx;
    room.horizontal = horizontal;
    room.charWidthPx = numbers.horizontalAdvance(QLatin1Char('0')) / perStepPx;
    room.lineHeightPx = numbers.height() / perStepPx;
    return chart::scaleAxis(raw, chart::NumberLimits{maxForExtraExponent, 0.001}, room);
}

} // namespace

QFont reportFont(double points, bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

std::vector<QPointF> thinnedPolyline(const std::vector<QPointF>& points, double column) {
    // A zero, negative or NaN column, or no points, returns the points unthinned.
    if (!(column > 0.0) || points.empty()) {
        return points;
    }
    // Columns at whole multiples of `column`, the first of them holding the first point.
    chart::ColumnDecimator columns;
    // With column 0.5 and a first x of 10.3 the columns start at 10.0; which points each column
    // keeps is the decimator's rule.
    columns.reset(std::floor(points.front().x() / column) * column, 1.0 / column);
    for (const QPointF& p : points) {
        columns.append({p.x(), p.y()});
    }
    std::vector<QPointF> out;
    out.reserve(columns.points().size());
    for (const chart::Point& p : columns.points()) {
        out.emplace_back(p.x, p.y);
    }
    return out;
}

void drawSpoolChart(QPainter& painter, const QRectF& area, const Spool& spool,
                    const SpoolFigures& figures, const Tolerance& tolerance) {
    // Device units per point and per step pixel from the device's vertical logical dpi: at 300 dpi
    // a point is about 4.17 units and a step pixel 3.125.
    const double dpi = painter.device()->logicalDpiY();
    const double pt = dpi / 72.0;
    const double stepPx = dpi / kStepDpi;
    const QFont numbersFont = reportFont(kNumberPoints);
    const QFont captionFont = reportFont(kCaptionPoints, true);
    const QFontMetricsF numbers(numbersFont, painter.device());
    const QFontMetricsF captions(captionFont, painter.device());

    // Current width first, so the legend lists it first; the drawing loop walks this list
    // backwards.
    const std::array<Trace, 3> traces = {{
        {chart::caption(chart::Line::CurrentWidth), kCurrentColour, nullptr},
        {chart::caption(chart::Line::MinimumWidth), kMinimumColour, &SpoolRow::minimum},
        {chart::caption(chart::Line::MaximumWidth), kMaximumColour, &SpoolRow::maximum},
    }};

    // The value range covers every drawn width and the whole band.
    chart::Range widths{tolerance.lower(), tolerance.upper()};
    // Seeded with the tolerance limits, so the range always contains the band; NaN and infinite
    // widths are skipped so they cannot stretch it.
    for (const SpoolRow& row : spool.rows) {
        for (const Trace& t : traces) {
            if (const auto v = valueOf(row, t.value); v && std::isfinite(*v)) {
                widths.lo = std::min(widths.lo, *v);
                widths.hi = std::max(widths.hi, *v);
            }
        }
    }

    // Room above and below, so the band's edges never lie on the frame.
    const double pad = 0.15 * widths.span();
    // With limits 1.70 and 1.80 and no width outside them, the span 0.1 gives a pad of 0.015 and a
    // range of 1.685 to 1.815.
    widths.lo -= pad;
    widths.hi += pad;

    // Legend on top, numbers and captions below and left of the plot.
    const double legendHeight = numbers.height() * 1.8;
    const double tick = kTickPoints * pt;
    const double bottom = tick + numbers.height() + captions.height() * 1.4;
    const double top = legendHeight + numbers.height() * 0.6;
    // At least one unit, so the scale never gets a zero or negative length when the area is
    // smaller than its margins.
    const double plotHeight = std::max(area.height() - top - bottom, 1.0);
    // The y scale comes first because its widest label sets the left margin, and with it the plot
    // width the x scale is chosen for.
    const chart::AxisScale yScale = scaleFor(widths, plotHeight, stepPx, false, numbers, 1000.0);
    const chart::TickPlan yTicks = chart::planTicks(yScale);
    double yLabelWidth = 0.0;
    for (const QString& t : yTicks.majorTexts) {
        yLabelWidth = std::max(yLabelWidth, numbers.horizontalAdvance(t));
    }
    const double left = captions.height() * 1.4 + yLabelWidth + tick + 2.0 * pt;
    // Centred x labels overhang the right edge by half their width; three digit widths hold half
    // of a six-digit label.
    const double right = numbers.horizontalAdvance(QStringLiteral("00000")) * 0.6;
    const double plotWidth = std::max(area.width() - left - right, 1.0);
    const chart::AxisScale xScale =
        scaleFor(chart::Range{figures.start, figures.end}, plotWidth, stepPx, true, numbers, 1e7);
    const chart::TickPlan xTicks = chart::planTicks(xScale);

    // Built from the scales' ranges rather than the raw ones, so lines, band and ticks share one
    // mapping.
    const Mapping map{QRectF(area.left() + left, area.top() + top, plotWidth, plotHeight),
                      xScale.range, yScale.range};
    const QRectF& plot = map.plot;

    // Paired with the final restore so the caller's painter comes back unchanged; the inner save
    // holds the clip only for the plot's contents.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);

    // Background: the band, the longest stretch out of tolerance, the grid.
    painter.save();
    // Clipped so the padded band, the stretch and any line beyond the scale's range stay inside
    // the frame.
    painter.setClipRect(plot);
    const QRectF band(QPointF(plot.left(), map.py(tolerance.upper())),
                      QPointF(plot.right(), map.py(tolerance.lower())));
    painter.fillRect(band, QColor::fromRgba(kBandFill));
    if (figures.longestOut) {
        const double x0 = map.px(figures.longestOut->from);
        // At least one point wide, so a stretch whose from and to map to the same x still shows.
        const double x1 = std::max(map.px(figures.longestOut->to), x0 + pt);
        painter.fillRect(QRectF(QPointF(x0, plot.top()), QPointF(x1, plot.bottom())),
                         QColor::fromRgba(kStretchFill));
    }
    // Grid lines only at labelled ticks; unlabelled majors get just a short tick on the frame.
    painter.setPen(QPen(QColor::fromRgba(kGrid), 0.5 * pt));
    for (const double v : xTicks.labelled) {
        painter.drawLine(QPointF(map.px(v), plot.top()), QPointF(map.px(v), plot.bottom()));
    }
    for (const double v : yTicks.labelled) {
        painter.drawLine(QPointF(plot.left(), map.py(v)), QPointF(plot.right(), map.py(v)));
    }
    painter.setPen(QPen(QColor::fromRgba(kBandEdge), 0.6 * pt, Qt::DashLine));
    for (const double v : {tolerance.lower(), tolerance.upper()}) {
        painter.drawLine(QPointF(plot.left(), map.py(v)), QPointF(plot.right(), map.py(v)));
    }
    painter.setPen(QPen(QColor::fromRgba(kBandEdge), 0.6 * pt, Qt::DotLine));
    painter.drawLine(QPointF(plot.left(), map.py(tolerance.nominal)),
                     QPointF(plot.right(), map.py(tolerance.nominal)));

    // The lines, drawn in the order of the list so the current width lies on top.
    for (auto t = traces.rbegin(); t != traces.rend(); ++t) {
        std::vector<QPointF> points;
        points.reserve(spool.rows.size());
        for (const SpoolRow& row : spool.rows) {
            // Rows without the value are skipped, so the line joins straight across them.
            if (const auto v = valueOf(row, t->value)) {
                points.emplace_back(map.px(row.length), map.py(*v));
            }
        }
        if (points.empty()) {
            continue;
        }
        // Thinned in columns half a point wide in device units before stroking.
        const std::vector<QPointF> drawn = thinnedPolyline(points, 0.5 * pt);
        QPen pen(QColor::fromRgba(t->colour), 0.9 * pt);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        if (drawn.size() == 1) {
            pen.setWidthF(3.0 * pt); // a lone reply is a dot
            painter.setPen(pen);
            painter.drawPoint(drawn.front());
        } else {
            painter.setPen(pen);
            // In pieces: stroking one long polyline that crosses itself costs far more
            // than the same segments a few at a time.
            constexpr std::size_t kPiece = 16;
            // Each piece holds kPiece + 1 points, starting on the previous piece's last point so
            // no segment is lost: 40 points draw as 0 to 16, 16 to 32 and 32 to 39.
            for (std::size_t from = 0; from + 1 < drawn.size(); from += kPiece) {
                const std::size_t count = std::min(kPiece + 1, drawn.size() - from);
                painter.drawPolyline(drawn.data() + from, static_cast<int>(count));
            }
        }
    }
    // Drops the clip, since frame, ticks and labels lie outside the plot.
    painter.restore();

    // Frame, ticks and numbers.
    painter.setPen(QPen(QColor::fromRgba(kFrame), 0.6 * pt));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);
    painter.setFont(numbersFont);
    for (std::size_t i = 0; i < xTicks.majors.size(); ++i) {
        const double x = map.px(xTicks.majors[i]);
        const double len = xTicks.majorTexts[i].isEmpty() ? tick * 0.6 : tick;
        painter.setPen(QPen(QColor::fromRgba(kFrame), 0.6 * pt));
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + len));
        if (!xTicks.majorTexts[i].isEmpty()) {
            painter.setPen(QColor::fromRgba(kText));
            const double w = numbers.horizontalAdvance(xTicks.majorTexts[i]);
            painter.drawText(QRectF(x - w, plot.bottom() + tick, 2.0 * w, numbers.height()),
                             Qt::AlignHCenter | Qt::AlignTop, xTicks.majorTexts[i]);
        }
    }
    for (std::size_t i = 0; i < yTicks.majors.size(); ++i) {
        const double y = map.py(yTicks.majors[i]);
        const double len = yTicks.majorTexts[i].isEmpty() ? tick * 0.6 : tick;
        painter.setPen(QPen(QColor::fromRgba(kFrame), 0.6 * pt));
        painter.drawLine(QPointF(plot.left() - len, y), QPointF(plot.left(), y));
        if (!yTicks.majorTexts[i].isEmpty()) {
            painter.setPen(QColor::fromRgba(kText));
            // Right-aligned in a column as wide as the widest label, ending two points left of the
            // tick's base.
            painter.drawText(QRectF(plot.left() - tick - 2.0 * pt - yLabelWidth,
                                    y - numbers.height() / 2.0, yLabelWidth, numbers.height()),
                             Qt::AlignRight | Qt::AlignVCenter, yTicks.majorTexts[i]);
        }
    }

    // Axis captions.
    painter.setFont(captionFont);
    painter.setPen(QColor::fromRgba(kText));
    painter.drawText(QRectF(plot.left(), area.bottom() - captions.height() * 1.2, plot.width(),
                            captions.height()),
                     Qt::AlignHCenter | Qt::AlignVCenter,
                     chart::axisLabel(chart::Axis::Length, xScale));
    painter.save();
    // Origin at the area's left edge and the plot's vertical centre, turned a quarter
    // anticlockwise, so the caption runs up the left side.
    painter.translate(area.left() + captions.height() * 0.2, plot.center().y());
    painter.rotate(-90.0);
    painter.drawText(QRectF(-plot.height() / 2.0, 0.0, plot.height(), captions.height()),
                     Qt::AlignHCenter | Qt::AlignVCenter,
                     chart::axisLabel(chart::Axis::Width, yScale));
    painter.restore();

    // Legend: the three lines, the band and the shaded stretch.
    painter.setFont(numbersFont);
    // Swatches are 18 points long; each lambda advances the shared x along the legend row.
    const double stroke = 18.0 * pt;
    const double gap = 12.0 * pt;
    const double midY = area.top() + legendHeight / 2.0;
    double x = plot.left();
    const auto caption = [&](const QString& text) {
        painter.setPen(QColor::fromRgba(kText));
        const double w = numbers.horizontalAdvance(text);
        painter.drawText(QRectF(x, midY - numbers.height() / 2.0, w + pt, numbers.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text);
        x += w + gap;
    };
    const auto swatch = [&](QRgb fill, QRgb edge) {
        const QRectF box(x, midY - numbers.height() * 0.35, stroke, numbers.height() * 0.7);
        painter.fillRect(box, QColor::fromRgba(fill));
        // An edge of 0 draws no edge lines; the stretch swatch passes it.
        if (edge != 0) {
            painter.setPen(QPen(QColor::fromRgba(edge), 0.6 * pt, Qt::DashLine));
            painter.drawLine(box.topLeft(), box.topRight());
            painter.drawLine(box.bottomLeft(), box.bottomRight());
        }
        x += stroke + 4.0 * pt;
    };
    for (const Trace& t : traces) {
        painter.setPen(QPen(QColor::fromRgba(t.colour), 1.5 * pt));
        painter.drawLine(QPointF(x, midY), QPointF(x + stroke, midY));
        x += stroke + 4.0 * pt;
        caption(t.caption);
    }
    swatch(kBandFill, kBandEdge);
    // The limits as Tolerance computes them, not the nominal width and tolerance separately.
    caption(QStringLiteral("Tolerance %1 to %2 mm")
                .arg(shortestText(tolerance.lower()), shortestText(tolerance.upper())));
    if (figures.longestOut) {
        swatch(kStretchFill, 0);
        caption(QStringLiteral("Longest stretch out of tolerance"));
    }
    painter.restore();
}

QByteArray spoolChartPng(const Spool& spool, const SpoolFigures& figures,
                         const Tolerance& tolerance, QSize size) {
    // Filled white first: a new QImage's pixels are uninitialised, and the chart paints no
    // background outside its band.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        // Scoped so the painter ends before the image is saved.
        QPainter painter(&image);
        drawSpoolChart(painter, QRectF(QPointF(0, 0), QSizeF(size)), spool, figures, tolerance);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace orv::report
