/*
 * Tests AuditChart, a QCustomPlot widget that draws the series of a MeasurementSet against length,
 * and renderChartPng, which writes such a chart to a PNG file. The fixture builds a chart over a
 * set it owns and shows it at the designed size. Tests append replies to the set and toggle line
 * groups as the Graph page does. They then force a redraw and read ranges, axis steps, the graphs'
 * held points or pixels of a grabbed image. Appending alone draws nothing; a redraw comes from the
 * event loop or from redrawNow, so most checks call redrawNow first.
 */
#include "base/errors.h"
#include "graph/auditchart.h"
#include "graph/chartpng.h"
#include "qtapp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

using orv::AuditChart;
using orv::MeasurementSet;
using Line = AuditChart::Line;
using Axis = AuditChart::Axis;

namespace {

// The two greys of the hatched band between the percentage lines and the current-width line's
// green. Pixels are compared to them exactly, so antialiased edges in blended shades are not
// counted.
constexpr QRgb kBandFore = 0xFFD0D0D0;
constexpr QRgb kBandBack = 0xFFB0B0B0;
constexpr QRgb kCurrentGreen = 0xFF40FF40;

// One status reply: every series gets its value.
void reply(MeasurementSet& s, double length, double width = 1.75, double minPerc = 95.0,
           double maxPerc = 105.0) {
    // Appends one value to each of the nine series, so all of them keep the same count. The chart
    // pairs lengths and values by index, and a later test checks the case where the counts differ.
    s.length.append(length);
    s.currentWidth.append(width);
    s.averageWidth.append(width);
    s.minimumWidth.append(width);
    s.maximumWidth.append(width);
    s.minimumPercent.append(minPerc);
    s.maximumPercent.append(maxPerc);
    s.extruderSpeed.append(4.0);
    s.pullerSpeed.append(2.0);
}

// Lines shown and hidden together, then their axis, as one of the Graph page's boxes does.
struct Group {
    std::vector<Line> lines;
    std::optional<Axis> axis;
};
// The width lines share the width axis and toggle no axis of their own. The two percentage lines
// share the Percent axis, and each speed has its own axis.
const Group kCurrent{{Line::CurrentWidth}, std::nullopt};
const Group kAverage{{Line::AverageWidth}, std::nullopt};
const Group kMinimum{{Line::MinimumWidth}, std::nullopt};
const Group kMaximum{{Line::MaximumWidth}, std::nullopt};
const Group kFluctuation{{Line::MinimumPercent, Line::MaximumPercent}, Axis::Percent};
const Group kPuller{{Line::PullerSpeed}, Axis::Puller};
const Group kExtruder{{Line::ExtruderSpeed}, Axis::Extruder};

void show(AuditChart& chart, const Group& group, bool shown) {
    for (const Line line : group.lines) {
        chart.setLineVisible(line, shown);
    }
    if (group.axis) {
        chart.setAxisVisible(*group.axis, shown);
    }
}

// The chart as the window opens it: the four width lines alone.
void openAsTheWindowDoes(AuditChart& chart) {
    // Hides the fluctuation, puller and extruder groups together with their axes; the chart starts
    // with every group shown.
    for (const Group* g : {&kFluctuation, &kPuller, &kExtruder}) {
        show(chart, *g, false);
    }
}

// Counts pixels in area that equal one of the colours, leaving out any pixel inside skip (an empty
// skip leaves none out). The colours passed are distinct, so no pixel is counted twice.
int countColours(const QImage& image, const QRect& area, std::initializer_list<QRgb> colours,
                 const QRect& skip = {}) {
    int n = 0;
    // Clipping to the image keeps pixel() from being asked for points outside it when a block
    // reaches past an edge.
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (skip.contains(x, y)) {
                continue;
            }
            const QRgb p = image.pixel(x, y);
            for (const QRgb c : colours) {
                if (p == c) {
                    ++n;
                }
            }
        }
    }
    return n;
}

class ChartTest : public ::testing::Test {
protected:
    void SetUp() override {
        orv::test::qtApp();
        // The chart is built over set, which is declared before chart and so is destroyed after
        // it.
        chart = std::make_unique<AuditChart>(set);
        chart->resize(AuditChart::kDesignedWidth, AuditChart::kDesignedHeight);
        chart->show();
        // Drawing once at the designed size gives each test a laid-out data area and axes before
        // it starts.
        chart->redrawNow();
        QCoreApplication::processEvents(); // the redraw asked for while the chart was built
    }

    void startState() { openAsTheWindowDoes(*chart); }

    void onlyFluctuation() {
        for (const Group* g :
             {&kCurrent, &kAverage, &kMinimum, &kMaximum, &kFluctuation, &kPuller, &kExtruder}) {
            show(*chart, *g, g == &kFluctuation);
        }
    }

