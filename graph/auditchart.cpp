/*
 * Draws eight measurement series against the length, each on one of five axes, with its own raster
 * of lines while the plotting library's graphs stay hidden and only mirror the thinned points. A
 * change to any series marks the lines that use it dirty and asks a pacer for a redraw; the redraw
 * takes in the new points, widening each line's extent, and refits the axes those extents mark.
 * When an axis moves or the library's buffers are invalid, a whole replot lays out again and
 * refits every axis to the data area's pixel lengths; otherwise only the new tail of each line is
 * thinned to columns, turned into pixels and drawn as a strip, and just that strip of the lines'
 * buffer is painted again. Per-axis state holds the raw range, scale and tick plan; per-line state
 * holds extent, columns, pixels and the generations seen.
 */
#include "graph/auditchart.h"

#include "base/guard.h"
#include "graph/chartlegend.h"
#include "graph/chartstyle.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>

#include <algorithm>
#include <limits>
#include <memory>

namespace orv {

namespace {

using Line = AuditChart::Line;
using Axis = AuditChart::Axis;

// Start values of the changed strip in syncLines: if no line moves them, from stays above to and
// nothing is drawn.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The series each line draws against the lengths, indexed by Line.
constexpr std::array<MeasurementSeries MeasurementSet::*, AuditChart::kLineCount> kSeriesOf = {
    &MeasurementSet::averageWidth,   &MeasurementSet::maximumWidth, &MeasurementSet::maximumPercent,
    &MeasurementSet::minimumPercent, &MeasurementSet::minimumWidth, &MeasurementSet::currentWidth,
    &MeasurementSet::extruderSpeed,  &MeasurementSet::pullerSpeed,
};

} // namespace

// The pacer calls redraw(false) when it fires. Axes are built before lines, since each line looks
// up its axis' state, and the grid after both.
AuditChart::AuditChart(MeasurementSet& series, QWidget* parent)
    : QCustomPlot(parent), series_(series), paced_([this] { redraw(false); }) {
    // The page's own background shows through the chart and its data area.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAutoFillBackground(false);
    setBackground(QBrush(Qt::NoBrush));
    axisRect()->setBackground(QBrush(Qt::NoBrush));
    setAntialiasedElements(QCP::aeAll);
    setAutoAddPlottableToLegend(false);
    legend->setVisible(false);
    setInteractions(QCP::Interactions());
    setSelectionRectMode(QCP::srmNone);
    resize(kDesignedWidth, kDesignedHeight);

    // The new top row holds the title; the data area moves to the row below.
    plotLayout()->insertRow(0);
    auto* title = new QCPTextElement(this, QString::fromUtf8(chart::kTitle), QApplication::font());
    title->setTextColor(Qt::black);
    title->setLayer(QStringLiteral("axes")); // the lines' layer holds nothing but the lines
    plotLayout()->addElement(0, 0, title);

    // Taken before any change to the margins; keepRoomForLastNumber never sets the right margin
    // below it.
    baseRightMargin_ = axisRect()->minimumMargins().right();
    buildAxes();
    buildLines();
    // Owned by the plot.
    new PlanGrid(this, {state(Axis::Length).axis, &state(Axis::Length).plan},
                 {state(Axis::Width).axis, &state(Axis::Width).plan});
    raster_ = new LineRaster(this);
    legend_ = new ChartLegend(this, kLegendStart);
    updateLegend();
    // Three buffers: data area and grid, the lines, the axes and legend. A redraw that
    // moves no axis repaints only the middle one.
    linesLayer_ = layer(QStringLiteral("main"));
    linesLayer_->setMode(QCPLayer::lmBuffered);
    layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical); // no selection rectangle

    // Listening starts once the lines exist, since seriesChanged walks them.
    listen();
    requestRedraw();
}

// Each listener captures this chart, so each one is removed before the chart goes.
AuditChart::~AuditChart() {
    for (const auto& [s, id] : listeners_) {
        s->removeListener(id);
    }
}

