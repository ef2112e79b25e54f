// What part of a spool's length the review chart shows as the wheel zooms and a drag pans.

#include "review/lengthview.h"

#include <gtest/gtest.h>

namespace orv::review {
namespace {

LengthView viewOf(LengthSpan whole, LengthSpan shown) {
    LengthView view;
    view.setWhole(whole);
    view.show(shown);
    return view;
}

TEST(LengthView, ZoomKeepsTheLengthUnderThePointerWhereItIs) {
    LengthView view = viewOf({0, 1000}, {0, 1000});
    view.zoomAt(250, 0.5);
    EXPECT_EQ(view.shown(), (LengthSpan{125, 625})); // 250 stays a quarter of the way across
    view.zoomAt(500, 0.5);
    EXPECT_EQ(view.shown(), (LengthSpan{312.5, 562.5})); // and 500 three quarters
    view.zoomAt(400, 1e-9);
    EXPECT_DOUBLE_EQ(view.shown().span(), LengthView::kNarrowest);
    view.zoomAt(400, 1e9);
    EXPECT_EQ(view.shown(), (LengthSpan{0, 1000})); // never beyond the whole
    EXPECT_DOUBLE_EQ(LengthView::notchFactor(1), 0.8);
    EXPECT_DOUBLE_EQ(LengthView::notchFactor(-1), 1.25);
}

TEST(LengthView, ZoomingOutAtAnEndMovesBackInside) {
    LengthView view = viewOf({0, 1000}, {0, 100});
    view.zoomAt(50, 2);
    EXPECT_EQ(view.shown(), (LengthSpan{0, 200}));
    view = viewOf({0, 1000}, {900, 1000});
    view.zoomAt(950, 2);
    EXPECT_EQ(view.shown(), (LengthSpan{800, 1000}));
}

TEST(LengthView, PanStopsAtTheEndsOfTheSpool) {
    struct Case {
        double by;
        LengthSpan shown;
    };
    const Case cases[] = {{50, {150, 250}}, {-500, {0, 100}}, {1e9, {900, 1000}}, {0, {100, 200}}};
    for (const Case& c : cases) {
        LengthView view = viewOf({0, 1000}, {100, 200});
        view.panBy(c.by);
        EXPECT_EQ(view.shown(), c.shown) << "by " << c.by;
    }
}

TEST(LengthView, ASpoolOfOneLengthIsShownAroundIt) {
    LengthView view;
    view.setWhole({8, 8});
    EXPECT_EQ(view.shown(), (LengthSpan{7.5, 8.5}));
    view.zoomAt(8, 0.5);
    EXPECT_EQ(view.shown(), (LengthSpan{7.5, 8.5}));
}

} // namespace
} // namespace orv::review