    // Redraws first, so the image includes replies appended since the last event-loop pass. ARGB32
    // makes pixel() comparable with the QRgb constants.
    QImage picture() {
        chart->redrawNow();
        return chart->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }

    // Ranges are worked out when the chart redraws, so the chart redraws before the range is read.
    orv::chart::Range range(Axis a) {
        chart->redrawNow();
        return chart->axisScale(a).range;
    }

    // Maps a (length, value) point to widget pixels through the plot's own axes, truncating to
    // int.
    QPoint pixel(Axis valueAxis, double length, double value) const {
        return {static_cast<int>(chart->plotAxis(Axis::Length)->coordToPixel(length)),
                static_cast<int>(chart->plotAxis(valueAxis)->coordToPixel(value))};
    }

    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QMouseEvent e(type, QPointF(at), QPointF(chart->mapToGlobal(at)), button, buttons, mods);
        QApplication::sendEvent(chart.get(), &e);
    }

    // Press, a move halfway, a move to the end, then release. The moves carry the held button in
    // buttons, and every event has the same modifiers.
    void drag(QPoint from, QPoint to, Qt::MouseButton button,
              Qt::KeyboardModifiers mods = Qt::NoModifier) {
        mouse(QEvent::MouseButtonPress, from, button, button, mods);
        mouse(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, button, mods);
        mouse(QEvent::MouseMove, to, Qt::NoButton, button, mods);
        mouse(QEvent::MouseButtonRelease, to, button, Qt::NoButton, mods);
    }

    MeasurementSet set; // outlives the chart
    std::unique_ptr<AuditChart> chart;
};

TEST_F(ChartTest, StartsEmptyWithTheRangesWithoutDataAndTheFourWidthLinesInTheLegend) {
    // Before startState every line is shown, so all eight captions appear, in the legend's fixed
    // order.
    EXPECT_EQ(chart->legendCaptions(),
              QStringList({"Average", "Maximum", "Maximum %", "Minimum %", "Minimum",
                           "Current width", "Extruder speed", "Puller speed"}));
    startState();
    // With no data the length window is 0..2500 and the width range is 0..30.
    EXPECT_EQ(range(Axis::Length), (orv::chart::Range{0, 2500}));
    EXPECT_EQ(range(Axis::Width), (orv::chart::Range{0, 30}));
    EXPECT_EQ(chart->legendCaptions(),
              QStringList({"Average", "Maximum", "Minimum", "Current width"}));
    EXPECT_EQ(chart->legendRect().topLeft(), QPoint(183, 31));
    EXPECT_FALSE(chart->axisVisible(Axis::Percent));
    EXPECT_FALSE(chart->axisVisible(Axis::Puller));
    EXPECT_FALSE(chart->axisVisible(Axis::Extruder));
}

TEST_F(ChartTest, AFirstReplyDrawsNothingAndTheSecondDrawsTheLines) {
    startState();
    reply(set, 0.0);
    const QImage one = picture();
    // A single point makes no segment, so no green appears in the data area; the legend's own
    // green sample is skipped. The ranges stay at their no-data values.
    EXPECT_EQ(countColours(one, chart->dataArea(), {kCurrentGreen}, chart->legendRect()), 0);
    EXPECT_EQ(range(Axis::Length), (orv::chart::Range{0, 2500}));
    EXPECT_EQ(range(Axis::Width), (orv::chart::Range{0, 30}));

    reply(set, 10.0, 1.80);
    const QImage two = picture();
    EXPECT_GT(countColours(two, chart->dataArea(), {kCurrentGreen}, chart->legendRect()), 0);
    // Two points, 1.75 and 1.80, give the width range data, which pulls its top below 30.
    EXPECT_LT(range(Axis::Width).hi, 30);
}

TEST_F(ChartTest, TheLengthWindowMovesOnInSteps) {
    startState();
    // The window keeps its 2500 width and moves on in 500 steps only once a length passes its end.
    // 2500.5 gives 500..3000, 3000 still fits, and 3000.5 gives 1000..3500.
    for (double l = 0; l <= 2500; l += 100) {
        reply(set, l);
    }
    EXPECT_EQ(range(Axis::Length), (orv::chart::Range{0, 2500}));
    reply(set, 2500.5);
    EXPECT_EQ(range(Axis::Length), (orv::chart::Range{500, 3000}));
    reply(set, 3000);
    EXPECT_EQ(range(Axis::Length), (orv::chart::Range{500, 3000}));
    reply(set, 3000.5);
    EXPECT_EQ(range(Axis::Length), (orv::chart::Range{1000, 3500}));
}

