/*
 * Draws a spool's width histogram and its amplitude spectrum with QPainter into any paint device,
 * and renders either chart as PNG bytes. Each drawing function first builds a Look from the
 * painter's device resolution. It then fits the value axis, derives the plot rectangle from that
 * axis's widest label, and fits the x axis to the resulting plot width. Grid and data are drawn
 * clipped to the plot; frame, ticks, captions and legend are drawn after the clip is lifted, all
 * inside a save/restore pair that returns the painter unchanged. histogramOf chooses a
 * Freedman–Diaconis bin width, keeps it to 5–40 bins over the range, and aligns the bins to whole
 * units of the widths' last decimal where it can.
 */
#include "report/analysischarts.h"
#include "report/pagelook.h"

#include "axisrules/axisrules.h"
#include "axisrules/decimator.h"
#include "report/capability.h"
#include "report/decimals.h"
#include "report/spoolchart.h"
#include "telemetry/numbers.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>

namespace orv::report {
namespace {

constexpr QRgb kBarFill = 0xFFBFD4EA;
constexpr QRgb kBarEdge = 0xFF6F8FB0;
constexpr QRgb kCurve = 0xFF1E4E8C;
constexpr QRgb kLimit = 0xFFC62828;
constexpr QRgb kNominal = 0xFF2E7D32;
constexpr QRgb kSpectrumLine = 0xFF1E4E8C;
constexpr QRgb kThreshold = 0xFFE08000;
constexpr QRgb kScrewTurn = 0xFF8D6E63;
constexpr QRgb kWinderTurn = 0xFF8E44AD;
constexpr QRgb kComponent = 0xFFD00000;
using namespace page;
// Bins over the widths' range: Freedman and Diaconis's width, kept within these.
constexpr double kFewestBins = 5.0;
constexpr double kMostBins = 40.0;

// Fonts, strokes and room of a chart on one device.
struct Look {
    explicit Look(const QPainter& painter)
        : pt(painter.device()->logicalDpiY() / 72.0),
          stepPx(painter.device()->logicalDpiY() / kStepDpi), tick(kTickPoints * pt),
          numbersFont(reportFont(kNumberPoints)), captionFont(reportFont(kCaptionPoints, true)),
          numbers(numbersFont, painter.device()), captions(captionFont, painter.device()) {}
    // Device units per typographic point (72 to the inch): at 300 dpi this is about 4.17, so every
    // stroke and gap multiplied by pt keeps its printed size on any device.
    double pt;
    // Device units per step of the axis rules; linearScale divides lengths and font sizes by it,
    // so the scale sees the same room at any resolution.
    double stepPx;
    double tick;
    QFont numbersFont;
    QFont captionFont;
    // Must stay declared after the two fonts: members initialise in declaration order, and these
    // metrics are built from those fonts.
    QFontMetricsF numbers;
    QFontMetricsF captions;
};

// Converts the axis length, the width of a '0' digit and the line height into axis-rule steps,
// then asks scaleAxis for a scale over `raw` that fits them.
chart::AxisScale linearScale(chart::Range raw, double lengthDevice, bool horizontal,
                             const Look& look) {
    chart::AxisRoom room;
    room.lengthPx = lengthDevice / look.stepPx;
    room.horizontal = horizontal;
    room.charWidthPx = look.numbers.horizontalAdvance(QLatin1Char('0')) / look.stepPx;
    room.lineHeightPx = look.numbers.height() / look.stepPx;
    return chart::scaleAxis(raw, chart::NumberLimits{1e6, 0.001}, room);
}

// The power note is appended after three spaces, and the caption is returned alone when the scale
// has no note.
QString captionWithNote(const QString& caption, const chart::AxisScale& scale) {
    const QString note = scale.powerNote();
    return note.isEmpty() ? caption : caption + QStringLiteral("   ") + note;
}

// The plot's place in the area: a legend line on top, numbers and a caption below
// and left. `yLabels` are the widest numbers the value axis may write.
QRectF plotArea(const QRectF& area, const Look& look, double yLabelWidth) {
    // Room for two legend lines: the legend starts 0.7 lines below the top and a wrap adds 1.1, so
    // the second line's centre is at 1.8 and its text ends by 2.3 lines.
    const double top = look.numbers.height() * 2.4;
    const double bottom = look.tick + look.numbers.height() + look.captions.height() * 1.4;
    // Mirrors drawValueAxis, which ends its labels 2 pt plus one tick left of the plot: rotated
    // caption, labels, tick and gap, from left to right.
    const double left = look.captions.height() * 1.4 + yLabelWidth + look.tick + 2.0 * look.pt;
    // Leaves room for the right half of a centred x label at the plot's right edge: 0.6 of four
    // digits covers half a label up to about 4.8 digits wide.
    const double right = look.numbers.horizontalAdvance(QStringLiteral("0000")) * 0.6;
    // The size never drops below 1 device unit, so the later divisions by plot width and height
    // stay finite in a tiny area.
    return QRectF(area.left() + left, area.top() + top, std::max(area.width() - left - right, 1.0),
                  std::max(area.height() - top - bottom, 1.0));
}

// The value axis: a scale fitted to the plot's height, and the room its numbers take.
struct ValueAxis {
    chart::AxisScale scale;
    chart::TickPlan ticks;
    double labelWidth = 0.0;
};

ValueAxis valueAxis(chart::Range raw, const QRectF& area, const Look& look) {
    // The plot's height hardly depends on the numbers' width: fit the scale to it first.
    const double height = plotArea(area, look, 0.0).height();
    ValueAxis axis{linearScale(raw, height, false, look), {}, 0.0};
    axis.ticks = chart::planTicks(axis.scale);
    // labelWidth is the widest major label; majors with empty text add nothing to it.
    for (const QString& t : axis.ticks.majorTexts) {
        axis.labelWidth = std::max(axis.labelWidth, look.numbers.horizontalAdvance(t));
    }
    return axis;
}

// Majors with empty text get a tick 0.6 as long and no number. Each label is right-aligned in a
// box labelWidth wide that ends 2 pt left of the tick, and `py` maps a value to device y.
void drawValueAxis(QPainter& painter, const QRectF& plot, const ValueAxis& axis,
                   const std::function<double(double)>& py, const Look& look) {
    painter.setFont(look.numbersFont);
    for (std::size_t i = 0; i < axis.ticks.majors.size(); ++i) {
        const double y = py(axis.ticks.majors[i]);
        const bool labelled = !axis.ticks.majorTexts[i].isEmpty();
        painter.setPen(QPen(QColor::fromRgba(kFrame), 0.6 * look.pt));
        painter.drawLine(QPointF(plot.left() - (labelled ? look.tick : look.tick * 0.6), y),
                         QPointF(plot.left(), y));
        if (labelled) {
            painter.setPen(QColor::fromRgba(kText));
            painter.drawText(QRectF(plot.left() - look.tick - 2.0 * look.pt - axis.labelWidth,
                                    y - look.numbers.height() / 2.0, axis.labelWidth,
                                    look.numbers.height()),
                             Qt::AlignRight | Qt::AlignVCenter, axis.ticks.majorTexts[i]);
        }
    }
}

// `xs` and `ys` are already device coordinates; each line spans the whole plot.
void drawGrid(QPainter& painter, const QRectF& plot, const std::vector<double>& xs,
              const std::vector<double>& ys, const Look& look) {
    painter.setPen(QPen(QColor::fromRgba(kGrid), 0.5 * look.pt));
    for (const double x : xs) {
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
    for (const double y : ys) {
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
}

// The x caption is centred under the plot at the area's bottom. The y caption is rotated -90°
// about a point on the area's left edge at the plot's mid-height, so the box running from
// -height/2 to +height/2 centres it on the plot.
void drawCaptions(QPainter& painter, const QRectF& area, const QRectF& plot, const QString& x,
                  const QString& y, const Look& look) {
    painter.setFont(look.captionFont);
    painter.setPen(QColor::fromRgba(kText));
    painter.drawText(QRectF(plot.left(), area.bottom() - look.captions.height() * 1.2, plot.width(),
                            look.captions.height()),
                     Qt::AlignHCenter | Qt::AlignVCenter, x);
    painter.save();
    painter.translate(area.left() + look.captions.height() * 0.2, plot.center().y());
    painter.rotate(-90.0);
    painter.drawText(QRectF(-plot.height() / 2.0, 0.0, plot.height(), look.captions.height()),
                     Qt::AlignHCenter | Qt::AlignVCenter, y);
    painter.restore();
}

// The brush is cleared so the rectangle does not paint over the bars or the curve inside it.
void drawFrame(QPainter& painter, const QRectF& plot, const Look& look) {
    painter.setPen(QPen(QColor::fromRgba(kFrame), 0.6 * look.pt));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);
}

// The legend above the plot: swatches and their captions left to right, wrapping to
// a second line where the first is full.
class Legend {
public:
    // Entries start at the plot's left edge, 0.7 number lines below the area's top, and may run to
    // the area's right edge rather than the plot's.
    Legend(QPainter& painter, const QRectF& area, const QRectF& plot, const Look& look)
        : painter_(painter), look_(look), left_(plot.left()), right_(area.right()),
          y_(area.top() + look.numbers.height() * 0.7), x_(plot.left()) {}

    void line(QRgb colour, Qt::PenStyle style, const QString& text) {
        place(text);
        painter_.setPen(QPen(QColor::fromRgba(colour), 1.4 * look_.pt, style));
        // A horizontal swatch 14 pt long and 1.4 pt thick, drawn in the entry's pen style.
        painter_.drawLine(QPointF(x_, y_), QPointF(x_ + swatch(), y_));
        caption(text);
    }
    void box(QRgb fill, QRgb edge, const QString& text) {
        place(text);
        // A box 0.6 number lines high, centred on the entry's line.
        const QRectF r(x_, y_ - look_.numbers.height() * 0.3, swatch(),
                       look_.numbers.height() * 0.6);
        painter_.fillRect(r, QColor::fromRgba(fill));
        painter_.setPen(QPen(QColor::fromRgba(edge), 0.6 * look_.pt));
        painter_.drawRect(r);
        caption(text);
    }
    void dot(QRgb colour, const QString& text) {
        place(text);
        painter_.setPen(Qt::NoPen);
        painter_.setBrush(QColor::fromRgba(colour));
        const double r = 2.2 * look_.pt;
        painter_.drawEllipse(QPointF(x_ + swatch() / 2.0, y_), r, r);
        // The brush is reset so that a later drawRect, such as box's edge, does not fill with this
        // colour.
        painter_.setBrush(Qt::NoBrush);
        caption(text);
    }

private:
    [[nodiscard]] double swatch() const { return 14.0 * look_.pt; }
    // Wraps only when the entry is not the first on its line, so an entry wider than the whole row
    // is still drawn on its own line instead of moving down again; each call wraps at most once.
    void place(const QString& text) {
        const double need = swatch() + 4.0 * look_.pt + look_.numbers.horizontalAdvance(text);
        if (x_ > left_ && x_ + need > right_) {
            x_ = left_;
            y_ += look_.numbers.height() * 1.1;
        }
    }
    // Moves past the swatch and a 4 pt gap, writes the text, then leaves 10 pt before the next
    // entry.
    void caption(const QString& text) {
        x_ += swatch() + 4.0 * look_.pt;
        const double w = look_.numbers.horizontalAdvance(text);
        painter_.setFont(look_.numbersFont);
        painter_.setPen(QColor::fromRgba(kText));
        painter_.drawText(
            QRectF(x_, y_ - look_.numbers.height() / 2.0, w + look_.pt, look_.numbers.height()),
            Qt::AlignLeft | Qt::AlignVCenter, text);
        x_ += w + 10.0 * look_.pt;
    }

    // References: a Legend must not outlive the painter or the Look it was given.
    QPainter& painter_;
    const Look& look_;
    double left_;
    double right_;
    double y_;
    double x_;
};

// 1, 2 and 5 times a power of ten, the nicest width not below `v`.
double niceAtLeast(double v) {
    // `v` must be positive, since log10 of zero or of a negative number gives no usable power.
    // Example: v = 0.013 gives power 0.01; 1 × 0.01 is too small, so 0.02 is returned. The 1e-9
    // slack lets a v that reads 0.0200000001 return 0.02 rather than 0.05.
    const double power = std::pow(10.0, std::floor(std::log10(v)));
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * power >= v * (1.0 - 1e-9)) {
            return m * power;
        }
    }
    return 10.0 * power;
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    // Rounds toward minus infinity, whereas C++ division truncates: floorDiv(-7, 2) is -3 - 1 =
    // -4, because the remainder -1 is non-zero and the signs differ. Unit counts of negative
    // widths need this. `b` must be non-zero.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// The text of a wavelength tick: whole millimetres, or decimals below 1 mm.
QString wavelengthTickText(double v) {
    // 20 becomes "20" and 0.5 goes through shortestText; values from 1 up are written with no
    // decimals at all.
    return v >= 1.0 ? QString::number(v, 'f', 0) : shortestText(v);
}

// Tries exponents from one below floor(log10 lo) up to ceil(log10 hi) and keeps the values within
// lo..hi, with a 1e-12 relative slack so that ends equal to a tick count. Example: lo 3, hi 250
// with {1, 2, 5} gives 5, 10, 20, 50, 100, 200. `lo` must be positive.
std::vector<double> logTicks(double lo, double hi, std::initializer_list<double> mantissas) {
    std::vector<double> ticks;
    for (int e = static_cast<int>(std::floor(std::log10(lo))) - 1;
         e <= static_cast<int>(std::ceil(std::log10(hi))); ++e) {
        for (const double m : mantissas) {
            // m x 10^e as the decimal number it stands for.
            const double v = e >= 0 ? m * std::pow(10.0, e) : m / std::pow(10.0, -e);
            if (v >= lo * (1.0 - 1e-12) && v <= hi * (1.0 + 1e-12)) {
                ticks.push_back(v);
            }
        }
    }
    // Keeps the result ascending whatever order the mantissas come in; crowded() and the tick
    // loops take neighbours in this order.
    std::sort(ticks.begin(), ticks.end());
    return ticks;
}

} // namespace

Histogram histogramOf(const std::vector<SpoolRow>& rows) {
    Histogram h;
    // No rows give the default: from 0, width 0 and no bins.
    if (rows.empty()) {
        return h;
    }
    std::vector<double> widths(rows.size());
    DecimalUnits units;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        widths[i] = rows[i].current;
        units.cover(widths[i]);
    }
    // The sorted widths give the minimum and maximum at the two ends and support the index-based
    // quartiles below.
    std::sort(widths.begin(), widths.end());
    const double lo = widths.front();
    const double hi = widths.back();
    const double range = hi - lo;
    // The widths' resolution: one unit of their last decimal, 0 when they have many.
    const double unit = units.exact() ? units.value(1) : 0.0;

