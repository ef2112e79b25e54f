/*
 * Tests the text-to-number conversions: textToReal and textToExtended for decimal reals,
 * textToInteger for 32-bit integers in decimal or hex, the rounding helpers roundHalfEven and
 * roundToDouble, and shortestText for printing. Accepted forms are checked value by value through
 * parameterised tables, and refused forms by the error type thrown: ConversionError for malformed
 * text, OverflowError when a real leaves the double range and InvalidOpError when rounding leaves
 * the 64-bit integer range.
 */
#include "base/errors.h"
#include "telemetry/numbers.h"

#include "printable.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>

using orv::textToInteger;
using orv::textToReal;

namespace {

// Values are compared exactly, so value must be the double nearest to text.
struct RealCase {
    const char* text;
    double value;
};

void PrintTo(const RealCase& c, std::ostream* os) {
    *os << printable(QString::fromLatin1(c.text));
}

class RealTextAccepted : public testing::TestWithParam<RealCase> {};

TEST_P(RealTextAccepted, ReadsTheValue) {
    const RealCase& c = GetParam();
    EXPECT_EQ(textToReal(QString::fromLatin1(c.text)), c.value) << c.text;
}

// Signs, surrounding spaces, a missing integer or fraction part and an empty exponent are all
// accepted, and a lone "." or "-." reads as zero.
INSTANTIATE_TEST_SUITE_P(
    Forms, RealTextAccepted,
    testing::Values(RealCase{"1.75", 1.75}, RealCase{"1234.5", 1234.5}, RealCase{"5.", 5.0},
                    RealCase{".5", 0.5}, RealCase{".", 0.0}, RealCase{"-.", 0.0},
                    RealCase{"  +2.5  ", 2.5}, RealCase{"-1", -1.0}, RealCase{"1e3", 1000.0},
                    RealCase{"1E3", 1000.0}, RealCase{"2.5e-1", 0.25}, RealCase{"1e+2", 100.0},
                    // no exponent digits: the exponent is 0
                    RealCase{"7e", 7.0}, RealCase{"7e-", 7.0}, RealCase{".e5", 0.0},
                    // leading zeros in the exponent are read without end
                    RealCase{"1e00000000000000002", 100.0}, RealCase{"0.1", 0.1},
                    RealCase{"0.30000000000000004", 0.30000000000000004},
                    RealCase{"00012.50", 12.5},
                    // more digits than a 64-bit integer holds
                    RealCase{"123456789012345678901234567890", 1.2345678901234568e29},
                    RealCase{"1.7976931348623157e308", DBL_MAX},
                    RealCase{"1e-320", 1e-320}, // a denormal, silently
                    RealCase{"1e-400", 0.0},    // too small: 0, silently
                    RealCase{"1e-499", 0.0},
                    RealCase{"1e-500", 0.0}, // the exponent reaches 500 and stops
                    RealCase{"0e499", 0.0}, RealCase{"0e500", 0.0}));

class RealTextRefused : public testing::TestWithParam<const char*> {};

TEST_P(RealTextRefused, IsAConversionError) {
    EXPECT_THROW((void)textToReal(QString::fromLatin1(GetParam())), orv::ConversionError)
        << GetParam();
}

// Refused: an exponent with no mantissa, comma separators, inner spaces, hex prefixes, INF and NAN
// in either case, tabs and line ends around the digits, doubled signs, a fractional exponent,
// trailing units, and four-digit exponents such as 5000 even after a 0 or a minus sign.
INSTANTIATE_TEST_SUITE_P(Forms, RealTextRefused,
                         testing::Values("", " ", "-", "+", "e5", "1,5", "1.5.2", "1 000", "0x10",
                                         "$10", "INF", "inf", "NAN", "nan", "1e5000", "1e-5000",
                                         "0e5000", "1e500 0", "\t1", "1\t", "1\r\n", "--1", "+-1",
                                         "1e3.5", "1.75mm", "1e+-3"));

TEST(RealText, BeyondTheDoubleRangeIsAnOverflowError) {
    // Each text lies above DBL_MAX, about 1.797e308: 999e306 is 9.99e308 and 0.0000001e316 is
    // 1e309. The range is therefore judged on the combined value, not on the exponent alone.
    for (const char* text : {"1e400", "1e500", "-1e400", "1.8e308", "999e306", "0.0000001e316"}) {
        EXPECT_THROW((void)textToReal(QString::fromLatin1(text)), orv::OverflowError) << text;
    }
}

TEST(RealText, DigitsAndPowerAreCombinedInExtendedPrecisionThenRounded) {
    // The extended value is kept before it is rounded: 0.1 has more bits there.
    EXPECT_EQ(orv::textToExtended(QStringLiteral("1.75")), 1.75L);
    EXPECT_EQ(orv::textToExtended(QStringLiteral("0.1")), 0.1L);
    // 0.1 stored as a double and then widened differs from 0.1L, which shows that the extended
    // result is not a widened double. This check needs a long double wider than double.
    EXPECT_NE(static_cast<long double>(0.1), 0.1L);
    // 1e400 fits the extended range, so textToExtended returns it where textToReal throws
    // OverflowError.
    EXPECT_EQ(orv::textToExtended(QStringLiteral("1e400")), 1e400L);
}

TEST(RealText, IgnoresTheCLocale) {
    // Passing nullptr only queries the current locale; the name is copied because the next
    // setlocale call may overwrite the returned string.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old != nullptr ? old : "C";
    // Any locale with a comma separator will do; the test holds without one too.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
        std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    }
    // A value with more digits than a 64-bit integer holds, read under a comma-decimal locale,
    // still takes the dot as the decimal separator and gives the same double.
    EXPECT_EQ(textToReal(QStringLiteral("123456789012345678901.5")), 123456789012345678901.5);
    EXPECT_THROW((void)textToReal(QStringLiteral("1,5")), orv::ConversionError);
    // EXPECT_* does not abort the test, so this restore runs even when a check above fails.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

struct IntegerCase {
    const char* text;
    std::int32_t value;
};

void PrintTo(const IntegerCase& c, std::ostream* os) {
    *os << printable(QString::fromLatin1(c.text));
}

class IntegerTextAccepted : public testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerTextAccepted, ReadsTheValue) {
    EXPECT_EQ(textToInteger(QString::fromLatin1(GetParam().text)), GetParam().value)
        << GetParam().text;
}

