// The chart under review: a length range fixed by hand, and the tolerance band.

#include "graph/auditchart.h"
#include "graph/toleranceband.h"
#include "qtapp.h"

#include <gtest/gtest.h>

#include <memory>

namespace orv {
namespace {

using Axis = AuditChart::Axis;

// Each test gets a shown chart at its designed size over 31 samples. The lengths run from 0 to
// 3000 in steps of 100, and all four widths are 1.6 + length/10000, so widths span 1.6 to 1.9.
// qtApp() comes first, since no widget may exist before the application.
class ReviewChart : public ::testing::Test {
protected:
    void SetUp() override {
        test::qtApp();
        for (double l = 0; l <= 3000; l += 100) {
            for (MeasurementSeries* s : {&set.length, &set.currentWidth, &set.averageWidth,
                                         &set.minimumWidth, &set.maximumWidth}) {
                s->append(s == &set.length ? l : 1.6 + l / 10000);
            }
        }
        chart = std::make_unique<AuditChart>(set);
        chart->resize(AuditChart::kDesignedWidth, AuditChart::kDesignedHeight);
        chart->show();
    }

    QImage picture() {
        // The redraw runs before the grab so the picture holds the current state, and a single
        // pixel format keeps the pixel comparisons exact.
        chart->redrawNow();
        return chart->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }

    MeasurementSet set; // outlives the chart
    std::unique_ptr<AuditChart> chart;
};

TEST_F(ReviewChart, AFixedLengthRangeKeepsItsEndsUntilTheWindowComesBack) {
    chart->setLengthRange(chart::Range{512.5, 987.5});
    chart->redrawNow();
    EXPECT_EQ(chart->axisScale(Axis::Length).range, (chart::Range{512.5, 987.5}));
    EXPECT_EQ(chart->plotAxis(Axis::Length)->range(), QCPRange(512.5, 987.5));
    // The width axis still fits every point, not only those in sight.
    EXPECT_LE(chart->axisScale(Axis::Width).range.lo, 1.6);
    EXPECT_GE(chart->axisScale(Axis::Width).range.hi, 1.9);

    // Clearing the fixed range hands the length axis back to the window.
    chart->setLengthRange(std::nullopt);
    chart->redrawNow();
    EXPECT_EQ(chart->axisScale(Axis::Length).range, (chart::Range{500, 3000}));
}

TEST_F(ReviewChart, TheBandShadesTheWidthsBetweenItsLimitsAndNothingElse) {
    const QImage without = picture();
    new ToleranceBand(*chart, 1.70, 1.80);
    const QImage with = picture();
    ASSERT_EQ(with.size(), without.size());

    const QCPAxis* width = chart->plotAxis(Axis::Width);
    const QRect area = chart->dataArea();
    // Higher widths sit higher on screen, so 1.80 gives the band's top row and 1.70 its bottom
    // row.
    const int top = static_cast<int>(width->coordToPixel(1.80));
    const int bottom = static_cast<int>(width->coordToPixel(1.70));
    ASSERT_GT(bottom - top, 10);
    int changed = 0;
    int stray = 0;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            if (with.pixel(x, y) == without.pixel(x, y)) {
                continue;
            }
            // A changed pixel counts as in the band if it lies within a row of the limits and
            // within the data area's columns, one column wider on the right. Passing the area's
            // own top as y means contains tests only x.
            const bool inBand = y >= top - 1 && y <= bottom + 1 &&
                                area.adjusted(0, 0, 1, 0).contains(x, area.top());
            (inBand ? changed : stray) += 1;
        }
    }
    EXPECT_EQ(stray, 0);
    // The band must fill more than half the area it spans, not merely touch a few pixels.
    EXPECT_GT(changed, (bottom - top) * area.width() / 2);
}

} // namespace
} // namespace orv