    const auto n = static_cast<double>(widths.size());
    // Picks a sample without interpolating: with n = 10, q = 0.75 takes widths[floor(6.75)] =
    // widths[6] and q = 0.25 takes widths[2].
    const auto quantile = [&](double q) {
        return widths[static_cast<std::size_t>(std::floor(q * (n - 1.0)))];
    };
    // Example: an IQR of 0.02 mm over 1000 widths gives 2 × 0.02 / 10 = 0.004 mm.
    double width = 2.0 * (quantile(0.75) - quantile(0.25)) / std::cbrt(n);
    if (range > 0.0) {
        // Over a range of 0.3 mm the width is kept within [0.0075, 0.06]; 0.004 becomes 0.0075,
        // and niceAtLeast then rounds it up to 0.01.
        width = std::clamp(width, range / kMostBins, range / kFewestBins);
        width = niceAtLeast(width);
    } else {
        // All widths equal: the width is decided by one of the two branches below.
        width = 0.0;
    }
    if (unit > 0.0) {
        // A whole number of units: 1, 2 or 5 times a power of ten is one where it is
        // not below the unit.
        const auto perBin = std::max<std::int64_t>(1, std::llround(width / unit));
        h.binWidth = units.value(perBin);
        std::int64_t first = floorDiv(units.units(lo), perBin);
        const std::int64_t last = floorDiv(units.units(hi), perBin);
        h.counts.assign(static_cast<std::size_t>(last - first + 1), 0);
        for (const double w : widths) {
            ++h.counts[static_cast<std::size_t>(floorDiv(units.units(w), perBin) - first)];
        }
        // Edges half a unit below the multiples of the bin.
        h.from = units.value(first * perBin) - unit / 2.0;
        return h;
    }
    if (!(width > 0.0)) {
        // Used when the range is zero and the decimals give no unit: a thousandth of |lo|, at
        // least 1e-6, made nice. All widths at 1.75 give 0.00175, which becomes 0.002.
        width = niceAtLeast(std::max(std::fabs(lo) * 1e-3, 1e-6));
    }
    h.binWidth = width;
    // `first` is the index of the lowest bin counted from zero; bins run from it to the bin of the
    // highest width.
    const double first = std::floor(lo / width);
    const auto bins = static_cast<std::size_t>(std::floor(hi / width) - first) + 1;
    h.counts.assign(bins, 0);
    for (const double w : widths) {
        const auto i = static_cast<std::size_t>(std::floor(w / width) - first);
        ++h.counts[std::min(i, bins - 1)];
    }
    h.from = first * width;
    return h;
}