void AuditChart::buildAxes() {
    // Indexed by Axis: lengths on the bottom axis, widths on the left one, puller speed on the
    // right one.
    std::array<QCPAxis*, kAxisCount> plotAxes{};
    plotAxes[static_cast<std::size_t>(Axis::Length)] = xAxis;
    plotAxes[static_cast<std::size_t>(Axis::Width)] = yAxis;
    // Further left axes stand outward in the order they are added.
    plotAxes[static_cast<std::size_t>(Axis::Percent)] = axisRect()->addAxis(QCPAxis::atLeft);
    plotAxes[static_cast<std::size_t>(Axis::Extruder)] = axisRect()->addAxis(QCPAxis::atLeft);
    plotAxes[static_cast<std::size_t>(Axis::Puller)] = yAxis2;
    xAxis2->setVisible(false);

    const QPen black(Qt::black, 1.0);
    for (int i = 0; i < kAxisCount; ++i) {
        AxisState& st = axes_[static_cast<std::size_t>(i)];
        const chart::AxisStyle& style = chart::axisStyle(static_cast<Axis>(i));
        QCPAxis* a = plotAxes[static_cast<std::size_t>(i)];
        st.axis = a;
        st.limits = style.limits;
        st.stopWithoutData = style.stopWithoutData;
        // The ticker reads st.plan through its pointer; fitAxis replaces the plan, and the array
        // keeps its address fixed.
        st.ticker = QSharedPointer<PlanTicker>::create(&st.plan);
        a->setTicker(st.ticker);
        a->setVisible(true);
        a->setSubTicks(true);
        a->setBasePen(black);
        a->setTickPen(black);
        a->setSubTickPen(black);
        a->setTickLengthIn(0);
        a->setTickLengthOut(10);
        a->setSubTickLengthIn(0);
        a->setSubTickLengthOut(6);
        a->setLowerEnding(QCPLineEnding(QCPLineEnding::esNone));
        a->setUpperEnding(QCPLineEnding(QCPLineEnding::esNone));
        a->setTickLabelFont(chartFont(chart::kNumbersFont));
        a->setTickLabelColor(chartColour(chart::kNumbers));
        a->setLabelFont(chartFont(chart::kCaptionsFont));
        a->setLabelColor(chartColour(chart::kCaptions));
        a->setLabel(QString::fromUtf8(style.caption));
        a->grid()->setVisible(false);
        a->grid()->setSubGridVisible(false);
        a->setLayer(QStringLiteral("axes"));
    }
}

void AuditChart::buildLines() {
    for (int i = 0; i < kLineCount; ++i) {
        const auto line = static_cast<Line>(i);
        const chart::LineStyle& style = chart::lineStyle(line);
        LineState& st = lines_[static_cast<std::size_t>(i)];
        st.values = &(series_.*kSeriesOf[static_cast<std::size_t>(i)]);
        st.axis = style.axis;
        st.graph = addGraph(xAxis, state(style.axis).axis);
        st.graph->setName(QString::fromUtf8(style.caption));
        st.graph->setPen(linePen(line));
        st.graph->setLineStyle(QCPGraph::lsLine);
        st.graph->setBrush(Qt::NoBrush);
        st.graph->setAdaptiveSampling(false);
        // The hidden graph still holds the thinned columns, which mirrorTail keeps in step.
        st.graph->setVisible(false); // the line raster draws the line
        // The generations seen now; takeInLine restarts a line when either changes.
        st.lengthGeneration = series_.length.generation();
        st.valueGeneration = st.values->generation();
    }
}

void AuditChart::listen() {
    MeasurementSet& s = series_;
    for (MeasurementSeries* series :
         {&s.length, &s.currentWidth, &s.averageWidth, &s.minimumWidth, &s.maximumWidth,
          &s.minimumPercent, &s.maximumPercent, &s.extruderSpeed, &s.pullerSpeed}) {
        // The captured pointer tells seriesChanged which series changed.
        const int id = series->addListener([this, series] { seriesChanged(series); });
        listeners_.emplace_back(series, id);
    }
}

void AuditChart::seriesChanged(const MeasurementSeries* changed) {
    // Every line pairs its values with the lengths, so a change to the lengths dirties all of
    // them.
    const bool lengths = changed == &series_.length;
    for (LineState& line : lines_) {
        if (lengths || line.values == changed) {
            line.dirty = true;
        }
    }
    requestRedraw();
}

void AuditChart::requestRedraw() {
    paced_.request();
}

void AuditChart::redraw(bool immediate) {
    emit aboutToRedraw();
    paced_.drawnNow();
    // New points are taken in before refitting, since the fit reads the extents they widen.
    takeInValues();
    if (refitMarkedAxes()) {
        wholeRedraw_ = true;
    }
    // A moved axis shifts every pixel, and invalid buffers hold nothing to patch, so both need a
    // whole replot.
    if (wholeRedraw_ || hasInvalidatedPaintBuffers()) {
        replot(immediate ? rpImmediateRefresh : rpQueuedRefresh);
    } else {
        const QRect changed = syncLines();
        if (!changed.isEmpty()) {
            showLines(changed, immediate);
        }
    }
}

