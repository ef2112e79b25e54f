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
// Characters laid out together; a longer line is laid out piece by piece.
constexpr qsizetype kSegment = 1024;
constexpr qreal kTabStop = 80;
constexpr int kDragScrollMs = 50;
// Appends show within this time; a view takes at most one catch-up per period.
constexpr int kRefreshMs = 25;
constexpr int kHorizontalStep = 20;
constexpr qsizetype kUnchanged = std::numeric_limits<qsizetype>::max();
// Characters either side of a double-click searched for the word's ends.
constexpr qsizetype kWordReach = 256;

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

LineView::LineView(QWidget* parent) : QAbstractScrollArea(parent), firstChanged_(kUnchanged) {
    setFocusPolicy(Qt::ClickFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(kHorizontalStep);
    fontChanged();
}

LineView::~LineView() = default;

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

void LineView::clear() {
    store_.clear();
    anchor_ = cursor_ = {};
    selecting_ = false;
    dragScroll_.stop();
    layouts_.clear();
    widestSeen_ = 0;
    // Back to the top at once: a cleared view follows its new lines.
    updateScrollBars();
    changed(0);
}

void LineView::changed(qsizetype firstLine) {
    firstChanged_ = std::min(firstChanged_, firstLine);
    if (!isVisible()) {
        // A view out of sight catches up when it is shown.
        changedUnseen_ = true;
    } else if (!refresh_.isActive()) {
        refresh_.start(kRefreshMs, this);
    }
}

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

void LineView::sync() {
    QScrollBar* bar = verticalScrollBar();
    const bool follow = bar->value() == bar->maximum();
    updateScrollBars();
    if (follow) {
        bar->setValue(bar->maximum());
    }
    // Repaints the changed lines in sight; the rest has moved with the scroll.
    const qsizetype row = firstChanged_ - bar->value();
    if (row <= rowsShown()) {
        const int y = row <= 0 ? 0 : kMargin + static_cast<int>(row) * lineHeight_;
        viewport()->update(QRect(0, y, viewport()->width(), viewport()->height() - y));
    }
    firstChanged_ = kUnchanged;
}

int LineView::rowsShown() const {
    return std::max(1, (viewport()->height() - kMargin) / lineHeight_);
}

qreal LineView::textLeft() const {
    return kMargin - horizontalScrollBar()->value();
}

void LineView::updateScrollBars() {
    const int rows = rowsShown();
    QScrollBar* vertical = verticalScrollBar();
    vertical->setPageStep(rows);
    vertical->setRange(0, toInt(store_.lineCount() - rows));

    qreal width = widestSeen_;
    if (store_.longestLength() > 0) {
        width = std::max(width, layoutOf(store_.longestLine()).rights.back());
    }
    const int shown = viewport()->width();
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setPageStep(shown);
    horizontal->setRange(0, std::max(0, static_cast<int>(std::ceil(width)) + 2 * kMargin - shown));
    // A view that is not painted keeps no layouts either.
    dropHiddenLayouts(vertical->value(), vertical->value() + rows);
}

void LineView::refit() {
    QScrollBar* bar = verticalScrollBar();
    const bool follow = bar->value() == bar->maximum();
    updateScrollBars();
    if (follow) {
        bar->setValue(bar->maximum());
    }
}

void LineView::fontChanged() {
    lineHeight_ = std::max(1, QFontMetrics(font()).height());
    layouts_.clear();
    widestSeen_ = 0;
    refit();
    viewport()->update();
}

LineView::LineLayout& LineView::layoutOf(qsizetype line) {
    LineLayout& layout = layouts_[line];
    const qsizetype length = store_.lineLength(line);
    if (layout.length == length) {
        return layout;
    }
    const auto count =
        static_cast<std::size_t>(std::max<qsizetype>(1, (length + kSegment - 1) / kSegment));
    // The segments that were whole stay; the last one may have grown.
    std::size_t keep = layout.length < 0 || length < layout.length
                           ? 0
                           : static_cast<std::size_t>(layout.length / kSegment);
    keep = std::min(keep, count - 1);
    layout.length = length;
    layout.rights.resize(keep);
    layout.segments.resize(keep);
    layout.segments.resize(count);
    if (count == 1) {
        layout.rights.push_back(segment(layout, line, 0).lineAt(0).naturalTextWidth());
    } else {
        const QFontMetricsF metrics(font());
        qreal right = keep == 0 ? 0 : layout.rights.back();
        for (std::size_t k = keep; k < count; ++k) {
            const QString piece = store_.mid(line, static_cast<qsizetype>(k) * kSegment, kSegment);
            laidOut_ += piece.size();
            right += metrics.horizontalAdvance(piece);
            layout.rights.push_back(right);
        }
    }
    widestSeen_ = std::max(widestSeen_, layout.rights.back());
    return layout;
}

QTextLayout& LineView::segment(LineLayout& layout, qsizetype line, std::size_t index) {
    std::unique_ptr<QTextLayout>& slot = layout.segments[index];
    if (!slot) {
        const QString text = store_.mid(line, static_cast<qsizetype>(index) * kSegment, kSegment);
        laidOut_ += text.size();
        slot = std::make_unique<QTextLayout>(text, font());
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setTabStopDistance(kTabStop);
        slot->setTextOption(option);
        slot->setCacheEnabled(true);
        slot->beginLayout();
        QTextLine row = slot->createLine();
        row.setLineWidth(std::max(1, viewport()->width()));
        row.setPosition(QPointF(0, 0));
        slot->endLayout();
    }
    return *slot;
}

qsizetype LineView::columnAt(qsizetype line, qreal x) {
    LineLayout& layout = layoutOf(line);
    if (x <= 0) {
        return 0;
    }
    const auto k = static_cast<std::size_t>(
        std::upper_bound(layout.rights.begin(), layout.rights.end(), x) - layout.rights.begin());
    if (k >= layout.rights.size()) {
        return layout.length;
    }
    const qreal left = k == 0 ? 0 : layout.rights[k - 1];
    const int inSegment =
        segment(layout, line, k).lineAt(0).xToCursor(x - left, QTextLine::CursorBetweenCharacters);
    return static_cast<qsizetype>(k) * kSegment + inSegment;
}

TextPosition LineView::positionAt(QPoint viewportPoint) {
    const double row = std::floor(static_cast<double>(viewportPoint.y() - kMargin) / lineHeight_);
    const qsizetype line = std::clamp<qsizetype>(
        verticalScrollBar()->value() + static_cast<qsizetype>(row), 0, store_.lineCount() - 1);
    return {line, columnAt(line, viewportPoint.x() - textLeft())};
}

void LineView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const qsizetype top = verticalScrollBar()->value();
    const int height = viewport()->height();
    const QRegion& exposed = event->region();
    const int width = viewport()->width();
    const TextPosition from = std::min(anchor_, cursor_);
    const TextPosition to = std::max(anchor_, cursor_);
    stats_.paints += 1;
    stats_.firstLine = top;
    stats_.linesDrawn = 0;
    painter.setPen(palette().color(QPalette::Text));
    for (qsizetype line = top; line < store_.lineCount(); ++line) {
        const int y = kMargin + static_cast<int>(line - top) * lineHeight_;
        if (y >= height || y > exposed.boundingRect().bottom()) {
            break;
        }
        if (exposed.intersects(QRect(0, y, width, lineHeight_))) {
            drawLine(painter, line, y, from, to);
            stats_.linesDrawn += 1;
        }
    }
    stats_.charactersLaidOut = laidOut_ - laidOutAtPaint_;
    laidOutAtPaint_ = laidOut_;
    dropHiddenLayouts(top, top + rowsShown());
}

