/*
 * Checks the chart's axis rules, which work as a pipeline. lengthWindow and valueRange choose what
 * an axis covers. scaleAxis picks label, major and minor steps from a coarse-to-fine table, as
 * wide as a label's text needs on the given room, and decides whether numbers are written in a
 * power of ten. planTicks turns the resulting AxisScale into tick positions and texts.
 * pairedExtent and its incremental twin ExtentTracker give the x and y extent of paired data,
 * which needs at least two pairs.
 */
#include "axisrules/axisrules.h"

#include <gtest/gtest.h>

#include <vector>

using namespace orv::chart;

namespace {

// The length axis of a 904 px chart that shows the width axis alone is about 814 px
// long; its numbers are Arial 12 pt bold, whose digits are 8.9 px wide.
constexpr AxisRoom kDesignedLengthAxis{814.0, true, 8.89, 17.9};
// Judged by the tests below, length numbers are scaled to a power of ten from 100000 on and value
// numbers from 10000, ten times the first field. Both are scaled below a thousandth.
constexpr NumberLimits kLengthLimits{10000.0, 0.001};
constexpr NumberLimits kValueLimits{1000.0, 0.001};

struct Steps {
    double label, major, minor;
};

// A Step holds a digit and a power of ten, so Step{5, -1} is 0.5 and Step{1, 2} is 100; value()
// gives that number.
Steps stepsOf(const AxisScale& s) {
    return {s.steps.label.value(), s.steps.major.value(), s.steps.minor.value()};
}

} // namespace

// The window is always 2500 wide with ends on multiples of 500. Data reaching 2500.5 pushes the
// top to 3000 and the start to 500. A run starting at 5000 keeps the start at 0 up to 7500, then
// jumps to 5500 to 8000.
TEST(LengthWindow, MovesInWholeStepsAndStaysAtZeroUntilTheDataLeavesIt) {
    struct Case {
        std::optional<Range> lengths;
        Range window;
    };
    const std::vector<Case> cases = {
        {std::nullopt, {0, 2500}},       // no data: the configured 0 to 10 fits the first window
        {Range{0, 2500}, {0, 2500}},     //
        {Range{0, 2500.5}, {500, 3000}}, // just past the window: one step on
        {Range{0, 3000}, {500, 3000}},   //
        {Range{0, 3000.5}, {1000, 3500}},
        {Range{5000, 5010}, {0, 5500}}, // a run started on a running line
        {Range{5000, 7500}, {0, 7500}}, // grows while its start stays at 0
        {Range{5000, 7500.5}, {5500, 8000}},
        {Range{5000, 9000}, {6500, 9000}}, // from then on 2500 wide
    };
    for (const auto& c : cases) {
        const Range w = lengthWindow(c.lengths);
        EXPECT_EQ(w, c.window) << (c.lengths ? c.lengths->hi : -1.0);
    }
}

// With no data the range is 0 to the configured stop. A flat line at v is padded by ten to the
// power of v's exponent on each side: 1.75 gets 1, 250 gets 100, -0.05 gets 0.01, and 0 gets 1.
// Data with a spread is kept as it is.
TEST(ValueRange, FitsTheDataGivesFlatLinesRoomAndFallsBackToTheConfiguredStop) {
    EXPECT_EQ(valueRange(std::nullopt, 30), (Range{0, 30}));
    EXPECT_EQ(valueRange(std::nullopt, 10), (Range{0, 10}));
    EXPECT_EQ(valueRange(std::nullopt, 6), (Range{0, 6}));
    EXPECT_EQ(valueRange(std::nullopt, 3), (Range{0, 3}));
    EXPECT_EQ(valueRange(Range{1.75, 1.75}, 30), (Range{0.75, 2.75}));
    EXPECT_EQ(valueRange(Range{0, 0}, 30), (Range{-1, 1}));
    EXPECT_EQ(valueRange(Range{250, 250}, 30), (Range{150, 350}));
    // -0.05 minus 0.01 is not exact in binary, hence the near-equality check.
    EXPECT_DOUBLE_EQ(valueRange(Range{-0.05, -0.05}, 30).lo, -0.06);
    EXPECT_EQ(valueRange(Range{1.7, 1.8}, 30), (Range{1.7, 1.8}));
}

