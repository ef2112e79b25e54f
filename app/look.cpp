/*
 * Sets the program's look in one call, applyBlueLook: it installs the Fusion style when the style
 * factory can make it, builds one palette from a button colour and a window colour, overrides the
 * text, selection, tooltip and disabled roles, and applies it to the whole application. Only then
 * is the Tahoma-metric face registered and the window font set, so the font's first family can
 * already match the added face.
 */
#include "app/look.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QPalette>
#include <QStyleFactory>

namespace orv {

namespace {

// Debian's fonts-wine ships a face with Tahoma's metrics outside the folders
// fontconfig searches; the window's captions are sized for those metrics.
constexpr const char* kTahomaFiles[] = {"/usr/share/wine/fonts/tahoma.ttf",
                                        "/usr/share/wine/fonts/tahomabd.ttf"};

} // namespace

void addTahomaIfMissing() {
    // A system that already has Tahoma gets nothing added, so the bundled face never stands in for
    // a real one.
    if (QFontDatabase::hasFamily(QStringLiteral("Tahoma"))) {
        return;
    }
    for (const char* file : kTahomaFiles) {
        const QString path = QString::fromLatin1(file);
        // A missing file is skipped and the id that addApplicationFont returns is dropped, so a
        // face that fails to load simply leaves windowFont's fallback families to match.
        if (QFile::exists(path)) {
            (void)QFontDatabase::addApplicationFont(path);
        }
    }
}

QFont windowFont() {
    QFont font;
    // Tahoma (or the face with its metrics that addTahomaIfMissing adds); otherwise
    // the narrowest common sans-serif faces first.
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arial"), QStringLiteral("Nimbus Sans"),
                      QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    // A pixel size rather than a point size keeps the captions the same height whatever the
    // screen's dots per inch.
    font.setPixelSize(11);
    return font;
}

void applyBlueLook(QApplication& application) {
    // create returns null when Fusion is not available; the current style then stays.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        application.setStyle(fusion);
    }
    const QColor window(0xD6, 0xE4, 0xF5);
    const QColor button(0xC2, 0xD6, 0xF0);
    const QColor text(0x10, 0x24, 0x40);
    const QColor disabledText(0x80, 0x90, 0xA8);
    // The two-colour constructor derives every other role from these two; the lines below override
    // only the roles this look sets itself.
    QPalette palette(button, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, QColor(0xEA, 0xF1, 0xFA));
    palette.setColor(QPalette::Highlight, QColor(0x3B, 0x78, 0xC8));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(0xF4, 0xF8, 0xFE));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabledText);
    for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
        palette.setColor(QPalette::Disabled, role, disabledText);
    }
    // A disabled field takes the window colour, so it sits flush with the page instead of showing
    // a white box.
    palette.setColor(QPalette::Disabled, QPalette::Base, window);
    application.setPalette(palette);
    addTahomaIfMissing();
    application.setFont(windowFont());
}

} // namespace orv
