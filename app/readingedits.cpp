#include "app/readingedits.h"

namespace orv {

ReadingEdits::ReadingEdits(const std::array<QLineEdit*, kReadingCount>& edits) {
    for (int i = 0; i < kReadingCount; ++i) {
        edits_[i] = edits[i];
    }
}

void ReadingEdits::setText(Reading field, const QString& text) {
    if (QLineEdit* edit = edits_[static_cast<int>(field)]) {
        edit->setText(text);
    }
}

QString ReadingEdits::text(Reading field) const {
    const QLineEdit* edit = edits_[static_cast<int>(field)];
    return edit ? edit->text() : QString();
}

} // namespace orv