TEST_F(ChartTest, AtTheDesignedWidthTheLengthAxisHasItsDesignedSteps) {
    startState();
    auto steps = [&] {
        chart->redrawNow();
        const auto& s = chart->axisScale(Axis::Length).steps;
        return std::vector<double>{s.label.value(), s.major.value(), s.minor.value()};
    };
    for (double l = 0; l <= 2500; l += 50) {
        reply(set, l);
    }
    // For a 0..2500 window the labels fall every 200, with major ticks every 100 and minor ticks
    // every 20.
    EXPECT_EQ(steps(), (std::vector<double>{200, 100, 20}));

    set.clearAll(); // a run started on a running line
    // After clearAll the run starts at 5000. At 5050 the window reaches from 0 to 5500, with
    // labels every 1000. At 7500 it still runs from 0. At 7500.5 it becomes a 2500-wide window,
    // 5500..8000, and the 200/100/20 steps return.
    for (double l = 5000; l <= 7500; l += 50) {
        reply(set, l);
        if (l == 5050) {
            EXPECT_EQ(range(Axis::Length), (orv::chart::Range{0, 5500}));
            EXPECT_EQ(steps(), (std::vector<double>{1000, 500, 100}));
        }
    }
    EXPECT_EQ(range(Axis::Length), (orv::chart::Range{0, 7500}));
    reply(set, 7500.5);
    EXPECT_EQ(range(Axis::Length), (orv::chart::Range{5500, 8000}));
    EXPECT_EQ(steps(), (std::vector<double>{200, 100, 20}));

    for (double l = 8000; l <= 12400; l += 50) {
        reply(set, l);
    }
    // At lengths up to 12400 the window is 10000..12500. Labels and majors are then both every
    // 500, and minors every 100.
    EXPECT_EQ(range(Axis::Length), (orv::chart::Range{10000, 12500}));
    EXPECT_EQ(steps(), (std::vector<double>{500, 500, 100}));
}

TEST_F(ChartTest, FromA100000mmWindowTheLengthNumbersAreScaled) {
    startState();
    for (double l = 97000; l <= 100400; l += 100) {
        reply(set, l);
    }
    // A 98000..100500 window scales its numbers: the axis label ends with ×10⁵, and 100000 is
    // written "1.000".
    EXPECT_EQ(range(Axis::Length), (orv::chart::Range{98000, 100500}));
    EXPECT_TRUE(chart->plotAxis(Axis::Length)->label().endsWith(QStringLiteral("×10⁵")));
    EXPECT_EQ(chart->axisScale(Axis::Length).format(100000), "1.000");
}

// Pixels of the numbers' dark blue (antialiased over the page) in `area`.
int numberInk(const QImage& image, const QRect& area) {
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.blue() > c.red() + 60 && c.blue() > c.green() + 60) {
                ++n;
            }
        }
    }
    return n;
}

// Every number the axis rules place under the length axis is drawn, both halves of it,
// the one at the window's right end too while no axis stands on the right.
TEST_F(ChartTest, EveryNumberOfTheLengthAxisIsDrawn) {
    struct Case {
        double first, last; // lengths of the run, in 10 mm steps
        orv::chart::Range window;
        const char* lastNumber;
    };
    // Each case is a run fed in 10 mm steps, the window it must give, and the text of the last
    // labelled number.
    const std::vector<Case> cases = {
        {0, 2500, {0, 2500}, "2400"}, // the start: no number at 2500
        {0, 3000, {500, 3000}, "3000"},
        {16000, 19000, {16500, 19000}, "19000"},
        {5000, 5010, {0, 5500}, "5000"},           // a run started on a running line
        {97500, 100500, {98000, 100500}, "1.005"}, // scaled numbers
    };
    startState();
    for (const Case& c : cases) {
        set.clearAll();
        for (double l = c.first; l <= c.last; l += 10) {
            reply(set, l);
        }
        // Stops the test if the window differs, since the label checks below depend on it.
        ASSERT_EQ(range(Axis::Length), c.window) << c.lastNumber;
        const QImage image = picture();
        const auto& scale = chart->axisScale(Axis::Length);
        const auto labels = orv::chart::planTicks(scale).labelled;
        // At least three labels, so the check covers more than the two ends.
        ASSERT_GE(labels.size(), 3u);
        EXPECT_EQ(scale.format(labels.back()), QLatin1String(c.lastNumber));
        const QRect area = chart->dataArea();
        const QCPAxis* axis = chart->plotAxis(Axis::Length);
        for (const double at : labels) {
            const int x = static_cast<int>(axis->coordToPixel(at));
            // A 12×22 box on each side of the label position, 11 pixels below the data area, must
            // hold ink, so a number clipped on either side fails.
            const int top = area.bottom() + 11; // below the major ticks
            EXPECT_GT(numberInk(image, QRect(x - 12, top, 12, 22)), 10)
                << c.lastNumber << " at " << at;
            EXPECT_GT(numberInk(image, QRect(x + 1, top, 12, 22)), 10)
                << c.lastNumber << " at " << at;
        }
    }
    // The data area gives up no more than the last number needs.
    EXPECT_GT(chart->dataArea().right(), AuditChart::kDesignedWidth - 40);
}

