#pragma once
// The system's text for an error number, as messages show it: without the
// trailing full stop some systems add.

#include <QString>

namespace orv {

[[nodiscard]] QString systemErrorText(int error);

} // namespace orv
