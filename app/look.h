#pragma once
// The program's look: the Fusion style with a blue palette, and the window
// font (Tahoma 8 point, 11 pixels high, with metric-alike fallbacks).

#include <QFont>

class QApplication;

namespace orv {

// Makes the Tahoma-metric face of Debian's fonts-wine known to the program when
// the system offers no Tahoma. Needs the application object.
void addTahomaIfMissing();
[[nodiscard]] QFont windowFont();
void applyBlueLook(QApplication& application);

} // namespace orv
