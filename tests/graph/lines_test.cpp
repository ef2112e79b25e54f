// The two rules behind the chart's cheap redraws: the pace of redraws while replies stream
// in, and the thinning of a line to what its pixel columns can show.

#include "graph/decimator.h"
#include "graph/redrawpacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

using namespace std::chrono_literals;
using orv::chart::ColumnDecimator;
using orv::chart::Point;
using orv::chart::RedrawPacer;
using ms = std::chrono::milliseconds;

namespace {

// What one simulated run yields: the times the redraws ran at, in order, and the worst delay any
// change saw before a redraw covered it.
struct Paced {
    std::vector<ms> redraws;
    ms longestWait{0}; // from a change to the redraw that shows it
};

// Runs the pacer over changes at the given times, the redraws running when they are due.
Paced pace(const std::vector<ms>& changes) {
    // No real time passes: every moment is t0 plus a millisecond offset. kNone, the largest
    // offset, marks that no redraw is pending, and as the limit of the final flush it lets any
    // pending one run.
    constexpr ms kNone = ms::max();
    const RedrawPacer::Clock::time_point t0{};
    RedrawPacer pacer;
    Paced out;
    ms due = kNone;
    std::size_t undrawn = 0;
    // Runs the pending redraw if it is due by until, and charges it to every change from undrawn
    // up to, not including, next, which are the ones requested before until. The change at until
    // asks the pacer only after this, so a redraw due at the very moment of a change runs first.
    auto drawUpTo = [&](ms until, std::size_t next) {
        if (due != kNone && due <= until) {
            pacer.drawn(t0 + due);
            out.redraws.push_back(due);
            for (std::size_t i = undrawn; i < next; ++i) {
                out.longestWait = std::max(out.longestWait, due - changes[i]);
            }
            undrawn = next;
            due = kNone;
        }
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        drawUpTo(changes[i], i);
        if (const auto wait = pacer.request(t0 + changes[i])) {
            // Rounding the wait up keeps the simulated redraw from running before the pacer allows
            // it. A nullopt means a redraw is already pending and this change rides on it, so due
            // stays as it is.
            due = changes[i] + std::chrono::ceil<ms>(*wait);
        }
    }
    drawUpTo(kNone, changes.size());
    return out;
}

std::vector<ms> every(ms gap, ms length, ms from = 0ms) {
    std::vector<ms> out;
    for (ms t = from; t < from + length; t += gap) {
        out.push_back(t);
    }
    return out;
}

} // namespace

TEST(RedrawPacer, AtMostTenRedrawsASecondAndNoChangeWaitsLongerThanATenth) {
    struct Case {
        const char* name;
        std::vector<ms> changes;
        std::size_t redraws;
    };
    std::vector<ms> bursts = every(1ms, 50ms);
    for (const ms t : every(1ms, 30ms, 1000ms)) {
        bursts.push_back(t);
    }
    // Redraws come a 100 ms gap apart, as the 70 ms wait in the test below shows. So 1000 changes
    // a second are drawn at 0, 100 and on to 2000 ms, 21 redraws, while changes 333 ms apart are
    // each drawn at once.
    const std::vector<Case> cases = {
        {"the poll rate: each reply drawn at once", every(333ms, 3000ms), 10},
        {"ten replies a second", every(100ms, 1000ms), 10},
        {"200 replies a second", every(5ms, 1000ms), 11}, // the last at 1000 ms
        {"1000 replies a second", every(1ms, 2000ms), 21},
        {"two bursts", bursts, 4}, // each: one at once, one for the rest
    };
    for (const Case& c : cases) {
        const Paced p = pace(c.changes);
        EXPECT_EQ(p.redraws.size(), c.redraws) << c.name;
        EXPECT_LE(p.longestWait, RedrawPacer::kGap) << c.name;
        for (std::size_t i = 1; i < p.redraws.size(); ++i) {
            EXPECT_GE(p.redraws[i] - p.redraws[i - 1], RedrawPacer::kGap) << c.name;
        }
    }
    EXPECT_EQ(pace(every(333ms, 1000ms)).redraws, every(333ms, 1000ms)); // none delayed
}

