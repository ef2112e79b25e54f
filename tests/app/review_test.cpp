// The review of a saved run in the main window: the spool selector, the wheel's
// zoom, the drag's pan, the readings under the pointer, no link, and the band.

#include "app/look.h"
#include "app/mainwindow.h"
#include "app/readingcaptions.h"
#include "app/reviewpane.h"
#include "app/spoolanalysis.h"
#include "graph/toleranceband.h"
#include "support.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>

namespace orv::test {
namespace {

using Axis = AuditChart::Axis;

// Spool 1: lengths 0 to 2000 mm in steps of 100; spool 2, after the drop, 100 to 400.
// Each reply's current width tells it apart: 1.7 + length / 100000 on spool 1.
QByteArray twoSpools() {
    QByteArray text = "start\n";
    for (int l = 0; l <= 2000; l += 100) {
        text += QStringLiteral("ok D:%1 /3600000 L:%2 Fil:%3 Avg:1.75 Mn:1.7 Mx:1.8 E:25 P:30 "
                               "W:13 T0:220.1 /220.0\n")
                    .arg(l * 10)
                    .arg(l)
                    .arg(1.7 + l / 100000.0)
                    .toLatin1();
    }
    for (int l = 0; l <= 400; l += 100) {
        text += QStringLiteral("ok L:%1 Fil:1.76 Avg:1.76 Mn:1.75 Mx:1.77\n").arg(l).toLatin1();
    }
    return text;
}

review::ReviewRun readRun(QByteArray data) {
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return review::ReviewRun::read(buffer);
}

class ReviewWindow : public ::testing::Test {
protected:
    ReviewWindow()
        : window({}), pane(startReview(window, readRun(twoSpools()), report::Tolerance{},
                                       QStringLiteral("/runs/Audit_20240611093000.txt"))),
          chart(pane.chart()) {
        window.initialize();
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        chart.redrawNow();
    }

