/*
 * Parses number texts by hand so that only "." is ever a decimal separator. textToExtended
 * collects the significant digits and a decimal scale, then combines them with one rounding when
 * both are exact, or else passes "digits e scale" to strtold_l under a private C locale.
 * roundToDouble rejects NaN and overflow, and textToReal chains the two. textToInteger has
 * separate decimal and hexadecimal paths; roundHalfEven and shortestText stand on their own.
 */
#include "telemetry/numbers.h"

#include "base/errors.h"

#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace orv {
namespace {

bool isDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

[[noreturn]] void notReal(QStringView text) {
    throw ConversionError(QStringLiteral("\"%1\" is not a valid real number").arg(text));
}

[[noreturn]] void notInteger(QStringView text) {
    throw ConversionError(QStringLiteral("\"%1\" is not a valid integer").arg(text));
}

// Powers of ten that a long double holds exactly (5^27 < 2^64).
constexpr int kExactPowers = 27;
// Builds 10^0..10^27 at compile time by repeated multiplication. Each product is exact, so
// kPowers[k] is exactly 10^k.
constexpr std::array<long double, kExactPowers + 1> makePowers() {
    std::array<long double, kExactPowers + 1> p{};
    long double v = 1.0L;
    for (int i = 0; i <= kExactPowers; ++i) {
        p[i] = v;
        v *= 10.0L;
    }
    return p;
}
constexpr auto kPowers = makePowers();

// A "C" locale of our own, so that a program that set the user's locale still
// reads "." as the decimal separator.
locale_t cLocale() {
    // Created once on the first call and shared by every later call.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", nullptr);
    return loc;
}

// The smallest magnitude that rounds to infinity as a double: DBL_MAX plus half
// of its last place.
const long double kDoubleLimit = std::ldexp(2.0L - std::ldexp(1.0L, -53), 1023);

// Leading spaces and an optional sign; returns whether the sign is "-".
bool skipSpacesAndSign(QStringView text, qsizetype& i) {
    // Only the space character is skipped, not tabs or other whitespace.
    while (i < text.size() && text[i] == u' ') {
        ++i;
    }
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        // Steps past the sign and reports true only for '-'.
        return text[i++] == u'-';
    }
    return false;
}

} // namespace

long double textToExtended(QStringView text) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    const bool negative = skipSpacesAndSign(text, i);

    // Significant digits (leading zeros dropped) and the power of ten they are
    // scaled by.
    std::string digits;
    // The power of ten applied to the digits; each fraction digit lowers it by one. For example,
    // "012.50" gives digits "1250" and scale -2.
    std::int64_t scale = 0;
    // Set by any digit or by the '.', so a lone "." is accepted as 0 while "E5" is refused.
    bool mantissa = false;
    for (; i < n && isDigit(text[i]); ++i) {
        mantissa = true;
        // Leading zeros are dropped but still move the scale in the fraction: "0.005" gives digits
        // "5" and scale -3.
        if (!digits.empty() || text[i] != u'0') {
            digits.push_back(static_cast<char>(text[i].unicode()));
        }
    }
    if (i < n && text[i] == u'.') {
        mantissa = true;
        for (++i; i < n && isDigit(text[i]); ++i) {
            if (!digits.empty() || text[i] != u'0') {
                digits.push_back(static_cast<char>(text[i].unicode()));
            }
            --scale;
        }
    }
    if (!mantissa) {
        notReal(text);
    }

    if (i < n && (text[i] == u'E' || text[i] == u'e')) {
        ++i;
        bool expNegative = false;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) {
            expNegative = text[i] == u'-';
            ++i;
        }
        int exponent = 0;
        // Stopping at 500 keeps exponent from overflowing. In "1e5000" the fourth digit stays
        // unread, so i != n refuses the text.
        while (i < n && isDigit(text[i]) && exponent < 500) {
            exponent = exponent * 10 + (text[i].unicode() - u'0');
            ++i;
        }
        // A further exponent digit is left unread and refused below.
        scale += expNegative ? -exponent : exponent;
    }
    while (i < n && text[i] == u' ') {
        ++i;
    }
    if (i != n) {
        notReal(text);
    }

    // Trailing zeros move into the scale, so "1000" becomes "1" with scale 3, and "012.50" ends as
    // "125" with scale -1, which is 12.5.
    while (!digits.empty() && digits.back() == '0') {
        digits.pop_back();
        ++scale;
    }
    long double value = 0.0L;
    // With no significant digits the result is 0; the sign is applied at the end, so "-0" yields
    // negative zero.
    if (digits.empty()) {
        value = 0.0L;
    } else if (digits.size() <= 19 && scale >= -kExactPowers && scale <= kExactPowers) {
        // The digits and the power of ten are both exact: one rounding.
        std::uint64_t m = 0;
        // Up to 19 digits stay below 10^19, which is under 2^64, so m cannot wrap.
        for (const char c : digits) {
            m = m * 10 + static_cast<std::uint64_t>(c - '0');
        }
        const auto mant = static_cast<long double>(m);
        // Both operands are exact, so the single multiply or divide is the only rounding.
        value = scale >= 0 ? mant * kPowers[static_cast<std::size_t>(scale)]
                           : mant / kPowers[static_cast<std::size_t>(-scale)];
    } else {
        // Builds text such as "125e-40" and lets strtold_l, under the private C locale, do the
        // rounding.
        digits += 'e';
        digits += std::to_string(scale);
        value = strtold_l(digits.c_str(), nullptr, cLocale());
    }
    return negative ? -value : value;
}

