#include "graph/auditchart.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>
#include <QPolygonF>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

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

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The points of a line whose segments can reach the columns fromX to toX: from the last
// point at or left of fromX to the first at or right of toX (x never falls along a line).
std::pair<std::size_t, std::size_t> around(const std::vector<QPointF>& line, double fromX,
                                           double toX) {
    const auto byX = [](double x, const QPointF& p) { return x < p.x(); };
    const auto first = std::upper_bound(line.begin(), line.end(), fromX, byX);
    const auto last = std::lower_bound(line.begin(), line.end(), toX,
                                       [](const QPointF& p, double x) { return p.x() < x; });
    const auto a = static_cast<std::size_t>(first - line.begin());
    const auto b = static_cast<std::size_t>(last - line.begin());
    return {a > 0 ? a - 1 : 0, std::min(b, line.size() - 1)};
}

// Moves the first point of `part` onto x = at along its first segment, dropping the
// points before the segment that crosses `at`. False when nothing of the part is left.
bool cutFront(std::vector<QPointF>& part, double at) {
    std::size_t k = 0;
    while (k + 1 < part.size() && part[k + 1].x() < at) {
        ++k;
    }
    part.erase(part.begin(), part.begin() + static_cast<std::ptrdiff_t>(k));
    if (part.size() < 2) {
        return false;
    }
    const QPointF a = part[0];
    const QPointF b = part[1];
    const double slope = b.x() != a.x() ? (b.y() - a.y()) / (b.x() - a.x()) : 0.0;
    part[0] = QPointF(at, a.y() + slope * (at - a.x()));
    return true;
}

// The same at the end: the last point moves onto x = at along the last segment.
bool cutBack(std::vector<QPointF>& part, double at) {
    std::size_t k = part.size();
    while (k > 1 && part[k - 2].x() > at) {
        --k;
    }
    part.resize(k);
    if (part.size() < 2) {
        return false;
    }
    const QPointF a = part[part.size() - 2];
    const QPointF b = part.back();
    const double slope = b.x() != a.x() ? (b.y() - a.y()) / (b.x() - a.x()) : 0.0;
    part.back() = QPointF(at, a.y() + slope * (at - a.x()));
    return true;
}

