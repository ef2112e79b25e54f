/*
 * Shows the lines of store_ in a scroll area, read-only, with a mouse selection that can be
 * copied. Appends only record the first changed line; a timer gathers them into one sync, which
 * keeps the end in sight when the vertical bar stood at its maximum. Each line's layout is built
 * on demand in stretches and cached in layouts_, and painting draws only exposed rows, then drops
 * layouts out of sight. With wrapping, the bar counts rows per block from an estimate by length,
 * corrected by exact counts of lines already laid out. placeTop is where the top row moves;
 * scrollContentsBy turns bar moves into calls to it.
 */
#include "textview/lineview.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <limits>

namespace orv {

namespace {

// The blank around the text, as a text document leaves it.
constexpr int kMargin = 4;
// Characters laid out together unwrapped; a longer line is laid out piece by piece.
constexpr qsizetype kSegment = 1024;
// Tab stops every 80 pixels, set on each text layout.
constexpr qreal kTabStop = 80;
// Interval of the timer that scrolls while a drag is held outside the viewport.
constexpr int kDragScrollMs = 50;
// Appends show within this time; a view takes at most one catch-up per period.
constexpr int kRefreshMs = 25;
// Pixels per horizontal single step of the scroll bar.
constexpr int kHorizontalStep = 20;
// No change pending: the largest value, so std::min with any real line replaces it.
constexpr qsizetype kUnchanged = std::numeric_limits<qsizetype>::max();
// Characters either side of a double-click searched for the word's ends.
constexpr qsizetype kWordReach = 256;
// Lines whose rows the scroll bar counts together.
constexpr qsizetype kBlock = 1024;
// A line's rows fit a byte below this; a line of more rows is kept aside.
constexpr qsizetype kManyRows = 255;

// Narrows a count to int for the scroll bar, clamped to [0, INT_MAX]; a negative range end, as
// when fewer rows exist than fit, becomes 0.
int toInt(qsizetype n) {
    return static_cast<int>(std::clamp<qsizetype>(n, 0, std::numeric_limits<int>::max()));
}

// Word characters, blanks and the rest: a double-click selects a run of one kind.
int kindOf(QChar c) {
    if (c.isLetterOrNumber() || c == u'_') {
        return 0;
    }
    return c.isSpace() ? 1 : 2;
}

} // namespace

// firstChanged_ starts with nothing to repaint. fontChanged measures the line height and character
// width that every layout and row estimate uses, then fits the view to its size.
LineView::LineView(QWidget* parent) : QAbstractScrollArea(parent), firstChanged_(kUnchanged) {
    setFocusPolicy(Qt::ClickFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(kHorizontalStep);
    fontChanged();
}

LineView::~LineView() = default;

// The repaint starts from the line that was last before the append, so it covers anything the
// store changed from there on.
void LineView::appendLine(QStringView line) {
    const qsizetype last = store_.lineCount() - 1;
    store_.appendLine(line);
    changed(last);
}

void LineView::appendText(QStringView text) {
    const qsizetype last = store_.lineCount() - 1;
    store_.appendText(text);
    changed(last);
}

// Resets the selection, caches and row counts together; the counts in blocks_ must match store_,
// which is now empty.
void LineView::clear() {
    store_.clear();
    anchor_ = cursor_ = {};
    selecting_ = false;
    dragScroll_.stop();
    layouts_.clear();
    widestSeen_ = 0;
    blocks_.clear();
    manyRows_.clear();
    countedLines_ = 0;
    countedLastLength_ = 0;
    // Back to the top at once: a cleared view follows its new lines.
    top_ = {};
    updateScrollBars();
    changed(0);
}

// Switching modes drops every layout and row count, since stretches and rows are built differently
// in each; the row within the top line is reset because rows only exist when wrapped. refit then
// places the top again, or at the end if the bar stood at its maximum.
void LineView::setLineWrap(bool wrap) {
    if (wrap == wrap_) {
        return;
    }
    wrap_ = wrap;
    layouts_.clear();
    widestSeen_ = 0;
    blocks_.clear();
    manyRows_.clear();
    countedLines_ = 0;
    countedLastLength_ = 0;
    top_.row = 0;
    rewrap();
    horizontalScrollBar()->setValue(0);
    setHorizontalScrollBarPolicy(wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    refit();
}

// firstChanged_ keeps the smallest line changed since the last sync. A running timer is not
// restarted, so a steady stream of appends still shows every kRefreshMs instead of being put off.
void LineView::changed(qsizetype firstLine) {
    firstChanged_ = std::min(firstChanged_, firstLine);
    if (!isVisible()) {
        // A view out of sight catches up when it is shown.
        changedUnseen_ = true;
    } else if (!refresh_.isActive()) {
        refresh_.start(kRefreshMs, this);
    }
}

// Runs a pending sync at once; with nothing pending it does nothing, so it serves both the timer
// and the show event.
void LineView::catchUp() {
    if (refresh_.isActive() || changedUnseen_) {
        refresh_.stop();
        changedUnseen_ = false;
        sync();
    }
}

void LineView::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    catchUp();
}

// follow is read before placeTop changes the range: at the maximum the view jumps to the new
// lastTop so the newest rows stay in sight; otherwise top_ stays and only the changed lines
// repaint. The exchange leaves firstChanged_ at kUnchanged for the next round.
void LineView::sync() {
    QScrollBar* bar = verticalScrollBar();
    const bool follow = bar->value() == bar->maximum();
    const qsizetype changedLine = std::exchange(firstChanged_, kUnchanged);
    placeTop(follow ? lastTop() : top_, changedLine);
}

// Whole rows that fit below the top margin, at least 1: a 404-pixel viewport with 20-pixel lines
// gives (404 - 4) / 20 = 20.
int LineView::rowsShown() const {
    return std::max(1, (viewport()->height() - kMargin) / lineHeight_);
}

// Width a wrapped row may fill, the viewport less both margins, at least 1 so row estimates never
// divide by zero.
int LineView::textWidth() const {
    return std::max(1, viewport()->width() - 2 * kMargin);
}

// X of column 0 in viewport coordinates: the margin less the horizontal scroll, so it goes
// negative as the bar moves right.
qreal LineView::textLeft() const {
    return kMargin - horizontalScrollBar()->value();
}

void LineView::updateScrollBars() {
    const int rows = rowsShown();
    QScrollBar* vertical = verticalScrollBar();
    {
        // The bar follows the text; the text does not follow the bar.
        const QScopedValueRollback<bool> placing(placing_, true);
        vertical->setPageStep(rows);
        // The range is every counted row less one page, and the value is the top row's place among
        // the counted rows; in wrapped mode both rest on estimates for lines not yet laid out.
        vertical->setRange(0, toInt(totalRows() - rows));
        vertical->setValue(toInt(rowsBefore(top_.line) + top_.row));
    }

    QScrollBar* horizontal = horizontalScrollBar();
    if (wrap_) {
        horizontal->setRange(0, 0);
    } else {
        qreal width = widestSeen_;
        if (store_.longestLength() > 0) {
            // The longest line by length is laid out so its right end widens the range even out of
            // sight; widestSeen_ keeps the widest right end any line has reached, since a shorter
            // line can be wider.
            width = std::max(width, layoutOf(store_.longestLine()).stretches.back().right);
        }
        const int shown = viewport()->width();
        horizontal->setPageStep(shown);
        // Example: text 1000.3 pixels wide in a 500-pixel viewport gives 1001 + 8 - 500 = 509 as
        // the maximum.
        horizontal->setRange(0,
                             std::max(0, static_cast<int>(std::ceil(width)) + 2 * kMargin - shown));
    }
    // A view that is not painted keeps no layouts either.
    dropHiddenLayouts(top_.line, top_.line + rows);
}

// follow is read before anything changes. Only a new text width in wrapped mode needs a rewrap; a
// change of height alone only moves lastTop.
void LineView::refit() {
    QScrollBar* bar = verticalScrollBar();
    const bool follow = bar->value() == bar->maximum();
    if (wrap_ && textWidth() != wrapWidth_) {
        // The first character in sight stays at the top.
        const qsizetype column = columnOfRow(top_);
        rewrap();
        top_.row = rowOfColumn(top_.line, column);
    }
    placeTop(follow ? lastTop() : top_, kUnchanged);
    viewport()->update();
}

// Line height and average character width come first, as rewrap and every row estimate divide by
// them; both are at least 1.
void LineView::fontChanged() {
    lineHeight_ = std::max(1, QFontMetrics(font()).height());
    charWidth_ = std::max<qreal>(1, QFontMetricsF(font()).averageCharWidth());
    layouts_.clear();
    widestSeen_ = 0;
    top_.row = 0;
    rewrap();
    refit();
    viewport()->update();
}

void LineView::rewrap() {
    // wrapWidth_ is the width rows are counted at, which refit compares with textWidth() to tell
    // when a resize needs a rewrap. Example for the stretch size: 800 pixels with 8-pixel
    // characters gives ceil(4 * 800 / 8) = 400, so the 1024 floor applies; 3000 pixels with
    // 2-pixel characters gives 6000.
    wrapWidth_ = textWidth();
    // A stretch holds a few rows of average characters, so that a row ends inside
    // it unless its characters are far narrower than the average.
    wrapStretch_ = std::max<qsizetype>(
        kSegment, static_cast<qsizetype>(std::ceil(4 * wrapWidth_ / charWidth_)));
    if (!wrap_) {
        return;
    }
    // The rows laid out at the old width go; what comes into sight is laid out
    // anew, the rest is estimated from its length.
    layouts_.clear();
    manyRows_.clear();
    // The length histograms stay, as they do not depend on the width; estimated is set to -1 so
    // blockRows sums it again at the new width, while exact counts and their corrections go.
    for (Block& block : blocks_) {
        block.estimated = -1;
        block.measured = 0;
        block.rows.reset();
    }
}

// A wrapped line not yet in sight at this width counts the rows its length gives: a
// resize lays out only what is in sight, and counts the rest by block, a step per length.
void LineView::catchUpRows() {
    if (!wrap_) {
        return;
    }
    const qsizetype count = store_.lineCount();
    if (countedLines_ > 0) {
        const qsizetype last = countedLines_ - 1;
        const qsizetype length = store_.lineLength(last);
        // Nothing new since the last count: the same number of lines and the last one as long as
        // before.
        if (count == countedLines_ && length == countedLastLength_) {
            return;
        }
        // The last line counted may have grown since.
        if (length != countedLastLength_) {
            // Its rows are known only at its old length, so forgetRows takes back their correction
            // with the old estimate before the histogram moves the line to its new length.
            forgetRows(last, countedLastLength_);
            countLength(last, countedLastLength_, -1);
            countLength(last, length, 1);
        }
    }
    // Lines added since are counted by length only; their rows are estimated until they are laid
    // out.
    for (qsizetype line = countedLines_; line < count; ++line) {
        countLength(line, store_.lineLength(line), 1);
    }
    countedLines_ = count;
    countedLastLength_ = store_.lineLength(count - 1);
}

// Adds (sign 1) or removes (sign -1) one line of this length in its block's histogram, a vector of
// (length, lines) pairs sorted by length; a pair whose count reaches zero goes. Example:
// {(0,3),(80,2)} plus a 120-character line becomes {(0,3),(80,2),(120,1)}.
void LineView::countLength(qsizetype line, qsizetype length, int sign) {
    const auto index = static_cast<std::size_t>(line / kBlock);
    if (index >= blocks_.size()) {
        blocks_.resize(index + 1);
    }
    Block& block = blocks_[index];
    auto& lengths = block.lengths;
    const auto it =
        std::lower_bound(lengths.begin(), lengths.end(), length,
                         [](const auto& entry, qsizetype l) { return entry.first < l; });
    const bool found = it != lengths.end() && it->first == length;
    if (sign > 0) {
        if (found) {
            ++it->second;
        } else {
            lengths.insert(it, {length, 1});
        }
    } else if (found && --it->second == 0) {
        lengths.erase(it);
    }
    // A block not summed yet (estimated -1) is summed whole later by blockRows; a summed one is
    // kept current here.
    if (block.estimated >= 0) {
        block.estimated += sign * estimate(length);
    }
}

// Rows a line of this length would wrap into with average-width characters, at least 1. Example:
// 250 characters of 8 pixels in 792 pixels gives ceil(2000 / 792) = 3.
qsizetype LineView::estimate(qsizetype length) const {
    if (!wrap_ || length == 0) {
        return 1;
    }
    const double rows = std::ceil(static_cast<double>(length) * charWidth_ / wrapWidth_);
    return std::max<qsizetype>(1, static_cast<qsizetype>(rows));
}

// 0 means not laid out at this width, since a line always has at least one row. The byte value
// kManyRows sends the lookup to manyRows_, which noteRows fills for such lines. The line's block
// must already exist in blocks_.
qsizetype LineView::knownRows(qsizetype line) const {
    const Block& block = blocks_[static_cast<std::size_t>(line / kBlock)];
    if (!block.rows) {
        return 0;
    }
    const qsizetype rows = block.rows[line % kBlock];
    return rows == kManyRows ? manyRows_.at(line) : rows;
}

// measured holds, over the block's laid-out lines, the sum of exact rows less estimate, so
// estimated + measured is the block's row count. A line measured before has its old difference
// taken back first. Example: estimate 3 and 4 rows found raise measured by 1. The byte array is
// made on first use with every entry 0.
void LineView::noteRows(qsizetype line, qsizetype rows) {
    Block& block = blocks_[static_cast<std::size_t>(line / kBlock)];
    if (!block.rows) {
        block.rows = std::make_unique<std::uint8_t[]>(kBlock);
    }
    const qsizetype estimated = estimate(store_.lineLength(line));
    if (const qsizetype known = knownRows(line); known > 0) {
        block.measured -= known - estimated;
    }
    block.measured += rows - estimated;
    // Counts of 255 or more do not fit a byte: the byte holds kManyRows and the count goes to
    // manyRows_.
    if (rows >= kManyRows) {
        manyRows_[line] = rows;
    }
    block.rows[line % kBlock] = static_cast<std::uint8_t>(std::min(rows, kManyRows));
}

// Called with the length the rows were measured at, so the difference taken back is the one
// noteRows added.
void LineView::forgetRows(qsizetype line, qsizetype length) {
    const qsizetype known = knownRows(line);
    if (known == 0) {
        return;
    }
    Block& block = blocks_[static_cast<std::size_t>(line / kBlock)];
    block.measured -= known - estimate(length);
    block.rows[line % kBlock] = 0;
    manyRows_.erase(line);
}

// The histogram is summed only while estimated is negative; after that countLength keeps it
// current.
qsizetype LineView::blockRows(std::size_t index) {
    Block& block = blocks_[index];
    if (block.estimated < 0) {
        block.estimated = 0;
        for (const auto& [length, lines] : block.lengths) {
            block.estimated += lines * estimate(length);
        }
    }
    return block.estimated + block.measured;
}

// Rows a line counts for the scroll bar: exact if laid out, else its estimate, in agreement with
// blockRows.
qsizetype LineView::countedRows(qsizetype line) {
    const qsizetype known = knownRows(line);
    return known > 0 ? known : estimate(store_.lineLength(line));
}

// Unwrapped, a line is one row. Wrapped, the counts are first brought up to date with store_, then
// each block is summed, a pass over the blocks rather than the lines.
qsizetype LineView::totalRows() {
    if (!wrap_) {
        return store_.lineCount();
    }
    catchUpRows();
    qsizetype rows = 0;
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
        rows += blockRows(b);
    }
    return rows;
}

// Whole blocks are summed, then the lines of the line's own block one by one, at most kBlock - 1
// of them.
qsizetype LineView::rowsBefore(qsizetype line) {
    if (!wrap_) {
        return line;
    }
    catchUpRows();
    const auto index = static_cast<std::size_t>(line / kBlock);
    qsizetype rows = 0;
    for (std::size_t b = 0; b < index; ++b) {
        rows += blockRows(b);
    }
    for (qsizetype l = static_cast<qsizetype>(index) * kBlock; l < line; ++l) {
        rows += countedRows(l);
    }
    return rows;
}

// Finds the line and its row at a row number as counted: blocks whose rows end at or before it are
// skipped whole, then the lines of the block holding it are walked. Example: blocks of 1500 and
// 2000 rows and index 1600 skip the first block and walk the second from before = 1500. Numbers
// past the total land on lastRow.
LineView::Row LineView::rowAt(qsizetype index) {
    if (!wrap_) {
        return {std::clamp<qsizetype>(index, 0, store_.lineCount() - 1), 0};
    }
    catchUpRows();
    index = std::max<qsizetype>(0, index);
    qsizetype before = 0;
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
        const qsizetype rows = blockRows(b);
        if (before + rows <= index) {
            before += rows;
            continue;
        }
        const qsizetype end = std::min(countedLines_, static_cast<qsizetype>(b + 1) * kBlock);
        for (qsizetype line = static_cast<qsizetype>(b) * kBlock; line < end; ++line) {
            const qsizetype lineRows = countedRows(line);
            if (before + lineRows > index) {
                return {line, index - before};
            }
            before += lineRows;
        }
    }
    return lastRow();
}