// The exponent is the power of ten of the magnitude, rounded down, so it holds exactly at 1000 and
// 0.001, and -2500 counts as 2500.
TEST(DecimalExponent, IsExactAtPowersOfTen) {
    EXPECT_EQ(decimalExponent(1000.0), 3);
    EXPECT_EQ(decimalExponent(999.999), 2);
    EXPECT_EQ(decimalExponent(100000.0), 5);
    EXPECT_EQ(decimalExponent(0.001), -3);
    EXPECT_EQ(decimalExponent(0.00099), -4);
    EXPECT_EQ(decimalExponent(-2500.0), 3);
}

// Index 0 starts at ten times P, and each later index is finer. Every three steps repeat the
// pattern a tenth smaller: (10, 5, 1), (5, 5, 1) and (2, 1, 0.2) times P.
TEST(StepTriples, RunFromCoarseToFineByTenths) {
    // P = 1000, as for a span of 2500.
    const std::vector<Steps> expected = {{10000, 5000, 1000}, {5000, 5000, 1000}, {2000, 1000, 200},
                                         {1000, 500, 100},    {500, 500, 100},    {200, 100, 20},
                                         {100, 50, 10},       {50, 50, 10}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const StepTriple t = tripleAt(static_cast<int>(i), 3);
        EXPECT_DOUBLE_EQ(t.label.value(), expected[i].label) << i;
        EXPECT_DOUBLE_EQ(t.major.value(), expected[i].major) << i;
        EXPECT_DOUBLE_EQ(t.minor.value(), expected[i].minor) << i;
    }
}

TEST(RoundToSteps, RoundsOutwardAndSnapsEndsWithinAMillionthOfAStep) {
    EXPECT_EQ(roundToSteps({0.75, 2.75}, Step{5, -1}), (Range{0.5, 3.0}));
    EXPECT_EQ(roundToSteps({0.75, 2.75}, Step{1, -1}), (Range{0.7, 2.8}));
    EXPECT_EQ(roundToSteps({500, 3000}, Step{1, 2}), (Range{500, 3000}));
    EXPECT_EQ(roundToSteps({2.9999999, 3.0000001}, Step{1, 0}), (Range{3, 3}));
    EXPECT_EQ(roundToSteps({2.99999, 3.00001}, Step{1, 0}), (Range{2, 4}));
    EXPECT_EQ(roundToSteps({-1.2, -0.3}, Step{5, -1}), (Range{-1.5, 0}));
}

// At 814 px, four-digit labels fit every 200, which is 13 labels over 2500. Once an end reaches
// five digits, the labels need 500 apart. Every window end is already a multiple of the major
// step, so rounding leaves it alone.
TEST(AxisSteps, TheLengthAxisAtTheDesignedWidthKeepsTheWindowAndItsSteps) {
    struct Case {
        Range window;
        Steps steps;
    };
    const std::vector<Case> cases = {
        // Four-digit numbers: labels every 200, majors every 100, minors every 20.
        {{0, 2500}, {200, 100, 20}},
        {{500, 3000}, {200, 100, 20}},
        {{1000, 3500}, {200, 100, 20}},
        {{7000, 9500}, {200, 100, 20}},
        // Five digits: every 500, majors every 500, minors every 100.
        {{7500, 10000}, {500, 500, 100}},
        {{10000, 12500}, {500, 500, 100}},
        {{97000, 99500}, {500, 500, 100}},
        // A wider window takes coarser steps, majors still dividing 500.
        {{0, 5500}, {1000, 500, 100}},
        {{0, 7500}, {1000, 500, 100}},
    };
    for (const auto& c : cases) {
        const AxisScale s = scaleAxis(c.window, kLengthLimits, kDesignedLengthAxis);
        const Steps got = stepsOf(s);
        EXPECT_EQ(got.label, c.steps.label) << c.window.lo;
        EXPECT_EQ(got.major, c.steps.major) << c.window.lo;
        EXPECT_EQ(got.minor, c.steps.minor) << c.window.lo;
        EXPECT_EQ(s.range, c.window) << "rounding must leave the window as computed";
    }
}