// The points a to b of `line`, cut to the lengths from..to where the part reaches an end
// of the line that lies beyond them. Empty when nothing is left.
std::vector<QPointF> bandEdge(const std::vector<QPointF>& line,
                              std::pair<std::size_t, std::size_t> ab, double from, double to) {
    const auto begin = line.begin() + static_cast<std::ptrdiff_t>(ab.first);
    const auto end = line.begin() + static_cast<std::ptrdiff_t>(ab.second) + 1;
    std::vector<QPointF> part(begin, end);
    if (ab.first == 0 && line.front().x() < from && !cutFront(part, from)) {
        return {};
    }
    if (ab.second + 1 == line.size() && line.back().x() > to && !cutBack(part, to)) {
        return {};
    }
    return part;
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

// The eight lines in drawing order, the band under "Minimum %" before its stroke, drawn
// into an image of their own that the "main" layer shows. A redraw that moved no axis
// clears and redraws only the strip where points came in: there every line is drawn from
// the points around the strip, its dashes going on from where the whole line has them, so
// the strip comes out as a drawing of the whole lines would.
class AuditChart::LineImage : public QCPLayerable {
public:
    explicit LineImage(AuditChart* chart)
        : QCPLayerable(chart, QStringLiteral("main")), chart_(chart), band_(bandBrush()) {}

    void drawAll() {
        // The plotting library clips a plottable to its data area moved up a pixel.
        clip_ = chart_->axisRect()->rect().translated(0, -1);
        // The image covers the whole chart, as the plotting library's buffers do, so the
        // band's hatch keeps the place it has there.
        const double ratio = chart_->bufferDevicePixelRatio();
        const QSize size = (QSizeF(chart_->viewport().size()) * ratio).toSize();
        if (image_.size() != size || image_.devicePixelRatio() != ratio) {
            image_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
            image_.setDevicePixelRatio(ratio);
        }
        image_.fill(Qt::transparent);
        paintStrips(clip_);
    }

    // Redraws the columns fromX to toX (widget pixels) and what strokes reach into them;
    // returns the part of the widget that was redrawn.
    QRect drawStrip(double fromX, double toX) {
        const QRect strip =
            QRect(QPoint(static_cast<int>(std::floor(fromX)) - kReach, clip_.top()),
                  QPoint(static_cast<int>(std::ceil(toX)) + kReach, clip_.bottom())) &
            clip_;
        if (strip.isEmpty() || image_.isNull()) {
            return {};
        }
        paintStrips(strip);
        return strip;
    }

    [[nodiscard]] QRect area() const { return clip_; }

    // Puts `part` of the image, transparent pixels included, where `painter` draws.
    void copyTo(QCPPainter& painter, const QRect& part) const {
        const double ratio = image_.devicePixelRatio();
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QRectF(part), image_,
                          QRectF(QPointF(part.topLeft()) * ratio, QSizeF(part.size()) * ratio));
    }

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override {
        painter->setAntialiasing(false); // the image stands on whole pixels
    }

    void draw(QCPPainter* painter) override {
        if (!image_.isNull()) {
            painter->drawImage(chart_->viewport().topLeft(), image_);
        }
    }

private:
    // How far a stroke reaches beside its points: half its width, its square cap and the
    // smoothing, rounded up.
    static constexpr int kReach = 4;
    // A long path takes the rasteriser more than linear time, so the image is drawn in
    // strips no wider than this, the whole image too.
    static constexpr int kStripWidth = 64;

    void paintStrips(const QRect& area) {
        for (int left = area.left(); left <= area.right(); left += kStripWidth) {
            const QRect strip = QRect(left, area.top(), kStripWidth, area.height()) & area;
            paint(strip, strip.left() - kReach, strip.right() + 1 + kReach);
        }
    }

    // Clears `area` and draws there every line from its points between fromX and toX.
    void paint(const QRect& area, double fromX, double toX) {
        QCPPainter painter(&image_);
        painter.translate(-chart_->viewport().topLeft());
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(area, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setClipRect(area);
        for (int i = 0; i < kLineCount; ++i) {
            const auto l = static_cast<Line>(i);
            const LineState& line = chart_->state(l);
            if (!line.drawn()) {
                continue;
            }
            const auto ab = around(line.pixels, fromX, toX);
            if (l == Line::MinimumPercent) {
                painter.setAntialiasing(true);
                fillBand(painter, line, ab, fromX, toX);
            }
            QPen pen = linePen(def(l));
            if (line.dense) {
                // Swinging up and down in every column, the line fills each column from
                // its lowest to its highest point, dots and dashes closing up: drawn so,
                // column by column, it takes no longer than a level line.
                drawDense(painter, line.pixels, ab, pen);
                continue;
            }
            if (pen.style() != Qt::SolidLine) {
                pen.setDashOffset(line.travelled[ab.first] / pen.widthF());
            }
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            // Dots and dashes stand on whole pixels: smoothing each dot of a line that
            // swings up and down costs ten times the time of drawing it.
            painter.setAntialiasing(pen.style() == Qt::SolidLine);
            painter.drawPolyline(line.pixels.data() + ab.first,
                                 static_cast<int>(ab.second - ab.first + 1));
        }
    }

    // The points a to b of `line` as the columns their strokes cover: a bar per column
    // from the lowest to the highest stroke in it; a segment that crosses more than two
    // columns is drawn as a line.
    static void drawDense(QCPPainter& painter, const std::vector<QPointF>& line,
                          std::pair<std::size_t, std::size_t> ab, const QPen& pen) {
        const double half = pen.widthF() / 2.0;
        const int first = static_cast<int>(std::floor(line[ab.first].x() - half));
        const int last = static_cast<int>(std::floor(line[ab.second].x() + half));
        std::vector<std::pair<double, double>> columns(
            static_cast<std::size_t>(std::max(0, last - first + 1)), {kInfinity, -kInfinity});
        QPen solid = pen;
        solid.setStyle(Qt::SolidLine);
        painter.setAntialiasing(false);
        painter.setPen(solid);
        for (std::size_t i = ab.first + 1; i <= ab.second; ++i) {
            const QPointF q = line[i - 1];
            const QPointF p = line[i];
            if (p.x() - q.x() > 2.0) {
                painter.drawLine(q, p);
                continue;
            }
            const double lo = std::min(q.y(), p.y()) - half;
            const double hi = std::max(q.y(), p.y()) + half;
            const int from = static_cast<int>(std::floor(std::min(q.x(), p.x()) - half)) - first;
            const int to = static_cast<int>(std::floor(std::max(q.x(), p.x()) + half)) - first;
            for (int c = std::max(from, 0); c <= std::min(to, last - first); ++c) {
                auto& [top, bottom] = columns[static_cast<std::size_t>(c)];
                top = std::min(top, lo);
                bottom = std::max(bottom, hi);
            }
        }
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const auto [top, bottom] = columns[c];
            if (top < bottom) {
                painter.fillRect(QRectF(first + static_cast<double>(c), std::round(top), 1.0,
                                        std::round(bottom) - std::round(top)),
                                 solid.color());
            }
        }
    }

    // The hatched band from "Minimum %" up to "Maximum %" over the lengths both have, or
    // down to the value 0 (which the data area cuts off) while "Maximum %" draws nothing.
    void fillBand(QCPPainter& painter, const LineState& low, std::pair<std::size_t, std::size_t> ab,
                  double fromX, double toX) {
        QPolygonF polygon;
        if (chart_->bandToMaximum()) {
            const LineState& high = chart_->state(Line::MaximumPercent);
            const double from = std::max(low.pixels.front().x(), high.pixels.front().x());
            const double to = std::min(low.pixels.back().x(), high.pixels.back().x());
            if (from > to) {
                return;
            }
            const auto lower = bandEdge(low.pixels, ab, from, to);
            const auto upper = bandEdge(high.pixels, around(high.pixels, fromX, toX), from, to);
            if (lower.empty() || upper.empty()) {
                return;
            }
            polygon.reserve(static_cast<qsizetype>(lower.size() + upper.size()));
            polygon.append(QPolygonF(QList<QPointF>(lower.begin(), lower.end())));
            for (auto p = upper.rbegin(); p != upper.rend(); ++p) {
                polygon.append(*p);
            }
        } else {
            const double base = chart_->state(low.axis).axis->coordToPixel(0.0);
            polygon.append(QPointF(low.pixels[ab.first].x(), base));
            const auto first = low.pixels.begin() + static_cast<std::ptrdiff_t>(ab.first);
            const auto last = low.pixels.begin() + static_cast<std::ptrdiff_t>(ab.second) + 1;
            polygon.append(QPolygonF(QList<QPointF>(first, last)));
            polygon.append(QPointF(low.pixels[ab.second].x(), base));
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(band_);
        painter.drawPolygon(polygon);
    }

    AuditChart* chart_;
    QBrush band_;
    QRect clip_;
    QImage image_;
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
    title->setLayer(QStringLiteral("axes")); // the lines' layer holds nothing but the lines
    plotLayout()->addElement(0, 0, title);

    baseRightMargin_ = axisRect()->minimumMargins().right();
    buildAxes();
    buildLines();
    new Grid(this); // owned by the plot
    lineImage_ = new LineImage(this);
    legend_ = new Legend(this);
    // Three buffers: data area and grid, the lines, the axes and legend. A redraw that
    // moves no axis repaints only the middle one.
    linesLayer_ = layer(QStringLiteral("main"));
    linesLayer_->setMode(QCPLayer::lmBuffered);
    layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical); // no selection rectangle

    pacerTimer_ = new QTimer(this);
    pacerTimer_->setSingleShot(true);
    pacerTimer_->setTimerType(Qt::PreciseTimer);
    connect(pacerTimer_, &QTimer::timeout, this, [this] { pacedRedraw(); });
    listen();
    requestRedraw();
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
        st.graph->setAdaptiveSampling(false);
        st.graph->setVisible(false); // LineImage draws the line
        st.lengthGeneration = series_.length.generation();
        st.valueGeneration = st.values->generation();
    }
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
    requestRedraw();
}

