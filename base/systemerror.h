#pragma once
// The system's own text for an error code of its calls: strerror for an errno on
// POSIX systems, FormatMessageW for a GetLastError() code on Windows. Without a
// trailing full stop or line break, so that it can stand inside a sentence.

#include <QString>

namespace orv {

[[nodiscard]] QString systemErrorText(int code);

} // namespace orv
