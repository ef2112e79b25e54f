/*
 * Works out the numbers along a chart axis: the data extent, the length window the chart shows,
 * the value range, and from these a scale with tick steps and label format and the list of tick
 * positions. scaleAxis tries a ladder of step triples (label, major and minor step) from coarse to
 * fine and keeps the finest whose labels and minor ticks have room on the axis. buildScale rounds
 * the range out to whole major steps and decides whether the numbers share a power of ten.
 * planTicks then walks the minor steps over that range, sorting them into majors, minors, labelled
 * and unlabelled positions.
 */
#include "axisrules/axisrules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace orv::chart {

namespace {

// Room a number needs, in multiples of its characters' width (side by side) or of the
// font's line height (stacked), before the next label may stand.
constexpr double kCharRoom = 1.6;
constexpr double kLineRoom = 1.5;
// Minor ticks closer than this blur into a grey band.
constexpr double kMinMinorPx = 4.0;
// Triples looked at, from 10P down to 0.0001P.
constexpr int kTripleCount = 17;
// Beyond this many minor ticks the plan gives up on minors (only reachable with an axis
// thousands of pixels long).
constexpr double kMaxMinorTicks = 20000.0;

long double pow10l(int e) noexcept {
    return std::pow(10.0L, static_cast<long double>(e));
}

// Exact powers of ten for the common exponents, so multiples come out right.
double pow10d(int e) noexcept {
    static constexpr std::array<double, 23> table = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (e >= 0 && e < static_cast<int>(table.size())) {
        return table[static_cast<std::size_t>(e)];
    }
    // Outside 0 to 22 the value comes from the long double power, rounded to double.
    return static_cast<double>(pow10l(e));
}

bool finite(Range r) noexcept {
    return std::isfinite(r.lo) && std::isfinite(r.hi);
}

QString superscript(int n) {
    // Each decimal digit of n is replaced by the superscript at its digit value and a minus by a
    // superscript minus, so -3 becomes ⁻³.
    static const QString digits = QStringLiteral("⁰¹²³⁴⁵⁶⁷⁸⁹");
    QString out;
    const QString plain = QString::number(n);
    for (const QChar c : plain) {
        out += c == QLatin1Char('-') ? QStringLiteral("⁻") : QString(digits.at(c.digitValue()));
    }
    return out;
}

AxisScale buildScale(Range raw, const StepTriple& steps, const NumberLimits& limits) {
    AxisScale s;
    s.steps = steps;
    // The range is widened to whole major steps first, so the end exponent below is that of the
    // ends actually shown.
    s.range = roundToSteps(raw, steps.major);
    // Decimals follow the label step: a step of 5×10⁻² gives 2, any step of 1 or more gives 0.
    s.decimals = std::max(0, -steps.label.exponent);
    int endExponent = std::numeric_limits<int>::min();
    for (const double end : {s.range.lo, s.range.hi}) {
        if (end != 0.0) {
            endExponent = std::max(endExponent, decimalExponent(end));
        }
    }
    // Both ends zero leaves the scale unscaled.
    if (endExponent == std::numeric_limits<int>::min()) {
        return s;
    }
    // A common power is pulled out when the larger end's exponent exceeds that of
    // maxForExtraExponent with no decimals, or falls below that of minForExtraExponent. Decimals
    // then count from the end exponent: ends at 2e-5 with a label step of 5e-6 give exponent -5
    // and 1 decimal.
    const bool large = endExponent > decimalExponent(limits.maxForExtraExponent) && s.decimals == 0;
    const bool small = endExponent < decimalExponent(limits.minForExtraExponent);
    if (large || small) {
        s.scaled = true;
        s.exponent = endExponent;
        s.decimals = std::max(0, endExponent - steps.label.exponent);
    }
    return s;
}

bool fits(const AxisScale& s, double span, const AxisRoom& room) {
    // Pixels between labels and between minor ticks: each step's share of the span times the axis
    // length.
    const double labelPx = room.lengthPx * s.steps.label.value() / span;
    const double minorPx = room.lengthPx * s.steps.minor.value() / span;
    double need = 0.0;
    if (room.horizontal) {
        // Horizontal labels need room for the wider end text; vertical ones only for a line
        // height.
        const auto chars = std::max(s.format(s.range.lo).size(), s.format(s.range.hi).size());
        need = static_cast<double>(chars) * room.charWidthPx * kCharRoom;
    } else {
        need = room.lineHeightPx * kLineRoom;
    }
    // The triples whose label step equals their major step (those of mantissa 5) must find twice
    // the room.
    if (s.steps.label == s.steps.major) {
        need *= 2.0;
    }
    return labelPx >= need && minorPx >= kMinMinorPx;
}

} // namespace