void AuditChart::takeInValues() {
    for (LineState& line : lines_) {
        // A hidden line stays dirty and is taken in once it is shown again.
        if (line.visible && line.dirty) {
            takeInLine(line);
        }
    }
}

void AuditChart::takeInLine(LineState& line) {
    const MeasurementSeries& xs = series_.length;
    const MeasurementSeries& ys = *line.values;
    const std::size_t n = chart::pairedCount(xs.count(), ys.count());
    const auto before = line.extent.extent();
    bool restarted = false;
    // Taken points are only valid while both generations match and no series has shrunk; otherwise
    // the extent restarts from the first point and linesStale_ makes syncLines thin every line
    // anew.
    if (xs.generation() != line.lengthGeneration || ys.generation() != line.valueGeneration ||
        n < line.extent.count()) {
        line.extent.reset();
        line.lengthGeneration = xs.generation();
        line.valueGeneration = ys.generation();
        restarted = true;
        linesStale_ = true;
    }
    const double* x = xs.data();
    const double* y = ys.data();
    // Only points past those already held are added: with 100 held and n = 103, points 100 to 102.
    for (std::size_t i = line.extent.count(); i < n; ++i) {
        line.extent.add(x[i], y[i]);
    }
    line.dirty = false;
    // A point inside the known extent leaves the axes as they are.
    if (restarted || line.extent.extent() != before) {
        markAxesOf(line);
    }
}

void AuditChart::markAxesOf(const LineState& line) {
    // Every line is drawn against the lengths, so their axis is marked with the line's own.
    state(Axis::Length).marked = true;
    state(line.axis).marked = true;
}

// With lengthsToo, axes whose pixel length differs from the one last fitted are fitted too.
// Returns whether any scale changed, so the layout knows to pass again.
bool AuditChart::fitAxes(bool lengthsToo) {
    bool changed = false;
    const QRect area = axisRect()->rect();
    for (int i = 0; i < kAxisCount; ++i) {
        const auto axis = static_cast<Axis>(i);
        AxisState& st = state(axis);
        const double length = axis == Axis::Length ? area.width() : area.height();
        if (st.marked || (lengthsToo && length != st.usedLengthPx)) {
            const chart::AxisScale before = st.scale;
            fitAxis(axis, length);
            changed = changed || st.scale != before;
        }
    }
    return changed;
}

bool AuditChart::refitMarkedAxes() {
    bool moved = false;
    for (int i = 0; i < kAxisCount; ++i) {
        const auto axis = static_cast<Axis>(i);
        AxisState& st = state(axis);
        if (!st.marked) {
            continue;
        }
        // An axis never fitted returns at once, leaving this and later marks for the whole
        // replot's layout to fit.
        if (st.usedLengthPx < 0.0) {
            return true; // never laid out: the whole redraw fits it
        }
        const chart::AxisScale before = st.scale;
        fitAxis(axis, st.usedLengthPx);
        moved = moved || st.scale != before;
    }
    return moved;
}

// Joins the extents of the visible lines: the lengths axis takes the x range of each, a value axis
// the y range of the lines drawn on it; a fixed length range overrides the lengths.
void AuditChart::fitAxis(Axis axis, double lengthPx) {
    AxisState& st = state(axis);
    std::optional<chart::Range> found;
    auto join = [&found](chart::Range r) {
        found = found ? chart::Range{std::min(found->lo, r.lo), std::max(found->hi, r.hi)} : r;
    };
    for (const LineState& line : lines_) {
        const auto extent = line.extent.extent();
        if (!line.visible || !extent) {
            continue;
        }
        if (axis == Axis::Length) {
            join(extent->x);
        } else if (line.axis == axis) {
            join(extent->y);
        }
    }
    const bool fixed = axis == Axis::Length && fixedLength_;
    const chart::Range raw = fixed                  ? *fixedLength_
                             : axis == Axis::Length ? chart::lengthWindow(found)
                                                    : chart::valueRange(found, st.stopWithoutData);
    st.marked = false;
    // The mark is cleared above even when the scale is kept.
    if (st.raw == raw && st.rawKept == fixed && st.usedLengthPx == lengthPx) {
        return; // the same range on the same length: the same scale
    }
    st.raw = raw;
    st.rawKept = fixed;
    const QFontMetricsF fm(st.axis->tickLabelFont(), this);
    // The pixel length, whether the axis runs horizontally, and the width of a digit and height of
    // a line in the numbers' font let scaleAxis choose steps that fit.
    const chart::AxisRoom room{lengthPx, axis == Axis::Length,
                               fm.horizontalAdvance(QLatin1Char('0')), fm.height()};
    st.scale = chart::scaleAxis(raw, st.limits, room);
    if (fixed) {
        st.scale.range = raw; // not rounded to whole steps
    }
    st.plan = chart::planTicks(st.scale);
    st.axis->setRange(st.scale.range.lo, st.scale.range.hi);
    st.axis->setLabel(chart::axisLabel(axis, st.scale));
    st.usedLengthPx = lengthPx;
    if (axis == Axis::Length) {
        keepRoomForLastNumber();
    }
}

