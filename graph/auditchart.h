#pragma once
// The chart widget: follows the measurement series, fits the axes, keeps the lines in step.
//
// The chart "Filament Audit Trail": four width lines, the two fluctuation lines with the
// hatched band between them and the two speed lines, drawn against the length produced
// over a moving window, with a floating legend the operator can drag (ChartLegend). The
// line raster draws the lines (LineRaster); PlanTicker and PlanGrid put the axes' ticks on
// the plot.
//
// The chart follows a MeasurementSet by itself: an append or a clear only marks the
// lines drawn from that series and asks for a redraw, which runs later from the event
// loop, at most ten times a second and at most 100 ms after the change (RedrawPacer), so
// it always sees whole replies. At the redraw each visible line takes in the values
// appended since it last looked, thinned to at most four points per pixel column
// (ColumnDecimator): the plotting library holds only what the length window shows, while
// the series keep everything. The lines are drawn into an image of their own; a redraw
// that moves no axis draws only the strip where points came in, and the grid, axes and
// legend stay in the plotting library's buffers. So a redraw costs the same after a
// minute as after a day of running.

#include "axisrules/axisrules.h"
#include "axisrules/chartdefs.h"
#include "axisrules/decimator.h"
#include "graph/axisticks.h"
#include "graph/lineraster.h"
#include "graph/redrawpacer.h"
#include "telemetry/series.h"

#include <qcustomplot.h>

#include <QPoint>
#include <QRect>
#include <QSharedPointer>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace orv {

class ChartLegend;

class AuditChart : public QCustomPlot {
    Q_OBJECT

public:
    using Line = chart::Line;
    using Axis = chart::Axis;
    static constexpr int kLineCount = chart::kLineCount;
    static constexpr int kAxisCount = chart::kAxisCount;
    static constexpr QPoint kLegendStart{183, 31};
    static constexpr int kDesignedWidth = 904;
    static constexpr int kDesignedHeight = 419;
    // Layouts one redraw may take while the axes' steps settle on the data area's size.
    static constexpr int kLayoutPasses = 3;

    // `series` must outlive the chart. Every line and axis starts visible.
    explicit AuditChart(MeasurementSet& series, QWidget* parent = nullptr);
    ~AuditChart() override;
    AuditChart(const AuditChart&) = delete;
    AuditChart& operator=(const AuditChart&) = delete;

    // Showing or hiding a line redraws the chart, rebuilds the legend and refits the
    // line's axes; assigning the state it already has does nothing.
    void setLineVisible(Line line, bool visible);
    [[nodiscard]] bool lineVisible(Line line) const;
    // A hidden axis takes no room: the data area widens into its place.
    void setAxisVisible(Axis axis, bool visible);
    [[nodiscard]] bool axisVisible(Axis axis) const;

    // Legend entries in drawing order (visible lines only) and where the legend stands.
    [[nodiscard]] QStringList legendCaptions() const;
    [[nodiscard]] QRect legendRect() const;
    // The data area in widget pixels, as laid out at the last redraw.
    [[nodiscard]] QRect dataArea() const;
    // An axis' range, steps and number format as of the last redraw.
    [[nodiscard]] const chart::AxisScale& axisScale(Axis axis) const;
    [[nodiscard]] QCPAxis* plotAxis(Axis axis) const;
    [[nodiscard]] QCPGraph* plotGraph(Line line) const;
    // Paired points a line has taken in so far.
    [[nodiscard]] std::size_t takenPoints(Line line) const;

    // A fixed range of the length axis in place of the moving window, its ends kept as
    // given (the review of a saved run zooms and pans with it); none brings the
    // moving window back.
    void setLengthRange(std::optional<chart::Range> range);