TEST_F(ChartTest, ARangeSetByHandHoldsTheLinesPointsInItAndOneOnEitherSide) {
    // No startState, so every line is shown.
    for (double l = 0; l <= 3000; l += 10) {
        reply(set, l);
    }
    // A fixed window keeps in the graph the points inside it plus one on each side: 990 and 1510
    // at this 10 mm spacing. The set itself keeps all 301 points.
    chart->setLengthRange(orv::chart::Range{1000, 1500});
    EXPECT_EQ(range(Axis::Length), (orv::chart::Range{1000, 1500}));
    const auto held = chart->plotGraph(Line::CurrentWidth)->data();
    ASSERT_GE(held->size(), 3);
    EXPECT_EQ(held->at(0)->key, 990.0);
    EXPECT_EQ(held->at(1)->key, 1000.0);
    EXPECT_EQ((held->constEnd() - 1)->key, 1510.0);
    EXPECT_EQ(set.length.count(), 301u);

    // nullopt goes back to the moving window, which for lengths up to 3000 is 500..3000.
    chart->setLengthRange(std::nullopt); // the moving window again
    EXPECT_EQ(range(Axis::Length), (orv::chart::Range{500, 3000}));
    EXPECT_EQ((chart->plotGraph(Line::CurrentWidth)->data()->constEnd() - 1)->key, 3000.0);
}

TEST_F(ChartTest, AReplyAsksForOneRedrawAndAppendsAloneDrawNothing) {
    int redraws = 0;
    // Two appends emit no redraw at once. One event-loop pass gives one redraw that takes in both
    // points, and a second pass finds nothing new and draws nothing.
    QObject::connect(chart.get(), &QCustomPlot::afterReplot, [&] { ++redraws; });
    reply(set, 0);
    reply(set, 10);
    EXPECT_EQ(redraws, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(chart->takenPoints(Line::CurrentWidth), 2u);
    QCoreApplication::processEvents();
    EXPECT_EQ(redraws, 1);
}

// Replies streaming in at 200 a second: the chart redraws from the event loop, never
// between the fields of a reply, at least a tenth of a second apart, and shows the last
// reply soon after it came.
TEST_F(ChartTest, WhileRepliesStreamInTheChartRedrawsAtMostTenTimesASecond) {
    std::vector<qint64> redraws;
    // pullerSpeed is appended last in reply, so a redraw that sees its count differ from length's
    // ran in the middle of a reply.
    bool halfReply = false;
    QElapsedTimer clock;
    QObject::connect(chart.get(), &AuditChart::aboutToRedraw, [&] {
        redraws.push_back(clock.elapsed());
        halfReply = halfReply || set.length.count() != set.pullerSpeed.count();
    });
    QTimer feeder;
    int sent = 0;
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        // One reply every 5 ms, 120 in all. The width cycles through seven values so the line
        // keeps changing.
        reply(set, sent * 1.0, 1.75 + (sent % 7) * 0.001);
        if (++sent == 120) {
            feeder.stop();
        }
    });
    clock.start();
    feeder.start(5);
    // Waits until the feeder has stopped and the chart has taken all 120 points, failing after 10
    // s.
    while (feeder.isActive() || chart->takenPoints(Line::CurrentWidth) < 120) {
        ASSERT_LT(clock.elapsed(), 10000) << "the last reply was never drawn";
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    EXPECT_FALSE(halfReply);
    ASSERT_GE(redraws.size(), 2u);
    for (std::size_t i = 1; i < redraws.size(); ++i) {
        EXPECT_GE(redraws[i] - redraws[i - 1], 99) << i; // the clocks count whole ms
    }
}

TEST_F(ChartTest, LinesTakeInNewValuesHiddenLinesCatchUpAndClearedSeriesStartAgain) {
    for (int i = 0; i < 5; ++i) {
        reply(set, i * 10.0);
    }
    chart->redrawNow();
    // All five replies reach the shown current-width line.
    EXPECT_EQ(chart->plotGraph(Line::CurrentWidth)->dataCount(), 5);

    // A hidden line takes in no points: it stays at 5 while the shown average line reaches 8.
    // Shown again, it catches up to all 8.
    chart->setLineVisible(Line::CurrentWidth, false);
    for (int i = 5; i < 8; ++i) {
        reply(set, i * 10.0);
    }
    chart->redrawNow();
    EXPECT_EQ(chart->takenPoints(Line::CurrentWidth), 5u);
    EXPECT_EQ(chart->takenPoints(Line::AverageWidth), 8u);
    chart->setLineVisible(Line::CurrentWidth, true);
    chart->redrawNow();
    EXPECT_EQ(chart->plotGraph(Line::CurrentWidth)->dataCount(), 8);

    // After clearAll the graph starts again, holding only the two new points.
    set.clearAll();
    reply(set, 100.0, 2.0);
    reply(set, 110.0, 2.0);
    chart->redrawNow();
    const auto* data = chart->plotGraph(Line::CurrentWidth)->data().data();
    ASSERT_EQ(data->size(), 2);
    EXPECT_EQ(data->at(0)->key, 100.0);
    EXPECT_EQ(data->at(1)->value, 2.0);
}

