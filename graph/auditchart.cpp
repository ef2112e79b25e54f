#include "graph/auditchart.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>

#include <algorithm>

namespace orv {

namespace {

using Line = AuditChart::Line;
using Axis = AuditChart::Axis;

constexpr QRgb kMajorGrid = 0xFF008000;
constexpr QRgb kMinorGrid = 0xFF808080;
constexpr QRgb kNumbers = 0xFF00008B;
constexpr QRgb kCaptions = 0xFF8B0000;
constexpr QRgb kLegendFrame = 0xFF646464;
constexpr QRgb kBandFore = 0xFFD0D0D0;
constexpr QRgb kBandBack = 0xFFB0B0B0;

struct LineDef {
    const char* caption;
    MeasurementSeries MeasurementSet::*values;
    Axis axis;
    QRgb colour;
    Qt::PenStyle stroke;
};

// Indexed by Line, which is the drawing order.
constexpr std::array<LineDef, AuditChart::kLineCount> kLines = {{
    {"Average", &MeasurementSet::averageWidth, Axis::Width, 0xFF4040FF, Qt::DashLine},
    {"Maximum", &MeasurementSet::maximumWidth, Axis::Width, 0xFFFF0000, Qt::DotLine},
    {"Maximum %", &MeasurementSet::maximumPercent, Axis::Percent, 0xFFFF0000, Qt::DotLine},
    {"Minimum %", &MeasurementSet::minimumPercent, Axis::Percent, 0xFF000000, Qt::DotLine},
    {"Minimum", &MeasurementSet::minimumWidth, Axis::Width, 0xFF000000, Qt::DotLine},
    {"Current width", &MeasurementSet::currentWidth, Axis::Width, 0xFF40FF40, Qt::SolidLine},
    {"Extruder speed", &MeasurementSet::extruderSpeed, Axis::Extruder, 0xFF0000FF, Qt::SolidLine},
    {"Puller speed", &MeasurementSet::pullerSpeed, Axis::Puller, 0xFF000000, Qt::SolidLine},
}};

struct AxisDef {
    const char* caption;
    double maxForExtraExponent;
    double stopWithoutData; // unused by the length axis, whose window has its own rule
};

constexpr std::array<AxisDef, AuditChart::kAxisCount> kAxes = {{
    {"Length (mm)", 10000.0, 10.0},
    {"Filament width (mm)", 1000.0, 30.0},
    {"Filament Volume Fluctuation (%)", 1000.0, 10.0},
    {"Extruder speed (rpm)", 1000.0, 6.0},
    {"Puller speed (mm/s)", 1000.0, 3.0},
}};

const LineDef& def(Line line) {
    return kLines[static_cast<std::size_t>(line)];
}

QFont chartFont(const QString& family, const QString& twin, int points, bool bold) {
    QFont font;
    font.setFamilies({family, twin});
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

QFont numbersFont() {
    return chartFont(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), 12, true);
}
QFont captionFont() {
    return chartFont(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"), 14,
                     true);
}
QFont legendFont() {
    return chartFont(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), 9, false);
}

// A solid-diamond hatch: a checkerboard turned by 45 degrees.
QBrush bandBrush() {
    QImage tile(8, 8, QImage::Format_ARGB32);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const int u = (x + y) % 8;
            const int v = (x - y + 8) % 8;
            tile.setPixel(x, y, (u < 4) == (v < 4) ? kBandFore : kBandBack);
        }
    }
    return QBrush(tile);
}

QPen linePen(const LineDef& d) {
    return QPen(QColor::fromRgba(d.colour), 2.0, d.stroke);
}

} // namespace

// Hands the axis the ticks and labels of its tick plan.
class AuditChart::Ticker : public QCPAxisTicker {
public:
    explicit Ticker(const chart::TickPlan* plan) : plan_(plan) {}

    void generate(const QCPRange&, const QLocale&, QChar, int, QVector<double>& ticks,
                  QVector<double>* subTicks, QVector<QString>* tickLabels) override {
        ticks = QVector<double>(plan_->majors.begin(), plan_->majors.end());
        if (subTicks != nullptr) {
            *subTicks = QVector<double>(plan_->minors.begin(), plan_->minors.end());
        }
        if (tickLabels != nullptr) {
            *tickLabels = QVector<QString>(plan_->majorTexts.begin(), plan_->majorTexts.end());
        }
    }

private:
    const chart::TickPlan* plan_;
};

