#include "textview/lineview.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>

namespace orv {
namespace {

class View : public ::testing::Test {
protected:
    View() {
        view.resize(300, 200);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    // Lets the view catch up with the appends and paint.
    void paintNow() {
        view.catchUp();
        QApplication::processEvents();
        QApplication::processEvents();
    }

    void appendNumbered(int from, int to) {
        for (int i = from; i < to; ++i) {
            view.appendLine(QStringLiteral("line %1").arg(i));
        }
    }

    [[nodiscard]] QScrollBar& bar() { return *view.verticalScrollBar(); }

    // The middle of the character before `column` in `line` as shown now.
    [[nodiscard]] QPoint pointAt(qsizetype line, qsizetype column) {
        const QFontMetricsF metrics(view.font());
        const QString text = view.lines().line(line);
        const qreal x = 4 - view.horizontalScrollBar()->value() +
                        metrics.horizontalAdvance(text.left(column)) - 1;
        const int y =
            4 + static_cast<int>(line - bar().value()) * view.lineHeight() + view.lineHeight() / 2;
        return {static_cast<int>(x), y};
    }

    void mouse(QEvent::Type type, QPoint at, Qt::MouseButtons held,
               Qt::KeyboardModifiers modifiers = {}) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, view.viewport()->mapToGlobal(at), button, held, modifiers);
        QApplication::sendEvent(view.viewport(), &event);
    }

    void drag(QPoint from, QPoint to) {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        mouse(QEvent::MouseMove, to, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }

    LineView view;
};

TEST_F(View, atTheEndItFollowsNewLinesScrolledUpItStays) {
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
    EXPECT_EQ(bar().value(), 161 - bar().pageStep());
    EXPECT_LE(view.lastPaint().linesDrawn, 3);

    // A cleared view starts at the top and follows again.
    bar().setValue(0);
    view.clear();
    appendNumbered(0, 100);
    paintNow();
    EXPECT_EQ(bar().value(), bar().maximum());
}

TEST_F(View, appendsArePaintedTogetherAndOnlyTheLinesInSight) {
    paintNow();
    const quint64 paintsBefore = view.lastPaint().paints;
    appendNumbered(0, 20000);
    paintNow();
    EXPECT_LE(view.lastPaint().paints, paintsBefore + 2);

    const int rows = bar().pageStep();
    view.viewport()->repaint();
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
    EXPECT_LE(view.lastPaint().charactersLaidOut, (rows + 1) * 10 + 2048);
    const quint64 paints = view.lastPaint().paints;
    view.appendText(QString(5000, u'y'));
    paintNow();
    ASSERT_GT(view.lastPaint().paints, paints);
    EXPECT_LE(view.lastPaint().charactersLaidOut, 5000 + 2048);
    // Nothing wraps: the line scrolls sideways.
    EXPECT_GT(view.horizontalScrollBar()->maximum(), 1'000'000);
    EXPECT_EQ(view.lines().lineCount(), 20001);
}

TEST_F(View, theMouseSelectsAndCtrlCCopiesTheLinesJoinedByLineFeeds) {
    view.appendText(QStringLiteral("alpha beta\r\ngamma\r\ndelta"));
    paintNow();
    drag(pointAt(0, 6) + QPoint(2, 0), pointAt(2, 2) + QPoint(2, 0));
    EXPECT_EQ(view.selectedText(), QStringLiteral("beta\ngamma\nde"));

    // Shift+click moves the selection's free end.
    mouse(QEvent::MouseButtonPress, pointAt(1, 3) + QPoint(2, 0), Qt::LeftButton,
          Qt::ShiftModifier);
    mouse(QEvent::MouseButtonRelease, pointAt(1, 3) + QPoint(2, 0), Qt::NoButton);
    EXPECT_EQ(view.selectedText(), QStringLiteral("beta\ngam"));

    QGuiApplication::clipboard()->clear();
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("beta\ngam"));

    // A double-click selects the word under the mouse.
    const QPoint onGamma = pointAt(1, 2);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, onGamma);
    EXPECT_EQ(view.selectedText(), QStringLiteral("gamma"));

    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view.selectedText(), QStringLiteral("alpha beta\ngamma\ndelta"));
}

TEST_F(View, theContextMenuCopiesAndSelectsAll) {
    view.appendText(QStringLiteral("ok D:1\r\nok L:2"));
    std::unique_ptr<QMenu> menu(view.createContextMenu());
    QAction* copy = menu->findChild<QAction*>(QStringLiteral("edit-copy"));
    QAction* all = menu->findChild<QAction*>(QStringLiteral("select-all"));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(all, nullptr);
    EXPECT_FALSE(copy->isEnabled());
    all->trigger();

    menu.reset(view.createContextMenu());
    copy = menu->findChild<QAction*>(QStringLiteral("edit-copy"));
    ASSERT_TRUE(copy->isEnabled());
    QGuiApplication::clipboard()->clear();
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ok D:1\nok L:2"));
}

TEST_F(View, draggingPastTheBottomScrollsOnAndSelects) {
    appendNumbered(0, 100);
    paintNow();
    bar().setValue(0);
    paintNow();
    mouse(QEvent::MouseButtonPress, pointAt(0, 0), Qt::LeftButton);
    mouse(QEvent::MouseMove, QPoint(10, view.viewport()->height() + 20), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar().value() >= 3; }, 2000));
    mouse(QEvent::MouseButtonRelease, QPoint(10, view.viewport()->height() + 20), Qt::NoButton);
    const int scrolled = bar().value();
    // The release stops the drag's scrolling: the view keeps no timer that could move it.
    QApplication::processEvents();
    EXPECT_TRUE(QAbstractEventDispatcher::instance()->registeredTimers(&view).isEmpty());
    EXPECT_EQ(bar().value(), scrolled);
    EXPECT_TRUE(view.selectedText().startsWith(QStringLiteral("line 0\nline 1\n")));
    EXPECT_GT(view.selectedText().count(u'\n'), bar().pageStep());
}

TEST_F(View, keysAndTheWheelScroll) {
    appendNumbered(0, 200);
    paintNow();
    view.setFocus();
    const int page = bar().pageStep();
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
    QWheelEvent wheel(middle, view.viewport()->mapToGlobal(middle), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &wheel);
    EXPECT_EQ(bar().value(), bar().maximum() - QApplication::wheelScrollLines());
}

TEST(ViewOutOfSight, catchesUpWhenShownAndFollowsTheEnd) {
    QTabWidget pages;
    auto* view = new LineView;
    pages.addTab(new QWidget, QStringLiteral("first"));
    pages.addTab(view, QStringLiteral("second"));
    pages.resize(300, 200);
    pages.setCurrentWidget(view);
    pages.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pages));
    pages.setCurrentIndex(0);
    for (int i = 0; i < 100; ++i) {
        view->appendLine(QStringLiteral("line %1").arg(i));
    }
    QApplication::processEvents();
    pages.setCurrentWidget(view);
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
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);
    QTest::mouseClick(view->viewport(), Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), view);
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);
}

} // namespace
} // namespace orv
