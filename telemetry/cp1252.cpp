/*
 * Converts between Windows-1252 bytes and UTF-16 text, with the 32-entry kHigh table used in both
 * directions. Decoding turns each byte into one character, taking 0x80..0x9F from the table and
 * every other byte by its own value. Encoding passes each UTF-16 unit through cp1252Byte, whose
 * high-range case scans the same table.
 */
#include "telemetry/cp1252.h"

#include <array>

namespace orv {
namespace {

// 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

char encodeOne(char16_t c) {
    const int b = cp1252Byte(c);
    return b < 0 ? '?' : static_cast<char>(b);
}

} // namespace

// A linear scan over the 32 entries: the entry at index i stands for byte 0x80 + i, so the first
// entry gives 0x80 and the last gives 0x9F.
int cp1252HighByte(char16_t c) noexcept {
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == c) {
            return static_cast<int>(0x80 + i);
        }
    }
    return -1;
}

QString fromCp1252(const char* bytes, qsizetype size) {
    // Each byte gives exactly one character, so the result has `size` characters and every slot is
    // written below.
    QString out(size, Qt::Uninitialized);
    QChar* dst = out.data();
    for (qsizetype i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        dst[i] = (b >= 0x80 && b < 0xA0) ? QChar(kHigh[b - 0x80]) : QChar(b);
    }
    return out;
}

void appendCp1252(const QString& text, QByteArray& out) {
    const qsizetype start = out.size();
    // Each UTF-16 unit yields at most one byte, so text.size() is an upper bound. A surrogate pair
    // uses two units for one byte, so the final resize trims the rest: "a" plus one pair reserves
    // 3 bytes and keeps 2.
    out.resize(start + text.size());
    char* dst = out.data() + start;
    const QChar* src = text.constData();
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = src[i].unicode();
        // A surrogate pair is one character the code page lacks: one "?".
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
            QChar::isLowSurrogate(src[i + 1].unicode())) {
            ++i;
        }
        // For a pair, c is the high surrogate and its low half was skipped above, so a single byte
        // stands for both.
        dst[n++] = encodeOne(c);
    }
    out.resize(start + n);
}

QByteArray toCp1252(const QString& text) {
    QByteArray out;
    appendCp1252(text, out);
    return out;
}

} // namespace orv
