#include "app/noticelabel.h"

#include <QEvent>
#include <QTextLayout>
#include <algorithm>

namespace orv {

NoticeLabel::NoticeLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The label keeps the size its place gives it, whatever the text.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

void NoticeLabel::setNotice(const QString& text) {
    if (text == notice_) {
        return;
    }
    notice_ = text;
    fit();
}

void NoticeLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

void NoticeLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        fit();
    }
}

void NoticeLabel::fit() {
    const QFontMetrics metrics = fontMetrics();
    const int width = contentsRect().width();
    const int lineCount = std::max(1, contentsRect().height() / metrics.lineSpacing());

    // Lines as wide as the label, broken between words where it can be, inside a
    // word (a long path) where it cannot.
    QTextLayout layout(notice_, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList shown;
    bool cut = false;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(0, width));
        if (shown.size() + 1 == lineCount) {
            // The last line that fits takes the rest, cut when it is too long.
            const QString rest = notice_.sliced(line.textStart());
            const QString last = metrics.elidedText(rest, Qt::ElideRight, width);
            cut = last != rest;
            shown.append(last);
            break;
        }
        shown.append(notice_.sliced(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();

    setText(shown.join(u'\n'));
    setToolTip(cut ? notice_ : QString());
}

} // namespace orv