void LineView::drawLine(QPainter& painter, qsizetype line, int y, TextPosition from,
                        TextPosition to) {
    LineLayout& layout = layoutOf(line);
    const qreal left = textLeft();
    const qreal shownTo = viewport()->width() - left;
    // The selected columns of this line, and whether the selection goes on past its end.
    qsizetype selectedFrom = 0;
    qsizetype selectedTo = 0;
    bool breakSelected = false;
    if (from < to && from.line <= line && line <= to.line) {
        selectedFrom = from.line == line ? from.column : 0;
        selectedTo = to.line == line ? to.column : layout.length;
        breakSelected = to.line > line;
    }
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    QTextCharFormat selected;
    selected.setBackground(palette().brush(group, QPalette::Highlight));
    selected.setForeground(palette().brush(group, QPalette::HighlightedText));

    auto k = static_cast<std::size_t>(
        std::upper_bound(layout.rights.begin(), layout.rights.end(), -left) -
        layout.rights.begin());
    for (; k < layout.rights.size(); ++k) {
        const qreal segmentLeft = k == 0 ? 0 : layout.rights[k - 1];
        if (segmentLeft >= shownTo) {
            break;
        }
        QTextLayout& piece = segment(layout, line, k);
        const qsizetype start = static_cast<qsizetype>(k) * kSegment;
        const qsizetype a = std::max(selectedFrom, start);
        const qsizetype b = std::min(selectedTo, start + piece.text().size());
        QList<QTextLayout::FormatRange> ranges;
        if (a < b) {
            ranges.append({static_cast<int>(a - start), static_cast<int>(b - a), selected});
        }
        piece.draw(&painter, QPointF(left + segmentLeft, y), ranges);
    }
    if (breakSelected) {
        const qreal x = left + layout.rights.back();
        const qreal space = QFontMetricsF(font()).horizontalAdvance(u' ');
        painter.fillRect(QRectF(x, y, space, lineHeight_), selected.background());
    }
}