// Major grid (green, dashed) at the labels and minor grid (grey, dotted) at every other
// tick of the length axis and the width axis.
class AuditChart::Grid : public QCPLayerable {
public:
    explicit Grid(AuditChart* chart) : QCPLayerable(chart, QStringLiteral("grid")), chart_(chart) {}

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override {
        applyAntialiasingHint(painter, mAntialiased, QCP::aeGrid);
    }
    QRect clipRect() const override { return chart_->axisRect()->rect(); }

    void draw(QCPPainter* painter) override {
        const QRectF area = chart_->axisRect()->rect();
        const QPen minor(QColor::fromRgba(kMinorGrid), 1.0, Qt::DotLine);
        const QPen major(QColor::fromRgba(kMajorGrid), 1.0, Qt::DashLine);
        const auto& x = chart_->state(Axis::Length);
        const auto& y = chart_->state(Axis::Width);
        auto vertical = [&](const std::vector<double>& at) {
            for (const double v : at) {
                const double px = x.axis->coordToPixel(v);
                painter->drawLine(QLineF(px, area.top(), px, area.bottom()));
            }
        };
        auto horizontal = [&](const std::vector<double>& at) {
            for (const double v : at) {
                const double py = y.axis->coordToPixel(v);
                painter->drawLine(QLineF(area.left(), py, area.right(), py));
            }
        };
        painter->setPen(minor);
        vertical(x.plan.unlabelled);
        horizontal(y.plan.unlabelled);
        painter->setPen(major);
        vertical(x.plan.labelled);
        horizontal(y.plan.labelled);
    }

private:
    AuditChart* chart_;
};

// The floating legend: one entry per visible line in drawing order, an 80 px sample of
// the stroke and the caption, inside a thin frame. It stands wherever it was dragged.
class AuditChart::Legend : public QCPLayerable {
public:
    static constexpr int kPadding = 8;
    static constexpr int kSample = 80;
    static constexpr int kGap = 4;
    static constexpr int kSpacing = 3;

    explicit Legend(AuditChart* chart)
        : QCPLayerable(chart, QStringLiteral("legend")), chart_(chart), font_(legendFont()),
          band_(bandBrush()) {}

    QPoint pos = kLegendStart;

    [[nodiscard]] std::vector<Line> entries() const {
        std::vector<Line> out;
        for (int i = 0; i < kLineCount; ++i) {
            if (chart_->lineVisible(static_cast<Line>(i))) {
                out.push_back(static_cast<Line>(i));
            }
        }
        return out;
    }

    [[nodiscard]] QRect rect() const {
        const auto list = entries();
        if (list.empty()) {
            return {};
        }
        const QFontMetrics fm(font_, chart_);
        int text = 0;
        for (const Line l : list) {
            text = std::max(text, fm.horizontalAdvance(AuditChart::caption(l)));
        }
        const int n = static_cast<int>(list.size());
        const int width = 2 * kPadding + kSample + kGap + text;
        const int height = 2 * kPadding + n * fm.height() + (n - 1) * kSpacing;
        return {pos, QSize(width, height)};
    }

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override {
        applyAntialiasingHint(painter, mAntialiased, QCP::aeLegend);
    }

    void draw(QCPPainter* painter) override {
        const QRect frame = rect();
        if (frame.isEmpty()) {
            return;
        }
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(QColor::fromRgba(kLegendFrame), 1.0));
        painter->drawRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5));
        painter->setFont(font_);
        const QFontMetrics fm(font_, chart_);
        const int h = fm.height();
        int top = frame.top() + kPadding;
        const int left = frame.left() + kPadding;
        for (const Line l : entries()) {
            const double mid = top + h / 2.0;
            if (l == Line::MinimumPercent) {
                painter->fillRect(QRectF(left, mid, kSample, h / 2.0), band_);
            }
            painter->setPen(linePen(def(l)));
            painter->drawLine(QLineF(left, mid, left + kSample, mid));
            painter->setPen(Qt::black);
            painter->drawText(QRect(left + kSample + kGap, top, frame.width(), h),
                              Qt::AlignLeft | Qt::AlignVCenter, AuditChart::caption(l));
            top += h + kSpacing;
        }
    }

private:
    AuditChart* chart_;
    QFont font_;
    QBrush band_;
};