TEST(AxisSteps, ANarrowerAxisTakesCoarserStepsAndMajorsDivide500DownToSmallCharts) {
    AxisRoom room = kDesignedLengthAxis;
    room.lengthPx = 400;
    // At 400 px, labels every 200 would crowd, so a coarser label step is taken.
    EXPECT_GT(scaleAxis({0, 2500}, kLengthLimits, room).steps.label.value(), 200);
    // A chart about 240 px wide still has majors that divide 500.
    room.lengthPx = 145;
    const AxisScale s = scaleAxis({500, 3000}, kLengthLimits, room);
    EXPECT_EQ(s.steps.major.value(), 500);
    EXPECT_EQ(s.range, (Range{500, 3000}));
}

// On a vertical axis a label only needs a line's height, so the check is the label step in pixels
// against lineHeightPx.
TEST(AxisSteps, VerticalAxesKeepALineOfRoomBetweenLabelsAndRoundToMajors) {
    const AxisRoom height{320.0, false, 8.89, 17.9};
    const AxisScale empty = scaleAxis({0, 30}, kValueLimits, height);
    EXPECT_EQ(empty.range, (Range{0, 30}));
    const AxisScale flat = scaleAxis(valueRange(Range{1.75, 1.75}, 30), kValueLimits, height);
    EXPECT_LE(flat.range.lo, 0.75);
    EXPECT_GE(flat.range.hi, 2.75);
    EXPECT_EQ(flat.range, roundToSteps({0.75, 2.75}, flat.steps.major));
    // The pixels are taken over the span of 2 from 0.75 to 2.75.
    const double labelPx = height.lengthPx * flat.steps.label.value() / 2.0;
    EXPECT_GE(labelPx, height.lineHeightPx);
}

TEST(NumberFormat, WritesAsManyDecimalsAsTheLabelStepNeeds) {
    const AxisRoom height{320.0, false, 8.89, 17.9};
    const AxisScale s = scaleAxis({1.69, 1.81}, kValueLimits, height);
    // A label step of 0.02 needs two decimals, so 1.7 prints as 1.70, and -0.0 prints with no
    // sign.
    EXPECT_EQ(s.steps.label.value(), 0.02);
    EXPECT_EQ(s.format(1.7), "1.70");
    EXPECT_EQ(s.format(-0.0), "0.00");
    EXPECT_FALSE(s.scaled);
    const AxisScale w = scaleAxis({0, 2500}, kLengthLimits, kDesignedLengthAxis);
    EXPECT_EQ(w.format(2400), "2400");
    EXPECT_TRUE(w.powerNote().isEmpty());
}

TEST(NumberFormat, ScalesByThePowerOfTenOfTheLargerEndFrom100000mmOn) {
    const AxisScale below = scaleAxis({95000, 97500}, kLengthLimits, kDesignedLengthAxis);
    EXPECT_FALSE(below.scaled);
    EXPECT_EQ(below.format(97500), "97500");

    // The larger end, 100000, has exponent 5, so numbers are divided by 10⁵. The label step of 500
    // becomes 0.005, which gives three decimals.
    const AxisScale reaching = scaleAxis({97500, 100000}, kLengthLimits, kDesignedLengthAxis);
    EXPECT_TRUE(reaching.scaled);
    EXPECT_EQ(reaching.exponent, 5);
    EXPECT_EQ(reaching.format(97500), "0.975");
    EXPECT_EQ(reaching.format(100000), "1.000");
    EXPECT_EQ(reaching.powerNote(), QStringLiteral("×10⁵"));

    const AxisScale beyond = scaleAxis({100000, 102500}, kLengthLimits, kDesignedLengthAxis);
    EXPECT_TRUE(beyond.scaled);
    EXPECT_EQ(beyond.format(101500), "1.015");
    // Still five characters a number, so still labelled every 500.
    EXPECT_EQ(beyond.steps.label.value(), 500);
}