void AuditChart::keepRoomForLastNumber() {
    // The plotting library drops a number that would cross the widget's edge. The number
    // at the window's right end stands centred on the data area's edge, so half of it
    // reaches past; an axis on the right gives it that room, without one the margin must.
    // The room is kept whether or not a number stands at the end, so the data area keeps
    // its size while the window moves on.
    const AxisState& st = state(Axis::Length);
    const QFontMetrics fm(st.axis->tickLabelFont(), this);
    const QRect bounds = fm.boundingRect(QRect(), Qt::TextDontClip | Qt::AlignHCenter,
                                         st.scale.format(st.scale.range.hi));
    // Half the last number's width rounded up, plus 2 px, never below the original margin: a
    // number 37 px wide needs 38 / 2 + 2 = 21 px.
    const int room = std::max(baseRightMargin_, (bounds.width() + 1) / 2 + 2);
    QMargins margins = axisRect()->minimumMargins();
    if (margins.right() != room) {
        margins.setRight(room);
        axisRect()->setMinimumMargins(margins);
    }
}

// Called by the library while it replots. Ranges and captions are fitted before the first layout,
// since they set the margins; each further pass refits to the data area that layout produced, at
// most kLayoutPasses times.
void AuditChart::updateLayout() {
    try {
        takeInValues();
        fitAxes(false);
        QCustomPlot::updateLayout();
        // The data area's size is known only after a layout: steps follow the axes' lengths,
        // and the room kept right of the data area follows the length axis' numbers.
        for (int pass = 0; pass < kLayoutPasses && fitAxes(true); ++pass) {
            QCustomPlot::updateLayout();
        }
        // Lines are placed once the axes are final; this replot covers any whole redraw asked for.
        syncLines();
        wholeRedraw_ = false;
    } catch (...) {
        // The plotting library lays out from its paint event and its own replots.
        handleException(std::current_exception());
    }
}

bool AuditChart::bandToMaximum() const {
    // The band reaches up to Maximum % only while that line is drawn.
    return state(Line::MaximumPercent).drawn();
}

// Everything that decides where a line's pixels fall; syncLines redraws all lines when it differs
// from the last drawn.
AuditChart::LineGeometry AuditChart::lineGeometry() const {
    LineGeometry g;
    g.area = axisRect()->rect();
    for (std::size_t i = 0; i < axes_.size(); ++i) {
        g.ranges[i] = axes_[i].axis->range();
    }
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        g.drawn[i] = lines_[i].drawn();
    }
    g.bandToMaximum = bandToMaximum();
    g.pixelRatio = bufferDevicePixelRatio();
    return g;
}

// Only when this holds is mPaintBuffers[1] the lines' own buffer, which showLines paints into
// directly.
bool AuditChart::linesHaveSecondBuffer() const {
    // The plotting library gives the layers under the first layer with a buffer of its own
    // one shared buffer, and that layer the next one.
    const int lines = linesLayer_->index();
    for (int i = 0; i < lines; ++i) {
        if (layer(i)->mode() != QCPLayer::lmLogical) {
            return false;
        }
    }
    return lines > 0 && linesLayer_->mode() == QCPLayer::lmBuffered && mPaintBuffers.size() > 1;
}

