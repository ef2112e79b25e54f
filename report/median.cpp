/*
 * Picks the median by nth_element selection rather than a full sort, reordering the caller's
 * vector.
 */
#include "report/median.h"

#include <algorithm>
#include <cstddef>

namespace orv::report {

std::optional<double> median(std::vector<double>& values) {
    if (values.empty()) {
        return std::nullopt;
    }
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2 == 1) {
        return *middle;
    }
    // Even count: nth_element leaves the lower middle somewhere before middle, so take the largest
    // there.
    const double below = *std::max_element(values.begin(), middle);
    return below + (*middle - below) / 2.0;
}

} // namespace orv::report
