/*
 * Keeps the shown span inside the whole span: setWhole resets both, and show is where every
 * requested part is clamped, zoomAt and panBy only building parts for it.
 */
#include "review/lengthview.h"

#include <algorithm>
#include <cmath>

namespace orv::review {

void LengthView::setWhole(LengthSpan whole) {
    // A short whole such as 10 to 10.4 (middle 10.2) becomes 9.7 to 10.7.
    if (!(whole.span() >= kNarrowest)) {
        const double middle = whole.lo + whole.span() / 2.0;
        whole = {middle - kNarrowest / 2.0, middle + kNarrowest / 2.0};
    }
    whole_ = whole;
    shown_ = whole;
}

void LengthView::show(LengthSpan part) {
    const double width = std::clamp(part.span(), kNarrowest, whole_.span());
    if (width >= whole_.span()) {
        shown_ = whole_;
        return;
    }
    double lo = part.lo;
    if (!(part.span() >= kNarrowest)) {
        lo = part.lo + part.span() / 2.0 - width / 2.0; // widened around its middle
    }
    // The upper bound keeps the right edge inside: whole 0 to 100 and part 95 to 105 give 90 to
    // 100.
    lo = std::clamp(lo, whole_.lo, whole_.hi - width);
    shown_ = {lo, lo + width};
}

void LengthView::zoomAt(double anchor, double factor) {
    if (!(factor > 0.0) || !std::isfinite(factor)) {
        return;
    }
    const double width = std::clamp(shown_.span() * factor, kNarrowest, whole_.span());
    // The anchor keeps its share of the way across the axis.
    const double at = std::clamp(anchor, shown_.lo, shown_.hi);
    // Shown 0 to 100, anchor 25, factor 0.5: width 50, share 0.25, lo 12.5, so 25 stays a quarter
    // across.
    const double share = (at - shown_.lo) / shown_.span();
    const double lo = at - share * width;
    show({lo, lo + width});
}

double LengthView::notchFactor(double notches) {
    return std::pow(kNotchZoom, notches);
}

void LengthView::panBy(double mm) {
    if (!std::isfinite(mm)) {
        return;
    }
    show({shown_.lo + mm, shown_.hi + mm});
}

} // namespace orv::review
