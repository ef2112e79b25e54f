#pragma once
// A read-only view of a growing text of many lines. It keeps the text in a
// LineStore and draws only the lines in sight, each one row of the font's height
// (long lines scroll sideways; nothing wraps). The operator selects with the mouse
// (drag, Shift+click, double-click for a word), copies with Ctrl+C or the context
// menu, selects all with Ctrl+A, and scrolls with the wheel, the arrows, Page Up
// and Page Down, Home and End. A view at its end follows new lines; a view the
// operator scrolled up stays where it was left.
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
#include <memory>
#include <unordered_map>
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
    // The height of one line in pixels.
    [[nodiscard]] int lineHeight() const noexcept { return lineHeight_; }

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
    // A line as laid out for drawing: cut into segments of kSegment characters so
    // that a very long line is measured once and drawn only where it is in sight.
    struct LineLayout {
        qsizetype length = -1;
        std::vector<qreal> rights; // the right edge of each segment, from the line's start
        std::vector<std::unique_ptr<QTextLayout>> segments;
    };

    void changed(qsizetype firstLine);
    void sync();
    void updateScrollBars();
    void fontChanged();
    void refit();
    [[nodiscard]] int rowsShown() const;
    [[nodiscard]] qreal textLeft() const;
    [[nodiscard]] LineLayout& layoutOf(qsizetype line);
    [[nodiscard]] QTextLayout& segment(LineLayout& layout, qsizetype line, std::size_t index);
    [[nodiscard]] qsizetype columnAt(qsizetype line, qreal x);
    void drawLine(QPainter& painter, qsizetype line, int y, TextPosition from, TextPosition to);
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
};

} // namespace orv
