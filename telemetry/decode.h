#pragma once
// The fields of a status reply: which key fills which reading field and which
// measurement series, and the rules that turn values into readings.

#include "telemetry/readings.h"
#include "telemetry/series.h"

#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>

namespace orv {

enum class Decoding {
    Time,  // two integers in milliseconds, shown as hours and minutes
    Real,  // a real number, shown, then appended to a series
    Shown, // shown only
};

struct FieldSpec {
    QStringView key; // compared exactly and case-sensitively
    Reading reading;
    Decoding decoding;
    MeasurementSeries MeasurementSet::*series; // null for "D", "W" and "T0"
};

// The ten fields in table order (the order of the Reading enum).
[[nodiscard]] const std::array<FieldSpec, kReadingCount>& fieldTable() noexcept;
// The entry whose key is `key`, or null.
[[nodiscard]] const FieldSpec* findField(QStringView key) noexcept;

// Pi to extended precision.
inline constexpr long double kPi = 3.141592653589793238462643383279502884L;

// The cross-section of a filament of width x as a percentage of that of width
// y, in extended precision, rounded to a double. ZeroDivideError when y is 0,
// InvalidOpError when x is 0 as well, OverflowError beyond the double range.
[[nodiscard]] double fluctuationPercent(double x, double y);

// "h:m / h:m" from elapsed and remaining milliseconds: each turned into whole
// minutes (a half going to the even neighbour), then hours and minutes that
// truncate toward zero ("0:-1" for -60000 ms).
[[nodiscard]] QString durationText(std::int32_t elapsedMs, std::int32_t remainingMs);

} // namespace orv