TEST(RedrawPacer, ARedrawThatFoundNothingToDrawKeepsNoPace) {
    const RedrawPacer::Clock::time_point t0{};
    RedrawPacer pacer;
    EXPECT_EQ(pacer.request(t0), RedrawPacer::Clock::duration::zero());
    EXPECT_EQ(pacer.request(t0 + 1ms), std::nullopt); // goes with the due redraw
    // The due redraw ran but had nothing to draw. After skipped() nothing is due and the next
    // change again gets a zero wait, so the skipped run started no gap.
    pacer.skipped();
    EXPECT_FALSE(pacer.due());
    EXPECT_EQ(pacer.request(t0 + 2ms), RedrawPacer::Clock::duration::zero());
    pacer.drawn(t0 + 2ms);
    // A real draw at 2 ms does start a gap: a change at 32 ms waits 70 ms, putting the next redraw
    // at 102 ms.
    EXPECT_EQ(pacer.request(t0 + 32ms),
              std::chrono::duration_cast<RedrawPacer::Clock::duration>(70ms));
}

namespace {

// The thinned line computed from all points at once: per column its first, lowest,
// highest and last point (the earliest of equals), in the order they came.
std::vector<Point> thinnedAtOnce(const std::vector<Point>& points, double start, double scale) {
    // Ordered by column, each column listing its point indexes in arrival order. Points left of
    // start overwrite before, so only the last of them survives.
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
            low = points[i].y < points[low].y ? i : low;
            high = points[i].y > points[high].y ? i : high;
        }
        // Sorting the indexes restores arrival order and unique drops repeats, so a column yields
        // one to four points. A lone point, for example, is first, lowest, highest and last at
        // once, and is kept once.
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
    // A column is 1/0.33, about 3.03 mm, wide. So 10 mm a point leaves columns empty between
    // points, 0.8 mm puts about four points in a column, and 0.01 mm about three hundred.
    const std::vector<Case> cases = {
        {"a point every few columns: nothing thinned", 10.0, 0.33},
        {"a slow line: about four points a column", 0.8, 0.33},
        {"a crawl: hundreds of points a column", 0.01, 0.33},
    };
    for (const Case& c : cases) {
        // A fixed seed gives the same noise on each run, so a failure reports the same point index
        // every time.
        std::uint64_t state = 1;
        auto noise = [&state] {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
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
            // append returns how many leading points stayed as they were. The copy taken
            // beforehand checks that nothing before that count moved and that the new point always
            // ends the line.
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
        // At most four points per column plus the one kept left of the window. At 0.01 mm a point
        // the last x is 558.99, so ceil(58.99 × 0.33) + 1 = 21 columns, and at most 85 of the 6000
        // points remain.
        const double columns = std::ceil((all.back().x - start) * c.pixelsPerMm) + 1;
        EXPECT_LE(static_cast<double>(thin.points().size()), 4 * columns + 1) << c.name;
    }
}

TEST(ColumnDecimator, PointsLeftOfTheWindowLeaveOnlyTheLastOfThemAndResetForgets) {
    ColumnDecimator thin;
    thin.reset(100.0, 1.0);
    for (const double x : {10.0, 50.0, 99.5}) {
        // Each left point replaces the one before it and leaves nothing in front of it unchanged,
        // hence 0.
        EXPECT_EQ(thin.append({x, x}), 0u);
    }
    EXPECT_EQ(thin.points(), (std::vector<Point>{{99.5, 99.5}}));
    EXPECT_EQ(thin.append({100.0, 1.0}), 1u); // the window's first column
    EXPECT_EQ(thin.append({100.2, 3.0}), 1u);
    // A new column settles column 0: 100.0 is its first and lowest, 100.2 its highest and last, so
    // all three earlier points stay.
    EXPECT_EQ(thin.append({101.0, 2.0}), 3u);
    EXPECT_EQ(thin.points(),
              (std::vector<Point>{{99.5, 99.5}, {100.0, 1.0}, {100.2, 3.0}, {101.0, 2.0}}));
    // reset drops every point, and with the window now starting at 0 the point at 5.0 has nothing
    // before it.
    thin.reset(0.0, 1.0);
    EXPECT_TRUE(thin.points().empty());
    EXPECT_EQ(thin.append({5.0, 1.0}), 0u);
}
