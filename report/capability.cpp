/*
 * Computes short-term and long-term capability of a spool's widths. withinSigma estimates sigma
 * from the mean moving range. capability turns a sigma into spread and centred indices against the
 * limits. expectedPpm turns a mean and standard deviation into the share expected outside the
 * limits, using the two normal tail functions.
 */
#include "report/capability.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orv::report {

std::optional<double> withinSigma(std::span<const double> widths) {
    if (widths.size() < 2) {
        return std::nullopt;
    }
    // In extended precision, as the spool's other sums: a day has 260000 widths.
    long double ranges = 0.0L;
    for (std::size_t i = 1; i < widths.size(); ++i) {
        ranges += std::fabs(static_cast<long double>(widths[i]) - widths[i - 1]);
    }
    const auto meanRange =
        static_cast<double>(ranges / static_cast<long double>(widths.size() - 1));
    // A run of equal widths gives no spread to estimate, and returning none keeps capability and
    // its callers from dividing by zero.
    if (meanRange == 0.0) {
        return std::nullopt;
    }
    return meanRange / kD2;
}

CapabilityIndices capability(double mean, std::optional<double> sigma, double tolerance,
                             double lower, double upper) {
    if (!sigma || *sigma == 0.0) {
        return {};
    }
    // With tolerance 0.05, limits 1.70 and 1.80, sigma 0.01 and mean 1.755: spread = 0.1 / 0.06 =
    // 1.67, and centred = min(0.045, 0.055) / 0.03 = 1.5.
    return {(2.0 * tolerance) / (6.0 * *sigma),
            std::min(upper - mean, mean - lower) / (3.0 * *sigma)};
}

double normalCdf(double z) {
    return 0.5 * std::erfc(-z / std::numbers::sqrt2);
}

double normalTail(double z) {
    return 0.5 * std::erfc(z / std::numbers::sqrt2);
}

std::optional<double> expectedPpm(double mean, std::optional<double> sd, double lower,
                                  double upper) {
    if (!sd || *sd == 0.0) {
        return std::nullopt;
    }
    return 1e6 * (normalCdf((lower - mean) / *sd) + normalTail((upper - mean) / *sd));
}

} // namespace orv::report