// Exact rows of a line: unwrapped 1; wrapped, a line not yet counted is laid out and its count
// noted, which updates its block's correction.
qsizetype LineView::rowsOf(qsizetype line) {
    if (!wrap_) {
        return 1;
    }
    catchUpRows();
    if (const qsizetype known = knownRows(line); known > 0) {
        return known;
    }
    const qsizetype rows = layoutOf(line).rows;
    noteRows(line, rows);
    return rows;
}

// The last row of the last line; in wrapped mode this lays that line out.
LineView::Row LineView::lastRow() {
    const qsizetype last = store_.lineCount() - 1;
    return {last, rowsOf(last) - 1};
}

// Highest top that still fills the view down to the last row, walking up from the last line.
// Example: 10 rows shown and last lines of 3, 4 and 5 rows: need falls 10, 7, 3, and the 5-row
// line starts at its row 2, giving 3 + 4 + 3 rows. Text shorter than the view starts at the top.
LineView::Row LineView::lastTop() {
    const qsizetype count = store_.lineCount();
    if (!wrap_) {
        return {std::max<qsizetype>(0, count - rowsShown()), 0};
    }
    qsizetype need = rowsShown();
    for (qsizetype line = count - 1; line >= 0; --line) {
        const qsizetype rows = rowsOf(line);
        if (rows >= need) {
            return {line, rows - need};
        }
        need -= rows;
    }
    return {};
}

