/*
 * Tests the layout and behaviour of MainWindow after start-up: sizes and places of the top bar,
 * status bar, three pages and their controls, focus and keyboard rules, wrapping and clearing in
 * the LineView consoles, and the pacing of the ten reading edits. The Window fixture builds,
 * initializes and shows a window with debug on, and waits until it is exposed so geometry is
 * final; WindowWithoutDebug reuses it with debug off. A page lays out its controls only when first
 * shown, so tests call showPage before measuring one. One test outside the fixture applies the
 * program's blue look first and checks caption spacing under its font.
 */
#include "app/look.h"
#include "app/mainwindow.h"
#include "app/readingedits.h"
#include "support.h"
#include "textview/lineview.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>

namespace orv {
namespace {

class Window : public ::testing::Test {
protected:
    // Debug defaults to on, which keeps the page tabs visible for the tests that switch pages.
    explicit Window(bool debug = true) : window({.debug = debug}) {
        window.initialize();
        window.show();
        // Waits until the window is on screen, so geometry, widgetAt and focus checks see the real
        // layout.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Shows a page; its controls are laid out when it is first shown.
    void showPage(QWidget* page) {
        child<PageTabs>(window, "PageControl")->setCurrentWidget(page);
        // Lets the page's pending layout run, so the positions read next are final.
        QApplication::processEvents();
    }
    MainWindow window;
};

TEST_F(Window, hasTheDesignedCaptionSizeAndTopBar) {
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Orvanta"));
    // The window opens at a fixed design size of 1017 by 508.
    EXPECT_EQ(window.size(), QSize(1017, 508));
    EXPECT_EQ(child<QWidget>(window, "cxGroupBox")->geometry(), QRect(0, 0, 1017, 40));
    EXPECT_TRUE(child<QComboBox>(window, "ComboPortNum")->isEditable());

    struct Place {
        QWidget* widget;
        QString caption;
        QRect rect;
    };
    // Each top-bar control has an exact rectangle; the port box has no caption, so only button
    // texts are compared.
    for (const Place& p : {Place{child<QComboBox>(window, "ComboPortNum"), {}, QRect(4, 9, 80, 24)},
                           Place{child<QPushButton>(window, "BtnOpen"), QStringLiteral("Connect"),
                                 QRect(90, 10, 80, 22)},
                           Place{child<QPushButton>(window, "BtnClose"),
                                 QStringLiteral("Disconnect"), QRect(176, 10, 80, 22)},
                           Place{child<QPushButton>(window, "btnStart"),
                                 QStringLiteral("Start Log"), QRect(262, 9, 80, 22)}}) {
        SCOPED_TRACE(p.widget->objectName().toStdString());
        EXPECT_EQ(p.widget->geometry(), p.rect);
        if (auto* b = qobject_cast<QPushButton*>(p.widget)) {
            EXPECT_EQ(b->text(), p.caption);
        }
    }
    EXPECT_EQ(child<QLabel>(window, "lblVer")->pos(), QPoint(924, 3));
    // Start Log lies over the top bar and is not hidden by it.
    EXPECT_EQ(child<QPushButton>(window, "btnStart")->parentWidget(),
              child<QWidget>(window, "cxGroupBox")->parentWidget());
    EXPECT_EQ(
        QApplication::widgetAt(child<QPushButton>(window, "btnStart")->mapToGlobal(QPoint(40, 11))),
        child<QPushButton>(window, "btnStart"));
}

TEST_F(Window, statusBarHasSixPanelsFiftyWide) {
    // The status bar is 19 high, and each of its six panels is 50 wide and sits directly in it.
    EXPECT_EQ(window.statusBar()->height(), 19);
    for (QLabel* panel : statusPanels(window)) {
        EXPECT_EQ(panel->width(), 50);
        EXPECT_EQ(panel->parentWidget(), window.statusBar());
    }
}

TEST_F(Window, pagesAreConnectLogGraphWithTheirTabsAtTheBottom) {
    // The assertion stops the test before it reads tabs that do not exist.
    ASSERT_EQ(child<PageTabs>(window, "PageControl")->count(), 3);
    EXPECT_EQ(child<PageTabs>(window, "PageControl")->tabText(0), QStringLiteral("Connect"));
    EXPECT_EQ(child<PageTabs>(window, "PageControl")->tabText(1), QStringLiteral("Log"));
    EXPECT_EQ(child<PageTabs>(window, "PageControl")->tabText(2), QStringLiteral("Graph"));
    EXPECT_EQ(child<PageTabs>(window, "PageControl")->widget(0),
              child<QWidget>(window, "TabConnect"));
    EXPECT_EQ(child<PageTabs>(window, "PageControl")->widget(1), child<QWidget>(window, "tabLog"));
    EXPECT_EQ(child<PageTabs>(window, "PageControl")->widget(2),
              child<QWidget>(window, "tabGraph"));
    EXPECT_EQ(child<PageTabs>(window, "PageControl")->tabPosition(), QTabWidget::South);
}

TEST_F(Window, connectPageHoldsTheConsole) {
    showPage(child<QWidget>(window, "TabConnect"));
    // The console view sits in a container 128 high.
    EXPECT_EQ(child<LineView>(window, "Memo1")->parentWidget()->height(), 128);
    EXPECT_EQ(child<QSplitter>(window, "Splitter1")->handleWidth(), 3);
    EXPECT_EQ(child<QPushButton>(window, "ButtonClearComLog")->text(),
              QStringLiteral("Clear Com log"));
    EXPECT_EQ(child<QPushButton>(window, "ButtonClearComLog")->geometry(), QRect(2, 6, 80, 25));
    EXPECT_EQ(child<QPushButton>(window, "ButtonClearComLog")->parentWidget()->height(), 34);
    EXPECT_EQ(child<QLineEdit>(window, "EditTransmit")->text(), QStringLiteral("M700"));
    EXPECT_EQ(child<QLineEdit>(window, "EditTransmit")->geometry(), QRect(8, 10, 345, 21));
    EXPECT_EQ(child<QPushButton>(window, "ButtonTransmit")->text(), QStringLiteral("Transmit"));
    EXPECT_EQ(child<QPushButton>(window, "ButtonTransmit")->geometry(), QRect(359, 6, 149, 25));
    EXPECT_EQ(child<QPushButton>(window, "ButtonTransmit")->parentWidget()->height(), 41);
    // The command row is the page's bottom, the clear row just above it.
    EXPECT_EQ(child<QPushButton>(window, "ButtonTransmit")->parentWidget()->geometry().bottom(),
              child<QWidget>(window, "TabConnect")->height() - 1);
}

TEST_F(Window, tabSkipsTheViews) {
    showPage(child<QWidget>(window, "TabConnect"));
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    child<QPushButton>(window, "ButtonClearComLog")->setFocus();
    QWidget* const start = QApplication::focusWidget();
    ASSERT_EQ(start, child<QPushButton>(window, "ButtonClearComLog"));
    // Thirty Tab presses go round the page's focus chain more than once, and focus must never land
    // on any of the three views.
    for (int i = 0; i < 30; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_NE(focus, child<LineView>(window, "Memo1"));
        EXPECT_NE(focus, child<LineView>(window, "Memo2"));
        EXPECT_NE(focus, child<LineView>(window, "MemoLog"));
    }
    // A click still gives a view the focus, for selecting and copying.
    for (LineView* memo : {child<LineView>(window, "Memo1"), child<LineView>(window, "Memo2"),
                           child<LineView>(window, "MemoLog")}) {
        // The views take focus only from a click.
        EXPECT_EQ(memo->focusPolicy(), Qt::ClickFocus);
    }
}

TEST_F(Window, logPagePlacesTheViewAndTheTenReadingFields) {
    showPage(child<QWidget>(window, "tabLog"));
    EXPECT_EQ(child<LineView>(window, "MemoLog")->pos(), QPoint(3, 3));
    EXPECT_EQ(child<LineView>(window, "MemoLog")->width(), 222);
    // The log view does not wrap: a long line stays one line and scrolls sideways.
    auto* logView = child<LineView>(window, "MemoLog");
    // 200 characters are much wider than the view's 222 pixels, so a view that does not wrap gets
    // a horizontal scroll range.
    logView->appendLine(QString(200, u'8'));
    // The scroll range may appear only after events are processed, so the check polls for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return logView->horizontalScrollBar()->maximum() > 0; }));
    // The long line is still counted as one line.
    EXPECT_EQ(logView->lines().lineCount(), 1);

    struct Field {
        QLineEdit* edit;
        QString caption;
        QPoint at;
    };
    // Two columns at x 231 and 399, rows 40 apart from y 24; the left column has two more rows, at
    // 184 and 224.
    const Field fields[] = {
        {child<QLineEdit>(window, "lblDuration"),
         QStringLiteral("Time elapsed \\ remaining (hh:mm)"),
         {231, 24}},
        {child<QLineEdit>(window, "lblLength"), QStringLiteral("Length produced (mm)"), {399, 24}},
        {child<QLineEdit>(window, "lblCurF"),
         QStringLiteral("Current Filament width (mm)"),
         {231, 64}},
        {child<QLineEdit>(window, "lblMn"),
         QStringLiteral("Minimum Filament width (mm)"),
         {399, 64}},
        {child<QLineEdit>(window, "lblAvg"),
         QStringLiteral("Average Filament width (mm)"),
         {231, 104}},
        {child<QLineEdit>(window, "lblMx"),
         QStringLiteral("Maximum Filament width (mm)"),
         {399, 104}},
        {child<QLineEdit>(window, "lblExt"), QStringLiteral("Extruder speed (rpm)"), {231, 144}},
        {child<QLineEdit>(window, "lblWind"), QStringLiteral("Winder speed (rpm)"), {399, 144}},
        {child<QLineEdit>(window, "lblPul"), QStringLiteral("Puller speed (mm/s)"), {231, 184}},
        {child<QLineEdit>(window, "lblDeg0"),
         QStringLiteral("Barrel temperature Actual \\ Setpoint (C)"),
         {231, 224}},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.edit->objectName().toStdString());
        // Every field is 121 by 21 at its place.
        EXPECT_EQ(f.edit->geometry(), QRect(f.at, QSize(121, 21)));
        // The fields stay editable, because what the operator types is read back by the decoder
        // (see readingFieldsAreTheTenEdits).
        EXPECT_FALSE(f.edit->isReadOnly());
        // Each caption is found by name on the Log page: the edit's objectName plus "Caption", for
        // example "lblMxCaption".
        auto* caption = child<QWidget>(window, "tabLog")
                            ->findChild<QLabel*>(f.edit->objectName() + QStringLiteral("Caption"));
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->text(), f.caption);
        EXPECT_EQ(caption->x(), f.at.x());
        // The caption is left-aligned with its field, ends at or above the field's top, starts no
        // more than 20 pixels above it, and is at least as wide as its text needs.
        EXPECT_LE(caption->geometry().bottom(), f.at.y());
        EXPECT_GE(caption->geometry().top(), f.at.y() - 20);
        EXPECT_GE(caption->width(), caption->sizeHint().width());
    }
}

// Under the program's own look and the font it picks, no caption of the Log page
// runs into another caption or field.
TEST(LogPageLook, captionsKeepClearOfTheirNeighbours) {
    // The look must be applied before the window is built, so the window and its captions pick up
    // its font.
    applyBlueLook(*qApp);
    MainWindow window({.debug = true});
    window.initialize();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    child<PageTabs>(window, "PageControl")->setCurrentWidget(child<QWidget>(window, "tabLog"));
    QApplication::processEvents();
    // The picked face: Tahoma's metrics where the system or fonts-wine has them.
    EXPECT_EQ(QFontInfo(window.font()).family(), QStringLiteral("Tahoma"));

    QList<QWidget*> placed;
    for (QLabel* caption : child<QWidget>(window, "tabLog")->findChildren<QLabel*>()) {
        // Only labels named "…Caption" are checked, meaning the field captions.
        if (caption->objectName().endsWith(QStringLiteral("Caption"))) {
            // The rectangle covers the caption's text as drawn in its font, from its left edge,
            // rather than the whole label.
            const QRect text(caption->pos(),
                             QSize(caption->fontMetrics().horizontalAdvance(caption->text()),
                                   caption->height()));
            // The text fits inside its label, so none of it is cut off.
            EXPECT_LE(text.width(), caption->width()) << caption->text().toStdString();
            for (QWidget* other : child<QWidget>(window, "tabLog")->findChildren<QWidget*>()) {
                // Siblings whose names start with "lbl" are both the fields and the other
                // captions.
                if (other != caption && other->parentWidget() == caption->parentWidget() &&
                    other->objectName().startsWith(QStringLiteral("lbl"))) {
                    // Widening by 2 pixels on the right requires a gap of at least 2 pixels
                    // between the text and its right-hand neighbour.
                    EXPECT_FALSE(text.adjusted(0, 0, 2, 0).intersects(other->geometry()))
                        << caption->text().toStdString() << " touches "
                        << other->objectName().toStdString();
                }
            }
        }
    }
}

TEST_F(Window, theLogViewGrowsWithTheWindowAndTheVersionKeepsToTheRightEdge) {
    showPage(child<QWidget>(window, "tabLog"));
    const int memoHeight = child<LineView>(window, "MemoLog")->height();
    const int fromRight = window.width() - child<QLabel>(window, "lblVer")->x();
    // Grows the window by 200 by 100: the log view takes all 100 extra pixels of height but no
    // width, the fields stay put, and the version label keeps its distance from the right edge.
    window.resize(1217, 608);
    QApplication::processEvents();
    EXPECT_EQ(child<LineView>(window, "MemoLog")->height(), memoHeight + 100);
    EXPECT_EQ(child<LineView>(window, "MemoLog")->width(), 222);
    EXPECT_EQ(child<QLineEdit>(window, "lblDuration")->pos(), QPoint(231, 24));
    EXPECT_EQ(window.width() - child<QLabel>(window, "lblVer")->x(), fromRight);
    EXPECT_EQ(child<QLabel>(window, "lblVer")->y(), 3);
}

TEST_F(Window, graphPageHasTheChartAndTheColumnOfSevenBoxes) {
    // The box column is 106 wide and ends at the page's right edge; the chart placeholder fills
    // everything left of it.
    EXPECT_EQ(child<QWidget>(window, "pnlLine")->width(), 106);
    EXPECT_EQ(child<QWidget>(window, "pnlLine")->geometry().right(),
              child<QWidget>(window, "tabGraph")->width() - 1);
    EXPECT_EQ(child<QWidget>(window, "RtGraph2D1")->geometry(),
              QRect(0, 0, child<QWidget>(window, "tabGraph")->width() - 106,
                    child<QWidget>(window, "tabGraph")->height()));

    struct Box {
        QCheckBox* box;
        QString caption;
        int top;
        int width;
    };
    // Seven boxes 24 pixels apart from y 22; the first four are 89 wide, the last three 95.
    const Box boxes[] = {
        {child<QCheckBox>(window, "chkCurrent"), QStringLiteral("Current Width"), 22, 89},
        {child<QCheckBox>(window, "chkAvg"), QStringLiteral("Average"), 46, 89},
        {child<QCheckBox>(window, "chkMin"), QStringLiteral("Minimum"), 70, 89},
        {child<QCheckBox>(window, "chkMax"), QStringLiteral("Maximum"), 94, 89},
        {child<QCheckBox>(window, "chkMinPerc"), QStringLiteral("Fluctuation (%)"), 118, 95},
        {child<QCheckBox>(window, "chkPuller"), QStringLiteral("Puller speed"), 142, 95},
        {child<QCheckBox>(window, "chkExtruder"), QStringLiteral("Extruder speed"), 166, 95},
    };
    for (std::size_t i = 0; i < std::size(boxes); ++i) {
        const Box& b = boxes[i];
        SCOPED_TRACE(b.box->objectName().toStdString());
        EXPECT_EQ(b.box->parentWidget(), child<QWidget>(window, "pnlLine"));
        EXPECT_EQ(b.box->text(), b.caption);
        EXPECT_EQ(b.box->pos(), QPoint(4, b.top));
        EXPECT_EQ(b.box->width(), b.width);
        if (i + 1 < std::size(boxes)) {
            // Tab order: the next box in the table, with nothing focusable between.
            QWidget* next = b.box->nextInFocusChain();
            // Widgets that cannot take focus are skipped, so only focusable widgets between two
            // boxes would break the order.
            while (next->focusPolicy() == Qt::NoFocus) {
                next = next->nextInFocusChain();
            }
            EXPECT_EQ(next, boxes[i + 1].box);
        }
    }
}

TEST_F(Window, aChartTakesThePlaceOfThePlaceholder) {
    auto* chart = new QLabel(QStringLiteral("chart"));
    // setChart puts the new widget in the placeholder's place: it takes the name RtGraph2D1, is
    // reparented into the Graph page and gets the placeholder's width.
    window.setChart(chart);
    QApplication::processEvents();
    EXPECT_EQ(child<QWidget>(window, "RtGraph2D1"), chart);
    EXPECT_EQ(chart->parentWidget(), child<QWidget>(window, "tabGraph"));
    EXPECT_EQ(chart->width(), child<QWidget>(window, "tabGraph")->width() - 106);
    // Only one widget named RtGraph2D1 is left, so the placeholder no longer answers to that name.
    EXPECT_EQ(
        child<QWidget>(window, "tabGraph")->findChildren<QWidget*>(QStringLiteral("RtGraph2D1")),
        QList<QWidget*>{chart});
}

TEST_F(Window, readingFieldsAreTheTenEdits) {
    // Maps each Reading to its edit, in enum order rather than the order on the page.
    const std::pair<Reading, QLineEdit*> fields[] = {
        {Reading::Duration, child<QLineEdit>(window, "lblDuration")},
        {Reading::Length, child<QLineEdit>(window, "lblLength")},
        {Reading::CurrentWidth, child<QLineEdit>(window, "lblCurF")},
        {Reading::AverageWidth, child<QLineEdit>(window, "lblAvg")},
        {Reading::MinimumWidth, child<QLineEdit>(window, "lblMn")},
        {Reading::MaximumWidth, child<QLineEdit>(window, "lblMx")},
        {Reading::ExtruderSpeed, child<QLineEdit>(window, "lblExt")},
        {Reading::PullerSpeed, child<QLineEdit>(window, "lblPul")},
        {Reading::WinderSpeed, child<QLineEdit>(window, "lblWind")},
        {Reading::Temperature, child<QLineEdit>(window, "lblDeg0")},
    };
    // The decoder reads a text back at once; the edits show a reply's texts together
    // once it is decoded, never half of them.
    showPage(child<QWidget>(window, "tabLog"));
    for (const auto& [field, edit] : fields) {
        SCOPED_TRACE(edit->objectName().toStdString());
        window.readings().setText(field, edit->objectName() + QStringLiteral(" 1.75"));
        // setText stores the text at once, so text() reads it back while the edit itself is still
        // empty.
        EXPECT_EQ(window.readings().text(field), edit->objectName() + QStringLiteral(" 1.75"));
        EXPECT_EQ(edit->text(), QString());
    }
    QElapsedTimer shown;
    shown.start();
    // Polls for up to a second until the first edit changes; then all ten must already show their
    // texts, because they are updated together.
    while (shown.elapsed() < 1000 && fields[0].second->text().isEmpty()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    for (const auto& [field, edit] : fields) {
        EXPECT_EQ(edit->text(), edit->objectName() + QStringLiteral(" 1.75"));
    }
    // What the operator types is what the decoder reads back.
    child<QLineEdit>(window, "lblMx")->clear();
    // The typed "2,1" reaches the decoder unchanged, comma included.
    QTest::keyClicks(child<QLineEdit>(window, "lblMx"), QStringLiteral("2,1"));
    EXPECT_EQ(window.readings().text(Reading::MaximumWidth), QStringLiteral("2,1"));
}

// Replies streaming in faster than ten a second: the edits follow at most ten times a
// second and end on the last reply.
TEST_F(Window, readingEditsFollowAStreamAtMostTenTimesASecond) {
    showPage(child<QWidget>(window, "tabLog"));
    auto* edit = child<QLineEdit>(window, "lblLength");
    int changes = 0;
    QObject::connect(edit, &QLineEdit::textChanged, [&changes] { ++changes; });
    QElapsedTimer clock;
    clock.start();
    int replies = 0;
    // Sets a new text for a whole second, processing events for at most 2 ms between replies, far
    // faster than the pacing.
    while (clock.elapsed() < 1000) {
        window.readings().setText(Reading::Length, QString::number(++replies));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    const qint64 spent = clock.elapsed();
    // Runs 300 ms more, so an update still pending at the end can land.
    while (clock.elapsed() < spent + 300) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // More than 50 replies in a second shows the stream really was faster than ten a second.
    EXPECT_GT(replies, 50);
    // Ten updates a second allow spent/100 changes, plus 2 for the updates at the start and end:
    // about 1000 ms gives at most 12.
    EXPECT_LE(changes, spent / 100 + 2);
    // The edit ends on the last reply's number, so no reply is lost at the end.
    EXPECT_EQ(edit->text(), QString::number(replies));
}

// Behind the Graph page the edits keep still; the Log page shows the last reply.
TEST_F(Window, readingEditsOutOfSightTakeTheLastTextWhenShown) {
    showPage(child<QWidget>(window, "tabGraph"));
    auto* edit = child<QLineEdit>(window, "lblCurF");
    int changes = 0;
    QObject::connect(edit, &QLineEdit::textChanged, [&changes] { ++changes; });
    // readings() is expected to be a ReadingEdits here; a failed reference cast throws
    // std::bad_cast and fails the test.
    auto& fields = dynamic_cast<ReadingEdits&>(window.readings());
    for (int reply = 1; reply <= 5; ++reply) {
        window.readings().setText(Reading::CurrentWidth, QStringLiteral("1.7%1").arg(reply));
        fields.showPending(); // what the pacing runs once the reply is decoded
    }
    // While the Graph page is current, showPending leaves the edit untouched.
    EXPECT_EQ(changes, 0);
    // The stored text is the last reply's, 1.75 from 1.71 to 1.75.
    EXPECT_EQ(window.readings().text(Reading::CurrentWidth), QStringLiteral("1.75"));
    showPage(child<QWidget>(window, "tabLog"));
    EXPECT_EQ(edit->text(), QStringLiteral("1.75"));
    // Showing the Log page updates the edit once, with the last text, not five times.
    EXPECT_EQ(changes, 1);
}

TEST_F(Window, clearComLogEmptiesBothConsoleViews) {
    child<LineView>(window, "Memo1")->appendLine(QStringLiteral("Port open"));
    child<LineView>(window, "Memo2")->appendText(QStringLiteral("ok D:1"));
    child<LineView>(window, "MemoLog")->appendLine(QStringLiteral("ok L:5"));
    // Clear Com log empties the two views on the Connect page but leaves the Log page's view as it
    // was.
    QTest::mouseClick(child<QPushButton>(window, "ButtonClearComLog"), Qt::LeftButton);
    EXPECT_TRUE(child<LineView>(window, "Memo1")->toPlainText().isEmpty());
    EXPECT_TRUE(child<LineView>(window, "Memo2")->toPlainText().isEmpty());
    EXPECT_EQ(child<LineView>(window, "MemoLog")->toPlainText(), QStringLiteral("ok L:5"));
}

TEST_F(Window, theConsoleViewsWrapAtTheirWidthTheLogViewDoesNot) {
    // Nine repeats cut to 410 characters make a reply far wider than any of the views.
    const QString reply =
        QStringLiteral("ok D:1234 L:1,5 Fil:1,75 Avg:1.75 Mn:1.72 Mx:1.78 ").repeated(9).left(410);
    const struct {
        const char* name;
        const char* page;
        bool wraps;
    } cases[] = {
        {"Memo1", "TabConnect", true}, {"Memo2", "TabConnect", true}, {"MemoLog", "tabLog", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showPage(child<QWidget>(window, c.page));
        auto* view = child<LineView>(window, c.name);
        view->appendLine(reply);
        // Brings the view up to date with what was appended before the scroll bars are read.
        view->catchUp();
        // A view that wraps has no horizontal scroll range; the log view does.
        EXPECT_EQ(view->horizontalScrollBar()->maximum() == 0, c.wraps);
    }
    // Text without line ends grows the raw view by rows, and the view follows it.
    showPage(child<QWidget>(window, "TabConnect"));
    auto* raw = child<LineView>(window, "Memo2");
    // Forty appends with no line end add wrapped rows to a single line: a vertical range appears,
    // the view stays scrolled to the bottom, and the line count stays 1.
    for (int i = 0; i < 40; ++i) {
        raw->appendText(reply);
    }
    raw->catchUp();
    EXPECT_GT(raw->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(raw->verticalScrollBar()->value(), raw->verticalScrollBar()->maximum());
    EXPECT_EQ(raw->lines().lineCount(), 1);
}

class WindowWithoutDebug : public Window {
protected:
    // Debug off, so the page tabs are hidden.
    WindowWithoutDebug() : Window(false) {}
};

TEST_F(WindowWithoutDebug, theKeyboardCannotChangeThePageWhileTheTabsAreHidden) {
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    child<QCheckBox>(window, "chkCurrent")->setFocus();
    // Control with Tab, Backtab, PageUp and PageDown are the keys that switch tabs, and none may
    // leave the Graph page.
    for (const auto key : {Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_PageUp, Qt::Key_PageDown}) {
        QTest::keyClick(child<QCheckBox>(window, "chkCurrent"), key, Qt::ControlModifier);
        EXPECT_EQ(child<PageTabs>(window, "PageControl")->currentWidget(),
                  child<QWidget>(window, "tabGraph"));
    }
}

TEST_F(Window, withTheTabsShownControlTabChangesThePage) {
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    child<QCheckBox>(window, "chkCurrent")->setFocus();
    // From the Graph page, the third and last page, Ctrl+Tab wraps round to the first page,
    // Connect.
    QTest::keyClick(child<QCheckBox>(window, "chkCurrent"), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(child<PageTabs>(window, "PageControl")->currentWidget(),
              child<QWidget>(window, "TabConnect"));
}

} // namespace
} // namespace orv
