#pragma once
// The chart "Filament Audit Trail": four width lines, the two fluctuation lines with
// the hatched band between them and the two speed lines, drawn against the length
// produced over a moving window, with a floating legend the operator can drag.
//
// The chart follows a MeasurementSet by itself: an append or a clear only marks the
// lines drawn from that series and asks for one queued redraw; at the redraw each
// visible line takes in the values appended since it last looked, so a redraw costs
// the same after a minute as after a day of running.

#include "base/errors.h"
#include "graph/axisrules.h"
#include "telemetry/series.h"

#include <qcustomplot.h>

#include <QPoint>
#include <QRect>
#include <QSharedPointer>
#include <QStringList>

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace orv {

class AuditChart : public QCustomPlot {
    Q_OBJECT

public:
    // In drawing order: a later line lies over an earlier one.
    enum class Line {
        AverageWidth,
        MaximumWidth,
        MaximumPercent,
        MinimumPercent,
        MinimumWidth,
        CurrentWidth,
        ExtruderSpeed,
        PullerSpeed
    };
    enum class Axis { Length, Width, Percent, Extruder, Puller };
    static constexpr int kLineCount = 8;
    static constexpr int kAxisCount = 5;
    static constexpr QPoint kLegendStart{183, 31};
    static constexpr int kDesignedWidth = 904;
    static constexpr int kDesignedHeight = 419;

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

    [[nodiscard]] static QString caption(Line line);
    [[nodiscard]] static QString caption(Axis axis);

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

    // Takes in pending values and redraws at once (a queued redraw does the same later).
    void redrawNow();

    // Receives anything thrown while redrawing, so that no exception reaches Qt.
    void setErrorSink(ErrorSink sink);

protected:
    void updateLayout() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    class Ticker;
    class Grid;
    class Legend;

    struct LineState {
        const MeasurementSeries* values = nullptr;
        Axis axis = Axis::Width;
        QCPGraph* graph = nullptr;
        bool visible = true;
        bool dirty = true;
        std::uint64_t lengthGeneration = 0;
        std::uint64_t valueGeneration = 0;
        chart::ExtentTracker extent;
    };
    struct AxisState {
        QCPAxis* axis = nullptr;
        QSharedPointer<Ticker> ticker;
        chart::NumberLimits limits;
        double stopWithoutData = 0.0;
        bool marked = true;
        double usedLengthPx = -1.0;
        chart::AxisScale scale;
        chart::TickPlan plan;
    };

    void buildAxes();
    void buildLines();
    void listen();
    void seriesChanged(const MeasurementSeries* changed);
    void takeInValues();
    void takeInLine(LineState& line);
    void updateBand();
    void markAxesOf(const LineState& line);
    // Recomputes the marked axes (and those whose screen length changed when
    // `lengthsToo`); returns whether any axis changed.
    bool fitAxes(bool lengthsToo);
    void fitAxis(Axis axis, double lengthPx);
    void handle(const std::exception_ptr& error) const;

    LineState& state(Line line) { return lines_[static_cast<std::size_t>(line)]; }
    const LineState& state(Line line) const { return lines_[static_cast<std::size_t>(line)]; }
    AxisState& state(Axis axis) { return axes_[static_cast<std::size_t>(axis)]; }
    const AxisState& state(Axis axis) const { return axes_[static_cast<std::size_t>(axis)]; }

    MeasurementSet& series_;
    std::array<LineState, kLineCount> lines_{};
    std::array<AxisState, kAxisCount> axes_{};
    std::vector<std::pair<MeasurementSeries*, int>> listeners_;
    Legend* legend_ = nullptr;
    ErrorSink errorSink_;
    std::optional<chart::Range> fixedLength_;
    bool dragging_ = false;
    QPoint dragPress_;
    QPoint dragStartPos_;
};

// The seven check boxes that show and hide the lines, in tab order. Each box's handler
// assigns its state to `Visible` of its lines, then of its axis, in this order.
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
