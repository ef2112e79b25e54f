#pragma once
// Ranges and ticks of the audit chart's axes, without any drawing: the moving
// length window, value ranges fitted to the data, the choice of label, major and
// minor tick steps, rounding to whole major steps, and the number format with its
// power-of-ten scaling. Pairing of lengths and values and the extent of a line
// live here as well, so every rule that decides what an axis shows is tested alone.

#include <QString>

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace orv::chart {

struct Range {
    double lo = 0.0;
    double hi = 0.0;
    [[nodiscard]] double span() const noexcept { return hi - lo; }
    bool operator==(const Range&) const = default;
};

// The smallest and largest length and value over a line's paired points.
struct Extent {
    Range x;
    Range y;
    bool operator==(const Extent&) const = default;
};

// The length axis moves in whole steps and keeps a fixed width once the run is long enough.
inline constexpr double kWindowWidth = 2500.0;
inline constexpr double kWindowIncrement = 500.0;
inline constexpr double kWindowStart = 0.0;
// What the length axis shows when no visible line has data.
inline constexpr Range kLengthRangeWithoutData{0.0, 10.0};

// A line pairs lengths and values by index; the longer series waits for its partners.
[[nodiscard]] constexpr std::size_t pairedCount(std::size_t lengths, std::size_t values) noexcept {
    return lengths < values ? lengths : values;
}

// Extent over the paired points; none when fewer than two points pair up.
[[nodiscard]] std::optional<Extent> pairedExtent(std::span<const double> lengths,
                                                 std::span<const double> values);

// The same extent, kept up to date one point at a time so that a redraw only looks
// at the points that arrived since the previous one.
class ExtentTracker {
public:
    void add(double length, double value) noexcept;
    void reset() noexcept { *this = ExtentTracker{}; }
    [[nodiscard]] std::size_t count() const noexcept { return count_; }
    // None while fewer than two points were added: such a line has no data.
    [[nodiscard]] std::optional<Extent> extent() const noexcept;

private:
    std::size_t count_ = 0;
    Extent extent_{};
};

// The length window before rounding, from the lengths of the visible lines with data.
[[nodiscard]] Range lengthWindow(std::optional<Range> lengths) noexcept;

// A value axis' range before rounding: the values of its visible lines with data, or
// 0 to `stopWithoutData`; a flat line gets one power of ten of room on either side.
[[nodiscard]] Range valueRange(std::optional<Range> values, double stopWithoutData) noexcept;

// floor(log10(|v|)), exact at powers of ten; 0 for v = 0.
[[nodiscard]] int decimalExponent(double v) noexcept;

// A step written as mantissa x 10^exponent, so that multiples of it come out as the
// doubles nearest to the decimal numbers they stand for.
struct Step {
    int mantissa = 1;
    int exponent = 0;
    [[nodiscard]] double value() const noexcept { return multiple(1.0); }
    [[nodiscard]] double multiple(double n) const noexcept;
    bool operator==(const Step&) const = default;
};

// Label, major tick and minor tick steps. Majors are always five minors apart;
// labels are five or ten minors apart.
struct StepTriple {
    Step label;
    Step major;
    Step minor;
    [[nodiscard]] int minorsPerMajor() const noexcept { return 5; }
    [[nodiscard]] int minorsPerLabel() const noexcept { return label == major ? 5 : 10; }
    bool operator==(const StepTriple&) const = default;
};

// The triples from coarse to fine for a span whose power of ten is 10^spanExponent:
// index 0 is (10P, 5P, P), then (5P, 5P, P), (2P, P, 0.2P), (P, 0.5P, 0.1P),
// (0.5P, 0.5P, 0.1P), (0.2P, 0.1P, 0.02P) and on by tenths.
[[nodiscard]] StepTriple tripleAt(int index, int spanExponent) noexcept;

// Rounds lo down and hi up to whole multiples of `major`; an end within a millionth
// of a step of a multiple goes to that multiple.
[[nodiscard]] Range roundToSteps(Range range, Step major) noexcept;

// The numbers' scaling limits of an axis.
struct NumberLimits {
    double maxForExtraExponent = 1000.0;
    double minForExtraExponent = 0.001;
};

// What an axis has on the screen to place its numbers.
struct AxisRoom {
    double lengthPx = 0.0;    // the data area's width (horizontal axis) or height
    bool horizontal = true;   // numbers side by side (their characters count) or stacked
    double charWidthPx = 9.0; // a digit of the numbers' font
    double lineHeightPx = 18.0;
};

// An axis' range after rounding, its steps and how its numbers are written.
struct AxisScale {
    Range range;
    StepTriple steps;
    int decimals = 0; // decimals of every number on the axis
    int exponent = 0; // numbers are written divided by 10^exponent when `scaled`
    bool scaled = false;

    [[nodiscard]] QString format(double value) const;
    // "×10⁵" when the numbers are scaled, empty otherwise.
    [[nodiscard]] QString powerNote() const;
    bool operator==(const AxisScale&) const = default;
};

// Chooses the steps afresh from the span of `raw` and the axis' room, then rounds:
// the finest triple whose labels keep the room their numbers need (twice that when a
// label stands at every major tick, so that labels never crowd without unlabelled
// ticks between them) and whose minor ticks stay at least 4 px apart.
[[nodiscard]] AxisScale scaleAxis(Range raw, const NumberLimits& limits, const AxisRoom& room);

// The ticks of a scale: every minor position from the start, majors at multiples of the
// major step, labels (and the major grid) at multiples of the label step. A range whose
// ends are no multiples of the minor step has its ticks at the multiples inside it.
struct TickPlan {
    std::vector<double> majors;      // 10 px ticks
    std::vector<QString> majorTexts; // one per major; empty where no label stands
    std::vector<double> minors;      // 6 px ticks, not at majors
    std::vector<double> labelled;    // major grid
    std::vector<double> unlabelled;  // minor grid: every other tick
};
[[nodiscard]] TickPlan planTicks(const AxisScale& scale);

} // namespace orv::chart