    // Takes in pending values and redraws at once, whatever the pace (for pictures and
    // tests; the window leaves the redraws to the chart). Throws what the redraw throws;
    // the redraws the chart runs by itself hand it to the application's error sink.
    void redrawNow();

signals:
    // Before every redraw, of the whole chart or of its lines alone.
    void aboutToRedraw();

protected:
    void updateLayout() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct LineState {
        const MeasurementSeries* values = nullptr;
        Axis axis = Axis::Width;
        // Holds the line's thinned points in the window; the line raster draws them.
        QCPGraph* graph = nullptr;
        bool visible = true;
        bool dirty = true;
        std::uint64_t lengthGeneration = 0;
        std::uint64_t valueGeneration = 0;
        chart::ExtentTracker extent; // over every paired point taken in
        chart::ColumnDecimator columns;
        std::size_t thinned = 0; // paired points handed to `columns`
        ScreenLine screen;       // columns.points() on the screen
        // The line swings up and down so much over the window that it is drawn column by
        // column.
        bool dense = false;
        [[nodiscard]] bool drawn() const { return visible && extent.count() >= 2; }
    };
    struct AxisState {
        QCPAxis* axis = nullptr;
        QSharedPointer<PlanTicker> ticker;
        chart::NumberLimits limits;
        double stopWithoutData = 0.0;
        bool marked = true;
        double usedLengthPx = -1.0;
        std::optional<chart::Range> raw; // the range before rounding the scale was made for
        bool rawKept = false;            // that range is shown as given, not rounded
        chart::AxisScale scale;
        chart::TickPlan plan;
    };
    // What the line image was drawn for; when any of it changes the lines are drawn afresh.
    struct LineGeometry {
        QRect area;
        std::array<QCPRange, kAxisCount> ranges;
        std::array<bool, kLineCount> drawn{};
        bool bandToMaximum = false;
        double pixelRatio = 1.0;
        bool operator==(const LineGeometry&) const = default;
    };

    void buildAxes();
    void buildLines();
    void listen();
    void seriesChanged(const MeasurementSeries* changed);
    void requestRedraw();
    void redraw(bool immediate);
    void takeInValues();
    void takeInLine(LineState& line);
    void markAxesOf(const LineState& line);
    // Recomputes the marked axes (and those whose screen length changed when
    // `lengthsToo`); returns whether any axis changed.
    bool fitAxes(bool lengthsToo);
    // Recomputes the marked axes on their present lengths; returns whether a scale moved.
    bool refitMarkedAxes();
    void fitAxis(Axis axis, double lengthPx);
    void keepRoomForLastNumber();
    void updateLegend();
    [[nodiscard]] bool bandToMaximum() const;
    [[nodiscard]] LineGeometry lineGeometry() const;
    // Brings the lines' thinned points and their image up to date: all of it when the
    // geometry changed, else only the strip where points came in. Returns what changed.
    QRect syncLines();
    // The lines as the raster draws them now.
    [[nodiscard]] std::vector<LineStroke> strokes() const;
    QRect drawAllLines();
    void showLines(const QRect& part, bool immediate);
    [[nodiscard]] bool linesHaveSecondBuffer() const;
    void rethin(LineState& line);
    // Hands the line's new paired points to its decimator; returns the first changed point.
    std::size_t thinNewPoints(LineState& line);
    // Copies the thinned points from `from` on into the plotting library and onto the screen.
    void mirrorTail(LineState& line, std::size_t from);

    LineState& state(Line line) { return lines_[static_cast<std::size_t>(line)]; }
    const LineState& state(Line line) const { return lines_[static_cast<std::size_t>(line)]; }
    AxisState& state(Axis axis) { return axes_[static_cast<std::size_t>(axis)]; }
    const AxisState& state(Axis axis) const { return axes_[static_cast<std::size_t>(axis)]; }

    MeasurementSet& series_;
    std::array<LineState, kLineCount> lines_{};
    std::array<AxisState, kAxisCount> axes_{};
    std::vector<std::pair<MeasurementSeries*, int>> listeners_;
    ChartLegend* legend_ = nullptr;
    LineRaster* raster_ = nullptr;
    QCPLayer* linesLayer_ = nullptr;
    int baseRightMargin_ = 0; // the data area's least margin on the right, as the plot sets it
    chart::PacedRedraw paced_;
    bool wholeRedraw_ = true; // layout, legend or axes changed since the last whole redraw
    bool linesStale_ = true;  // a line restarted: the line image is drawn afresh
    std::optional<LineGeometry> linesDrawnFor_;
    std::optional<chart::Range> fixedLength_;
};

} // namespace orv