    QCPRange lengthAxis() {
        chart.redrawNow();
        return chart.plotAxis(Axis::Length)->range();
    }
    QPoint at(double length) const {
        return {static_cast<int>(std::lround(chart.plotAxis(Axis::Length)->coordToPixel(length))),
                chart.dataArea().center().y()};
    }
    void mouse(QEvent::Type type, QPoint to, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(to), QPointF(chart.mapToGlobal(to)), button, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(&chart, &e);
    }
    void wheel(QPoint to, int notches) {
        QWheelEvent e(QPointF(to), QPointF(chart.mapToGlobal(to)), QPoint(),
                      QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
        QApplication::sendEvent(&chart, &e);
    }

    RecordedMessages messages;
    MainWindow window;
    ReviewPane& pane;
    AuditChart& chart;
};

TEST_F(ReviewWindow, OpensOnTheFirstSpoolWithoutTheLinkAndWithTheBand) {
    EXPECT_EQ(child<QWidget>(window, "RtGraph2D1"), &chart);
    EXPECT_FALSE(child<PageTabs>(window, "PageControl")->tabsVisible());
    for (const char* name : {"ComboPortNum", "BtnOpen", "BtnClose", "btnStart"}) {
        EXPECT_FALSE(child<QWidget>(window, name)->isEnabled()) << name;
    }
    // No log can run, so the status bar names no audit folder.
    EXPECT_EQ(child<QLabel>(window, "auditLocation")->text(), QString());
    const auto* spools = child<QComboBox>(window, "spoolBox");
    ASSERT_EQ(spools->count(), 2);
    EXPECT_EQ(spools->itemText(0), QStringLiteral("Spool 1: 0 to 2000 mm"));
    EXPECT_EQ(spools->itemText(1), QStringLiteral("Spool 2: 100 to 400 mm"));
    EXPECT_EQ(lengthAxis(), QCPRange(0, 2000));

    const auto* band = chart.findChild<ToleranceBand*>();
    ASSERT_NE(band, nullptr);
    EXPECT_DOUBLE_EQ(band->lower(), 1.70);
    EXPECT_DOUBLE_EQ(band->upper(), 1.80);

    // The seven boxes act on the review's chart, three unchecked as in the live window.
    EXPECT_FALSE(chart.axisVisible(Axis::Puller));
    child<QCheckBox>(window, "chkPuller")->setChecked(true);
    EXPECT_TRUE(chart.axisVisible(Axis::Puller));
    EXPECT_TRUE(chart.lineVisible(AuditChart::Line::PullerSpeed));
}

TEST_F(ReviewWindow, TheSelectorShowsTheChosenSpoolsWholeLength) {
    child<QComboBox>(window, "spoolBox")->setCurrentIndex(1);
    EXPECT_EQ(lengthAxis(), QCPRange(100, 400));
    EXPECT_EQ(chart.takenPoints(AuditChart::Line::CurrentWidth), 4u);
    child<QComboBox>(window, "spoolBox")->setCurrentIndex(0);
    EXPECT_EQ(lengthAxis(), QCPRange(0, 2000));
    EXPECT_EQ(chart.takenPoints(AuditChart::Line::CurrentWidth), 21u);
}

TEST_F(ReviewWindow, TheWheelZoomsAroundThePointerAndADragPans) {
    const QPoint pointer = at(500);
    const double under = chart.plotAxis(Axis::Length)->pixelToCoord(pointer.x());
    wheel(pointer, 2);
    const QCPRange zoomed = lengthAxis();
    EXPECT_NEAR(zoomed.size(), 2000 * 0.8 * 0.8, 1e-6);
    // The length under the pointer stays under it.
    EXPECT_NEAR(chart.plotAxis(Axis::Length)->pixelToCoord(pointer.x()), under, 1e-6);

    // Dragging 100 px to the right shows lengths 100 px' worth smaller.
    const double perPixel = zoomed.size() / chart.dataArea().width();
    const QPoint from = chart.dataArea().center();
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, from + QPoint(50, 0), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, from + QPoint(100, 20), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, from + QPoint(100, 20), Qt::LeftButton, Qt::NoButton);
    const QCPRange panned = lengthAxis();
    EXPECT_NEAR(panned.lower, zoomed.lower - 100 * perPixel, 1e-6);
    EXPECT_NEAR(panned.size(), zoomed.size(), 1e-6);