void AuditChart::requestRedraw() {
    pending_ = true;
    if (const auto wait = pacer_.request(chart::RedrawPacer::Clock::now())) {
        pacerTimer_->start(std::chrono::ceil<std::chrono::milliseconds>(*wait));
    }
}

void AuditChart::pacedRedraw() {
    try {
        if (!pending_) {
            pacer_.skipped(); // drawn meanwhile by redrawNow()
            return;
        }
        pacer_.drawn(chart::RedrawPacer::Clock::now());
        redraw(false);
    } catch (...) {
        handle(std::current_exception());
    }
}

void AuditChart::redraw(bool immediate) {
    try {
        emit aboutToRedraw();
        pending_ = false;
        takeInValues();
        if (refitMarkedAxes()) {
            wholeRedraw_ = true;
        }
        if (wholeRedraw_ || hasInvalidatedPaintBuffers()) {
            replot(immediate ? rpImmediateRefresh : rpQueuedRefresh);
        } else {
            const QRect changed = syncLines();
            if (!changed.isEmpty()) {
                showLines(changed, immediate);
            }
        }
    } catch (...) {
        handle(std::current_exception());
    }
}

void AuditChart::takeInValues() {
    for (LineState& line : lines_) {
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
    for (std::size_t i = line.extent.count(); i < n; ++i) {
        line.extent.add(x[i], y[i]);
    }
    line.dirty = false;
    if (restarted || line.extent.extent() != before) {
        markAxesOf(line);
    }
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
        if (st.usedLengthPx < 0.0) {
            return true; // never laid out: the whole redraw fits it
        }
        const chart::AxisScale before = st.scale;
        fitAxis(axis, st.usedLengthPx);
        moved = moved || st.scale != before;
    }
    return moved;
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
    st.marked = false;
    if (st.raw == raw && st.rawKept == fixed && st.usedLengthPx == lengthPx) {
        return; // the same range on the same length: the same scale
    }
    st.raw = raw;
    st.rawKept = fixed;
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
    const int room = std::max(baseRightMargin_, (bounds.width() + 1) / 2 + 2);
    QMargins margins = axisRect()->minimumMargins();
    if (margins.right() != room) {
        margins.setRight(room);
        axisRect()->setMinimumMargins(margins);
    }
}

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
        syncLines();
        wholeRedraw_ = false;
    } catch (...) {
        handle(std::current_exception());
    }
}