std::optional<Extent> pairedExtent(std::span<const double> lengths,
                                   std::span<const double> values) {
    ExtentTracker tracker;
    const std::size_t n = pairedCount(lengths.size(), values.size());
    for (std::size_t i = 0; i < n; ++i) {
        tracker.add(lengths[i], values[i]);
    }
    return tracker.extent();
}

void ExtentTracker::add(double length, double value) noexcept {
    // The first point sets both ranges to itself, so no sentinel bounds are needed.
    if (count_ == 0) {
        extent_ = Extent{{length, length}, {value, value}};
    } else {
        extent_.x.lo = std::min(extent_.x.lo, length);
        extent_.x.hi = std::max(extent_.x.hi, length);
        extent_.y.lo = std::min(extent_.y.lo, value);
        extent_.y.hi = std::max(extent_.y.hi, value);
    }
    ++count_;
}

std::optional<Extent> ExtentTracker::extent() const noexcept {
    // One point or none gives no extent.
    if (count_ < 2) {
        return std::nullopt;
    }
    return extent_;
}

Range lengthWindow(std::optional<Range> lengths) noexcept {
    // Missing or non-finite lengths fall back to kLengthRangeWithoutData.
    Range data = lengths && finite(*lengths) ? *lengths : kLengthRangeWithoutData;
    double stop = kWindowStart + kWindowWidth;
    // The stop grows in whole increments until it covers the data's end: with a start of 0, a
    // width of 100 and an increment of 50, data ending at 230 moves the stop from 100 to 250.
    if (data.hi > stop) {
        stop += kWindowIncrement * std::ceil((data.hi - stop) / kWindowIncrement);
    }
    const double start = stop - kWindowWidth > data.lo ? stop - kWindowWidth : kWindowStart;
    return {start, stop};
}

Range valueRange(std::optional<Range> values, double stopWithoutData) noexcept {
    Range r = values && finite(*values) ? *values : Range{0.0, stopWithoutData};
    // A flat line is widened each way by the power of ten of its value: 1.75 becomes 0.75 to 2.75,
    // and 0 becomes -1 to 1.
    if (r.lo == r.hi) {
        const double p = r.lo == 0.0 ? 1.0 : pow10d(decimalExponent(r.lo));
        r.lo -= p;
        r.hi += p;
    }
    return r;
}

int decimalExponent(double v) noexcept {
    const long double a = std::fabs(static_cast<long double>(v));
    if (a == 0.0L || !std::isfinite(v)) {
        return 0;
    }
    // The floating-point log10 can land one off near exact powers; the two checks below restore
    // 10^e ≤ |v| < 10^(e+1).
    int e = static_cast<int>(std::floor(std::log10(a)));
    if (pow10l(e) > a) {
        --e;
    } else if (pow10l(e + 1) <= a) {
        ++e;
    }
    return e;
}

double Step::multiple(double n) const noexcept {
    const double units = n * mantissa;
    const double r = exponent >= 0 ? units * pow10d(exponent) : units / pow10d(-exponent);
    return r + 0.0; // no negative zero
}

// Index runs from coarse to fine in thirds of a decade: for a span exponent of 0, index 0 gives
// label 10 (major 5, minor 1), 1 gives label 5 (major 5, minor 1), 2 gives label 2 (major 1, minor
// 0.2), 3 gives label 1 (major 0.5, minor 0.1).
StepTriple tripleAt(int index, int spanExponent) noexcept {
    static constexpr std::array<int, 3> mantissas = {1, 5, 2};
    const int j = index % 3;
    const int k = spanExponent + 1 - index / 3 - (j > 0 ? 1 : 0);
    const int m = mantissas[static_cast<std::size_t>(j)];
    StepTriple t;
    t.label = {m, k};
    switch (m) {
    case 1:
        t.major = {5, k - 1};
        t.minor = {1, k - 1};
        break;
    case 2:
        t.major = {1, k};
        t.minor = {2, k - 1};
        break;
    default:
        t.major = {5, k};
        t.minor = {1, k};
        break;
    }
    return t;
}