LineView::Row LineView::moved(Row from, qsizetype rows, Row limit) {
    if (!wrap_) {
        return {std::clamp<qsizetype>(from.line + rows, 0, limit.line), 0};
    }
    Row at = from;
    while (rows < 0 && at > Row{}) {
        if (at.row == 0) {
            --at.line;
            at.row = rowsOf(at.line);
        }
        const qsizetype step = std::min(at.row, -rows);
        at.row -= step;
        rows += step;
    }
    while (rows > 0 && at < limit) {
        if (at.line == limit.line) {
            at.row = std::min(at.row + rows, limit.row);
            break;
        }
        const qsizetype left = rowsOf(at.line) - at.row;
        if (rows < left) {
            at.row += rows;
            break;
        }
        rows -= left;
        at = {at.line + 1, 0};
    }
    return at;
}

std::optional<qsizetype> LineView::rowsBetween(Row from, Row to, qsizetype limit) {
    if (to < from) {
        const std::optional<qsizetype> rows = rowsBetween(to, from, limit);
        return rows ? std::optional<qsizetype>(-*rows) : std::nullopt;
    }
    qsizetype rows = to.line - from.line;
    if (wrap_) {
        rows = to.row - from.row;
        for (qsizetype line = from.line; line < to.line && rows < limit; ++line) {
            rows += rowsOf(line);
        }
    }
    return rows < limit ? std::optional<qsizetype>(rows) : std::nullopt;
}