TEST(NumberFormat, ValueAxesScaleFrom10000AndBelowAThousandth) {
    const AxisRoom height{320.0, false, 8.89, 17.9};
    const AxisScale big = scaleAxis({10000, 18000}, kValueLimits, height);
    EXPECT_TRUE(big.scaled);
    EXPECT_EQ(big.exponent, 4);
    EXPECT_FALSE(scaleAxis({1000, 9000}, kValueLimits, height).scaled);
    // Labels that need decimals are not scaled up.
    EXPECT_FALSE(scaleAxis({10000, 10001}, kValueLimits, height).scaled);

    const AxisScale tiny = scaleAxis({0.0002, 0.0008}, kValueLimits, height);
    EXPECT_TRUE(tiny.scaled);
    // The exponent -4 comes from the larger end, 0.0008.
    EXPECT_EQ(tiny.exponent, -4);
    EXPECT_EQ(tiny.powerNote(), QStringLiteral("×10⁻⁴"));
    EXPECT_FALSE(scaleAxis({0.001, 0.009}, kValueLimits, height).scaled);
}

TEST(TickPlan, MinorsRunFromTheStartAndLabelsStandAtMultiplesOfTheLabelStep) {
    const AxisScale s = scaleAxis({500, 3000}, kLengthLimits, kDesignedLengthAxis);
    const TickPlan plan = planTicks(s);
    // Majors fall every 100 from 500 to 3000, giving 26. All ticks fall every 20, giving (3000 −
    // 500) / 20 + 1 = 126.
    EXPECT_EQ(plan.majors.size(), 26u);
    EXPECT_EQ(plan.majors.size() + plan.minors.size(), 126u);
    EXPECT_EQ(plan.labelled.size(), 13u); // 600, 800, ... 3000
    EXPECT_EQ(plan.labelled.front(), 600);
    EXPECT_EQ(plan.labelled.back(), 3000);
    EXPECT_EQ(plan.labelled.size() + plan.unlabelled.size(), 126u);
    EXPECT_EQ(plan.majorTexts[0], ""); // 500 is a major tick without a label
    EXPECT_EQ(plan.majorTexts[1], "600");
    EXPECT_EQ(plan.minors.front(), 520);

    // Ends off the steps (a range zoomed by hand): only the ticks inside it.
    AxisScale zoomed = s;
    zoomed.range = {510, 2990};
    const TickPlan inside = planTicks(zoomed);
    EXPECT_EQ(inside.minors.front(), 520);
    EXPECT_EQ(inside.minors.back(), 2980);
    // Inside 510 to 2990 the ticks run from 520 to 2980, giving (2980 − 520) / 20 + 1 = 124.
    EXPECT_EQ(inside.majors.size() + inside.minors.size(), 124u);
}

TEST(Pairing, UsesTheSmallerCountAndNeedsTwoPoints) {
    const std::vector<double> lengths = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90};
    const std::vector<double> values = {5, 1, 2, 3, 4, 5, 6, 7, 9};
    // Nine values pair with the first nine lengths, so x runs from 0 to 80 and y from 1 to 9. The
    // unpaired length 90 is ignored.
    const auto e = pairedExtent(lengths, values);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->x, (Range{0, 80}));
    EXPECT_EQ(e->y, (Range{1, 9}));
    EXPECT_FALSE(pairedExtent(lengths, std::vector<double>{1.0}));
    EXPECT_FALSE(pairedExtent(std::vector<double>{}, values));

    ExtentTracker tracker;
    for (std::size_t i = 0; i < values.size(); ++i) {
        tracker.add(lengths[i], values[i]);
        // The tracker has an extent from the second pair on, and after the last pair it matches
        // the all-at-once result.
        EXPECT_EQ(tracker.extent().has_value(), i >= 1);
    }
    EXPECT_EQ(tracker.extent(), e);
}
