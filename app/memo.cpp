#include "app/memo.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QVariant>

namespace orv {

namespace {

// Set while the last appended text ended in CR: an LF that starts the next text
// belongs to that break.
constexpr const char* kPendingCr = "orvPendingCr";

// Keeps the view at its end when it was there, and where the operator scrolled to otherwise.
class ScrollKeeper {
public:
    explicit ScrollKeeper(QPlainTextEdit& memo)
        : bar_(*memo.verticalScrollBar()), atEnd_(bar_.value() == bar_.maximum()) {}
    ~ScrollKeeper() {
        if (atEnd_) {
            bar_.setValue(bar_.maximum());
        }
    }
    ScrollKeeper(const ScrollKeeper&) = delete;
    ScrollKeeper& operator=(const ScrollKeeper&) = delete;

private:
    QScrollBar& bar_;
    bool atEnd_;
};

} // namespace

void appendLine(QPlainTextEdit& memo, const QString& line) {
    memo.setProperty(kPendingCr, false);
    memo.appendPlainText(line);
}

void appendText(QPlainTextEdit& memo, const QString& text) {
    QString normal;
    normal.reserve(text.size());
    bool pendingCr = memo.property(kPendingCr).toBool();
    for (const QChar c : text) {
        if (c == u'\n' && pendingCr) {
            pendingCr = false;
            continue;
        }
        pendingCr = c == u'\r';
        normal.append(pendingCr ? QChar(u'\n') : c);
    }
    memo.setProperty(kPendingCr, pendingCr);
    if (normal.isEmpty()) {
        return;
    }
    const ScrollKeeper keeper(memo);
    QTextCursor cursor(memo.document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(normal);
}

void clearMemo(QPlainTextEdit& memo) {
    memo.setProperty(kPendingCr, false);
    memo.clear();
}

} // namespace orv
