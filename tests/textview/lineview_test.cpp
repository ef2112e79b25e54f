/*
 * Exercises LineView through a shown widget. The fixture sizes and shows a view, feeds it numbered
 * or crafted lines, and drives it with synthetic mouse, key and wheel events. Tests then check the
 * scroll bars, the selection, the clipboard and the counters the view reports for its last paint.
 * Click positions come from the view's font metrics and a 4-pixel margin, so every test that
 * clicks or drags depends on pointAt matching the view's layout. Free helpers compare a screen
 * grab with a fresh render, to catch stale pixels after scrolling, and read the row starts of a
 * wrapped line back through positionAt.
 */
#include "textview/lineview.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace orv {
namespace {

// Each test gets a fresh 300 by 200 view that is shown and exposed before its body runs, so
// geometry-dependent values such as the page step are real.
class View : public ::testing::Test {
protected:
    View() {
        view.resize(300, 200);
        view.show();
        // A failed exposure is recorded but does not stop the constructor; later geometry checks
        // would then fail on their own.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    // Lets the view catch up with the appends and paint.
    void paintNow() {
        view.catchUp();
        // Two passes, so that events posted while the first batch was handled are also handled
        // before the test reads scroll or paint state.
        QApplication::processEvents();
        QApplication::processEvents();
    }

    void appendNumbered(int from, int to) {
        for (int i = from; i < to; ++i) {
            view.appendLine(QStringLiteral("line %1").arg(i));
        }
    }

    // The tests read its value as the index of the first line in sight and its page step as the
    // number of whole rows in sight.
    [[nodiscard]] QScrollBar& bar() { return *view.verticalScrollBar(); }

    // The middle of the character before `column` in `line` as shown now.
    [[nodiscard]] QPoint pointAt(qsizetype line, qsizetype column) {
        // Only valid without wrapping: it takes one line per row and measures the line's text
        // unbroken.
        const QFontMetricsF metrics(view.font());
        const QString text = view.lines().line(line);
        // One pixel left of the boundary before `column`, shifted by the horizontal scroll.
        // Callers add 2 to land one pixel inside the character at `column`.
        const qreal x = 4 - view.horizontalScrollBar()->value() +
                        metrics.horizontalAdvance(text.left(column)) - 1;
        const int y =
            4 + static_cast<int>(line - bar().value()) * view.lineHeight() + view.lineHeight() / 2;
        return {static_cast<int>(x), y};
    }

    void mouse(QEvent::Type type, QPoint at, Qt::MouseButtons held,
               Qt::KeyboardModifiers modifiers = {}) {
        // A move carries no button of its own, while a press or release is always the left button;
        // `held` is the set of buttons down after the event.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, view.viewport()->mapToGlobal(at), button, held, modifiers);
        // Sent directly to the viewport, so the view handles the event before this call returns.
        QApplication::sendEvent(view.viewport(), &event);
    }

    // A press, a single move and a release that reports no button still held.
    void drag(QPoint from, QPoint to) {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        mouse(QEvent::MouseMove, to, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }

    LineView view;
};

TEST_F(View, atTheEndItFollowsNewLinesScrolledUpItStays) {
    // 100 lines of text do not fit in 200 pixels, so there is something to scroll.
    appendNumbered(0, 100);
    // The view catches up by itself; the last line is the last one drawn.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view.lastPaint().firstLine + view.lastPaint().linesDrawn == 100; }, 2000));
    ASSERT_GT(bar().maximum(), 0);
    EXPECT_EQ(bar().value(), bar().maximum());

    bar().setValue(10);
    appendNumbered(100, 150);
    view.appendText(QStringLiteral(" and more"));
    paintNow();
    EXPECT_EQ(bar().value(), 10);
    // The maximum is the line count minus the whole rows in sight: 150 lines give 150 - pageStep.
    EXPECT_EQ(bar().maximum(), 150 - bar().pageStep());
    EXPECT_EQ(view.lastPaint().firstLine, 10);

    bar().setValue(bar().maximum());
    appendNumbered(150, 160);
    paintNow();
    EXPECT_EQ(bar().value(), bar().maximum());
    EXPECT_EQ(bar().maximum(), 160 - bar().pageStep());
    // What stays in sight moves up; only the new line and the row cut at the bottom are drawn.
    appendNumbered(160, 161);
    paintNow();
    // Following the end, one more line moves the view down by one: the value becomes 161 -
    // pageStep.
    EXPECT_EQ(bar().value(), 161 - bar().pageStep());
    EXPECT_LE(view.lastPaint().linesDrawn, 3);

    // A cleared view starts at the top and follows again.
    bar().setValue(0);
    view.clear();
    appendNumbered(0, 100);
    paintNow();
    // Scrolled to the top before clearing, the view still follows the end once it refills.
    EXPECT_EQ(bar().value(), bar().maximum());
}

TEST_F(View, appendsArePaintedTogetherAndOnlyTheLinesInSight) {
    paintNow();
    // The paint counter before the 20000 appends; afterwards it may have grown by at most two.
    const quint64 paintsBefore = view.lastPaint().paints;
    appendNumbered(0, 20000);
    paintNow();
    EXPECT_LE(view.lastPaint().paints, paintsBefore + 2);

    const int rows = bar().pageStep();
    view.viewport()->repaint();
    // A row partly shown at the bottom allows one line more than the page step.
    EXPECT_LE(view.lastPaint().linesDrawn, rows + 1);
    EXPECT_GE(view.lastPaint().linesDrawn, rows);
    // Laid out already: painting the same lines again lays out nothing.
    EXPECT_EQ(view.lastPaint().charactersLaidOut, 0);
    bar().setValue(5000);
    view.viewport()->repaint();
    EXPECT_EQ(view.lastPaint().firstLine, 5000);
    EXPECT_LE(view.lastPaint().charactersLaidOut, (rows + 1) * 10);

    // A very long line is laid out only where it is in sight, also as it grows.
    view.appendLine(QString(2'000'000, u'x'));
    bar().setValue(bar().maximum());
    paintNow();
    view.viewport()->repaint();
    // The extra 2048 bounds what may be laid out of the 2-million-character line, which is the
    // last line and now in sight.
    EXPECT_LE(view.lastPaint().charactersLaidOut, (rows + 1) * 10 + 2048);
    const quint64 paints = view.lastPaint().paints;
    // Continues the long line by 5000 characters without a line break.
    view.appendText(QString(5000, u'y'));
    paintNow();
    ASSERT_GT(view.lastPaint().paints, paints);
    EXPECT_LE(view.lastPaint().charactersLaidOut, 5000 + 2048);
    // Nothing wraps: the line scrolls sideways.
    EXPECT_GT(view.horizontalScrollBar()->maximum(), 1'000'000);
    // 20000 numbered lines plus the long line; appendText added no line.
    EXPECT_EQ(view.lines().lineCount(), 20001);
}

TEST_F(View, theMouseSelectsAndCtrlCCopiesTheLinesJoinedByLineFeeds) {
    // Each CR LF is one break, giving three lines: "alpha beta", "gamma" and "delta".
    view.appendText(QStringLiteral("alpha beta\r\ngamma\r\ndelta"));
    paintNow();
    drag(pointAt(0, 6) + QPoint(2, 0), pointAt(2, 2) + QPoint(2, 0));
    // The line ends come back as "\n", not as the appended CR LF.
    EXPECT_EQ(view.selectedText(), QStringLiteral("beta\ngamma\nde"));

    // Shift+click moves the selection's free end.
    mouse(QEvent::MouseButtonPress, pointAt(1, 3) + QPoint(2, 0), Qt::LeftButton,
          Qt::ShiftModifier);
    mouse(QEvent::MouseButtonRelease, pointAt(1, 3) + QPoint(2, 0), Qt::NoButton);
    EXPECT_EQ(view.selectedText(), QStringLiteral("beta\ngam"));

    // Cleared first, so a stale clipboard cannot satisfy the check.
    QGuiApplication::clipboard()->clear();
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("beta\ngam"));

    // A double-click selects the word under the mouse.
    const QPoint onGamma = pointAt(1, 2);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, onGamma);
    EXPECT_EQ(view.selectedText(), QStringLiteral("gamma"));

