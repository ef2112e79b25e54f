#pragma once
// A read-only view of a growing text of many lines. It keeps the text in a
// LineStore and draws only the rows in sight, each row of the font's height.
// Unwrapped, a line is one row and long lines scroll sideways; wrapped, a line
// breaks at the view's width (after a space where it can, else inside a word)
// into as many rows as it needs, and nothing scrolls sideways. The view scrolls
// by rows. The operator selects with the mouse (drag, Shift+click, double-click
// for a word), copies with Ctrl+C or the context menu, selects all with Ctrl+A,
// and scrolls with the wheel, the arrows, Page Up and Page Down, Home and End. A
// view at its end follows new text, also a last line that grows; a view the
// operator scrolled up stays where it was left. Selecting and copying give the
// text as it was appended: wrapping adds no line breaks.
//
// Appends are cheap: they only mark the view out of date. The scroll bars and the
// picture catch up 25 ms later in one go, however many appends came meanwhile
// (a view out of sight, when it is shown); what stays in sight is moved, not
// drawn again.
// The view takes the focus on a click only; Tab moves on past it.

#include "textview/linestore.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPoint>
#include <QString>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

class QMenu;
class QPainter;
class QTextLayout;

namespace orv {

class LineView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit LineView(QWidget* parent = nullptr);
    ~LineView() override;

    // Adds `line` as a new last line (into the only line while the view is empty).
    void appendLine(QStringView line);
    // Continues the text; CR LF, a lone CR and a lone LF are each one line break,
    // also a CR LF split between two calls.
    void appendText(QStringView text);
    // Empties the view (and forgets a CR that ended the last appended text).
    void clear();
    // Brings the scroll bars up to date with the appends now, and asks for the
    // paint, instead of at the next catch-up.
    void catchUp();

    // Wrapped lines break at the view's width; unwrapped (the default) they scroll sideways.
    void setLineWrap(bool wrap);
    [[nodiscard]] bool lineWrap() const noexcept { return wrap_; }

    [[nodiscard]] const LineStore& lines() const noexcept { return store_; }
    // The whole text, lines joined by "\n".
    [[nodiscard]] QString toPlainText() const { return store_.toPlainText(); }

    [[nodiscard]] bool hasSelection() const noexcept { return anchor_ != cursor_; }
    // The selected text, lines joined by "\n".
    [[nodiscard]] QString selectedText() const;
    void setSelection(TextPosition anchor, TextPosition cursor);
    void selectAll();
    // Puts the selected text on the clipboard (nothing when nothing is selected).
    void copy() const;
    // The context menu: Copy and Select All. The caller owns it.
    [[nodiscard]] QMenu* createContextMenu();

    // The text position under a point of the viewport.
    [[nodiscard]] TextPosition positionAt(QPoint viewportPoint);
    // The height of one row in pixels.
    [[nodiscard]] int lineHeight() const noexcept { return lineHeight_; }
    // The rows `line` takes at the view's width (1 unwrapped).
    [[nodiscard]] qsizetype rowsOf(qsizetype line);

