// The thinning of a line to what its pixel columns can show.

#include "axisrules/decimator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

using orv::chart::ColumnDecimator;
using orv::chart::Point;

namespace {

// The thinned line computed from all points at once: per column its first, lowest,
// highest and last point (the earliest of equals), in the order they came.
std::vector<Point> thinnedAtOnce(const std::vector<Point>& points, double start, double scale) {
    // Columns are keyed by floor((x − start) × scale), and std::map visits them in ascending
    // order. A point left of the window replaces the one kept before it, so only the last such
    // point survives.
    std::map<long long, std::vector<std::size_t>> columns;
    std::vector<Point> before;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double c = std::floor((points[i].x - start) * scale);
        if (c < 0) {
            before = {points[i]};
        } else {
            columns[static_cast<long long>(c)].push_back(i);
        }
    }
    std::vector<Point> out = before;
    for (const auto& [column, at] : columns) {
        std::size_t low = at.front();
        std::size_t high = at.front();
        for (const std::size_t i : at) {
            // The strict comparisons keep the earliest of equal values as the low and the high.
            low = points[i].y < points[low].y ? i : low;
            high = points[i].y > points[high].y ? i : high;
        }
        // Sorting the indices restores arrival order, and unique drops a point that is at once
        // first, lowest, highest or last. So a column gives one to four points.
        std::vector<std::size_t> kept = {at.front(), low, high, at.back()};
        std::sort(kept.begin(), kept.end());
        kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
        for (const std::size_t i : kept) {
            out.push_back(points[i]);
        }
    }
    return out;
}

} // namespace

TEST(ColumnDecimator, KeepsEachColumnsExtremesAndEndsAndChangesOnlyTheLastColumn) {
    struct Case {
        const char* name;
        double mmPerPoint;
        double pixelsPerMm;
    };
    const std::vector<Case> cases = {
        {"a point every few columns: nothing thinned", 10.0, 0.33},
        {"a slow line: about four points a column", 0.8, 0.33},
        {"a crawl: hundreds of points a column", 0.01, 0.33},
    };
    for (const Case& c : cases) {
        // The fixed seed makes the noise, and so every case, the same on each run.
        std::uint64_t state = 1;
        auto noise = [&state] {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            // The top 53 bits of the state are spread over -1 to just under 1.
            return static_cast<double>(state >> 11) / 4503599627370496.0 - 1.0;
        };
        const double start = 500.0;
        ColumnDecimator thin;
        thin.reset(start, c.pixelsPerMm);
        std::vector<Point> all;
        for (int i = 0; i < 6000; ++i) {
            // The first hundred points stand left of the window.
            const Point p{start + (i - 100) * c.mmPerPoint,
                          1.75 + 0.01 * std::sin(i * 0.01) + 0.005 * noise()};
            // append returns how many leading points it left untouched. Those must equal the
            // points from before the call, and the newest point must always end the list.
            const std::vector<Point> before = thin.points();
            const std::size_t changed = thin.append(p);
            all.push_back(p);
            ASSERT_LE(changed, before.size()) << c.name;
            ASSERT_TRUE(std::equal(before.begin(), before.begin() + static_cast<long>(changed),
                                   thin.points().begin()))
                << c.name << " at point " << i;
            ASSERT_EQ(thin.points().back(), p) << c.name;
        }
        EXPECT_EQ(thin.points(), thinnedAtOnce(all, start, c.pixelsPerMm)) << c.name;
        // This bounds the column count, so the check allows at most four points a column plus the
        // one left of the window.
        const double columns = std::ceil((all.back().x - start) * c.pixelsPerMm) + 1;
        EXPECT_LE(static_cast<double>(thin.points().size()), 4 * columns + 1) << c.name;
    }
}

TEST(ColumnDecimator, PointsLeftOfTheWindowLeaveOnlyTheLastOfThemAndResetForgets) {
    ColumnDecimator thin;
    // The window starts at 100 mm, at one pixel per millimetre.
    thin.reset(100.0, 1.0);
    for (const double x : {10.0, 50.0, 99.5}) {
        EXPECT_EQ(thin.append({x, x}), 0u);
    }
    EXPECT_EQ(thin.points(), (std::vector<Point>{{99.5, 99.5}}));
    // 100.0 opens column 0, so only the point left of the window stays fixed. 100.2 lands in the
    // same column, which may still change, so the count stays 1. 101.0 opens column 1, fixing the
    // three points before it.
    EXPECT_EQ(thin.append({100.0, 1.0}), 1u); // the window's first column
    EXPECT_EQ(thin.append({100.2, 3.0}), 1u);
    EXPECT_EQ(thin.append({101.0, 2.0}), 3u);
    EXPECT_EQ(thin.points(),
              (std::vector<Point>{{99.5, 99.5}, {100.0, 1.0}, {100.2, 3.0}, {101.0, 2.0}}));
    // After the reset, 5.0 falls in column 5 of an empty list, so nothing before it stays fixed.
    thin.reset(0.0, 1.0);
    EXPECT_TRUE(thin.points().empty());
    EXPECT_EQ(thin.append({5.0, 1.0}), 0u);
}
