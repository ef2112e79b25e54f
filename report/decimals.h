#pragma once
// Numbers that came as decimal texts with few decimals ("3167.3", "0.05"). Their
// doubles are not exact, so sums and differences of them carry noise
// (3167.3 - 10.1 gives 3157.2000000000003); counted in whole units of the texts'
// last decimal they come out as the texts would add up.

#include <cstdint>
#include <optional>

namespace orv::report {

// Texts with more decimals than this are taken as doubles.
inline constexpr int kMaxDecimals = 6;

// The fewest decimals of a text that reads back as `value`; none beyond kMaxDecimals.
[[nodiscard]] std::optional<int> decimalsOf(double value) noexcept;

// Whole units of the last decimal of every value it has covered.
class DecimalUnits {
public:
    // Takes in `value`'s decimals; after a value with more than kMaxDecimals the
    // units are plain doubles.
    void cover(double value) noexcept;
    [[nodiscard]] std::int64_t units(double value) const noexcept;
    [[nodiscard]] double value(std::int64_t units) const noexcept;
    // a - b, as the texts of a and b give it when both were covered.
    [[nodiscard]] double difference(double a, double b) const noexcept;
    [[nodiscard]] bool exact() const noexcept { return decimals_.has_value(); }

private:
    std::optional<int> decimals_ = 0;
    double scale_ = 1.0;
};

// a + b as their texts add up: 2.85 + -0.05 gives the double of 2.8, not 2.8000000000000003.
[[nodiscard]] double decimalSum(double a, double b) noexcept;

} // namespace orv::report