// Both rows are clamped to their line's rows, as a rewrap or relayout may have shortened the line,
// and the new top to lastTop. A shift under a page scrolls the pixels already drawn and repaints
// only what came in; a longer one repaints the whole view.
void LineView::placeTop(Row top, qsizetype changedLine) {
    top_.row = std::min(top_.row, rowsOf(top_.line) - 1);
    top.row = std::min(top.row, rowsOf(top.line) - 1);
    top = std::min(top, lastTop());
    const std::optional<qsizetype> shift = rowsBetween(top_, top, rowsShown());
    top_ = top;
    // Lines in sight get exact counts before the bar is set, so its value and range agree with
    // what is drawn.
    layOutInSight();
    updateScrollBars();
    if (!shift) {
        viewport()->update();
        return;
    }
    if (*shift != 0) {
        scrollText(0, static_cast<int>(-*shift * lineHeight_));
    }
    if (changedLine == kUnchanged) {
        return;
    }
    // Repaints the changed lines in sight; the rest has moved with the scroll.
    qint64 y = 0;
    if (changedLine > top_.line) {
        const std::optional<qsizetype> rows =
            rowsBetween(top_, {changedLine, 0}, qsizetype{rowsShown()} + 1);
        if (!rows) {
            return;
        }
        y = kMargin + *rows * lineHeight_;
    }
    if (y < viewport()->height()) {
        const int from = static_cast<int>(y);
        viewport()->update(QRect(0, from, viewport()->width(), viewport()->height() - from));
    }
}

// Lays out from the top line until a page of rows past top_.row is counted, so each line in sight
// has an exact row count.
void LineView::layOutInSight() {
    if (!wrap_) {
        return;
    }
    qsizetype rows = -top_.row;
    for (qsizetype line = top_.line; line < store_.lineCount() && rows <= rowsShown(); ++line) {
        rows += rowsOf(line);
    }
}

void LineView::scrollText(int dx, int dy) {
    // The blank margin above the text stays where it is: the rows that come into
    // sight at the top are drawn whole, down to their lowest pixel.
    const QRect text(0, kMargin, viewport()->width(), std::max(0, viewport()->height() - kMargin));
    // A shift as large as the text area leaves nothing to reuse, so the whole viewport repaints.
    if (std::abs(dx) >= text.width() || std::abs(dy) >= text.height()) {
        viewport()->update();
        return;
    }
    viewport()->scroll(dx, dy, text);
}

// The layout is redone only when the line's length differs from the one it was built at. The
// layOut functions tell a new entry by a negative length and reuse work from the old length, so
// layout.length is set only after them.
LineView::LineLayout& LineView::layoutOf(qsizetype line) {
    LineLayout& layout = layouts_[line];
    const qsizetype length = store_.lineLength(line);
    if (layout.length != length) {
        if (wrap_) {
            layOutWrapped(layout, line, length);
        } else {
            layOutUnwrapped(layout, line, length);
        }
        layout.length = length;
    }
    return layout;
}

// Unwrapped, a line is one row cut into kSegment-character segments, with right the running x of
// each segment's end. A single segment is laid out at once; longer lines are only measured, and
// their QTextLayouts are made by stretchLayout when drawn or clicked.
void LineView::layOutUnwrapped(LineLayout& layout, qsizetype line, qsizetype length) {
    const auto count =
        static_cast<std::size_t>(std::max<qsizetype>(1, (length + kSegment - 1) / kSegment));
    // The segments that were whole stay; the last one may have grown.
    std::size_t keep = layout.length < 0 || length < layout.length
                           ? 0
                           : static_cast<std::size_t>(layout.length / kSegment);
    // Example: a line grown from 2500 to 3100 characters needs 4 segments, and the two full ones
    // before column 2048 stay; segment 2, partial before, is measured again. A shrunk or new line
    // starts over, and keep never reaches count, so the last segment is always redone.
    keep = std::min(keep, count - 1);
    auto& stretches = layout.stretches;
    stretches.resize(keep);
    if (count == 1) {
        Stretch whole;
        whole.length = length;
        whole.layout = layOut(store_.mid(line, 0, kSegment));
        whole.right = whole.layout->lineAt(0).naturalTextWidth();
        stretches.push_back(std::move(whole));
    } else {
        const QFontMetricsF metrics(font());
        // Widths add up from the last kept segment's end.
        qreal right = keep == 0 ? 0 : stretches.back().right;
        for (std::size_t k = keep; k < count; ++k) {
            Stretch piece;
            piece.start = static_cast<qsizetype>(k) * kSegment;
            const QString text = store_.mid(line, piece.start, kSegment);
            laidOut_ += text.size();
            piece.length = text.size();
            right += metrics.horizontalAdvance(text);
            piece.right = right;
            stretches.push_back(std::move(piece));
        }
    }
    layout.rows = 1;
    widestSeen_ = std::max(widestSeen_, stretches.back().right);
}

