#pragma once
// Windows-1252, the 8-bit code of the serial line and the audit file.
// The five bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// map to the control characters of the same number; a character the code page
// lacks is encoded as "?".

#include <QByteArray>
#include <QString>

namespace orv {

// The byte that stands for `c` in the code page, or -1 when the code page lacks it.
[[nodiscard]] int cp1252HighByte(char16_t c) noexcept;
[[nodiscard]] inline int cp1252Byte(char16_t c) noexcept {
    return c < 0x80 || (c >= 0xA0 && c <= 0xFF) ? static_cast<int>(c) : cp1252HighByte(c);
}

[[nodiscard]] QString fromCp1252(const char* bytes, qsizetype size);
[[nodiscard]] inline QString fromCp1252(const QByteArray& bytes) {
    return fromCp1252(bytes.constData(), bytes.size());
}
[[nodiscard]] QByteArray toCp1252(const QString& text);
// Appends the encoding of `text` to `out` (no allocation when `out` has room).
void appendCp1252(const QString& text, QByteArray& out);

} // namespace orv