Range roundToSteps(Range range, Step major) noexcept {
    constexpr double tolerance = 1e-6;
    const double step = major.value();
    const double qlo = range.lo / step;
    double nlo = std::floor(qlo);
    // A quotient within a millionth of the next whole number counts as on it, so noise such as
    // 2.9999999 steps does not widen the range by a whole step; the high end is treated the same
    // way.
    if (qlo - nlo > 1.0 - tolerance) {
        nlo += 1.0;
    }
    const double qhi = range.hi / step;
    double nhi = std::ceil(qhi);
    if (nhi - qhi > 1.0 - tolerance) {
        nhi -= 1.0;
    }
    return {major.multiple(nlo), major.multiple(nhi)};
}

QString AxisScale::format(double value) const {
    double v = value;
    if (scaled) {
        v = exponent >= 0 ? value / pow10d(exponent) : value * pow10d(-exponent);
    }
    QString text = QString::number(v, 'f', decimals);
    // A value that rounds to zero at these decimals, such as -0.001 with 2 decimals, would print
    // as -0.00, so the sign is dropped.
    if (text.startsWith(QLatin1Char('-')) &&
        std::all_of(text.cbegin() + 1, text.cend(),
                    [](QChar c) { return c == QLatin1Char('0') || c == QLatin1Char('.'); })) {
        text.remove(0, 1);
    }
    return text;
}

QString AxisScale::powerNote() const {
    return scaled ? QStringLiteral("×10") + superscript(exponent) : QString();
}

AxisScale scaleAxis(Range raw, const NumberLimits& limits, const AxisRoom& room) {
    Range r = raw;
    // The negated test also catches a NaN span.
    if (!finite(r) || !(r.span() > 0.0)) {
        // Too large for the window to keep any width: give it the flat-line room.
        r = valueRange(Range{r.lo, r.lo}, 0.0);
        if (!finite(r) || !(r.span() > 0.0)) {
            r = Range{0.0, 1.0};
        }
    }
    const double span = r.span();
    const int e = decimalExponent(span);
    std::optional<AxisScale> best;
    // Every triple is tried and the last that fits wins, the finest since the ladder runs coarse
    // to fine; when none fits the coarsest is used.
    for (int i = 0; i < kTripleCount; ++i) {
        AxisScale candidate = buildScale(r, tripleAt(i, e), limits);
        if (fits(candidate, span, room)) {
            best = std::move(candidate);
        }
    }
    return best ? *best : buildScale(r, tripleAt(0, e), limits);
}

TickPlan planTicks(const AxisScale& scale) {
    TickPlan plan;
    const Step minor = scale.steps.minor;
    // Ticks within the range only: an end a millionth of a step off a multiple
    // counts as on it.
    constexpr double tolerance = 1e-6;
    // Minor steps are counted as whole numbers n, so each position is an exact multiple of the
    // step; n0 and n1 are the first and last inside the range.
    const double n0 = std::ceil(scale.range.lo / minor.value() - tolerance);
    const double n1 = std::floor(scale.range.hi / minor.value() + tolerance);
    constexpr double exactInts = 9007199254740992.0; // 2^53
    // Counts past 2^53 lose integer exactness and the minor count has a cap; in either case only
    // the two ends are given, both as labelled majors.
    if (!std::isfinite(n0) || !std::isfinite(n1) || std::fabs(n0) >= exactInts ||
        std::fabs(n1) >= exactInts || n1 - n0 > kMaxMinorTicks) {
        for (const double end : {scale.range.lo, scale.range.hi}) {
            plan.majors.push_back(end);
            plan.majorTexts.push_back(scale.format(end));
            plan.labelled.push_back(end);
        }
        return plan;
    }
    const auto perMajor = static_cast<long long>(scale.steps.minorsPerMajor());
    const auto perLabel = static_cast<long long>(scale.steps.minorsPerLabel());
    for (auto n = static_cast<long long>(n0); n <= static_cast<long long>(n1); ++n) {
        const double pos = minor.multiple(static_cast<double>(n));
        // Since n counts minor steps from zero, majors and labels fall on multiples of their steps
        // from 0 whatever the range's start: a minor step of 0.1 with five per major puts majors
        // at 0.5, 1.0 and so on.
        const bool labelled = n % perLabel == 0;
        if (n % perMajor == 0) {
            plan.majors.push_back(pos);
            plan.majorTexts.push_back(labelled ? scale.format(pos) : QString());
        } else {
            plan.minors.push_back(pos);
        }
        (labelled ? plan.labelled : plan.unlabelled).push_back(pos);
    }
    return plan;
}

} // namespace orv::chart
