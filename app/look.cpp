#include "app/look.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace orv {

QFont windowFont() {
    QFont font;
    // Tahoma where installed; otherwise the narrowest common sans-serif faces first,
    // so captions sized for Tahoma still fit their controls.
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arial"), QStringLiteral("Nimbus Sans"),
                      QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

void applyBlueLook(QApplication& application) {
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        application.setStyle(fusion);
    }
    const QColor window(0xD6, 0xE4, 0xF5);
    const QColor button(0xC2, 0xD6, 0xF0);
    const QColor text(0x10, 0x24, 0x40);
    const QColor disabledText(0x80, 0x90, 0xA8);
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
    palette.setColor(QPalette::Disabled, QPalette::Base, window);
    application.setPalette(palette);
    application.setFont(windowFont());
}

} // namespace orv