TEST_F(ChartTest, PairsLengthsAndValuesByIndexWithTheSmallerCount) {
    for (int i = 0; i < 10; ++i) {
        reply(set, i * 10.0);
    }
    // A reply after a length-drop reset leaves the widths one ahead of the lengths.
    set.clearAll();
    // Lengths and current widths get 10 values, minimum widths 9, and average widths none after
    // clearAll.
    for (int i = 0; i < 10; ++i) {
        set.length.append(i * 10.0);
        set.currentWidth.append(1.7 + i * 0.01);
    }
    for (int i = 0; i < 9; ++i) {
        set.minimumWidth.append(1.6);
    }
    chart->redrawNow();
    const auto min = chart->plotGraph(Line::MinimumWidth)->data();
    // Points pair by index up to the smaller count: 9 minimum-width points, the last at length 80.
    // The current line has 10 points and the average line none.
    EXPECT_EQ(min->size(), 9);
    EXPECT_EQ((min->constEnd() - 1)->key, 80.0);
    EXPECT_EQ(chart->plotGraph(Line::CurrentWidth)->dataCount(), 10);
    EXPECT_EQ(chart->plotGraph(Line::AverageWidth)->dataCount(), 0);
}

TEST_F(ChartTest, FlatWidthsGetRoomAndHiddenLinesLeaveTheRangesWithoutData) {
    startState();
    for (double l = 0; l <= 6000; l += 100) {
        // A flat 1.75 line gets at least 1 of room on each side, while the bottom stays above
        // zero.
        reply(set, l, 1.75);
    }
    const auto flat = range(Axis::Width);
    EXPECT_LE(flat.lo, 0.75);
    EXPECT_GE(flat.hi, 2.75);
    EXPECT_GT(flat.lo, 0.0);

    for (const Group* g : {&kCurrent, &kAverage, &kMinimum, &kMaximum}) {
        show(*chart, *g, false);
    }
    // With every width line hidden, both ranges return to their no-data values although the set
    // reaches 6000.
    EXPECT_EQ(range(Axis::Width), (orv::chart::Range{0, 30}));
    EXPECT_EQ(range(Axis::Length), (orv::chart::Range{0, 2500}));

    set.clearAll();
    show(*chart, kAverage, true);
    // All-zero widths still get at least ±1 of room.
    reply(set, 0, 0.0);
    reply(set, 10, 0.0);
    const auto zero = range(Axis::Width);
    EXPECT_LE(zero.lo, -1.0);
    EXPECT_GE(zero.hi, 1.0);
}

TEST_F(ChartTest, TheBandBetweenThePercentageLinesIsHatched) {
    onlyFluctuation();
    // The 90 at the start and the 110 at the end widen the Percent axis, so 92 and 107 lie inside
    // the plot but outside the 96..104 band.
    reply(set, 0, 1.75, 90, 104); // widen the axis so there is room beyond the band
    for (double l = 100; l < 2400; l += 100) {
        reply(set, l, 1.75, 96, 104);
    }
    reply(set, 2400, 1.75, 96, 110);
    const QImage image = picture();
    // At length 1250, 100 lies inside the band: the 13×13 block is all band colours, with more
    // than 20 of each grey, which shows the hatch.
    const QPoint inside = pixel(Axis::Percent, 1250, 100);
    const QRect block(inside - QPoint(6, 6), QSize(13, 13));
    EXPECT_EQ(countColours(image, block, {kBandFore, kBandBack}), 13 * 13);
    EXPECT_GT(countColours(image, block, {kBandFore}), 20);
    EXPECT_GT(countColours(image, block, {kBandBack}), 20);
    for (const double outside : {107.0, 92.0}) {
        const QPoint p = pixel(Axis::Percent, 1250, outside);
        EXPECT_EQ(
            countColours(image, QRect(p - QPoint(6, 6), QSize(13, 13)), {kBandFore, kBandBack}), 0)
            << outside;
    }
}

