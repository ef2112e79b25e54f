#pragma once
// Whether a window can be shown at all, decided before the application object
// exists: Qt ends the process when its display cannot be opened.

#include <QString>

namespace orv {

// The environment the decision reads.
struct DisplayEnvironment {
    QString platform;       // QT_QPA_PLATFORM
    QString x11Display;     // DISPLAY
    QString waylandDisplay; // WAYLAND_DISPLAY
};

[[nodiscard]] DisplayEnvironment displayEnvironment();

// Empty when a display (or a display-less Qt platform such as offscreen) is
// configured; otherwise the text that tells the user what is missing.
[[nodiscard]] QString missingDisplay(const DisplayEnvironment& environment);

} // namespace orv