    // Far beyond the start it stops there; zooming out stops at the whole spool.
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, from + QPoint(5000, 0), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, from + QPoint(5000, 0), Qt::LeftButton, Qt::NoButton);
    EXPECT_NEAR(lengthAxis().lower, 0, 1e-9);
    wheel(pointer, -20);
    EXPECT_EQ(lengthAxis(), QCPRange(0, 2000));
}

TEST_F(ReviewWindow, HoveringShowsTheReadingsOfTheReplyAtThatLength) {
    EXPECT_EQ(pane.stripText(Reading::Length), QString());
    EXPECT_EQ(pane.markedLength(), std::nullopt);
    // Between two replies: the one whose length was being produced there, marked on the chart.
    mouse(QEvent::MouseMove, at(1150), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(pane.stripText(Reading::Length), QStringLiteral("1200"));
    EXPECT_EQ(pane.markedLength(), 1200);
    EXPECT_EQ(pane.stripText(Reading::CurrentWidth), QStringLiteral("1.712"));
    EXPECT_EQ(pane.stripText(Reading::Temperature), QStringLiteral("220.1 /220.0"));
    EXPECT_EQ(pane.stripText(Reading::WinderSpeed), QStringLiteral("13"));
    mouse(QEvent::MouseMove, at(1250), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(pane.stripText(Reading::Length), QStringLiteral("1300"));

    child<QComboBox>(window, "spoolBox")->setCurrentIndex(1);
    EXPECT_EQ(pane.stripText(Reading::Length), QString());
    EXPECT_EQ(pane.markedLength(), std::nullopt);
    chart.redrawNow();
    mouse(QEvent::MouseMove, at(250), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(pane.stripText(Reading::Length), QStringLiteral("300"));
    EXPECT_EQ(pane.stripText(Reading::CurrentWidth), QStringLiteral("1.76"));
    // Readings no reply of this spool carried stay as the window showed them.
    EXPECT_EQ(pane.stripText(Reading::Temperature), QStringLiteral("220.1 /220.0"));
}

TEST_F(ReviewWindow, TheHistogramAndSpectrumAreOneClickAwayForTheChosenSpool) {
    auto* tabs = child<QTabWidget>(window, "reviewTabs");
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Histogram and spectrum"));
    // Worked out when first shown, not before.
    EXPECT_FALSE(pane.analysis().figures());

    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    EXPECT_EQ(tabs->currentWidget(), &pane.analysis());
    ASSERT_TRUE(pane.analysis().figures());
    EXPECT_EQ(pane.analysis().figures()->spool, 1);
    EXPECT_EQ(pane.analysis().figures()->replies, 21u);
    // One screw turn: 60 x 30 / 25 mm.
    EXPECT_EQ(pane.analysis().figures()->spectrum.screwWavelength, 72.0);
    EXPECT_TRUE(
        pane.analysis().summary().startsWith(QStringLiteral("Mean 1.7100 mm, SD 0.0062 mm")))
        << pane.analysis().summary().toStdString();

    // The report's charts drawn: the histogram's bars are there.
    const QImage shown = child<QWidget>(window, "spoolCharts")->grab().toImage();
    int bars = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            bars += shown.pixel(x, y) == 0xFFBFD4EA ? 1 : 0;
        }
    }
    EXPECT_GT(bars, 100);

    // Another spool while the tab is on show: its figures at once.
    child<QComboBox>(window, "spoolBox")->setCurrentIndex(1);
    ASSERT_TRUE(pane.analysis().figures());
    EXPECT_EQ(pane.analysis().figures()->spool, 2);
    EXPECT_EQ(pane.analysis().figures()->replies, 4u); // 100 to 400 mm

    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(0).center());
    EXPECT_TRUE(chart.isVisible());
}

// Under the program's own look and the font it picks, at the window's size, every
// caption of the readings strip shows whole.
TEST(ReviewStrip, EveryCaptionShowsWholeAtTheWindowsSize) {
    applyBlueLook(*qApp);
    RecordedMessages messages;
    MainWindow window({});
    ReviewPane& pane = startReview(window, readRun(twoSpools()), report::Tolerance{},
                                   QStringLiteral("/runs/Audit_20240611093000.txt"));
    window.initialize();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EQ(window.size(), QSize(1017, 508));
    QApplication::processEvents();
    for (int i = 0; i < kReadingCount; ++i) {
        const auto* caption = pane.findChild<QLabel*>(QStringLiteral("strip%1Caption").arg(i));
        ASSERT_NE(caption, nullptr) << i;
        EXPECT_EQ(caption->text(), readingCaption(static_cast<Reading>(i)));
        EXPECT_LE(caption->fontMetrics().horizontalAdvance(caption->text()), caption->width())
            << caption->text().toStdString();
    }
}

TEST(LiveWindowBand, IsDrawnOnlyWhenTheCommandLineAsksForIt) {
    RecordedMessages messages;
    MainWindow plain({});
    plain.initialize();
    EXPECT_EQ(plain.auditChart()->findChild<ToleranceBand*>(), nullptr);

    MainWindow asked({});
    showToleranceBand(asked, report::Tolerance{1.5, 0.125});
    asked.initialize();
    const auto* band = asked.auditChart()->findChild<ToleranceBand*>();
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->lower(), 1.375);
    EXPECT_EQ(band->upper(), 1.625);
    EXPECT_TRUE(child<QWidget>(asked, "BtnOpen")->isEnabled());
}

} // namespace
} // namespace orv::test