TEST_F(ChartTest, WithoutMaximumPercentTheBandFillsDownToTheAxis) {
    onlyFluctuation();
    // Only minimumPercent gets values, and the band then fills from that line down to the axis.
    for (double l = 0; l < 2400; l += 100) {
        set.length.append(l);
        set.minimumPercent.append(l == 0 ? 90 : 96);
    }
    set.length.append(2400);
    set.minimumPercent.append(100);
    const QImage image = picture();
    const QRect area = chart->dataArea();
    // 93 lies below the 96 line, so the block around it is all band. The pixel one row above the
    // data area's bottom is band too, while 98, above the line, has none.
    const QPoint below = pixel(Axis::Percent, 1250, 93);
    EXPECT_EQ(
        countColours(image, QRect(below - QPoint(6, 6), QSize(13, 13)), {kBandFore, kBandBack}),
        13 * 13);
    const QPoint bottom(below.x(), area.bottom() - 1);
    EXPECT_EQ(countColours(image, QRect(bottom, QSize(1, 1)), {kBandFore, kBandBack}), 1);
    const QPoint above = pixel(Axis::Percent, 1250, 98);
    EXPECT_EQ(
        countColours(image, QRect(above - QPoint(6, 6), QSize(13, 13)), {kBandFore, kBandBack}), 0);
}

// The column of the legend where the line samples stand.
QRect samples(const QRect& legend) {
    // A column starting 8 pixels into the legend and 80 wide, taken to hold the line samples.
    return {legend.left() + 8, legend.top(), 80, legend.height()};
}

// Pixels of the band's hatch: a band colour beside the other one. A grid line that
// happens to blend into a band colour has the page beside it.
int hatchPixels(const QImage& image, const QRect& area) {
    int n = 0;
    // The image is shrunk by one column on the right so that reading x + 1 stays inside it.
    const QRect r = area.intersected(image.rect().adjusted(0, 0, -1, 0));
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            const QRgb q = image.pixel(x + 1, y);
            if ((p == kBandFore && q == kBandBack) || (p == kBandBack && q == kBandFore)) {
                ++n;
            }
        }
    }
    return n;
}

TEST_F(ChartTest, TheLegendFollowsTheShownLines) {
    startState();
    // Of the line groups shown here, only the fluctuation group's sample in the legend is hatched.
    const QRect four = chart->legendRect();
    EXPECT_EQ(hatchPixels(picture(), samples(four)), 0);

    show(*chart, kFluctuation, true);
    EXPECT_EQ(chart->legendCaptions(), QStringList({"Average", "Maximum", "Maximum %", "Minimum %",
                                                    "Minimum", "Current width"}));
    const QRect six = chart->legendRect();
    // Two more captions make the legend taller.
    EXPECT_GT(six.height(), four.height());
    EXPECT_GT(hatchPixels(picture(), samples(six)), 40);

    show(*chart, kFluctuation, false);
    show(*chart, kPuller, true);
    EXPECT_EQ(chart->legendCaptions(),
              QStringList({"Average", "Maximum", "Minimum", "Current width", "Puller speed"}));
    EXPECT_EQ(hatchPixels(picture(), samples(chart->legendRect())), 0);
}

TEST_F(ChartTest, AHiddenAxisGivesItsRoomToTheDataArea) {
    startState();
    chart->redrawNow();
    // With only the width axis on the left this is the widest data area.
    const QRect narrowest = chart->dataArea();

    show(*chart, kFluctuation, true);
    chart->redrawNow();
    const QRect withPerc = chart->dataArea();
    // The Percent axis takes more than 40 pixels on the left and leaves the right edge alone. Its
    // offset lies beyond the width axis's, but by less than 201.
    EXPECT_GT(withPerc.left(), narrowest.left() + 40);
    EXPECT_EQ(withPerc.right(), narrowest.right());
    // The percentage axis stands outside the width axis.
    EXPECT_LT(chart->plotAxis(Axis::Percent)->offset(),
              chart->plotAxis(Axis::Width)->offset() + 1 + 200);
    EXPECT_GT(chart->plotAxis(Axis::Percent)->offset(), chart->plotAxis(Axis::Width)->offset());

    show(*chart, kExtruder, true);
    chart->redrawNow();
    // The extruder axis stands further out still, and the puller axis takes room on the right.
    EXPECT_GT(chart->plotAxis(Axis::Extruder)->offset(), chart->plotAxis(Axis::Percent)->offset());
    EXPECT_GT(chart->dataArea().left(), withPerc.left() + 40);

    show(*chart, kPuller, true);
    chart->redrawNow();
    EXPECT_LT(chart->dataArea().right(), narrowest.right() - 40);

    for (const Group* g : {&kFluctuation, &kExtruder, &kPuller}) {
        show(*chart, *g, false);
    }
    chart->redrawNow();
    // Hiding the groups again gives back exactly the first data area.
    EXPECT_EQ(chart->dataArea(), narrowest);
}

