#pragma once
// Process capability of a spool's current width against the tolerance limits,
// as quality engineers read it: short-term (within) figures from the moving range
// of consecutive widths, long-term (overall) figures from the sample standard
// deviation.

#include <optional>
#include <span>

namespace orv::report {

// d2 for subgroups of two: the mean moving range of normal values over their sigma.
inline constexpr double kD2 = 1.128;

// Mean of |x[i] - x[i-1]| over consecutive widths, divided by kD2. None with fewer
// than two widths or a mean moving range of 0.
[[nodiscard]] std::optional<double> withinSigma(std::span<const double> widths);

struct CapabilityIndices {
    std::optional<double> spread;  // 2T / (6 sigma)
    std::optional<double> centred; // min(USL - mean, mean - LSL) / (3 sigma)
};

// Against limits `lower` and `upper`, `tolerance` either side of the nominal width.
// Both none where `sigma` is none or 0.
[[nodiscard]] CapabilityIndices capability(double mean, std::optional<double> sigma,
                                           double tolerance, double lower, double upper);

// Parts per million expected outside [lower, upper] of a normal distribution:
// 10^6 x (Phi((lower - mean) / sd) + 1 - Phi((upper - mean) / sd)). None where `sd`
// is none or 0.
[[nodiscard]] std::optional<double> expectedPpm(double mean, std::optional<double> sd, double lower,
                                                double upper);

// The standard normal distribution function.
[[nodiscard]] double normalCdf(double z);
// The same for 1 - Phi(z), without losing digits far out in the tail.
[[nodiscard]] double normalTail(double z);

} // namespace orv::report
