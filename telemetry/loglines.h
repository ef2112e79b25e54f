#pragma once
// The log view's text as lines: the received replies not yet written to the
// audit file. Appending text turns every line break in it (CR LF, a lone LF, a
// lone CR) into one break between lines; an empty line after the last break
// does not count. Appending costs the same whatever the view already holds.

#include <QString>
#include <QStringList>
#include <functional>

namespace orv {

class LogLines {
public:
    // Appends text as the whole-text append does: the first line of `text`
    // continues the last line when that line has not been ended by a break.
    void appendText(const QString& text);
    [[nodiscard]] qsizetype lineCount() const noexcept;
    [[nodiscard]] const QString& line(qsizetype index) const;
    [[nodiscard]] const QStringList& lines() const noexcept { return lines_; }
    // True while the last line has no break after it yet (it may still grow).
    [[nodiscard]] bool lastLineOpen() const noexcept { return lastLineOpen_; }
    // The whole text, lines joined by CR LF (the last one followed by CR LF when it was ended).
    [[nodiscard]] QString text() const;
    void clear();

    // Called after every append and clear, for a widget that mirrors the view.
    std::function<void()> onChanged;

private:
    QStringList lines_;
    bool lastLineOpen_ = false; // the last line has no break after it yet
};

} // namespace orv