TEST_F(ChartTest, TheLegendIsDraggedWithTheLeftButtonAloneAndMayLeaveTheChart) {
    startState();
    const QPoint start = chart->legendRect().topLeft();
    const QPoint grip = chart->legendRect().center();

    // Shift, Control or the right button leave the legend where it was.
    drag(grip, grip + QPoint(40, 20), Qt::LeftButton, Qt::ShiftModifier);
    drag(grip, grip + QPoint(40, 20), Qt::LeftButton, Qt::ControlModifier);
    drag(grip, grip + QPoint(40, 20), Qt::RightButton);
    EXPECT_EQ(chart->legendRect().topLeft(), start);

    // A plain left drag moves the legend by the exact offset, even past the widget's edges.
    drag(grip, grip + QPoint(-300, 500), Qt::LeftButton);
    EXPECT_EQ(chart->legendRect().topLeft(), start + QPoint(-300, 500));
}

TEST_F(ChartTest, DraggingClicksAndTheWheelChangeNoRange) {
    startState();
    for (double l = 0; l <= 2000; l += 100) {
        reply(set, l, 1.7 + l / 20000);
    }
    const auto x = range(Axis::Length);
    const auto y = range(Axis::Width);
    // Left drags, shifted drags, a double click and a wheel step over the data must not zoom or
    // pan either axis.
    const QPoint a = chart->dataArea().center() + QPoint(100, 50);
    drag(a, a + QPoint(150, 80), Qt::LeftButton);
    drag(a, a + QPoint(150, 80), Qt::LeftButton, Qt::ShiftModifier);
    mouse(QEvent::MouseButtonDblClick, a, Qt::LeftButton, Qt::LeftButton);
    QWheelEvent wheel(QPointF(a), QPointF(chart->mapToGlobal(a)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart.get(), &wheel);
    QCoreApplication::processEvents();
    EXPECT_EQ(range(Axis::Length), x);
    EXPECT_EQ(range(Axis::Width), y);
}

TEST(ChartPicture, IsWrittenAtTheAskedSizeAndFailuresAreReported) {
    orv::test::qtApp();
    MeasurementSet s;
    for (double l = 0; l <= 3000; l += 10) {
        reply(s, l, 1.75 + (static_cast<int>(l) % 70) / 1000.0);
    }
    // Uses a directory from an environment variable when it is set, and the system temp directory
    // otherwise.
    const QString dir = qEnvironmentVariable("ORVANTA_TEST_TMP", QDir::tempPath());
    const QString path = dir + QStringLiteral("/chart.png");
    orv::renderChartPng(s, path);
    QImage image(path);
    // Without a size the picture is 904×419. It holds band pixels, so the percentage band is
    // drawn.
    EXPECT_EQ(image.size(), QSize(904, 419));
    EXPECT_GT(countColours(image.convertToFormat(QImage::Format_ARGB32), image.rect(),
                           {kBandFore, kBandBack}),
              100);
    orv::renderChartPng(s, path, 300, 200);
    EXPECT_EQ(QImage(path).size(), QSize(300, 200));
    // Writing the picture leaves all 301 points in the set.
    EXPECT_EQ(s.length.count(), 301u);

    // A missing directory throws InOutError, and a zero width throws ArgumentError.
    EXPECT_THROW(orv::renderChartPng(s, dir + QStringLiteral("/no/such/dir/c.png")),
                 orv::InOutError);
    EXPECT_THROW(orv::renderChartPng(s, path, 0, 100), orv::ArgumentError);
}

// A line that wanders with noise, as a real one does, so that the columns of a slow line
// hold several points each.
class WanderingRun {
public:
    // The series depend only on the reply count and a fixed seed, so two runs with the same step
    // give identical data.
    explicit WanderingRun(double mmPerReply) : mmPerReply_(mmPerReply) {}

    void reply(MeasurementSet& s) {
        const double t = static_cast<double>(i_++);
        const double cur = 1.75 + 0.01 * std::sin(t * 0.01) + 0.004 * noise();
        // Minimum and maximum lie 0.02 plus up to 0.005 below and above the current width.
        const double mn = cur - 0.02 - 0.005 * std::fabs(noise());
        const double mx = cur + 0.02 + 0.005 * std::fabs(noise());
        s.length.append(t * mmPerReply_);
        s.currentWidth.append(cur);
        s.averageWidth.append(1.75 + 0.003 * std::sin(t * 0.003));
        s.minimumWidth.append(mn);
        // Percentages are the squared ratio to the current width: for mn = 1.73 and cur = 1.75,
        // 2.9929 / 3.0625 × 100 ≈ 97.73.
        s.minimumPercent.append(mn * mn / (cur * cur) * 100.0);
        s.maximumWidth.append(mx);
        s.maximumPercent.append(mx * mx / (cur * cur) * 100.0);
        s.extruderSpeed.append(4.2 + 0.05 * std::sin(t * 0.02) + 0.01 * noise());
        s.pullerSpeed.append(2.4 + 0.02 * std::cos(t * 0.015) + 0.01 * noise());
    }

private:
    // A 64-bit linear congruential step. The top 53 bits are scaled to [0, 2) and shifted down by
    // 1, giving a value in [-1, 1).
    double noise() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state_ >> 11) / 4503599627370496.0 - 1.0;
    }

    double mmPerReply_;
    std::size_t i_ = 0;
    std::uint64_t state_ = 7;
};

