// The thinning of long chart lines keeps what a column of the drawing shows.

#include "report/spoolchart.h"

#include <gtest/gtest.h>

namespace {

using Points = std::vector<QPointF>;

// Points are grouped into columns of width 1.0 by x; case one's x values of 0, 0.5 and 0.9 share a
// column, while 1.2 and 2.5 each stand alone.
TEST(SpoolChart, ThinningKeepsTheFirstLowestHighestAndLastPointOfEachColumn) {
    struct Case {
        const char* name;
        Points in;
        Points out;
    };
    const Case cases[] = {
        {"a column's first, lowest, highest and last points stay as they are",
         {{0, 5}, {0.5, 1}, {0.9, 9}, {1.2, 3}, {2.5, 4}},
         {{0, 5}, {0.5, 1}, {0.9, 9}, {1.2, 3}, {2.5, 4}}},
        {"more keep their extremes in their order",
         {{0, 5}, {0.1, 9}, {0.2, 7}, {0.3, 1}, {0.4, 6}, {0.9, 4}, {1.0, 2}},
         {{0, 5}, {0.1, 9}, {0.3, 1}, {0.9, 4}, {1.0, 2}}},
        {"an extreme that is also the first or last point is kept once",
         {{0, 0}, {0.1, 5}, {0.2, 3}, {0.3, 4}, {0.4, 9}},
         {{0, 0}, {0.4, 9}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(orv::report::thinnedPolyline(c.in, 1.0), c.out) << c.name;
    }
}

// The 100000 points span x from 0 to 99.999, which makes 100 columns, so at most 400 points may
// remain after thinning.
TEST(SpoolChart, AThinnedLongLineHasAtMostFourPointsAColumn) {
    Points zigzag;
    for (int i = 0; i < 100000; ++i) {
        zigzag.emplace_back(i * 0.001, (i % 7) * 1.5);
    }
    const Points thin = orv::report::thinnedPolyline(zigzag, 1.0);
    EXPECT_LE(thin.size(), 4u * 100u);
    // The line's first and last points always survive thinning.
    EXPECT_EQ(thin.front(), zigzag.front());
    EXPECT_EQ(thin.back(), zigzag.back());
}

} // namespace