// Wrapped, a line is cut into stretches of about wrapStretch_ characters, each laid out alone and
// broken into rows by breaksOf. When more text follows, a stretch is cut back to where its last
// row starts, so no row spans two stretches. The do-while gives even an empty line one stretch of
// one row.
void LineView::layOutWrapped(LineLayout& layout, qsizetype line, qsizetype length) {
    auto& stretches = layout.stretches;
    // The stretches before the last stay; the last one may have grown.
    if (layout.length < 0 || length < layout.length) {
        stretches.clear();
    } else if (!stretches.empty()) {
        stretches.pop_back();
    }
    qsizetype start = stretches.empty() ? 0 : stretches.back().start + stretches.back().length;
    do {
        const qsizetype take = std::min(wrapStretch_, length - start);
        Stretch stretch;
        stretch.start = start;
        stretch.length = take;
        stretch.layout = layOut(store_.mid(line, start, take));
        stretch.breaks = breaksOf(*stretch.layout);
        stretch.rows = static_cast<qsizetype>(stretch.breaks.size());
        // A stretch of one row stays whole, its row ending with the stretch. Cutting at a row
        // start always leaves text, since with more than one row the last row starts past 0. The
        // layout and breaks go, being those of the longer text.
        if (start + take < length && stretch.rows > 1) {
            // The last row may go on past the stretch: it starts the next one.
            stretch.length = stretch.breaks.back().first;
            stretch.rows -= 1;
            stretch.layout.reset();
            stretch.breaks.clear();
        }
        start += stretch.length;
        stretches.push_back(std::move(stretch));
    } while (start < length);
    layout.rows = 0;
    // The line's rows are the sum over its stretches. Only the last stretch keeps its layout and
    // breaks; the others are rebuilt by stretchLayout when drawn.
    for (std::size_t k = 0; k < stretches.size(); ++k) {
        layout.rows += stretches[k].rows;
        // A long line is drawn again only where it is in sight.
        if (k + 1 < stretches.size()) {
            stretches[k].layout.reset();
            stretches[k].breaks.clear();
        }
    }
}

