#pragma once
// The system's text for an error number, as messages show it: without the
// trailing full stop (or line break) some systems add. The number is an errno on
// POSIX systems and a GetLastError() code on Windows (FormatMessageW's text); one
// file per platform.

#include <QString>

namespace orv {

[[nodiscard]] QString systemErrorText(int error);

} // namespace orv