AuditChart::AuditChart(MeasurementSet& series, QWidget* parent)
    : QCustomPlot(parent), series_(series) {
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

    plotLayout()->insertRow(0);
    auto* title =
        new QCPTextElement(this, QStringLiteral("Filament Audit Trail"), QApplication::font());
    title->setTextColor(Qt::black);
    plotLayout()->addElement(0, 0, title);

    buildAxes();
    buildLines();
    new Grid(this); // owned by the plot
    legend_ = new Legend(this);
    layer(QStringLiteral("legend"))->setMode(QCPLayer::lmBuffered);
    listen();
    replot(rpQueuedReplot);
}

AuditChart::~AuditChart() {
    for (const auto& [s, id] : listeners_) {
        s->removeListener(id);
    }
}

void AuditChart::buildAxes() {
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
        const AxisDef& d = kAxes[static_cast<std::size_t>(i)];
        QCPAxis* a = plotAxes[static_cast<std::size_t>(i)];
        st.axis = a;
        st.limits = chart::NumberLimits{d.maxForExtraExponent, 0.001};
        st.stopWithoutData = d.stopWithoutData;
        st.ticker = QSharedPointer<Ticker>::create(&st.plan);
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
        a->setTickLabelFont(numbersFont());
        a->setTickLabelColor(QColor::fromRgba(kNumbers));
        a->setLabelFont(captionFont());
        a->setLabelColor(QColor::fromRgba(kCaptions));
        a->setLabel(QString::fromUtf8(d.caption));
        a->grid()->setVisible(false);
        a->grid()->setSubGridVisible(false);
        a->setLayer(QStringLiteral("axes"));
    }
}

void AuditChart::buildLines() {
    for (int i = 0; i < kLineCount; ++i) {
        const LineDef& d = kLines[static_cast<std::size_t>(i)];
        LineState& st = lines_[static_cast<std::size_t>(i)];
        st.values = &(series_.*d.values);
        st.axis = d.axis;
        st.graph = addGraph(xAxis, state(d.axis).axis);
        st.graph->setName(QString::fromUtf8(d.caption));
        st.graph->setPen(linePen(d));
        st.graph->setLineStyle(QCPGraph::lsLine);
        st.graph->setBrush(Qt::NoBrush);
        st.graph->setAdaptiveSampling(true);
        st.graph->setVisible(false); // until it has two points
        st.lengthGeneration = series_.length.generation();
        st.valueGeneration = st.values->generation();
    }
    state(Line::MinimumPercent).graph->setBrush(bandBrush());
}

void AuditChart::listen() {
    MeasurementSet& s = series_;
    for (MeasurementSeries* series :
         {&s.length, &s.currentWidth, &s.averageWidth, &s.minimumWidth, &s.maximumWidth,
          &s.minimumPercent, &s.maximumPercent, &s.extruderSpeed, &s.pullerSpeed}) {
        const int id = series->addListener([this, series] { seriesChanged(series); });
        listeners_.emplace_back(series, id);
    }
}

void AuditChart::seriesChanged(const MeasurementSeries* changed) {
    const bool lengths = changed == &series_.length;
    for (LineState& line : lines_) {
        if (lengths || line.values == changed) {
            line.dirty = true;
        }
    }
    replot(rpQueuedReplot);
}

void AuditChart::takeInValues() {
    for (LineState& line : lines_) {
        if (line.visible && line.dirty) {
            takeInLine(line);
        }
    }
    updateBand();
}

void AuditChart::takeInLine(LineState& line) {
    const MeasurementSeries& xs = series_.length;
    const MeasurementSeries& ys = *line.values;
    const std::size_t n = chart::pairedCount(xs.count(), ys.count());
    const auto before = line.extent.extent();
    bool restarted = false;
    if (xs.generation() != line.lengthGeneration || ys.generation() != line.valueGeneration ||
        n < line.extent.count()) {
        line.graph->data()->clear();
        line.extent.reset();
        line.lengthGeneration = xs.generation();
        line.valueGeneration = ys.generation();
        restarted = true;
    }
    const double* x = xs.data();
    const double* y = ys.data();
    for (std::size_t i = line.extent.count(); i < n; ++i) {
        // Lengths never fall within a run (a drop clears every series), so each new point
        // lands at the end of the graph's key-sorted data.
        line.graph->addData(x[i], y[i]);
        line.extent.add(x[i], y[i]);
    }
    line.dirty = false;
    if (restarted || line.extent.extent() != before) {
        markAxesOf(line);
    }
    line.graph->setVisible(line.visible && line.extent.count() >= 2);
}