void AuditChart::showLines(const QRect& part, bool immediate) {
    // Only the part of the lines' buffer that changed is copied over and painted again.
    if (linesHaveSecondBuffer() && !hasInvalidatedPaintBuffers()) {
        QCPAbstractPaintBuffer& buffer = *mPaintBuffers[1];
        {
            // The painter is scoped so it is destroyed before donePainting is called.
            const std::unique_ptr<QCPPainter> painter(buffer.startPainting());
            raster_->copyTo(*painter, part);
        }
        buffer.donePainting();
        if (immediate) {
            repaint(part);
        } else {
            update(part);
        }
        return;
    }
    // Without a separate buffer the whole lines layer is replotted.
    linesLayer_->replot();
    if (immediate) {
        repaint();
    }
}

QRect AuditChart::syncLines() {
    const LineGeometry geometry = lineGeometry();
    // Stale points or a changed geometry move every pixel, so each line is thinned from the
    // window's start and drawn in full.
    if (linesStale_ || linesDrawnFor_ != geometry) {
        for (LineState& line : lines_) {
            rethin(line);
            line.dense = line.screen.swingsDensely();
        }
        linesDrawnFor_ = geometry;
        linesStale_ = false;
        return drawAllLines();
    }
    double from = kInfinity;
    double to = -kInfinity;
    bool restyled = false;
    for (LineState& line : lines_) {
        // Lines not drawn or with no untaken points add nothing to the strip.
        if (!line.drawn() || line.thinned == line.extent.count()) {
            continue;
        }
        const std::size_t changed = thinNewPoints(line);
        mirrorTail(line, changed);
        const std::vector<QPointF>& pixels = line.screen.points();
        // The strip starts at the column before the first changed one, since the segment joining
        // them changes too: with changed = 5, from pixels[4].
        from = std::min(from, pixels[changed > 0 ? changed - 1 : 0].x());
        to = std::max(to, pixels.back().x());
        restyled = restyled || line.dense != line.screen.swingsDensely();
    }
    if (restyled) {
        // A line changed how it is drawn: all of it is drawn afresh.
        for (LineState& line : lines_) {
            line.dense = line.screen.swingsDensely();
        }
        return drawAllLines();
    }
    // No line had new points: an empty rectangle, and nothing is shown.
    if (from > to) {
        return {};
    }
    raster_->setStrokes(strokes());
    return raster_->drawStrip(from, to);
}

std::vector<LineStroke> AuditChart::strokes() const {
    std::vector<LineStroke> out;
    for (int i = 0; i < kLineCount; ++i) {
        const auto l = static_cast<Line>(i);
        const LineState& line = state(l);
        if (!line.drawn()) {
            continue;
        }
        LineStroke stroke{&line.screen, linePen(l), line.dense};
        // Only Minimum % is drawn as a band.
        if (l == Line::MinimumPercent) {
            // The hatched band up to "Maximum %" over the lengths both have, or down to the
            // value 0 (which the data area cuts off) while "Maximum %" draws nothing.
            stroke.banded = true;
            if (bandToMaximum()) {
                stroke.bandTop = &state(Line::MaximumPercent).screen;
            } else {
                // The pixel of the value 0 on the line's axis.
                stroke.bandBase = state(line.axis).axis->coordToPixel(0.0);
            }
        }
        out.push_back(stroke);
    }
    return out;
}

QRect AuditChart::drawAllLines() {
    raster_->setStrokes(strokes());
    raster_->drawAll();
    return raster_->area();
}

// Columns start at the window's lower end at pixels per length unit: a 600 px area over 0 to 1200
// mm gives 0.5 px per mm.
void AuditChart::rethin(LineState& line) {
    const QCPRange window = state(Axis::Length).axis->range();
    line.columns.reset(window.lower, axisRect()->width() / window.size());
    line.thinned = 0;
    if (line.drawn()) {
        // The window's points and the one before, whose segment enters the window.
        const double* x = series_.length.data();
        const std::size_t n = line.extent.count();
        // The search needs the lengths in ascending order.
        const auto first = static_cast<std::size_t>(std::lower_bound(x, x + n, window.lower) - x);
        // With the first point in the window at index 10, thinning starts at 9.
        line.thinned = first > 0 ? first - 1 : 0;
        thinNewPoints(line);
    }
    // Rebuilds the graph's data and the pixels from the first column, for a hidden line too, which
    // leaves both empty.
    mirrorTail(line, 0);
}