bool AuditChart::bandToMaximum() const {
    return state(Line::MaximumPercent).drawn();
}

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
            const std::unique_ptr<QCPPainter> painter(buffer.startPainting());
            lineImage_->copyTo(*painter, part);
        }
        buffer.donePainting();
        if (immediate) {
            repaint(part);
        } else {
            update(part);
        }
        return;
    }
    linesLayer_->replot();
    if (immediate) {
        repaint();
    }
}

QRect AuditChart::syncLines() {
    const LineGeometry geometry = lineGeometry();
    if (linesStale_ || linesDrawnFor_ != geometry) {
        for (LineState& line : lines_) {
            rethin(line);
            line.dense = line.swingsDensely();
        }
        lineImage_->drawAll();
        linesDrawnFor_ = geometry;
        linesStale_ = false;
        return lineImage_->area();
    }
    double from = kInfinity;
    double to = -kInfinity;
    bool restyled = false;
    for (LineState& line : lines_) {
        if (!line.drawn() || line.thinned == line.extent.count()) {
            continue;
        }
        const std::size_t changed = thinNewPoints(line);
        mirrorTail(line, changed);
        from = std::min(from, line.pixels[changed > 0 ? changed - 1 : 0].x());
        to = std::max(to, line.pixels.back().x());
        restyled = restyled || line.dense != line.swingsDensely();
    }
    if (restyled) {
        // A line changed how it is drawn: all of it is drawn afresh.
        for (LineState& line : lines_) {
            line.dense = line.swingsDensely();
        }
        lineImage_->drawAll();
        return lineImage_->area();
    }
    return from <= to ? lineImage_->drawStrip(from, to) : QRect();
}

bool AuditChart::LineState::swingsDensely() const {
    // A stroke running this many times the columns it crosses fills them.
    constexpr double kDenseStroke = 8.0;
    if (pixels.size() < 2) {
        return false;
    }
    const double path = travelled.back() - travelled.front();
    const double span = pixels.back().x() - pixels.front().x();
    return path > kDenseStroke * (span + 1.0);
}

void AuditChart::rethin(LineState& line) {
    const QCPRange window = state(Axis::Length).axis->range();
    line.columns.reset(window.lower, axisRect()->width() / window.size());
    line.thinned = 0;
    if (line.drawn()) {
        // The window's points and the one before, whose segment enters the window.
        const double* x = series_.length.data();
        const std::size_t n = line.extent.count();
        const auto first = static_cast<std::size_t>(std::lower_bound(x, x + n, window.lower) - x);
        line.thinned = first > 0 ? first - 1 : 0;
        thinNewPoints(line);
    }
    mirrorTail(line, 0);
}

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
    line.thinned = n;
    return changed;
}

void AuditChart::mirrorTail(LineState& line, std::size_t from) {
    const std::vector<chart::Point>& points = line.columns.points();
    QCPGraphDataContainer& held = *line.graph->data();
    if (from == 0) {
        held.clear();
    } else {
        held.removeAfter(points[from - 1].x); // later columns stand at larger lengths
    }
    line.pixels.resize(from);
    line.travelled.resize(from);
    const QCPAxis* x = state(Axis::Length).axis;
    const QCPAxis* y = state(line.axis).axis;
    for (std::size_t i = from; i < points.size(); ++i) {
        held.add(QCPGraphData(points[i].x, points[i].y));
        const QPointF p(x->coordToPixel(points[i].x), y->coordToPixel(points[i].y));
        line.travelled.push_back(
            i == 0 ? 0.0 : line.travelled.back() + QLineF(line.pixels.back(), p).length());
        line.pixels.push_back(p);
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
    markAxesOf(st);
    wholeRedraw_ = true; // the legend changes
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
    wholeRedraw_ = true;
    requestRedraw();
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
    redraw(true);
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