// Resizes, shows and redraws before grabbing, so both charts compared are laid out alike.
QImage drawnAtDesignedSize(AuditChart& chart) {
    chart.resize(AuditChart::kDesignedWidth, AuditChart::kDesignedHeight);
    chart.show();
    chart.redrawNow();
    return chart.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// A chart that follows the run reply by reply redraws only strips of its lines; it must
// end up with the picture of a chart that draws the same series whole, pixel for pixel,
// and hold no more points than the window's pixel columns can show.
TEST(ChartFollowingARun, DrawsWhatAChartDrawnWholeDrawsAndHoldsOnlyTheWindow) {
    orv::test::qtApp();
    struct Case {
        const char* name;
        double mmPerReply;
        int replies;
        int repliesPerRedraw; // as the pacer merges the replies of a fast stream
        bool allLines;
        bool layerAbove; // a buffered layer over the lines, as the review's marker has
    };
    const std::vector<Case> cases = {
        {"fast line, the window moving on", 15.0, 400, 1, true, false},
        {"slow line, several points a column", 0.8, 4000, 5, true, false},
        {"slow line, the lines of the start", 0.8, 4000, 3, false, false},
        {"fast line under a layer of its own", 15.0, 200, 1, true, true},
    };
    // live feeds the chart that follows the run, and copy gets the same series from a second run
    // for a chart drawn once at the end.
    for (const Case& c : cases) {
        MeasurementSet live;
        MeasurementSet copy;
        WanderingRun run(c.mmPerReply);
        WanderingRun again(c.mmPerReply);
        AuditChart follower(live);
        if (c.layerAbove) {
            follower.addLayer(QStringLiteral("marker"), follower.layer(QStringLiteral("main")),
                              QCustomPlot::limAbove);
            follower.layer(QStringLiteral("marker"))->setMode(QCPLayer::lmBuffered);
        }
        if (!c.allLines) {
            openAsTheWindowDoes(follower);
        }
        drawnAtDesignedSize(follower);
        for (int i = 0; i < c.replies; ++i) {
            run.reply(live);
            again.reply(copy);
            // Redraws on reply 0 and then every repliesPerRedraw replies, so each redraw adds only
            // what came since the one before.
            if (i % c.repliesPerRedraw == 0) {
                follower.redrawNow();
            }
        }
        // This redraw covers the replies after the last paced one.
        const QImage followed = drawnAtDesignedSize(follower);

        AuditChart whole(copy);
        if (!c.allLines) {
            openAsTheWindowDoes(whole);
        }
        const QImage drawn = drawnAtDesignedSize(whole);
        ASSERT_EQ(followed.size(), drawn.size()) << c.name;
        int differing = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                differing += followed.pixel(x, y) != drawn.pixel(x, y) ? 1 : 0;
            }
        }
        EXPECT_EQ(differing, 0) << c.name;

        const auto window = follower.axisScale(Axis::Length).range;
        const int columns = follower.dataArea().width();
        EXPECT_EQ(live.length.count(), static_cast<std::size_t>(c.replies)) << c.name;
        for (int i = 0; i < AuditChart::kLineCount; ++i) {
            const auto line = static_cast<Line>(i);
            if (!follower.lineVisible(line)) {
                continue;
            }
            const auto held = follower.plotGraph(line)->data();
            // Each shown line holds at most four points per pixel column of the data area plus one
            // more.
            EXPECT_LE(held->size(), 4 * (columns + 1) + 1) << c.name;
            ASSERT_GE(held->size(), 2) << c.name;
            // The first held point lies before the window so the line enters at its left edge. The
            // second lies inside it, and the last is the last reply's length.
            EXPECT_LT(held->at(0)->key, window.lo) << c.name; // the point entering the window
            EXPECT_GE(held->at(1)->key, window.lo) << c.name;
            EXPECT_EQ((held->constEnd() - 1)->key, live.length.data()[c.replies - 1]) << c.name;
        }
    }
}

} // namespace