QString waveName(const Wave& wave) {
    const QString length = displayText(wave.wavelength, Figure::Length) + QStringLiteral(" mm");
    const QString cause = causeName(wave.cause);
    return cause.isEmpty() ? length : cause + QStringLiteral(", ") + length;
}

QString noSpectrumText() {
    return QStringLiteral("No spectrum: a quarter of the spool is no longer than three of its "
                          "length steps.");
}

void drawHistogram(QPainter& painter, const QRectF& area, const Spool& spool,
                   const SpoolFigures& figures, const Tolerance& tolerance) {
    const Look look(painter);
    const Histogram h = histogramOf(spool.rows);
    const double lower = tolerance.lower();
    const double upper = tolerance.upper();
    // The curve is drawn only for a present, positive SD; this also keeps curveAt from dividing by
    // zero.
    const bool curve = figures.sd && *figures.sd > 0.0;
    const double mean = figures.mean;
    const double sd = curve ? *figures.sd : 0.0;
    // The normal curve in replies per bin.
    const auto curveAt = [&](double x) {
        const double z = (x - mean) / sd;
        return static_cast<double>(figures.replies) * h.binWidth * std::exp(-0.5 * z * z) /
               (sd * std::sqrt(2.0 * std::numbers::pi));
    };

    // Spans both tolerance limits and every bin up to the last bin's right edge.
    chart::Range xs{std::min(lower, h.from),
                    std::max(upper, h.from + static_cast<double>(h.counts.size()) * h.binWidth)};
    double most = 0.0;
    for (const std::size_t c : h.counts) {
        most = std::max(most, static_cast<double>(c));
    }
    if (curve) {
        // 3.5 SD on each side lets the curve's tails fall close to zero inside the plot.
        xs.lo = std::min(xs.lo, mean - 3.5 * sd);
        xs.hi = std::max(xs.hi, mean + 3.5 * sd);
        most = std::max(most, curveAt(mean));
    }
    // 4% of the span on each side keeps the outer bars and limit lines off the frame.
    const double pad = 0.04 * xs.span();
    xs.lo -= pad;
    xs.hi += pad;

    // 12% headroom above the highest bar or curve peak, where the LSL and USL names are written;
    // the floor of 1 keeps the axis usable when no bin has a count.
    const ValueAxis yAxis = valueAxis(chart::Range{0.0, std::max(most, 1.0) * 1.12}, area, look);
    const QRectF plot = plotArea(area, look, yAxis.labelWidth);
    const chart::AxisScale xScale = linearScale(xs, plot.width(), true, look);
    const chart::TickPlan xTicks = chart::planTicks(xScale);
    // Maps through the fitted scale's range rather than `xs`, so the planned ticks land at their
    // values.
    const auto px = [&](double v) {
        return plot.left() + (v - xScale.range.lo) / xScale.range.span() * plot.width();
    };
    const auto py = [&](double v) {
        return plot.bottom() -
               (v - yAxis.scale.range.lo) / yAxis.scale.range.span() * plot.height();
    };

    // The outer save holds antialiasing; the inner one holds the clip to the plot and is restored
    // before the frame, ticks and labels are drawn outside it.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.save();
    painter.setClipRect(plot);
    std::vector<double> gridX;
    std::vector<double> gridY;
    for (const double v : xTicks.labelled) {
        gridX.push_back(px(v));
    }
    for (const double v : yAxis.ticks.labelled) {
        gridY.push_back(py(v));
    }
    drawGrid(painter, plot, gridX, gridY, look);

    painter.setPen(QPen(QColor::fromRgba(kBarEdge), 0.5 * look.pt));
    painter.setBrush(QColor::fromRgba(kBarFill));
    for (std::size_t i = 0; i < h.counts.size(); ++i) {
        // Empty bins draw nothing; each other bar runs from its count down to the zero line.
        if (h.counts[i] == 0) {
            continue;
        }
        const double x0 = h.from + static_cast<double>(i) * h.binWidth;
        painter.drawRect(QRectF(QPointF(px(x0), py(static_cast<double>(h.counts[i]))),
                                QPointF(px(x0 + h.binWidth), py(0.0))));
    }
    painter.setBrush(Qt::NoBrush);

    if (curve) {
        std::vector<QPointF> points;
        constexpr int kCurvePoints = 240;
        // 241 points spread evenly over the whole x range, both ends included.
        for (int i = 0; i <= kCurvePoints; ++i) {
            const double x = xScale.range.lo + xScale.range.span() * i / kCurvePoints;
            points.emplace_back(px(x), py(curveAt(x)));
        }
        painter.setPen(QPen(QColor::fromRgba(kCurve), 1.2 * look.pt));
        painter.drawPolyline(points.data(), static_cast<int>(points.size()));
    }
    painter.setPen(QPen(QColor::fromRgba(kLimit), 1.0 * look.pt, Qt::DashLine));
    for (const double v : {lower, upper}) {
        painter.drawLine(QPointF(px(v), plot.top()), QPointF(px(v), plot.bottom()));
    }
    painter.setPen(QPen(QColor::fromRgba(kNominal), 0.8 * look.pt, Qt::DotLine));
    painter.drawLine(QPointF(px(tolerance.nominal), plot.top()),
                     QPointF(px(tolerance.nominal), plot.bottom()));
    // "LSL" and "USL" at the top of their lines.
    painter.setFont(look.numbersFont);
    painter.setPen(QColor::fromRgba(kLimit));
    // LSL is written left of its line and USL right of its line, so both names sit outside the
    // band between the limits.
    for (const auto& [v, name] :
         {std::pair{lower, QStringLiteral("LSL")}, std::pair{upper, QStringLiteral("USL")}}) {
        const double w = look.numbers.horizontalAdvance(name);
        painter.drawText(QRectF(px(v) + (v == lower ? -w - 2.0 * look.pt : 2.0 * look.pt),
                                plot.top() + look.pt, w + look.pt, look.numbers.height()),
                         Qt::AlignLeft | Qt::AlignTop, name);
    }
    painter.restore();

    // Drawn after the clip is lifted: the pen straddles the plot's edge, and clipping would cut
    // away its outer half.
    drawFrame(painter, plot, look);
    painter.setFont(look.numbersFont);
    // Majors with empty text get shorter ticks and no label; each label is centred in a box twice
    // its width below its tick.
    for (std::size_t i = 0; i < xTicks.majors.size(); ++i) {
        const double x = px(xTicks.majors[i]);
        const bool labelled = !xTicks.majorTexts[i].isEmpty();
        painter.setPen(QPen(QColor::fromRgba(kFrame), 0.6 * look.pt));
        painter.drawLine(QPointF(x, plot.bottom()),
                         QPointF(x, plot.bottom() + (labelled ? look.tick : look.tick * 0.6)));
        if (labelled) {
            painter.setPen(QColor::fromRgba(kText));
            const double w = look.numbers.horizontalAdvance(xTicks.majorTexts[i]);
            painter.drawText(
                QRectF(x - w, plot.bottom() + look.tick, 2.0 * w, look.numbers.height()),
                Qt::AlignHCenter | Qt::AlignTop, xTicks.majorTexts[i]);
        }
    }
    drawValueAxis(painter, plot, yAxis, py, look);
    drawCaptions(painter, area, plot, captionWithNote(QStringLiteral("Current width (mm)"), xScale),
                 captionWithNote(QStringLiteral("Replies"), yAxis.scale), look);

    // Drawn last, in the band above the plot that plotArea reserved.
    Legend legend(painter, area, plot, look);
    legend.box(kBarFill, kBarEdge,
               QStringLiteral("Replies in bins of %1 mm").arg(shortestText(h.binWidth)));
    if (curve) {
        legend.line(kCurve, Qt::SolidLine,
                    QStringLiteral("Normal, mean %1, SD %2 mm")
                        .arg(displayText(mean, Figure::Width), displayText(sd, Figure::Width)));
    }
    legend.line(
        kLimit, Qt::DashLine,
        QStringLiteral("Limits %1 and %2 mm").arg(shortestText(lower), shortestText(upper)));
    painter.restore();
}