    // Ctrl+A selects everything, joined by line feeds.
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view.selectedText(), QStringLiteral("alpha beta\ngamma\ndelta"));
}

TEST_F(View, theContextMenuCopiesAndSelectsAll) {
    view.appendText(QStringLiteral("ok D:1\r\nok L:2"));
    // The test owns the menu; its actions are found by object name.
    std::unique_ptr<QMenu> menu(view.createContextMenu());
    QAction* copy = menu->findChild<QAction*>(QStringLiteral("edit-copy"));
    QAction* all = menu->findChild<QAction*>(QStringLiteral("select-all"));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(all, nullptr);
    // No selection yet, so Copy is disabled.
    EXPECT_FALSE(copy->isEnabled());
    all->trigger();

    // A new menu reflects the selection made by select-all.
    menu.reset(view.createContextMenu());
    copy = menu->findChild<QAction*>(QStringLiteral("edit-copy"));
    ASSERT_TRUE(copy->isEnabled());
    QGuiApplication::clipboard()->clear();
    copy->trigger();
    // The clipboard gets "\n" between the lines, not the appended CR LF.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ok D:1\nok L:2"));
}

TEST_F(View, draggingPastTheBottomScrollsOnAndSelects) {
    appendNumbered(0, 100);
    paintNow();
    bar().setValue(0);
    paintNow();
    mouse(QEvent::MouseButtonPress, pointAt(0, 0), Qt::LeftButton);
    // The mouse is held 20 pixels below the viewport; the view must keep scrolling by itself.
    mouse(QEvent::MouseMove, QPoint(10, view.viewport()->height() + 20), Qt::LeftButton);
    // Three lines scrolled with no further events shows that the scrolling repeats.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar().value() >= 3; }, 2000));
    mouse(QEvent::MouseButtonRelease, QPoint(10, view.viewport()->height() + 20), Qt::NoButton);
    const int scrolled = bar().value();
    // The release stops the drag's scrolling: the view keeps no timer that could move it.
    QApplication::processEvents();
    // No timer may be left registered on the view after the release.
    EXPECT_TRUE(QAbstractEventDispatcher::instance()->registeredTimers(&view).isEmpty());
    EXPECT_EQ(bar().value(), scrolled);
    EXPECT_TRUE(view.selectedText().startsWith(QStringLiteral("line 0\nline 1\n")));
    // More line feeds than the rows of one page show that the selection grew past what was in
    // sight at the press.
    EXPECT_GT(view.selectedText().count(u'\n'), bar().pageStep());
}

