/*
 * Finds how many decimals the shortest decimal text of a double needs. DecimalUnits keeps the
 * largest such count over every value it covers and scales values into whole int64 units, so sums
 * and differences are done on integers and divided back once. Cover every value before calling
 * units, value or difference. One value with too many decimals or too large a magnitude switches
 * the object to plain doubles.
 */
#include "report/decimals.h"

#include <array>
#include <cmath>

namespace orv::report {
namespace {

constexpr std::array<double, kMaxDecimals + 1> kScales = {1.0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
// Units beyond this are not all whole doubles.
constexpr double kLargestUnits = 9007199254740992.0; // 2^53

} // namespace

std::optional<int> decimalsOf(double value) noexcept {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    // For 3167.3, d = 0 gives 3167, which does not read back as the value; d = 1 gives 31673 / 10
    // == 3167.3, so the result is 1.
    for (int d = 0; d <= kMaxDecimals; ++d) {
        const double scaled = std::round(value * kScales[static_cast<std::size_t>(d)]);
        // Past 2^53 not every integer is a double, so the scaled value could not be counted
        // exactly; none here makes cover give up on units.
        if (std::fabs(scaled) >= kLargestUnits) {
            return std::nullopt;
        }
        // Division rounds correctly: this is the double of the text with d decimals.
        if (scaled / kScales[static_cast<std::size_t>(d)] == value) {
            return d;
        }
    }
    return std::nullopt;
}

void DecimalUnits::cover(double value) noexcept {
    // Once reset by a value that does not fit, nothing shown sets decimals_ again, so the object
    // stays with plain doubles.
    if (!decimals_) {
        return;
    }
    const std::optional<int> d = decimalsOf(value);
    if (!d) {
        decimals_.reset();
        scale_ = 1.0;
    } else if (*d > *decimals_) {
        decimals_ = d;
        scale_ = kScales[static_cast<std::size_t>(*d)];
    }
}

std::int64_t DecimalUnits::units(double value) const noexcept {
    return static_cast<std::int64_t>(std::llround(value * scale_));
}

double DecimalUnits::value(std::int64_t units) const noexcept {
    return static_cast<double>(units) / scale_;
}

double DecimalUnits::difference(double a, double b) const noexcept {
    if (!decimals_) {
        return a - b;
    }
    return value(units(a) - units(b));
}

double decimalSum(double a, double b) noexcept {
    DecimalUnits units;
    units.cover(a);
    units.cover(b);
    return units.exact() ? units.value(units.units(a) + units.units(b)) : a + b;
}

} // namespace orv::report