// Lays out text as one unwrapped QTextLine in the view's font and tab stops; rows are cut by
// breaksOf, not by Qt. Every call adds to laidOut_, which paintEvent reports as characters laid
// out per paint.
std::unique_ptr<QTextLayout> LineView::layOut(const QString& text) {
    laidOut_ += text.size();
    auto layout = std::make_unique<QTextLayout>(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(kTabStop);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine row = layout->createLine();
    row.setLineWidth(std::max(1, viewport()->width()));
    row.setPosition(QPointF(0, 0));
    layout->endLayout();
    return layout;
}

// Where the rows of a wrapped stretch start. A row holds what fits of the width;
// it ends after the last space that fits (the spaces after it hang past the
// width), or inside a word too long for a row.
std::vector<std::pair<qsizetype, qreal>> LineView::breaksOf(const QTextLayout& layout) const {
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    const QString& text = layout.text();
    const auto length = static_cast<int>(text.size());
    const QTextLine line = layout.lineAt(0);
    const qreal end = line.cursorToX(length);
    // Each entry is a row's first column within the stretch and that column's x, starting with {0,
    // 0}. Example: wrapWidth_ 100, 10-pixel characters, "aaaa bbbbbbb ccc": the 'b' at column 10
    // is the first over 100, so the row breaks after the space at 4, at column 5 and x 50; then
    // the 'c' at 15 passes 150 and the break goes after the space at 12. Rows start at 0, 5 and
    // 13.
    std::vector<std::pair<qsizetype, qreal>> breaks{{0, 0}};
    int start = 0;
    qreal left = 0;
    // Rows are cut while what is left from left on is wider than a row.
    while (end - left > wrapWidth_) {
        const qreal limit = left + wrapWidth_;
        // The first character that does not fit whole.
        int over = std::max(start, line.xToCursor(limit, QTextLine::CursorOnCharacter));
        while (over < length && line.cursorToX(over + 1) <= limit) {
            ++over;
        }
        int next = over;
        // Over a blank, the row takes the whole run of blanks, which hang past the width.
        if (over < length && blank(text[over])) {
            while (next < length && blank(text[next])) {
                ++next;
            }
        } else {
            int space = over - 1;
            while (space >= start && !blank(text[space])) {
                --space;
            }
            // With no blank in the row, the word is cut before the character that does not fit,
            // and at least one character moves on so the loop always advances.
            next = space >= start ? space + 1 : std::max(over, start + 1);
        }
        // A surrogate pair is not split between rows.
        if (next < length && text[next].isLowSurrogate()) {
            ++next;
        }
        // Only blanks or nothing are left, so no new row starts.
        if (next >= length) {
            break;
        }
        start = next;
        left = line.cursorToX(start);
        breaks.emplace_back(start, left);
    }
    return breaks;
}

// Rebuilds a stretch's layout dropped earlier. breaksOf on the stretch alone may find a different
// number of rows than were counted; resizing to stretch.rows, padding with the last break, keeps
// its row numbering equal to the counts in layout.rows and blocks_.
QTextLayout& LineView::stretchLayout(LineLayout& layout, qsizetype line, std::size_t index) {
    Stretch& stretch = layout.stretches[index];
    if (!stretch.layout) {
        stretch.layout = layOut(store_.mid(line, stretch.start, stretch.length));
        if (wrap_) {
            stretch.breaks = breaksOf(*stretch.layout);
            // Cut where its last row started, the stretch wraps as it did within the line.
            stretch.breaks.resize(static_cast<std::size_t>(stretch.rows), stretch.breaks.back());
        }
    }
    return *stretch.layout;
}

// Finds the stretch holding a row of the line and the rows of the stretches before it; a row past
// the end falls in the last stretch.
std::pair<std::size_t, qsizetype> LineView::stretchOfRow(const LineLayout& layout,
                                                         qsizetype row) const {
    qsizetype before = 0;
    for (std::size_t k = 0; k + 1 < layout.stretches.size(); ++k) {
        if (row < before + layout.stretches[k].rows) {
            return {k, before};
        }
        before += layout.stretches[k].rows;
    }
    return {layout.stretches.size() - 1, before};
}

// Column nearest x on a row. Wrapped, x is shifted by the row's left x in its stretch and the
// result kept between the row's first column and the next row's. Unwrapped, x picks the segment by
// running right ends. x at or left of 0 gives column 0.
qsizetype LineView::columnAt(qsizetype line, qsizetype row, qreal x) {
    LineLayout& layout = layoutOf(line);
    if (wrap_) {
        const auto [k, before] = stretchOfRow(layout, row);
        const QTextLine textLine = stretchLayout(layout, line, k).lineAt(0);
        const Stretch& stretch = layout.stretches[k];
        const auto r =
            static_cast<std::size_t>(std::clamp<qsizetype>(row - before, 0, stretch.rows - 1));
        const qsizetype first = stretch.breaks[r].first;
        const qsizetype next =
            r + 1 < stretch.breaks.size() ? stretch.breaks[r + 1].first : stretch.length;
        const qsizetype column = textLine.xToCursor(
            std::max<qreal>(0, x) + stretch.breaks[r].second, QTextLine::CursorBetweenCharacters);
        return stretch.start + std::clamp(column, first, next);
    }
    if (x <= 0) {
        return 0;
    }
    const auto& stretches = layout.stretches;
    const auto k = static_cast<std::size_t>(
        std::upper_bound(stretches.begin(), stretches.end(), x,
                         [](qreal value, const Stretch& s) { return value < s.right; }) -
        stretches.begin());
    // Past the last segment's right end the position is the line's end.
    if (k >= stretches.size()) {
        return layout.length;
    }
    const qreal left = k == 0 ? 0 : stretches[k - 1].right;
    const int inSegment = stretchLayout(layout, line, k)
                              .lineAt(0)
                              .xToCursor(x - left, QTextLine::CursorBetweenCharacters);
    return stretches[k].start + inSegment;
}

// First column of a row, used by refit to keep the first character in sight at the top across a
// rewrap.
qsizetype LineView::columnOfRow(Row row) {
    LineLayout& layout = layoutOf(row.line);
    const auto [k, before] = stretchOfRow(layout, row.row);
    // Called only so the breaks exist before they are read.
    static_cast<void>(stretchLayout(layout, row.line, k));
    const Stretch& stretch = layout.stretches[k];
    const auto r =
        static_cast<std::size_t>(std::clamp<qsizetype>(row.row - before, 0, stretch.rows - 1));
    return stretch.start + stretch.breaks[r].first;
}

// Row holding a column: the stretch whose text covers it, or the last one, then the last break at
// or before it. Example: breaks at 0, 5 and 13 and column 7: upper_bound points at 13, so row 1.
qsizetype LineView::rowOfColumn(qsizetype line, qsizetype column) {
    LineLayout& layout = layoutOf(line);
    qsizetype before = 0;
    std::size_t k = 0;
    for (; k + 1 < layout.stretches.size(); ++k) {
        const Stretch& stretch = layout.stretches[k];
        if (column < stretch.start + stretch.length) {
            break;
        }
        before += stretch.rows;
    }
    static_cast<void>(stretchLayout(layout, line, k));
    const Stretch& stretch = layout.stretches[k];
    const auto after = std::upper_bound(
        stretch.breaks.begin(), stretch.breaks.end(), column - stretch.start,
        [](qsizetype c, const std::pair<qsizetype, qreal>& b) { return c < b.first; });
    return before + std::max<qsizetype>(0, (after - stretch.breaks.begin()) - 1);
}

// floor keeps a point in the top margin or above the view a negative row count, so it moves up
// from top_: y = 0 with 20-pixel lines gives floor(-0.2) = -1, where integer division would give
// 0. The row is kept between the first row and lastRow.
TextPosition LineView::positionAt(QPoint viewportPoint) {
    const auto rows = static_cast<qsizetype>(
        std::floor(static_cast<double>(viewportPoint.y() - kMargin) / lineHeight_));
    const Row at = moved(top_, rows, lastRow());
    return {at.line, columnAt(at.line, at.row, viewportPoint.x() - textLeft())};
}

// Draws from the top row down, stopping below the viewport or the exposed region; lines that miss
// the exposed region are stepped over undrawn. stats_ records the paint, its first line, the lines
// drawn and the characters laid out since the last paint.
void LineView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const int width = viewport()->width();
    const int height = viewport()->height();
    const QRegion& exposed = event->region();
    const int exposedBottom = exposed.boundingRect().bottom();
    const TextPosition from = std::min(anchor_, cursor_);
    const TextPosition to = std::max(anchor_, cursor_);
    const Row top = top_;
    stats_.paints += 1;
    stats_.firstLine = top.line;
    stats_.linesDrawn = 0;
    // Rows above the first one in sight stay out of the margin.
    painter.setClipRect(QRect(0, kMargin, width, height - kMargin), Qt::IntersectClip);
    painter.setPen(palette().color(QPalette::Text));
    // y starts above the margin by the top line's hidden rows, so their pixels fall under the
    // clip.
    qint64 y = kMargin - top.row * lineHeight_;
    for (qsizetype line = top.line; line < store_.lineCount(); ++line) {
        if (y >= height || y > exposedBottom) {
            break;
        }
        const qsizetype rows = rowsOf(line);
        const qint64 bottom = y + rows * lineHeight_;
        const qint64 shownTop = std::max<qint64>(y, 0);
        const qint64 shownBottom = std::min<qint64>(bottom, height);
        if (exposed.intersects(QRect(0, static_cast<int>(shownTop), width,
                                     static_cast<int>(shownBottom - shownTop)))) {
            // Only rows between the margin and the bottom are drawn. Example: top.row 2 with
            // 20-pixel lines puts y at 4 - 40 = -36, and (4 + 36) / 20 = 2 rows are skipped.
            const qsizetype firstRow = y < kMargin ? (kMargin - y) / lineHeight_ : 0;
            const qsizetype lastRow = std::min<qsizetype>(rows - 1, (height - 1 - y) / lineHeight_);
            drawLine(painter, line, y, firstRow, lastRow, from, to);
            stats_.linesDrawn += 1;
        }
        y = bottom;
    }
    stats_.charactersLaidOut = laidOut_ - laidOutAtPaint_;
    laidOutAtPaint_ = laidOut_;
    // Layouts of lines out of sight are let go after each paint.
    dropHiddenLayouts(top.line, top.line + rowsShown());
}

