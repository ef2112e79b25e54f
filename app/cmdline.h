#pragma once
// Command-line switches: an argument whose first character is "-" or "/" and
// whose remainder equals the switch's name, ignoring case. "-debug", "/DEBUG"
// and "/Debug" are the switch debug; "debug" and "--debug" are not.

#include <QStringList>
#include <QStringView>

namespace orv {

// `arguments` without the program's own name.
[[nodiscard]] bool hasSwitch(const QStringList& arguments, QStringView name);

} // namespace orv