TEST_F(View, keysAndTheWheelScroll) {
    appendNumbered(0, 200);
    paintNow();
    view.setFocus();
    const int page = bar().pageStep();
    // Ctrl+Home goes to the top and Ctrl+End to the bottom; Down and Up move one line and PageDown
    // and PageUp one page step.
    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(bar().value(), 0);
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(bar().value(), 1);
    QTest::keyClick(&view, Qt::Key_PageDown);
    EXPECT_EQ(bar().value(), 1 + page);
    QTest::keyClick(&view, Qt::Key_PageUp);
    QTest::keyClick(&view, Qt::Key_Up);
    EXPECT_EQ(bar().value(), 0);
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(bar().value(), bar().maximum());

    const QPoint middle = view.viewport()->rect().center();
    // A delta of 120 is one notch of the wheel, turned upward.
    QWheelEvent wheel(middle, view.viewport()->mapToGlobal(middle), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &wheel);
    // One notch moves by the application's wheelScrollLines, here upward from the end.
    EXPECT_EQ(bar().value(), bar().maximum() - QApplication::wheelScrollLines());
}

// The view as it stands on the screen, and painted afresh at the same place.
QImage onScreen(QWidget& viewport) {
    // Flushes pending paints, so the grab shows what the view last painted.
    QApplication::processEvents();
    QApplication::processEvents();
    // The viewport's offset inside its top-level window, which is what grabWindow crops by.
    const QPoint at = viewport.mapTo(viewport.window(), QPoint(0, 0));
    // Reads the pixels the window system shows, rather than rendering the widget again.
    return viewport.screen()
        ->grabWindow(viewport.window()->winId(), at.x(), at.y(), viewport.width(),
                     viewport.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage paintedAfresh(QWidget& viewport) {
    // grab renders the widget anew into a pixmap, independent of what is on the screen.
    return viewport.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Empty when both pictures are the same, else the rows of pixels that differ.
std::string differingRows(const QImage& shown, const QImage& fresh) {
    // A nonempty string, so that a size mismatch also fails the comparison with "".
    if (shown.size() != fresh.size()) {
        return "sizes differ";
    }
    std::string rows;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            // One differing pixel is enough to name a row: it is recorded and the scan moves to
            // the next row. Rows 14 and 29 give "14 29 ".
            if (shown.pixel(x, y) != fresh.pixel(x, y)) {
                rows += std::to_string(y) + ' ';
                break;
            }
        }
    }
    return rows;
}

TEST_F(View, everyScrollPaintsWholeRowsWrappedOrNot) {
    // Commas, decimal points, underscores and descenders sit in a row's lowest pixels.
    for (int i = 0; i < 120; ++i) {
        // i % 3 + 1 copies give lines of one, two or three repeats, so wrapped lines take
        // different numbers of rows.
        view.appendLine(
            QStringLiteral("%1 ok L:1,5 Fil:1,75 gjpqy_ ,.; ").arg(i).repeated(i % 3 + 1));
    }
    view.setFocus();
    const QPoint middle = view.viewport()->rect().center();
    // Each call returns a closure that holds its delta by value and the view and point by
    // reference.
    const auto wheel = [&](int delta) {
        return [&, delta] {
            QWheelEvent event(middle, view.viewport()->mapToGlobal(middle), QPoint(),
                              QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                              false);
            QApplication::sendEvent(view.viewport(), &event);
        };
    };
    const auto arrow = [&](QAbstractSlider::SliderAction action) {
        return [&, action] { bar().triggerAction(action); };
    };
    const auto key = [&](Qt::Key k) { return [&, k] { QTest::keyClick(&view, k); }; };
    // Named scroll actions; the name goes into the failure trace.
    const struct {
        const char* name;
        std::function<void()> scroll;
    } scrolls[] = {
        {"wheel up", wheel(120)},
        {"up arrow of the bar", arrow(QAbstractSlider::SliderSingleStepSub)},
        {"Up", key(Qt::Key_Up)},
        {"PageUp", key(Qt::Key_PageUp)},
        {"wheel down", wheel(-120)},
        {"down arrow of the bar", arrow(QAbstractSlider::SliderSingleStepAdd)},
        {"Down", key(Qt::Key_Down)},
        {"PageDown", key(Qt::Key_PageDown)},
        {"Home", key(Qt::Key_Home)},
        {"End", key(Qt::Key_End)},
    };
    // Every action is run once unwrapped and once wrapped.
    for (const bool wrap : {false, true}) {
        view.setLineWrap(wrap);
        paintNow();
        for (const auto& s : scrolls) {
            SCOPED_TRACE(std::string(s.name) + (wrap ? ", wrapped" : ""));
            bar().setValue(60);
            view.viewport()->update();
            // The image is dropped. The call is made for its event processing, which puts the full
            // paint at 60 on the screen before the scroll.
            onScreen(*view.viewport());
            s.scroll();
            // An action that did not scroll would make the comparison prove nothing.
            ASSERT_NE(bar().value(), 60);
            // Any row where the screen differs from a fresh render means the scroll left part of
            // some row unpainted.
            EXPECT_EQ(differingRows(onScreen(*view.viewport()), paintedAfresh(*view.viewport())),
                      "");
        }
    }
}

// The first column of each row of `line`, the line in sight from its first row.
std::vector<qsizetype> rowStarts(LineView& view, qsizetype line) {
    std::vector<qsizetype> starts;
    for (qsizetype row = 0; row < view.rowsOf(line); ++row) {
        // Row `row` from the top, which equals that row of `line` only when `line` starts the
        // first row in sight.
        const int y = 4 + static_cast<int>(row) * view.lineHeight() + view.lineHeight() / 2;
        // A point at the left edge maps to the first column of that row.
        const TextPosition at = view.positionAt(QPoint(0, y));
        EXPECT_EQ(at.line, line);
        starts.push_back(at.column);
    }
    return starts;
}

TEST_F(View, wrappedLinesBreakAtTheWidthAfterASpaceElseInsideAWord) {
    view.setLineWrap(true);
    const QFontMetricsF metrics(view.font());
    // The viewport width less the 4-pixel margin on each side.
    const qreal width = view.viewport()->width() - 8;
    // Words separated by spaces, cut to 410 characters; `word` is 410 digits with no space at all.
    const QString words = QStringLiteral("ok L:1,5 Fil:1,75 Mn:1.72 ").repeated(16).left(410);
    const QString word = QStringLiteral("0123456789").repeated(41);
    for (const QString& text : {words, word}) {
        SCOPED_TRACE(text.left(12).toStdString());
        view.clear();
        view.appendText(text);
        paintNow();
        // Wrapped text never scrolls sideways.
        EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
        const std::vector<qsizetype> starts = rowStarts(view, 0);
        ASSERT_GE(starts.size(), 2U);
        // Rows must be at least the full text width divided by the usable width.
        EXPECT_GE(static_cast<qreal>(starts.size()), metrics.horizontalAdvance(text) / width);
        for (std::size_t r = 0; r < starts.size(); ++r) {
            const qsizetype end =
                r + 1 < starts.size() ? starts[r + 1] : static_cast<qsizetype>(text.size());
            // Every row fits the width, and holds what fits of the words that follow.
            EXPECT_LE(metrics.horizontalAdvance(text.mid(starts[r], end - starts[r]).trimmed()),
                      width);
            if (r + 1 < starts.size()) {
                // One character more than the row holds. Unbroken digits must then overflow, or
                // the row would have taken them.
                const QString more = text.mid(starts[r], end - starts[r] + 1).trimmed();
                if (text == word) {
                    EXPECT_GT(metrics.horizontalAdvance(more), width);
                } else {
                    // With spaces available, each row ends right after one.
                    EXPECT_EQ(text[end - 1], u' ');
                }
            }
        }
        // Selecting and copying give the text as appended.
        view.selectAll();
        EXPECT_EQ(view.selectedText(), text);
        // From row 0 to row 2, both at x 20.
        drag(QPoint(20, 4 + view.lineHeight() / 2), QPoint(20, 4 + view.lineHeight() * 5 / 2));
        EXPECT_TRUE(text.contains(view.selectedText()));
        // Both ends sit near x 20 of their rows, so roughly two rows of characters are selected;
        // the 10 allows for slack.
        EXPECT_GT(view.selectedText().size(), starts[2] - starts[0] - 10);
    }
}

TEST_F(View, wrappedItFollowsAGrowingLastLineAndScrolledUpItStays) {
    view.setLineWrap(true);
    appendNumbered(0, 20);
    // The position at the right edge of the bottom whole row.
    const auto lastRowShown = [&] {
        const int y = 4 + (bar().pageStep() - 1) * view.lineHeight() + view.lineHeight() / 2;
        return view.positionAt(QPoint(view.viewport()->width() - 1, y));
    };
    // Text without line ends grows the last line by rows: the view follows it.
    for (int i = 0; i < 60; ++i) {
        view.appendText(QStringLiteral("ok L:1,5 Fil:1,75 "));
        if (i % 7 == 0) {
            paintNow();
            EXPECT_EQ(bar().value(), bar().maximum());
            // Following the end, the end of the text is in the bottom row.
            EXPECT_EQ(lastRowShown(), view.lines().end());
        }
    }
    paintNow();
    ASSERT_GT(view.rowsOf(19), 5);
    EXPECT_EQ(lastRowShown(), view.lines().end());

    view.setFocus();
    // Four Ups scroll away from the end, which stops following.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(&view, Qt::Key_Up);
    }
    const int value = bar().value();
    const TextPosition top = view.positionAt(QPoint(30, 5));
    view.appendText(QStringLiteral("more text on the same line ").repeated(20));
    appendNumbered(0, 30);
    paintNow();
    EXPECT_EQ(bar().value(), value);
    // The same character stays at the top-left: text appended below did not shift what is in
    // sight.
    EXPECT_EQ(view.positionAt(QPoint(30, 5)), top);
    EXPECT_LT(bar().value(), bar().maximum());
}