void LineView::dropHiddenLayouts(qsizetype first, qsizetype last) {
    for (auto it = layouts_.begin(); it != layouts_.end();) {
        if (it->first >= first && it->first <= last) {
            ++it;
        } else if (it->first == store_.longestLine()) {
            // The widest line's measure stays for the scroll bar; its drawing goes.
            for (auto& piece : it->second.segments) {
                piece.reset();
            }
            ++it;
        } else {
            it = layouts_.erase(it);
        }
    }
}

QString LineView::selectedText() const {
    return store_.text(std::min(anchor_, cursor_), std::max(anchor_, cursor_));
}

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

void LineView::copyToSelectionClipboard() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection()) {
        clipboard->setText(selectedText(), QClipboard::Selection);
    }
}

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
    QPointer<QMenu> menu = createContextMenu();
    menu->exec(event->globalPos());
    delete menu;
}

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

void LineView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && selecting_) {
        selecting_ = false;
        dragScroll_.stop();
        copyToSelectionClipboard();
    }
}

void LineView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    selectWordAt(positionAt(event->position().toPoint()));
    copyToSelectionClipboard();
}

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
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll)) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void LineView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    refit();
}

void LineView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        fontChanged();
    } else if (event->type() == QEvent::PaletteChange ||
               event->type() == QEvent::ActivationChange) {
        viewport()->update();
    }
}

void LineView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void LineView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void LineView::scrollContentsBy(int dx, int dy) {
    // What stays in sight moves; only what comes into sight is painted. The blank
    // margin above the text stays where it is, so that the rows coming into sight at
    // the top are drawn whole, down to their lowest pixel.
    const QRect text(0, kMargin, viewport()->width(), std::max(0, viewport()->height() - kMargin));
    const qint64 shift = qint64{dy} * lineHeight_;
    if (std::abs(shift) >= text.height() || std::abs(dx) >= text.width()) {
        viewport()->update();
        return;
    }
    viewport()->scroll(dx, static_cast<int>(shift), text);
}

} // namespace orv