double textToReal(QStringView text) {
    return roundToDouble(textToExtended(text));
}

double roundToDouble(long double value) {
    // Checked first, since every comparison with a NaN is false and it would pass the range test.
    if (std::isnan(value)) {
        throw InvalidOpError(QStringLiteral("Invalid floating point operation"));
    }
    // At or beyond DBL_MAX plus half its last place the conversion would round to infinity.
    // Infinite inputs are refused here as well.
    if (std::fabs(value) >= kDoubleLimit) {
        throw OverflowError(QStringLiteral("Floating point overflow"));
    }
    return static_cast<double>(value);
}

std::int32_t textToInteger(QStringView text) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    const bool negative = skipSpacesAndSign(text, i);
    bool hex = false;
    // Accepts "$1F", "x1F" and "0x1F". A lone "0" fails the i + 1 < n test and goes to the decimal
    // path.
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }

    if (hex) {
        std::uint32_t value = 0;
        int significant = 0;
        const qsizetype start = i;
        for (; i < n; ++i) {
            const char16_t c = text[i].unicode();
            int d = 0;
            if (c >= u'0' && c <= u'9') {
                d = c - u'0';
            } else if (c >= u'A' && c <= u'F') {
                d = c - u'A' + 10;
            } else if (c >= u'a' && c <= u'f') {
                d = c - u'a' + 10;
            } else {
                break;
            }
            // Leading zeros do not count toward the eight-digit limit, so "$000000001" is
            // accepted.
            if (significant > 0 || d != 0) {
                if (++significant > 8) {
                    notInteger(text);
                }
            }
            // With at most eight significant digits, the shift never drops a set bit.
            value = (value << 4) | static_cast<std::uint32_t>(d);
        }
        // Refuses a text with no digits (a lone "$") and one with anything after the digits.
        if (i == start || i != n) {
            notInteger(text);
        }
        // Two's complement: "$FFFFFFFF" is -1, and the sign negates that.
        const std::uint32_t bits = negative ? 0u - value : value;
        // "-$1" gives 0 - 1, that is 0xFFFFFFFF, which is -1; "$80000000" gives INT32_MIN.
        return static_cast<std::int32_t>(bits);
    }

    std::int64_t value = 0;
    const qsizetype start = i;
    for (; i < n && isDigit(text[i]); ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        // The bound admits 2147483648 so that "-2147483648" parses; the positive case is refused
        // after the sign is applied.
        if (value > 2147483648LL) {
            notInteger(text);
        }
    }
    if (i == start || i != n) {
        notInteger(text);
    }
    if (negative) {
        value = -value;
    }
    if (value > 2147483647LL) {
        notInteger(text);
    }
    return static_cast<std::int32_t>(value);
}

std::int64_t roundHalfEven(long double value) {
    // Written as a negated range test so that NaN fails it too.
    if (!(value > -0x1p63L && value < 0x1p63L)) {
        throw InvalidOpError(QStringLiteral("Invalid floating point operation"));
    }
    auto r = static_cast<std::int64_t>(value);                    // toward zero
    const long double frac = value - static_cast<long double>(r); // exact
    const bool odd = (r & 1) != 0;
    // 2.5 keeps the even r of 2; 3.5 has an odd r of 3 and becomes 4; -2.5 stays at -2.
    if (frac > 0.5L || (frac == 0.5L && odd)) {
        // A value just under 2^63 can truncate to INT64_MAX with a fraction of one half, so ++r
        // would overflow.
        if (r == INT64_MAX) {
            throw InvalidOpError(QStringLiteral("Invalid floating point operation"));
        }
        ++r;
    } else if (frac < -0.5L || (frac == -0.5L && odd)) {
        --r;
    }
    return r;
}

QString shortestText(double value) {
    std::array<char, 32> buf{};
    // to_chars without a format gives the shortest round-trip text, independent of the locale; 32
    // characters hold any double.
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    return QString::fromLatin1(buf.data(), res.ptr - buf.data());
}

} // namespace orv