    // What the last paint did, for tests: the lines it drew, from which one, and
    // how many characters were laid out or measured since the paint before.
    struct PaintStats {
        quint64 paints = 0;
        qsizetype firstLine = 0;
        qsizetype linesDrawn = 0;
        qsizetype charactersLaidOut = 0;
    };
    [[nodiscard]] const PaintStats& lastPaint() const noexcept { return stats_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // A row of the text: a line and a row of it (always 0 unwrapped).
    struct Row {
        qsizetype line = 0;
        qsizetype row = 0;
        auto operator<=>(const Row&) const = default;
    };
    // A stretch of a line laid out together, so that a very long line is laid out
    // once and drawn only where it is in sight. Unwrapped, a stretch is kSegment
    // characters and `right` its right edge from the line's start; wrapped, it
    // ends where a row ends and holds `rows` rows.
    struct Stretch {
        qsizetype start = 0;
        qsizetype length = 0;
        qsizetype rows = 1;
        qreal right = 0;
        // The stretch's text on one line, kept while in sight; wrapped, each row's
        // first column in the stretch and where it starts on that line.
        std::unique_ptr<QTextLayout> layout;
        std::vector<std::pair<qsizetype, qreal>> breaks;
    };
    struct LineLayout {
        qsizetype length = -1;
        qsizetype rows = 1;
        std::vector<Stretch> stretches;
    };
    // The rows of the wrapped text, kBlock lines at a time: the lengths of the
    // block's lines, the rows they come to as estimated from their lengths, and the
    // rows of those laid out at the width, one byte a line.
    struct Block {
        std::vector<std::pair<qsizetype, qsizetype>> lengths; // a length, and lines of it
        qsizetype estimated = -1;                             // -1: not counted at this width
        qsizetype measured = 0;                               // laid-out rows minus their estimates
        std::unique_ptr<std::uint8_t[]> rows; // 0: not laid out; kManyRows: in manyRows_
    };

    void changed(qsizetype firstLine);
    void sync();
    void updateScrollBars();
    void fontChanged();
    void refit();
    void rewrap();
    [[nodiscard]] int rowsShown() const;
    [[nodiscard]] int textWidth() const;
    [[nodiscard]] qreal textLeft() const;

    // The rows as laid out, and as counted for the scroll bar.
    void catchUpRows();
    void countLength(qsizetype line, qsizetype length, int sign);
    [[nodiscard]] qsizetype estimate(qsizetype length) const;
    [[nodiscard]] qsizetype knownRows(qsizetype line) const;
    void noteRows(qsizetype line, qsizetype rows);
    void forgetRows(qsizetype line, qsizetype length);
    [[nodiscard]] qsizetype blockRows(std::size_t block);
    [[nodiscard]] qsizetype countedRows(qsizetype line);
    [[nodiscard]] qsizetype totalRows();
    [[nodiscard]] qsizetype rowsBefore(qsizetype line);
    [[nodiscard]] Row rowAt(qsizetype index);

    // Places in the text, found by laying out the lines on the way.
    [[nodiscard]] Row lastTop();
    [[nodiscard]] Row lastRow();
    [[nodiscard]] Row moved(Row from, qsizetype rows, Row limit);
    [[nodiscard]] std::optional<qsizetype> rowsBetween(Row from, Row to, qsizetype limit);
    void placeTop(Row top, qsizetype changedLine);
    void layOutInSight();
    void scrollText(int dx, int dy);

    [[nodiscard]] LineLayout& layoutOf(qsizetype line);
    void layOutUnwrapped(LineLayout& layout, qsizetype line, qsizetype length);
    void layOutWrapped(LineLayout& layout, qsizetype line, qsizetype length);
    [[nodiscard]] std::unique_ptr<QTextLayout> layOut(const QString& text);
    [[nodiscard]] std::vector<std::pair<qsizetype, qreal>>
    breaksOf(const QTextLayout& layout) const;
    [[nodiscard]] QTextLayout& stretchLayout(LineLayout& layout, qsizetype line, std::size_t index);
    [[nodiscard]] std::pair<std::size_t, qsizetype> stretchOfRow(const LineLayout& layout,
                                                                 qsizetype row) const;
    [[nodiscard]] qsizetype columnAt(qsizetype line, qsizetype row, qreal x);
    [[nodiscard]] qsizetype columnOfRow(Row row);
    [[nodiscard]] qsizetype rowOfColumn(qsizetype line, qsizetype column);
    void drawLine(QPainter& painter, qsizetype line, qint64 y, qsizetype firstRow,
                  qsizetype lastRow, TextPosition from, TextPosition to);
    void dropHiddenLayouts(qsizetype first, qsizetype last);
    void selectWordAt(TextPosition position);
    void dragTo(QPoint viewportPoint);
    void copyToSelectionClipboard() const;

    LineStore store_;
    TextPosition anchor_;
    TextPosition cursor_;
    bool selecting_ = false;
    QPoint dragPoint_;
    QBasicTimer dragScroll_;

    QBasicTimer refresh_;
    bool changedUnseen_ = false;
    qsizetype firstChanged_ = 0;
    int lineHeight_ = 1;
    qreal widestSeen_ = 0;
    std::unordered_map<qsizetype, LineLayout> layouts_;
    PaintStats stats_;
    qsizetype laidOut_ = 0;
    qsizetype laidOutAtPaint_ = 0;

    // The first row in sight; the scroll bar shows where it is, as far as counted.
    Row top_;
    // Set while the view moves the scroll bar to where its text is.
    bool placing_ = false;
    bool wrap_ = false;
    int wrapWidth_ = 1;
    qreal charWidth_ = 1;
    qsizetype wrapStretch_ = 1;
    std::vector<Block> blocks_;
    std::unordered_map<qsizetype, qsizetype> manyRows_;
    qsizetype countedLines_ = 0;
    qsizetype countedLastLength_ = 0;
};

} // namespace orv