void AuditChart::updateBand() {
    const LineState& max = state(Line::MaximumPercent);
    // With no "Maximum %" to stand on, the band fills down to the axis.
    const bool toMax = max.visible && max.extent.count() >= 2;
    state(Line::MinimumPercent).graph->setChannelFillGraph(toMax ? max.graph : nullptr);
}

void AuditChart::markAxesOf(const LineState& line) {
    state(Axis::Length).marked = true;
    state(line.axis).marked = true;
}

bool AuditChart::fitAxes(bool lengthsToo) {
    bool changed = false;
    const QRect area = axisRect()->rect();
    for (int i = 0; i < kAxisCount; ++i) {
        const auto axis = static_cast<Axis>(i);
        AxisState& st = state(axis);
        const double length = axis == Axis::Length ? area.width() : area.height();
        if (st.marked || (lengthsToo && length != st.usedLengthPx)) {
            fitAxis(axis, length);
            changed = true;
        }
    }
    return changed;
}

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
    const QFontMetricsF fm(st.axis->tickLabelFont(), this);
    const chart::AxisRoom room{lengthPx, axis == Axis::Length,
                               fm.horizontalAdvance(QLatin1Char('0')), fm.height()};
    st.scale = chart::scaleAxis(raw, st.limits, room);
    if (fixed) {
        st.scale.range = raw; // not rounded to whole steps
    }
    st.plan = chart::planTicks(st.scale);
    st.axis->setRange(st.scale.range.lo, st.scale.range.hi);
    const QString note = st.scale.powerNote();
    st.axis->setLabel(note.isEmpty() ? caption(axis)
                                     : caption(axis) + QStringLiteral("   ") + note);
    st.usedLengthPx = lengthPx;
    st.marked = false;
}

void AuditChart::updateLayout() {
    try {
        takeInValues();
        fitAxes(false);
        QCustomPlot::updateLayout();
        // The data area's size is known only now; steps follow the axes' lengths.
        if (fitAxes(true)) {
            QCustomPlot::updateLayout();
        }
    } catch (...) {
        handle(std::current_exception());
    }
}

void AuditChart::handle(const std::exception_ptr& error) const {
    if (errorSink_) {
        try {
            errorSink_(error);
        } catch (...) {
            // The handler's own failure has nowhere left to go.
        }
    }
}

void AuditChart::setLengthRange(std::optional<chart::Range> range) {
    if (range == fixedLength_) {
        return;
    }
    fixedLength_ = range;
    state(Axis::Length).marked = true;
    replot(rpQueuedReplot);
}

void AuditChart::setErrorSink(ErrorSink sink) {
    errorSink_ = std::move(sink);
}

void AuditChart::setLineVisible(Line line, bool visible) {
    LineState& st = state(line);
    if (st.visible == visible) {
        return;
    }
    st.visible = visible;
    st.dirty = true;
    if (!visible) {
        st.graph->setVisible(false);
    }
    markAxesOf(st);
    replot(rpQueuedReplot);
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
    replot(rpQueuedReplot);
}

bool AuditChart::axisVisible(Axis axis) const {
    return state(axis).axis->visible();
}

QString AuditChart::caption(Line line) {
    return QString::fromUtf8(def(line).caption);
}

QString AuditChart::caption(Axis axis) {
    return QString::fromUtf8(kAxes[static_cast<std::size_t>(axis)].caption);
}

QStringList AuditChart::legendCaptions() const {
    QStringList out;
    for (const Line l : legend_->entries()) {
        out << caption(l);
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
    replot(rpImmediateRefresh);
}

void AuditChart::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton && event->buttons() == Qt::LeftButton &&
        event->modifiers() == Qt::NoModifier && legendRect().contains(at)) {
        dragging_ = true;
        dragPress_ = at;
        dragStartPos_ = legend_->pos;
        event->accept();
        return;
    }
    QCustomPlot::mousePressEvent(event);
}

void AuditChart::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) {
        QCustomPlot::mouseMoveEvent(event);
        return;
    }
    if (!(event->buttons() & Qt::LeftButton)) {
        dragging_ = false;
        return;
    }
    legend_->pos = dragStartPos_ + (event->position().toPoint() - dragPress_);
    layer(QStringLiteral("legend"))->replot();
    event->accept();
}

void AuditChart::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging_ && event->button() == Qt::LeftButton) {
        dragging_ = false;
        event->accept();
        return;
    }
    QCustomPlot::mouseReleaseEvent(event);
}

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