TEST_F(View, aResizeLaysOutAgainOnlyTheLinesInSight) {
    view.setLineWrap(true);
    for (int i = 0; i < 200'000; ++i) {
        view.appendLine(
            QStringLiteral("%1 ok D:1234 L:1,5 Fil:1,75 Avg:1.75 Mn:1.72 Mx:1.78 E:35.2")
                .arg(i)
                .repeated(i % 3 + 1));
    }
    paintNow();
    view.viewport()->repaint();
    // A bound on the characters of a page: each line in sight has up to three repeats, counting 70
    // characters for each repeat.
    const qsizetype inSight = (bar().pageStep() + 1) * 3 * 70;
    ASSERT_EQ(bar().value(), bar().maximum());

    // At the end it stays at the end.
    view.resize(240, 200);
    paintNow();
    view.viewport()->repaint();
    EXPECT_LE(view.lastPaint().charactersLaidOut, 3 * inSight);
    EXPECT_EQ(bar().value(), bar().maximum());
    // Near the right edge of the 240-pixel view, the bottom row ends at the end of the text.
    EXPECT_EQ(view.positionAt(QPoint(235, 4 + (bar().pageStep() - 1) * view.lineHeight() + 2)),
              view.lines().end());

    // Scrolled up, the first character in sight stays in the first row.
    bar().setValue(bar().maximum() / 2);
    paintNow();
    // The first character in sight before widening.
    const TextPosition top = view.positionAt(QPoint(0, 5));
    view.resize(400, 200);
    paintNow();
    view.viewport()->repaint();
    EXPECT_LE(view.lastPaint().charactersLaidOut, 3 * inSight);
    const TextPosition first = view.positionAt(QPoint(0, 5));
    EXPECT_EQ(first.line, top.line);
    // Wider rows hold more, so the first row of that line may now start at the same column or
    // earlier.
    EXPECT_LE(first.column, top.column);
    // The second row in sight starts after the old top character.
    EXPECT_GT(view.positionAt(QPoint(0, 5 + view.lineHeight())), top);

    // Stepping from there to the very top and end passes every row once.
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_PageUp);
    QTest::keyClick(&view, Qt::Key_PageDown);
    // A page up and a page down return to the same first row.
    EXPECT_EQ(view.positionAt(QPoint(0, 5)), first);
    QTest::keyClick(&view, Qt::Key_Home);
    EXPECT_EQ(view.positionAt(QPoint(0, 5)), (TextPosition{0, 0}));
    QTest::keyClick(&view, Qt::Key_End);
    EXPECT_EQ(bar().value(), bar().maximum());
}