// Draws rows firstRow to lastRow of a line whose first row is at y, with selected columns in
// highlight colors and, when the selection goes past the line's end, a space-wide block after it.
void LineView::drawLine(QPainter& painter, qsizetype line, qint64 y, qsizetype firstRow,
                        qsizetype lastRow, TextPosition from, TextPosition to) {
    LineLayout& layout = layoutOf(line);
    const qreal left = textLeft();
    // The selected columns of this line, and whether the selection goes on past its end.
    qsizetype selectedFrom = 0;
    qsizetype selectedTo = 0;
    bool breakSelected = false;
    // The bounds arrive ordered from paintEvent; an empty selection or a line outside it selects
    // nothing.
    if (from < to && from.line <= line && line <= to.line) {
        selectedFrom = from.line == line ? from.column : 0;
        selectedTo = to.line == line ? to.column : layout.length;
        breakSelected = to.line > line;
    }
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    QTextCharFormat selected;
    selected.setBackground(palette().brush(group, QPalette::Highlight));
    selected.setForeground(palette().brush(group, QPalette::HighlightedText));
    // Turns the line's selected columns into a format range relative to a stretch, empty when they
    // miss it.
    const auto selection = [&](const Stretch& stretch) {
        const qsizetype a = std::max(selectedFrom, stretch.start);
        const qsizetype b = std::min(selectedTo, stretch.start + stretch.length);
        QList<QTextLayout::FormatRange> ranges;
        if (a < b) {
            ranges.append({static_cast<int>(a - stretch.start), static_cast<int>(b - a), selected});
        }
        return ranges;
    };

    auto& stretches = layout.stretches;
    qreal breakX = left;
    if (wrap_) {
        // A row is its piece of the stretch's line, moved to the left edge.
        const int width = viewport()->width();
        qsizetype before = 0;
        for (std::size_t k = 0; k < stretches.size(); ++k) {
            Stretch& stretch = stretches[k];
            // Stretches wholly outside the rows drawn lose their layout, unless the line has just
            // one.
            if (before + stretch.rows <= firstRow || before > lastRow) {
                if (stretches.size() > 1) {
                    stretch.layout.reset();
                    stretch.breaks.clear();
                }
                before += stretch.rows;
                continue;
            }
            QTextLayout& piece = stretchLayout(layout, line, k);
            const QList<QTextLayout::FormatRange> ranges = selection(stretch);
            const qreal lineEnd = piece.lineAt(0).cursorToX(static_cast<int>(stretch.length));
            for (qsizetype r = std::max<qsizetype>(0, firstRow - before);
                 r < stretch.rows && before + r <= lastRow; ++r) {
                const auto index = static_cast<std::size_t>(r);
                const qreal rowLeft = stretch.breaks[index].second;
                const qreal rowRight =
                    index + 1 < stretch.breaks.size() ? stretch.breaks[index + 1].second : lineEnd;
                const qreal rowY = static_cast<qreal>(y + (before + r) * lineHeight_);
                painter.save();
                // Each row clips to its own width in the stretch's line, at most the viewport's,
                // hiding the stretch's text before and after it.
                painter.setClipRect(
                    QRectF(left, rowY, std::min<qreal>(rowRight - rowLeft, width), lineHeight_),
                    Qt::IntersectClip);
                // Drawn at left - rowLeft so the row's first character lands at left.
                piece.draw(&painter, QPointF(left - rowLeft, rowY), ranges);
                painter.restore();
                // breakX follows the last row drawn, which is where the line ends when its last
                // row is in sight.
                breakX = left + rowRight - rowLeft;
            }
            before += stretch.rows;
        }
        // y moves to the line's last row, where the break block goes.
        y += (layout.rows - 1) * lineHeight_;
    } else {
        const qreal shownTo = viewport()->width() - left;
        // Segments that end left of the view, at -left in text coordinates, are skipped, and
        // drawing stops at the first one starting past the right edge.
        auto k = static_cast<std::size_t>(
            std::upper_bound(stretches.begin(), stretches.end(), -left,
                             [](qreal value, const Stretch& s) { return value < s.right; }) -
            stretches.begin());
        for (; k < stretches.size(); ++k) {
            const qreal segmentLeft = k == 0 ? 0 : stretches[k - 1].right;
            if (segmentLeft >= shownTo) {
                break;
            }
            QTextLayout& piece = stretchLayout(layout, line, k);
            piece.draw(&painter, QPointF(left + segmentLeft, static_cast<qreal>(y)),
                       selection(stretches[k]));
        }
        breakX = left + stretches.back().right;
    }
    // Wrapped, the block goes only when the line's last row was drawn.
    if (breakSelected && (!wrap_ || lastRow == layout.rows - 1)) {
        const qreal space = QFontMetricsF(font()).horizontalAdvance(u' ');
        painter.fillRect(QRectF(breakX, static_cast<qreal>(y), space, lineHeight_),
                         selected.background());
    }
}

// Layouts of lines first to last stay whole. Out of that range, three kinds keep their
// measurements but release their QTextLayouts and breaks; every other layout is erased and redone
// when needed.
void LineView::dropHiddenLayouts(qsizetype first, qsizetype last) {
    const qsizetype lastLine = store_.lineCount() - 1;
    for (auto it = layouts_.begin(); it != layouts_.end();) {
        const qsizetype line = it->first;
        LineLayout& layout = it->second;
        if (line >= first && line <= last) {
            ++it;
        } else if ((!wrap_ && line == store_.longestLine()) || layout.stretches.size() > 1 ||
                   line == lastLine) {
            // Measured, not drawn: the widest line for the scroll bar, a long line
            // that would cost much to lay out again, the last line that grows.
            for (Stretch& stretch : layout.stretches) {
                stretch.layout.reset();
                stretch.breaks.clear();
            }
            ++it;
        } else {
            it = layouts_.erase(it);
        }
    }
}

// Anchor and cursor are passed in text order, whichever way the selection was made.
QString LineView::selectedText() const {
    return store_.text(std::min(anchor_, cursor_), std::max(anchor_, cursor_));
}

// Both ends are clamped to an existing line and a column within it, so positions past the text
// land at its end.
void LineView::setSelection(TextPosition anchor, TextPosition cursor) {
    const auto clampPosition = [this](TextPosition p) {
        p.line = std::clamp<qsizetype>(p.line, 0, store_.lineCount() - 1);
        p.column = std::clamp<qsizetype>(p.column, 0, store_.lineLength(p.line));
        return p;
    };
    anchor_ = clampPosition(anchor);
    cursor_ = clampPosition(cursor);
    viewport()->update();
}

void LineView::selectAll() {
    setSelection({0, 0}, store_.end());
}

void LineView::copy() const {
    if (hasSelection()) {
        QGuiApplication::clipboard()->setText(selectedText());
    }
}

// Sets the selection clipboard only where the platform supports one.
void LineView::copyToSelectionClipboard() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection()) {
        clipboard->setText(selectedText(), QClipboard::Selection);
    }
}

