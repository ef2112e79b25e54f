#pragma once
// The program's look: the Fusion style with a blue palette, and the window
// font (Tahoma 8 point, 11 pixels high, with metric-alike fallbacks).

#include <QFont>

class QApplication;

namespace orv {

[[nodiscard]] QFont windowFont();
void applyBlueLook(QApplication& application);

} // namespace orv
