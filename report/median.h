#pragma once
// The median of a set of figures, the one rule the report's speeds and spectrum use.

#include <optional>
#include <vector>

namespace orv::report {

// The median of `values`, which it reorders (the mean of the middle two for an even
// count); none when empty.
[[nodiscard]] std::optional<double> median(std::vector<double>& values);

} // namespace orv::report