// Hex is written with $, x, X or 0x, and its digits are taken as a 32-bit pattern. So $FFFFFFFF is
// -1 and $80000000 is INT32_MIN, and a minus negates the pattern, making -$FFFFFFFF equal to 1.
INSTANTIATE_TEST_SUITE_P(
    Forms, IntegerTextAccepted,
    testing::Values(IntegerCase{"0", 0}, IntegerCase{"600000", 600000}, IntegerCase{"  -42", -42},
                    IntegerCase{"+7", 7}, IntegerCase{"2147483647", 2147483647},
                    IntegerCase{"-2147483648", INT32_MIN}, IntegerCase{"0000000000000000012", 12},
                    IntegerCase{"$10", 16}, IntegerCase{"x1f", 31}, IntegerCase{"X1F", 31},
                    IntegerCase{"0x10", 16}, IntegerCase{"0XaB", 171}, IntegerCase{"$FFFFFFFF", -1},
                    IntegerCase{"$80000000", INT32_MIN}, IntegerCase{"-$FFFFFFFF", 1},
                    IntegerCase{"-$10", -16}, IntegerCase{"-$80000000", INT32_MIN},
                    // leading zeros are not significant digits
                    IntegerCase{"$000000000001", 1}, IntegerCase{"$7FFFFFFF", INT32_MAX}));

// Decimal text outside INT32_MIN..INT32_MAX is refused. So are nine significant hex digits
// ($100000000), a prefix with no digits, any inner or outer space and a trailing letter.
TEST(IntegerText, RefusesOtherForms) {
    for (const char* text :
         {"",   " ",    "-",    "+",   "2147483648", "-2147483649", "99999999999999999999",
          "1 ", "1.0",  "1e3",  "$",   "x",          "0x",          "$100000000",
          "$G", "0x1g", "1x10", "$ 1", "- 1",        "\t1",         "--1",
          "12a"}) {
        EXPECT_THROW((void)textToInteger(QString::fromLatin1(text)), orv::ConversionError) << text;
    }
}

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
    const std::pair<long double, std::int64_t> cases[] = {
        {0.5L, 0},   {1.5L, 2},   {2.5L, 2},  {3.5L, 4},  {-0.5L, 0},
        {-1.5L, -2}, {-2.5L, -2}, {0.49L, 0}, {0.51L, 1}, {-0.51L, -1},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(orv::roundHalfEven(value), expected) << static_cast<double>(value);
    }
    // With a 64-bit long double significand these inputs are exact. -2^62-0.5 is a tie that goes
    // to -2^62, and 2^63-1.5 goes to the even 2^63-2, which is INT64_MAX - 1.
    EXPECT_EQ(orv::roundHalfEven(-0x1p62L - 0.5L), -0x1p62);
    EXPECT_EQ(orv::roundHalfEven(0x1p63L - 1.5L), INT64_MAX - 1);
    // 2^63-0.5 would round to 2^63, one past INT64_MAX, so it throws; -2^63 throws as well,
    // although it equals INT64_MIN.
    EXPECT_THROW((void)orv::roundHalfEven(0x1p63L - 0.5L), orv::InvalidOpError);
    EXPECT_THROW((void)orv::roundHalfEven(1e30L), orv::InvalidOpError);
    EXPECT_THROW((void)orv::roundHalfEven(-0x1p63L), orv::InvalidOpError);
}

TEST(RoundToDouble, OverflowsOnlyWhereTheRoundedValueLeavesTheRange) {
    const long double max = DBL_MAX;
    EXPECT_EQ(orv::roundToDouble(max), DBL_MAX);
    // Just below half a last place above DBL_MAX still rounds down to it.
    EXPECT_EQ(orv::roundToDouble(max + std::ldexp(1.0L, 970) - std::ldexp(1.0L, 960)), DBL_MAX);
    EXPECT_THROW((void)orv::roundToDouble(max + std::ldexp(1.0L, 970)), orv::OverflowError);
    EXPECT_THROW((void)orv::roundToDouble(-max * 2), orv::OverflowError);
    // A value far below the smallest denormal rounds to 0 without an error.
    EXPECT_EQ(orv::roundToDouble(1e-4000L), 0.0);
}

TEST(ShortestText, ReadsBackToTheSameDouble) {
    EXPECT_EQ(orv::shortestText(1234.5), QStringLiteral("1234.5"));
    EXPECT_EQ(orv::shortestText(0.1), QStringLiteral("0.1"));
    EXPECT_EQ(orv::shortestText(25.0), QStringLiteral("25"));
    EXPECT_EQ(orv::shortestText(-1.0), QStringLiteral("-1"));
    // Values with many digits, a denormal, DBL_MAX and 1/3 must each read back through textToReal
    // to the very same double.
    for (const double v : {94.36734693877551, 105.79591836734694, 1e-320, DBL_MAX, 1.0 / 3}) {
        EXPECT_EQ(textToReal(orv::shortestText(v)), v);
    }
}

} // namespace
