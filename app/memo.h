#pragma once
// Appending to the multi-line views. Both cost the same however much the view
// already holds: the text goes in at the end, the rest is never set again.

#include <QString>

class QPlainTextEdit;

namespace orv {

// Adds `line` as a new last line.
void appendLine(QPlainTextEdit& memo, const QString& line);

// Continues the view's text with `text`; every CR LF, lone CR and lone LF is one
// line break, also a CR LF split between two calls.
void appendText(QPlainTextEdit& memo, const QString& text);

// Empties the view (and forgets a CR that ended the last appended text).
void clearMemo(QPlainTextEdit& memo);

} // namespace orv
