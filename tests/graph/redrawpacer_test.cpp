// The pace of the chart's redraws while replies stream in.

#include "graph/redrawpacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

using namespace std::chrono_literals;
using orv::chart::RedrawPacer;
using ms = std::chrono::milliseconds;

namespace {

// Outcome of one simulated run, with the redraws in the order they ran.
struct Paced {
    std::vector<ms> redraws;
    ms longestWait{0}; // from a change to the redraw that shows it
};

// Runs the pacer over changes at the given times, the redraws running when they are due.
Paced pace(const std::vector<ms>& changes) {
    // kNone marks that no redraw is pending, and when passed as the limit at the end it flushes
    // the one still pending.
    constexpr ms kNone = ms::max();
    const RedrawPacer::Clock::time_point t0{};
    RedrawPacer pacer;
    Paced out;
    ms due = kNone;
    std::size_t undrawn = 0;
    // A redraw due at or before until runs at its due time and covers the changes with an index
    // below next, which all came earlier.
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
            // A nullopt leaves due alone: the change joins the redraw already pending.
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
    // At 1000 changes a second, the changes from 1 to 1999 ms are gathered into redraws 100 ms
    // apart, at 0 through 2000 ms.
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
        // However fast the changes come, none waits more than one gap for its redraw.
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
    // With nothing drawn yet, the first change is drawn at once, and one a millisecond later waits
    // for that same redraw.
    EXPECT_EQ(pacer.request(t0), RedrawPacer::Clock::duration::zero());
    EXPECT_EQ(pacer.request(t0 + 1ms), std::nullopt); // goes with the due redraw
    pacer.skipped();
    // skipped() leaves nothing due and starts no gap, so the change at 2 ms is again drawn at
    // once.
    EXPECT_FALSE(pacer.due());
    EXPECT_EQ(pacer.request(t0 + 2ms), RedrawPacer::Clock::duration::zero());
    pacer.drawn(t0 + 2ms);
    // A real draw at 2 ms does start a gap: a change at 32 ms waits 70 ms, until 102 ms.
    EXPECT_EQ(pacer.request(t0 + 32ms),
              std::chrono::duration_cast<RedrawPacer::Clock::duration>(70ms));
}