void drawSpectrum(QPainter& painter, const QRectF& area, const SpoolFigures& figures) {
    const Look look(painter);
    const Spectrum& s = figures.spectrum;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Without a spectrum only the frame, the reason and the plain captions are drawn.
    if (s.empty()) {
        const QRectF plot = plotArea(area, look, 0.0);
        drawFrame(painter, plot, look);
        painter.setFont(look.numbersFont);
        painter.setPen(QColor::fromRgba(kText));
        painter.drawText(plot, Qt::AlignCenter | Qt::TextWordWrap, noSpectrumText());
        drawCaptions(painter, area, plot, QStringLiteral("Wavelength (mm)"),
                     QStringLiteral("Amplitude (mm)"), look);
        painter.restore();
        return;
    }

    // The front is taken as the longest and the back as the shortest wavelength, so the
    // wavelengths must run from longest to shortest.
    const double shortest = s.wavelengths.back();
    const double longest = s.wavelengths.front();
    // Starting from the threshold keeps the threshold line inside the value range even when every
    // amplitude is below it.
    double most = s.threshold;
    for (const double a : s.amplitudes) {
        most = std::max(most, a);
    }
    const ValueAxis yAxis =
        valueAxis(chart::Range{0.0, most > 0.0 ? most * 1.18 : 1e-3}, area, look);
    const QRectF plot = plotArea(area, look, yAxis.labelWidth);
    const double logLo = std::log10(shortest);
    // The floor of 1e-9 stops a single wavelength from dividing by zero; every point then lies at
    // the left edge. Example: shortest 10 and longest 1000 put 100 at mid-width.
    const double logSpan = std::max(std::log10(longest) - logLo, 1e-9);
    const auto px = [&](double wavelength) {
        return plot.left() + (std::log10(wavelength) - logLo) / logSpan * plot.width();
    };
    const auto py = [&](double v) {
        return plot.bottom() -
               (v - yAxis.scale.range.lo) / yAxis.scale.range.span() * plot.height();
    };

    // Labels at 1, 2 and 5 times the powers of ten where they have room, else at 1.
    std::vector<double> labelled = logTicks(shortest, longest, {1.0, 2.0, 5.0});
    // Labels are centred on their ticks, so two neighbours need half of each label plus 50%:
    // labels 20 and 30 units wide need 37.5 units between their ticks.
    const auto crowded = [&](const std::vector<double>& ticks) {
        for (std::size_t i = 1; i < ticks.size(); ++i) {
            const double room = px(ticks[i]) - px(ticks[i - 1]);
            const double need = (look.numbers.horizontalAdvance(wavelengthTickText(ticks[i])) +
                                 look.numbers.horizontalAdvance(wavelengthTickText(ticks[i - 1]))) *
                                0.5 * 1.5;
            if (room < need) {
                return true;
            }
        }
        return false;
    };
    if (crowded(labelled)) {
        labelled = logTicks(shortest, longest, {1.0});
    }
    // Every 1 to 9 times a power of ten; the labelled ticks are later drawn over these, longer.
    const std::vector<double> minors =
        logTicks(shortest, longest, {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0});

    painter.save();
    painter.setClipRect(plot);
    std::vector<double> gridX;
    std::vector<double> gridY;
    for (const double v : labelled) {
        gridX.push_back(px(v));
    }
    for (const double v : yAxis.ticks.labelled) {
        gridY.push_back(py(v));
    }
    drawGrid(painter, plot, gridX, gridY, look);

    // One screw and one winder turn's length of filament.
    const auto turn = [&](std::optional<double> length, QRgb colour) {
        if (length && *length >= shortest && *length <= longest) {
            painter.setPen(QPen(QColor::fromRgba(colour), 1.0 * look.pt, Qt::DotLine));
            painter.drawLine(QPointF(px(*length), plot.top()), QPointF(px(*length), plot.bottom()));
        }
    };
    turn(s.screwWavelength, kScrewTurn);
    turn(s.winderWavelength, kWinderTurn);
    painter.setPen(QPen(QColor::fromRgba(kThreshold), 1.0 * look.pt, Qt::DashLine));
    painter.drawLine(QPointF(plot.left(), py(s.threshold)), QPointF(plot.right(), py(s.threshold)));

    // The spectrum, shortest wavelength last: x grows along it. Thinned to what a
    // column of half a point shows.
    chart::ColumnDecimator thin;
    thin.reset(plot.left(), 1.0 / (0.5 * look.pt));
    // `i-- > 0` tests before it decrements, so the loop visits size-1 down to 0 without unsigned
    // wrap-around, feeding points in increasing x.
    for (std::size_t i = s.wavelengths.size(); i-- > 0;) {
        thin.append({px(s.wavelengths[i]), py(s.amplitudes[i])});
    }
    std::vector<QPointF> line;
    line.reserve(thin.points().size());
    for (const chart::Point& p : thin.points()) {
        line.emplace_back(p.x, p.y);
    }
    QPen pen(QColor::fromRgba(kSpectrumLine), 0.9 * look.pt);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    constexpr std::size_t kPiece = 64;
    // Pieces of 64 segments that share their end points keep the line unbroken: 130 points are
    // drawn as 0–64, 64–128 and 128–129. Fewer than two points draw nothing.
    for (std::size_t from = 0; from + 1 < line.size(); from += kPiece) {
        const std::size_t count = std::min(kPiece + 1, line.size() - from);
        painter.drawPolyline(line.data() + from, static_cast<int>(count));
    }
    painter.restore();

    // The components: a dot on each and its name beside it, kept inside the plot.
    painter.setFont(look.numbersFont);
    std::vector<QRectF> taken;
    for (const Wave& w : s.waves) {
        const QPointF at(px(w.wavelength), py(w.amplitude));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(kComponent));
        painter.drawEllipse(at, 2.4 * look.pt, 2.4 * look.pt);
        painter.setBrush(Qt::NoBrush);
        const QString name = waveName(w);
        const double width = look.numbers.horizontalAdvance(name) + look.pt;
        const double height = look.numbers.height();
        // A name starts up and to the right of its dot, moves left of the dot past the plot's
        // right edge, and moves below the dot above the plot's top.
        QRectF box(at.x() + 4.0 * look.pt, at.y() - height - 2.0 * look.pt, width, height);
        if (box.right() > plot.right()) {
            box.moveRight(at.x() - 4.0 * look.pt);
        }
        if (box.top() < plot.top()) {
            box.moveTop(at.y() + 2.0 * look.pt);
        }
        // Below a name already written where they would overlap.
        for (const QRectF& t : taken) {
            if (box.intersects(t)) {
                box.moveTop(t.bottom() + look.pt);
            }
        }
        taken.push_back(box);
        painter.setPen(QColor::fromRgba(kComponent));
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, name);
    }

    // Drawn after the clip is restored, as in the histogram; minor ticks come first, so the longer
    // labelled ticks lie on top of them.
    drawFrame(painter, plot, look);
    painter.setFont(look.numbersFont);
    painter.setPen(QPen(QColor::fromRgba(kFrame), 0.6 * look.pt));
    for (const double v : minors) {
        painter.drawLine(QPointF(px(v), plot.bottom()),
                         QPointF(px(v), plot.bottom() + look.tick * 0.6));
    }
    for (const double v : labelled) {
        const double x = px(v);
        painter.setPen(QPen(QColor::fromRgba(kFrame), 0.6 * look.pt));
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + look.tick));
        const QString text = wavelengthTickText(v);
        const double w = look.numbers.horizontalAdvance(text);
        painter.setPen(QColor::fromRgba(kText));
        painter.drawText(QRectF(x - w, plot.bottom() + look.tick, 2.0 * w, look.numbers.height()),
                         Qt::AlignHCenter | Qt::AlignTop, text);
    }
    drawValueAxis(painter, plot, yAxis, py, look);
    drawCaptions(painter, area, plot, QStringLiteral("Wavelength (mm)"),
                 captionWithNote(QStringLiteral("Amplitude (mm)"), yAxis.scale), look);

    Legend legend(painter, area, plot, look);
    legend.line(kSpectrumLine, Qt::SolidLine, QStringLiteral("Amplitude"));
    legend.line(kThreshold, Qt::DashLine,
                QStringLiteral("%1 × median").arg(shortestText(kWaveFactor)));
    if (s.screwWavelength) {
        legend.line(kScrewTurn, Qt::DotLine,
                    QStringLiteral("Screw turn %1 mm")
                        .arg(displayText(*s.screwWavelength, Figure::Length)));
    }
    if (s.winderWavelength) {
        legend.line(kWinderTurn, Qt::DotLine,
                    QStringLiteral("Winder turn %1 mm")
                        .arg(displayText(*s.winderWavelength, Figure::Length)));
    }
    // The dot entry is always listed; its text tells whether any component was found.
    legend.dot(kComponent, s.waves.empty() ? QStringLiteral("No component stands out")
                                           : QStringLiteral("Component"));
    painter.restore();
}

namespace {

QByteArray png(QSize size, const std::function<void(QPainter&, const QRectF&)>& draw) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        draw(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

QByteArray histogramPng(const Spool& spool, const SpoolFigures& figures, const Tolerance& tolerance,
                        QSize size) {
    // The lambda captures by reference; png calls it at once, while the arguments are still alive.
    return png(size, [&](QPainter& p, const QRectF& area) {
        drawHistogram(p, area, spool, figures, tolerance);
    });
}

QByteArray spectrumPng(const SpoolFigures& figures, QSize size) {
    return png(size, [&](QPainter& p, const QRectF& area) { drawSpectrum(p, area, figures); });
}

} // namespace orv::report