// Returns the lowest column index that any append changed, or the column count if none did.
std::size_t AuditChart::thinNewPoints(LineState& line) {
    const double* x = series_.length.data();
    const double* y = line.values->data();
    const std::size_t n = line.extent.count();
    // A range set by hand may end before the data: the first point past its end draws the
    // segment that leaves it, the rest is off the chart.
    const double end = state(Axis::Length).axis->range().upper;
    const std::vector<chart::Point>& points = line.columns.points();
    std::size_t changed = points.size();
    for (std::size_t i = line.thinned; i < n && (points.empty() || points.back().x <= end); ++i) {
        changed = std::min(changed, line.columns.append({x[i], y[i]}));
    }
    // Set to n even when the loop stops past the end, so those points wait for the next rethin.
    line.thinned = n;
    return changed;
}

void AuditChart::mirrorTail(LineState& line, std::size_t from) {
    const std::vector<chart::Point>& points = line.columns.points();
    QCPGraphDataContainer& held = *line.graph->data();
    if (from == 0) {
        held.clear();
    } else {
        // Columns ascend in length, so removing after column from − 1 drops exactly the columns
        // being rebuilt.
        held.removeAfter(points[from - 1].x); // later columns stand at larger lengths
    }
    line.screen.truncate(from);
    const QCPAxis* x = state(Axis::Length).axis;
    const QCPAxis* y = state(line.axis).axis;
    for (std::size_t i = from; i < points.size(); ++i) {
        held.add(QCPGraphData(points[i].x, points[i].y));
        line.screen.append(QPointF(x->coordToPixel(points[i].x), y->coordToPixel(points[i].y)));
    }
}

// An empty range returns the lengths axis to its automatic window; a queued replot refits it.
void AuditChart::setLengthRange(std::optional<chart::Range> range) {
    if (range == fixedLength_) {
        return;
    }
    fixedLength_ = range;
    state(Axis::Length).marked = true;
    replot(rpQueuedReplot);
}

void AuditChart::setLineVisible(Line line, bool visible) {
    LineState& st = state(line);
    if (st.visible == visible) {
        return;
    }
    st.visible = visible;
    st.dirty = true;
    markAxesOf(st);
    updateLegend();
    // Showing or hiding a line changes the axes' ranges and the legend, so the whole chart is
    // drawn again.
    wholeRedraw_ = true;
    requestRedraw();
}

bool AuditChart::lineVisible(Line line) const {
    return state(line).visible;
}

void AuditChart::setAxisVisible(Axis axis, bool visible) {
    QCPAxis* a = state(axis).axis;
    if (a->visible() == visible) {
        return;
    }
    a->setVisible(visible);
    // A shown or hidden axis changes the layout, so the whole chart is drawn again.
    wholeRedraw_ = true;
    requestRedraw();
}

bool AuditChart::axisVisible(Axis axis) const {
    return state(axis).axis->visible();
}

void AuditChart::updateLegend() {
    std::vector<ChartLegend::Entry> entries;
    for (int i = 0; i < kLineCount; ++i) {
        const auto l = static_cast<Line>(i);
        if (lineVisible(l)) {
            entries.push_back({chart::caption(l), linePen(l), l == Line::MinimumPercent});
        }
    }
    legend_->setEntries(std::move(entries));
}

QStringList AuditChart::legendCaptions() const {
    QStringList out;
    for (const ChartLegend::Entry& e : legend_->entries()) {
        out << e.caption;
    }
    return out;
}

QRect AuditChart::legendRect() const {
    return legend_->rect();
}

QRect AuditChart::dataArea() const {
    return axisRect()->rect();
}

const chart::AxisScale& AuditChart::axisScale(Axis axis) const {
    return state(axis).scale;
}

QCPAxis* AuditChart::plotAxis(Axis axis) const {
    return state(axis).axis;
}

QCPGraph* AuditChart::plotGraph(Line line) const {
    return state(line).graph;
}

std::size_t AuditChart::takenPoints(Line line) const {
    return state(line).extent.count();
}

void AuditChart::redrawNow() {
    redraw(true);
}

void AuditChart::mousePressEvent(QMouseEvent* event) {
    // The legend sees each press first; the plot gets only those it does not take.
    if (!legend_->mousePress(event)) {
        QCustomPlot::mousePressEvent(event);
    }
}

void AuditChart::mouseMoveEvent(QMouseEvent* event) {
    if (!legend_->mouseMove(event)) {
        QCustomPlot::mouseMoveEvent(event);
    }
}

void AuditChart::mouseReleaseEvent(QMouseEvent* event) {
    if (!legend_->mouseRelease(event)) {
        QCustomPlot::mouseReleaseEvent(event);
    }
}

} // namespace orv
