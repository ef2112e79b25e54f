// A plain stand-in for the log view's lines, linked only while the telemetry
// library does not provide them yet (see CMakeLists.txt).
#include "telemetry/errors.h"
#include "telemetry/logview.h"

namespace orv {

// Splits text at CR, LF or CRLF. A piece with no ending stays open, and the next call's first
// piece joins it: "ab" then "c\r\nd" give "abc" and "d", with "d" still open.
void LogLines::appendText(const QString& text) {
    qsizetype start = 0;
    bool first = true;
    auto add = [&](QString piece, bool ended) {
        if (first && lastLineOpen_ && !lines_.isEmpty()) {
            lines_.last() += piece;
        } else if (!piece.isEmpty() || ended) {
            lines_.append(std::move(piece));
        }
        first = false;
        lastLineOpen_ = !ended;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            add(text.mid(start, i - start), true);
            // CR followed by LF is one ending, not two, so CRLF makes no extra empty line.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    if (start < text.size()) {
        add(text.mid(start), false);
    }
    if (onChanged) {
        onChanged();
    }
}

qsizetype LogLines::lineCount() const noexcept {
    return lines_.size();
}

const QString& LogLines::line(qsizetype index) const {
    if (index < 0 || index >= lines_.size()) {
        throw RangeError(QStringLiteral("List index out of bounds (%1)").arg(index));
    }
    return lines_[index];
}

QString LogLines::text() const {
    QString out = lines_.join(QStringLiteral("\r\n"));
    // The closing CRLF is added only when the last line was ended, so open text reads back as it
    // came.
    if (!lines_.isEmpty() && !lastLineOpen_) {
        out += QStringLiteral("\r\n");
    }
    return out;
}

void LogLines::clear() {
    lines_.clear();
    lastLineOpen_ = false;
    if (onChanged) {
        onChanged();
    }
}

} // namespace orv
