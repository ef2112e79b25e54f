#pragma once
// The part of a spool's length the review chart shows: the whole spool at first,
// then what the wheel zooms and a drag pans. The shown part never leaves the
// spool's length and is never narrower than kNarrowest.

#include "review/reviewrun.h"

namespace orv::review {

class LengthView {
public:
    // The narrowest part shown, in mm. A spool shorter than this (one length, say)
    // is shown this wide around its middle.
    static constexpr double kNarrowest = 1.0;
    // One notch of the wheel shows this share of the width shown before.
    static constexpr double kNotchZoom = 0.8;

    // Shows all of `whole`.
    void setWhole(LengthSpan whole);
    [[nodiscard]] LengthSpan whole() const noexcept { return whole_; }
    [[nodiscard]] LengthSpan shown() const noexcept { return shown_; }

    // Shows `factor` times the width shown so far (below 1 zooms in) with the length
    // `anchor` staying where it is on the axis; when the new part would leave the
    // whole, it moves back inside.
    void zoomAt(double anchor, double factor);
    // The factor of `notches` turns of the wheel (positive zooms in).
    [[nodiscard]] static double notchFactor(double notches);
    // Moves the shown part by `mm` (positive shows greater lengths), up to the
    // ends of the whole.
    void panBy(double mm);
    // Shows `part`, moved and narrowed as needed to fit in the whole and widened
    // to kNarrowest.
    void show(LengthSpan part);

private:
    LengthSpan whole_{0.0, kNarrowest};
    LengthSpan shown_{0.0, kNarrowest};
};

} // namespace orv::review
