/*
 * Keeps lines_ and lastLineOpen_ consistent with each other. appendText scans the new text once,
 * ending a line at each break and keeping any trailing unbroken remainder as an open last line
 * that the next append extends. text() rebuilds the whole text with CR LF breaks. onChanged runs
 * after every mutation.
 */
#include "telemetry/loglines.h"

#include "base/errors.h"

namespace orv {

void LogLines::appendText(const QString& text) {
    const qsizetype n = text.size();
    const QChar* p = text.constData();
    qsizetype start = 0;
    qsizetype i = 0;
    // Closes the piece from start to end: it extends the open last line when there is one,
    // otherwise it becomes a new line.
    auto endLine = [&](qsizetype end) {
        const QStringView piece(p + start, end - start);
        if (lastLineOpen_) {
            lines_.last().append(piece);
        } else {
            lines_.append(piece.toString());
        }
        lastLineOpen_ = false;
    };
    while (i < n) {
        const char16_t c = p[i].unicode();
        if (c == u'\r') {
            endLine(i);
            // A CR followed by an LF in this same text is skipped as a single break.
            i += (i + 1 < n && p[i + 1].unicode() == u'\n') ? 2 : 1;
            start = i;
        } else if (c == u'\n') {
            endLine(i);
            start = ++i;
        } else {
            ++i;
        }
    }
    // When the text ends in a break, start equals n and nothing is added, so no empty line follows
    // the last break.
    if (start < n) {
        const QStringView rest(p + start, n - start);
        if (lastLineOpen_) {
            lines_.last().append(rest);
        } else {
            lines_.append(rest.toString());
        }
        lastLineOpen_ = true;
    }
    if (onChanged) {
        onChanged();
    }
}

qsizetype LogLines::lineCount() const noexcept {
    return lines_.size();
}

const QString& LogLines::line(qsizetype index) const {
    // Throws RangeError naming the index rather than reading out of range.
    if (index < 0 || index >= lines_.size()) {
        throw RangeError(QStringLiteral("Line index out of bounds (%1)").arg(index));
    }
    return lines_[index];
}

QString LogLines::text() const {
    QString out;
    qsizetype size = 0;
    for (const QString& l : lines_) {
        // Two extra characters per line for CR LF give an upper bound for the single reserve.
        size += l.size() + 2;
    }
    out.reserve(size);
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        out += lines_[i];
        // Every line gets CR LF except a last line that is still open.
        if (i + 1 < lines_.size() || !lastLineOpen_) {
            out += QLatin1String("\r\n");
        }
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