TEST(ViewOutOfSight, catchesUpWhenShownAndFollowsTheEnd) {
    QTabWidget pages;
    // addTab gives the tab widget ownership of the view.
    auto* view = new LineView;
    pages.addTab(new QWidget, QStringLiteral("first"));
    pages.addTab(view, QStringLiteral("second"));
    pages.resize(300, 200);
    pages.setCurrentWidget(view);
    pages.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pages));
    // Switching tabs hides the view while the lines are appended.
    pages.setCurrentIndex(0);
    for (int i = 0; i < 100; ++i) {
        view->appendLine(QStringLiteral("line %1").arg(i));
    }
    QApplication::processEvents();
    pages.setCurrentWidget(view);
    // Shown again, the view catches up by itself and ends at the last line.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view->lastPaint().firstLine + view->lastPaint().linesDrawn == 100; }, 2000));
    EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
}

TEST(ViewFocus, aClickGivesTheFocusTabMovesOn) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    auto* view = new LineView(&window);
    auto* after = new QLineEdit(&window);
    column->addWidget(before);
    column->addWidget(view);
    column->addWidget(after);
    window.show();
    // The window must be active for key events to reach the focused widget.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    // Tab from `before` skips the view and goes straight to `after`.
    EXPECT_EQ(QApplication::focusWidget(), after);
    QTest::mouseClick(view->viewport(), Qt::LeftButton);
    // A click on the viewport gives the view the focus.
    EXPECT_EQ(QApplication::focusWidget(), view);
    QTest::keyClick(view, Qt::Key_Tab);
    // Tab leaves the view for the next widget instead of being taken as input.
    EXPECT_EQ(QApplication::focusWidget(), after);
}

} // namespace
} // namespace orv
