#pragma once
// Number texts as the controller sends them and as the program reads them,
// always with "." as the decimal separator and independent of the C locale.
//
// Real text: optional leading spaces, an optional "+" or "-", a mantissa of
// digits with an optional "." and further digits (at least one character: "5.",
// ".5" and a lone "." are numbers), an optional exponent ("E" or "e", an
// optional sign, digits; no digits means 0; digits are read while the exponent
// stays below 500 and a text with further exponent digits is refused), optional
// trailing spaces, nothing else. The digits and the power of ten are combined in
// extended precision (long double) and rounded to a double.
//
// Integer text: optional leading spaces, an optional sign, then decimal digits
// in the 32-bit range, or "$", "x", "X", "0x" or "0X" and one to eight
// significant hexadecimal digits read as a 32-bit two's-complement number that
// the sign negates. Nothing may follow the digits, not even a space.

#include <QString>
#include <QStringView>
#include <cstdint>

namespace orv {

// Throws ConversionError for a text of another form and OverflowError for a
// result beyond the double range; a result too small for a double becomes 0 or
// a denormal number silently.
[[nodiscard]] double textToReal(QStringView text);

// The same reading, kept in extended precision (no overflow check).
[[nodiscard]] long double textToExtended(QStringView text);

// Throws ConversionError for a text of another form or out of range.
[[nodiscard]] std::int32_t textToInteger(QStringView text);

// Rounds an extended value to a double; OverflowError when it lies beyond the
// double range, InvalidOpError for a NaN. Underflow passes silently.
[[nodiscard]] double roundToDouble(long double value);

// Rounds to the nearest integer, a half going to the even neighbour (0.5 gives
// 0, 1.5 and 2.5 give 2). InvalidOpError for a value outside the 64-bit range.
[[nodiscard]] std::int64_t roundHalfEven(long double value);

// The shortest decimal text that reads back as the same double ("1234.5",
// "0.1", "1e+20"), with "." as the decimal separator.
[[nodiscard]] QString shortestText(double value);

} // namespace orv