// The menu is parented to the view; its entries reflect whether there is a selection or any text,
// and show the standard shortcuts.
QMenu* LineView::createContextMenu() {
    auto* menu = new QMenu(this);
    QAction* copyAction = menu->addAction(tr("&Copy"), this, &LineView::copy);
    copyAction->setObjectName(QStringLiteral("edit-copy"));
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(hasSelection());
    menu->addSeparator();
    QAction* allAction = menu->addAction(tr("Select All"), this, &LineView::selectAll);
    allAction->setObjectName(QStringLiteral("select-all"));
    allAction->setShortcut(QKeySequence::SelectAll);
    allAction->setEnabled(!store_.isEmpty());
    return menu;
}

void LineView::contextMenuEvent(QContextMenuEvent* event) {
    // QPointer turns null if the menu is destroyed during exec, for instance along with the view,
    // and deleting null does nothing.
    QPointer<QMenu> menu = createContextMenu();
    menu->exec(event->globalPos());
    delete menu;
}

// Searches up to kWordReach characters each way from the column, so a longer run is cut at the
// window's edge; a click past the line's end takes the run ending the line. Example: column 300
// reads from 44, where the clicked character is at 256. An empty window leaves an empty selection
// at the click.
void LineView::selectWordAt(TextPosition position) {
    const qsizetype from = std::max<qsizetype>(0, position.column - kWordReach);
    const QString text = store_.mid(position.line, from, 2 * kWordReach);
    if (text.isEmpty()) {
        setSelection(position, position);
        return;
    }
    const qsizetype at = std::min(position.column - from, text.size() - 1);
    const int kind = kindOf(text[at]);
    qsizetype a = at;
    while (a > 0 && kindOf(text[a - 1]) == kind) {
        --a;
    }
    qsizetype b = at + 1;
    while (b < text.size() && kindOf(text[b]) == kind) {
        ++b;
    }
    setSelection({position.line, from + a}, {position.line, from + b});
}

// The cursor follows the point even outside the view, where positionAt keeps it within the text.
void LineView::dragTo(QPoint viewportPoint) {
    dragPoint_ = viewportPoint;
    cursor_ = positionAt(viewportPoint);
    // Outside the view the drag scrolls it, a line at a time.
    if (viewport()->rect().contains(viewportPoint)) {
        dragScroll_.stop();
    } else if (!dragScroll_.isActive()) {
        dragScroll_.start(kDragScrollMs, this);
    }
    viewport()->update();
}

// Shift keeps the anchor and extends the selection; a plain click starts a new empty one. Other
// buttons go to the base class.
void LineView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    const TextPosition at = positionAt(point);
    if (event->modifiers() & Qt::ShiftModifier) {
        cursor_ = at;
    } else {
        anchor_ = cursor_ = at;
    }
    selecting_ = true;
    dragPoint_ = point;
    viewport()->update();
}

void LineView::mouseMoveEvent(QMouseEvent* event) {
    if (selecting_ && (event->buttons() & Qt::LeftButton)) {
        dragTo(event->position().toPoint());
    }
}

// The finished selection goes to the selection clipboard.
void LineView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && selecting_) {
        selecting_ = false;
        dragScroll_.stop();
        copyToSelectionClipboard();
    }
}

// Selects the run of word characters, blanks or other characters under the point.
void LineView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    selectWordAt(positionAt(event->position().toPoint()));
    copyToSelectionClipboard();
}

// The refresh timer runs the pending sync. The drag timer steps each bar toward the point once per
// tick; triggerAction reaches scrollContentsBy, which moves top_, and the cursor is then read
// again under the same point.
void LineView::timerEvent(QTimerEvent* event) {
    if (event->timerId() == refresh_.timerId()) {
        catchUp();
        return;
    }
    if (event->timerId() != dragScroll_.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    const QRect shown = viewport()->rect();
    if (dragPoint_.y() < shown.top()) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    } else if (dragPoint_.y() > shown.bottom()) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    }
    if (dragPoint_.x() < shown.left()) {
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    } else if (dragPoint_.x() > shown.right()) {
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    }
    cursor_ = positionAt(dragPoint_);
    viewport()->update();
}

// Copy and Select All come first; Home goes to the top left, End to the end, Space a page down or,
// with Shift, up. Other keys go to the base class.
void LineView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        copy();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        event->accept();
        return;
    }
    QScrollBar* vertical = verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_Home:
        vertical->triggerAction(QAbstractSlider::SliderToMinimum);
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
        break;
    case Qt::Key_End:
        vertical->triggerAction(QAbstractSlider::SliderToMaximum);
        break;
    case Qt::Key_Space:
        vertical->triggerAction(event->modifiers() & Qt::ShiftModifier
                                    ? QAbstractSlider::SliderPageStepSub
                                    : QAbstractSlider::SliderPageStepAdd);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

bool LineView::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // Copy and Select All stay the view's own while it has the focus.
        auto* key = static_cast<QKeyEvent*>(event);
        // Accepting the override sends these keys to keyPressEvent rather than to a shortcut
        // elsewhere in the window.
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll)) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

// A new size changes the rows shown and, wrapped, the width; refit handles both.
void LineView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    refit();
}

// A font change redoes all measuring; palette and activation only change colors, as the selection
// uses the active or inactive group.
void LineView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        fontChanged();
    } else if (event->type() == QEvent::PaletteChange ||
               event->type() == QEvent::ActivationChange) {
        viewport()->update();
    }
}

// Repainted on focus change, since the selection's colors depend on focus.
void LineView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void LineView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// Horizontal moves scroll the pixels directly. Vertical moves made by placeTop itself arrive under
// placing_ and are ignored, the text being placed already.
void LineView::scrollContentsBy(int dx, int dy) {
    if (dx != 0) {
        scrollText(dx, 0);
    }
    if (dy == 0 || placing_) {
        return;
    }
    // The operator moved the scroll bar, with it, a key or the wheel.
    const QScrollBar* bar = verticalScrollBar();
    const int value = bar->value();
    Row top;
    // The ends map exactly: the maximum to lastTop and 0 to the first row. Unwrapped, a value is a
    // line.
    if (value == bar->maximum()) {
        top = lastTop();
    } else if (value == 0) {
        top = {};
    } else if (!wrap_) {
        top = {value, 0};
    } else if (std::abs(dy) <= 2 * rowsShown()) {
        // A step, a page or the wheel moves by rows, exactly.
        top = moved(top_, -dy, lastTop());
    } else {
        // A jump goes where the rows as counted put it.
        top = rowAt(value);
    }
    // placeTop then rewrites the bar's value from top_, which may differ from the value moved to
    // where estimates were off.
    placeTop(top, kUnchanged);
}

} // namespace orv
