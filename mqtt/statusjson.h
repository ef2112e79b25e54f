#pragma once
// The JSON text of one status message.
//
// One object with, in this order: "seq", "time", then the keys of the values
// the reply carried among elapsed_ms, remaining_ms, length_mm, current_mm,
// average_mm, minimum_mm, maximum_mm, extruder_rpm, puller_mm_s, winder_rpm,
// temperature_c and setpoint_c. A value that is absent leaves its key out.
//
// - Decoded numbers are written in the shortest form that reads back as the
//   same double; a value that is not finite (JSON has no form for it) is left
//   out. The two times are integers.
// - The winder text, and each half of the temperature text split at its first
//   "/" (actual temperature, then setpoint), becomes a number only when it is a
//   plain decimal number; otherwise its key is left out. Blanks (codes 0 to 32)
//   around the "/" belong to the split, not to the numbers; a temperature text
//   without "/" is the actual temperature alone.
// - "time" is the moment the reply was handled, in UTC with milliseconds:
//   "2026-12-13T03:04:05.123Z".

#include "telemetry/statusreading.h"

#include <QDateTime>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <string>

namespace orv {

// A plain decimal number: an optional "+" or "-", one or more digits 0-9, and
// optionally "." followed by one or more digits; nothing else, not even a
// space. Its value, or nothing for any other text and for a value beyond the
// double range.
[[nodiscard]] std::optional<double> plainDecimal(QStringView text);

[[nodiscard]] std::string statusJson(const StatusReading& reading, const QDateTime& handled,
                                     std::uint64_t seq);

} // namespace orv
