#include "app/display.h"

#include <QStringList>
#include <QtGlobal>

namespace orv {

DisplayEnvironment displayEnvironment() {
    return {qEnvironmentVariable("QT_QPA_PLATFORM"), qEnvironmentVariable("DISPLAY"),
            qEnvironmentVariable("WAYLAND_DISPLAY")};
}

QString missingDisplay(const DisplayEnvironment& environment) {
    static const QString advice = QStringLiteral(
        "orvanta needs a graphical desktop session: set DISPLAY (X11) or WAYLAND_DISPLAY "
        "(Wayland), or run it with QT_QPA_PLATFORM=offscreen to run it without a screen.");
    if (environment.platform.trimmed().isEmpty()) {
        if (environment.x11Display.isEmpty() && environment.waylandDisplay.isEmpty()) {
            return QStringLiteral("orvanta: no display found (neither DISPLAY nor WAYLAND_DISPLAY "
                                  "is set). ") +
                   advice;
        }
        return {};
    }
    // A list such as "xcb;offscreen" is tried in order; only X11 alone without DISPLAY is
    // certain to fail (other platforms report their own failure, which main() catches).
    const QStringList platforms = environment.platform.split(u';', Qt::SkipEmptyParts);
    for (const QString& entry : platforms) {
        if (entry.section(u':', 0, 0).trimmed() != u"xcb" || !environment.x11Display.isEmpty()) {
            return {};
        }
    }
    return QStringLiteral("orvanta: QT_QPA_PLATFORM is xcb but DISPLAY is not set. ") + advice;
}

} // namespace orv
