#include "app/formMain.h"
#include "app/memo.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

namespace orv {
namespace {

class Window : public ::testing::Test {
protected:
    explicit Window(QStringList arguments = {QStringLiteral("-debug")}) : window(arguments) {
        window.FormCreate();
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Shows a page; its controls are laid out when it is first shown.
    void showPage(QWidget* page) {
        window.PageControl->setCurrentWidget(page);
        QApplication::processEvents();
    }
    TfrmMain window;
};

TEST_F(Window, hasTheDesignedCaptionSizeAndTopBar) {
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Orvanta"));
    EXPECT_EQ(window.size(), QSize(1017, 508));
    EXPECT_EQ(window.cxGroupBox->geometry(), QRect(0, 0, 1017, 40));
    EXPECT_TRUE(window.ComboPortNum->isEditable());

    struct Place {
        QWidget* widget;
        QString caption;
        QRect rect;
    };
    for (const Place& p :
         {Place{window.ComboPortNum, {}, QRect(4, 9, 80, 24)},
          Place{window.BtnOpen, QStringLiteral("Connect"), QRect(90, 10, 80, 22)},
          Place{window.BtnClose, QStringLiteral("Disconnect"), QRect(176, 10, 80, 22)},
          Place{window.btnStart, QStringLiteral("Start Log"), QRect(262, 9, 80, 22)}}) {
        SCOPED_TRACE(p.widget->objectName().toStdString());
        EXPECT_EQ(p.widget->geometry(), p.rect);
        if (auto* b = qobject_cast<QPushButton*>(p.widget)) {
            EXPECT_EQ(b->text(), p.caption);
        }
    }
    EXPECT_EQ(window.lblVer->pos(), QPoint(924, 3));
    // Start Log lies over the top bar and is not hidden by it.
    EXPECT_EQ(window.btnStart->parentWidget(), window.cxGroupBox->parentWidget());
    EXPECT_EQ(QApplication::widgetAt(window.btnStart->mapToGlobal(QPoint(40, 11))),
              window.btnStart);
}

TEST_F(Window, statusBarHasSixPanelsFiftyWide) {
    EXPECT_EQ(window.statusBar()->height(), 19);
    for (QLabel* panel : window.StatusBar1Panels) {
        EXPECT_EQ(panel->width(), 50);
        EXPECT_EQ(panel->parentWidget(), window.statusBar());
    }
}

TEST_F(Window, pagesAreConnectLogGraphWithTheirTabsAtTheBottom) {
    ASSERT_EQ(window.PageControl->count(), 3);
    EXPECT_EQ(window.PageControl->tabText(0), QStringLiteral("Connect"));
    EXPECT_EQ(window.PageControl->tabText(1), QStringLiteral("Log"));
    EXPECT_EQ(window.PageControl->tabText(2), QStringLiteral("Graph"));
    EXPECT_EQ(window.PageControl->widget(0), window.TabConnect);
    EXPECT_EQ(window.PageControl->widget(1), window.tabLog);
    EXPECT_EQ(window.PageControl->widget(2), window.tabGraph);
    EXPECT_EQ(window.PageControl->tabPosition(), QTabWidget::South);
}

TEST_F(Window, connectPageHoldsTheConsole) {
    showPage(window.TabConnect);
    EXPECT_EQ(window.Memo1->parentWidget()->height(), 128);
    EXPECT_EQ(window.Splitter1->handleWidth(), 3);
    EXPECT_EQ(window.ButtonClearComLog->text(), QStringLiteral("Clear Com log"));
    EXPECT_EQ(window.ButtonClearComLog->geometry(), QRect(2, 6, 80, 25));
    EXPECT_EQ(window.ButtonClearComLog->parentWidget()->height(), 34);
    EXPECT_EQ(window.EditTransmit->text(), QStringLiteral("M700"));
    EXPECT_EQ(window.EditTransmit->geometry(), QRect(8, 10, 345, 21));
    EXPECT_EQ(window.ButtonTransmit->text(), QStringLiteral("Transmit"));
    EXPECT_EQ(window.ButtonTransmit->geometry(), QRect(359, 6, 149, 25));
    EXPECT_EQ(window.ButtonTransmit->parentWidget()->height(), 41);
    // The command row is the page's bottom, the clear row just above it.
    EXPECT_EQ(window.ButtonTransmit->parentWidget()->geometry().bottom(),
              window.TabConnect->height() - 1);
}

TEST_F(Window, tabSkipsTheViews) {
    showPage(window.TabConnect);
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.ButtonClearComLog->setFocus();
    QWidget* const start = QApplication::focusWidget();
    ASSERT_EQ(start, window.ButtonClearComLog);
    for (int i = 0; i < 30; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_NE(focus, window.Memo1);
        EXPECT_NE(focus, window.Memo2);
        EXPECT_NE(focus, window.MemoLog);
    }
    // A click still gives a view the focus, for selecting and copying.
    for (QPlainTextEdit* memo : {window.Memo1, window.Memo2, window.MemoLog}) {
        EXPECT_EQ(memo->focusPolicy(), Qt::ClickFocus);
    }
}

TEST_F(Window, logPagePlacesTheViewAndTheTenReadingFields) {
    showPage(window.tabLog);
    EXPECT_EQ(window.MemoLog->pos(), QPoint(3, 3));
    EXPECT_EQ(window.MemoLog->width(), 222);
    EXPECT_EQ(window.MemoLog->lineWrapMode(), QPlainTextEdit::NoWrap);

    struct Field {
        QLineEdit* edit;
        QString caption;
        QPoint at;
    };
    const Field fields[] = {
        {window.lblDuration, QStringLiteral("Time elapsed \\ remaining (hh:mm)"), {231, 24}},
        {window.lblLength, QStringLiteral("Length produced (mm)"), {399, 24}},
        {window.lblCurF, QStringLiteral("Current Filament width (mm)"), {231, 64}},
        {window.lblMn, QStringLiteral("Minimum Filament width (mm)"), {399, 64}},
        {window.lblAvg, QStringLiteral("Average Filament width (mm)"), {231, 104}},
        {window.lblMx, QStringLiteral("Maximum Filament width (mm)"), {399, 104}},
        {window.lblExt, QStringLiteral("Extruder speed (rpm)"), {231, 144}},
        {window.lblWind, QStringLiteral("Winder speed (rpm)"), {399, 144}},
        {window.lblPul, QStringLiteral("Puller speed (mm/s)"), {231, 184}},
        {window.lblDeg0, QStringLiteral("Barrel temperature Actual \\ Setpoint (C)"), {231, 224}},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.edit->objectName().toStdString());
        EXPECT_EQ(f.edit->geometry(), QRect(f.at, QSize(121, 21)));
        EXPECT_FALSE(f.edit->isReadOnly());
        auto* caption =
            window.tabLog->findChild<QLabel*>(f.edit->objectName() + QStringLiteral("Caption"));
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->text(), f.caption);
        EXPECT_EQ(caption->x(), f.at.x());
        EXPECT_LE(caption->geometry().bottom(), f.at.y());
        EXPECT_GE(caption->geometry().top(), f.at.y() - 20);
        EXPECT_GE(caption->width(), caption->sizeHint().width());
    }
}

TEST_F(Window, theLogViewGrowsWithTheWindowAndTheVersionKeepsToTheRightEdge) {
    showPage(window.tabLog);
    const int memoHeight = window.MemoLog->height();
    const int fromRight = window.width() - window.lblVer->x();
    window.resize(1217, 608);
    QApplication::processEvents();
    EXPECT_EQ(window.MemoLog->height(), memoHeight + 100);
    EXPECT_EQ(window.MemoLog->width(), 222);
    EXPECT_EQ(window.lblDuration->pos(), QPoint(231, 24));
    EXPECT_EQ(window.width() - window.lblVer->x(), fromRight);
    EXPECT_EQ(window.lblVer->y(), 3);
}

TEST_F(Window, graphPageHasTheChartAndTheColumnOfSevenBoxes) {
    EXPECT_EQ(window.pnlLine->width(), 106);
    EXPECT_EQ(window.pnlLine->geometry().right(), window.tabGraph->width() - 1);
    EXPECT_EQ(window.RtGraph2D1->geometry(),
              QRect(0, 0, window.tabGraph->width() - 106, window.tabGraph->height()));

    struct Box {
        QCheckBox* box;
        QString caption;
        int top;
        int width;
    };
    const Box boxes[] = {
        {window.chkCurrent, QStringLiteral("Current Width"), 22, 89},
        {window.chkAvg, QStringLiteral("Average"), 46, 89},
        {window.chkMin, QStringLiteral("Minimum"), 70, 89},
        {window.chkMax, QStringLiteral("Maximum"), 94, 89},
        {window.chkMinPerc, QStringLiteral("Fluctuation (%)"), 118, 95},
        {window.chkPuller, QStringLiteral("Puller speed"), 142, 95},
        {window.chkExtruder, QStringLiteral("Extruder speed"), 166, 95},
    };
    for (std::size_t i = 0; i < std::size(boxes); ++i) {
        const Box& b = boxes[i];
        SCOPED_TRACE(b.box->objectName().toStdString());
        EXPECT_EQ(b.box->parentWidget(), window.pnlLine);
        EXPECT_EQ(b.box->text(), b.caption);
        EXPECT_EQ(b.box->pos(), QPoint(4, b.top));
        EXPECT_EQ(b.box->width(), b.width);
        if (i + 1 < std::size(boxes)) {
            // Tab order: the next box in the table, with nothing focusable between.
            QWidget* next = b.box->nextInFocusChain();
            while (next->focusPolicy() == Qt::NoFocus) {
                next = next->nextInFocusChain();
            }
            EXPECT_EQ(next, boxes[i + 1].box);
        }
    }
}

TEST_F(Window, aChartTakesThePlaceOfThePlaceholder) {
    auto* chart = new QLabel(QStringLiteral("chart"));
    window.setChart(chart);
    QApplication::processEvents();
    EXPECT_EQ(window.RtGraph2D1, chart);
    EXPECT_EQ(chart->parentWidget(), window.tabGraph);
    EXPECT_EQ(chart->width(), window.tabGraph->width() - 106);
    EXPECT_EQ(window.tabGraph->findChildren<QWidget*>(QStringLiteral("RtGraph2D1")).size(), 0);
}

TEST_F(Window, readingFieldsAreTheTenEdits) {
    const std::pair<Reading, QLineEdit*> fields[] = {
        {Reading::Duration, window.lblDuration},
        {Reading::Length, window.lblLength},
        {Reading::CurF, window.lblCurF},
        {Reading::Avg, window.lblAvg},
        {Reading::Mn, window.lblMn},
        {Reading::Mx, window.lblMx},
        {Reading::Ext, window.lblExt},
        {Reading::Pul, window.lblPul},
        {Reading::Wind, window.lblWind},
        {Reading::Deg0, window.lblDeg0},
    };
    for (const auto& [field, edit] : fields) {
        SCOPED_TRACE(edit->objectName().toStdString());
        window.readings().setText(field, edit->objectName() + QStringLiteral(" 1.75"));
        EXPECT_EQ(edit->text(), edit->objectName() + QStringLiteral(" 1.75"));
    }
    // What the operator types is what the decoder reads back.
    showPage(window.tabLog);
    window.lblMx->clear();
    QTest::keyClicks(window.lblMx, QStringLiteral("2,1"));
    EXPECT_EQ(window.readings().text(Reading::Mx), QStringLiteral("2,1"));
}

TEST_F(Window, clearComLogEmptiesBothConsoleViews) {
    appendLine(*window.Memo1, QStringLiteral("Port open"));
    appendText(*window.Memo2, QStringLiteral("ok D:1"));
    appendLine(*window.MemoLog, QStringLiteral("ok L:5"));
    QTest::mouseClick(window.ButtonClearComLog, Qt::LeftButton);
    EXPECT_TRUE(window.Memo1->toPlainText().isEmpty());
    EXPECT_TRUE(window.Memo2->toPlainText().isEmpty());
    EXPECT_EQ(window.MemoLog->toPlainText(), QStringLiteral("ok L:5"));
}

class WindowWithoutDebug : public Window {
protected:
    WindowWithoutDebug() : Window({}) {}
};

TEST_F(WindowWithoutDebug, theKeyboardCannotChangeThePageWhileTheTabsAreHidden) {
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.chkCurrent->setFocus();
    for (const auto key : {Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_PageUp, Qt::Key_PageDown}) {
        QTest::keyClick(window.chkCurrent, key, Qt::ControlModifier);
        EXPECT_EQ(window.PageControl->currentWidget(), window.tabGraph);
    }
}

TEST_F(Window, withTheTabsShownControlTabChangesThePage) {
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.chkCurrent->setFocus();
    QTest::keyClick(window.chkCurrent, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(window.PageControl->currentWidget(), window.TabConnect);
}

TEST(Memo, lineBreaksOfEveryKindAreOneBreakAlsoAcrossAppends) {
    QPlainTextEdit memo;
    appendText(memo, QStringLiteral("ok D:1"));
    appendText(memo, QStringLiteral("0 L:5\r"));
    appendText(memo, QStringLiteral("\nok\rnext\n\nlast"));
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("ok D:10 L:5\nok\nnext\n\nlast"));
    appendLine(memo, QStringLiteral("Reading 6 bytes"));
    EXPECT_EQ(memo.blockCount(), 6);
    EXPECT_EQ(memo.document()->lastBlock().text(), QStringLiteral("Reading 6 bytes"));
    clearMemo(memo);
    appendText(memo, QStringLiteral("\r"));
    clearMemo(memo);
    appendText(memo, QStringLiteral("\nx"));
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("\nx"));
}

} // namespace
} // namespace orv
