// The chart on the Graph page as the window wires it, and Disconnect during a log.

#include "graph/auditchart.h"
#include "log_support.h"
#include "tests/support/pty.h"

#include <QCheckBox>
#include <cstdlib>

namespace orv::test {
namespace {

using ChartWindow = LogWindowFixture;

// Finds the chart by its object name under the window and checks that the cast to AuditChart
// succeeded.
AuditChart& chartOf(MainWindow& window) {
    auto* chart = qobject_cast<AuditChart*>(child<QWidget>(window, "RtGraph2D1"));
    EXPECT_NE(chart, nullptr);
    return *chart;
}

// A fresh window places the chart on the Graph tab with only the four width lines in the legend,
// in this order, and shows only the width axis.
TEST_F(ChartWindow, OpensWithTheFourWidthLinesAndTheirLegend) {
    AuditChart& chart = chartOf(window);
    EXPECT_EQ(chart.parentWidget(), child<QWidget>(window, "tabGraph"));
    EXPECT_EQ(chart.legendCaptions(),
              (QStringList{QStringLiteral("Average"), QStringLiteral("Maximum"),
                           QStringLiteral("Minimum"), QStringLiteral("Current width")}));
    EXPECT_TRUE(chart.axisVisible(AuditChart::Axis::Width));
    EXPECT_FALSE(chart.axisVisible(AuditChart::Axis::Percent));
    EXPECT_FALSE(chart.axisVisible(AuditChart::Axis::Puller));
    EXPECT_FALSE(chart.axisVisible(AuditChart::Axis::Extruder));
}

TEST_F(ChartWindow, TheBoxesShowAndHideTheirLinesAndAxes) {
    AuditChart& chart = chartOf(window);
    child<PageTabs>(window, "PageControl")->setCurrentIndex(2);

    // The click lands 8 pixels from the left at mid height, on the box itself. This one box turns
    // on both percent lines and the percent axis, and both percent captions enter the legend
    // between Maximum and Minimum.
    QTest::mouseClick(child<QCheckBox>(window, "chkMinPerc"), Qt::LeftButton, {},
                      QPoint(8, child<QCheckBox>(window, "chkMinPerc")->height() / 2));
    ASSERT_TRUE(child<QCheckBox>(window, "chkMinPerc")->isChecked());
    EXPECT_TRUE(chart.axisVisible(AuditChart::Axis::Percent));
    EXPECT_TRUE(chart.lineVisible(AuditChart::Line::MinimumPercent));
    EXPECT_TRUE(chart.lineVisible(AuditChart::Line::MaximumPercent));
    EXPECT_EQ(chart.legendCaptions(),
              (QStringList{QStringLiteral("Average"), QStringLiteral("Maximum"),
                           QStringLiteral("Maximum %"), QStringLiteral("Minimum %"),
                           QStringLiteral("Minimum"), QStringLiteral("Current width")}));

    child<QCheckBox>(window, "chkCurrent")->setChecked(false);
    child<QCheckBox>(window, "chkPuller")->setChecked(true);
    EXPECT_FALSE(chart.lineVisible(AuditChart::Line::CurrentWidth));
    EXPECT_TRUE(chart.lineVisible(AuditChart::Line::PullerSpeed));
    EXPECT_TRUE(chart.axisVisible(AuditChart::Axis::Puller));

    // Turning the minimum-percent box off again hides the percent axis and removes the Minimum %
    // caption.
    child<QCheckBox>(window, "chkMinPerc")->setChecked(false);
    EXPECT_FALSE(chart.axisVisible(AuditChart::Axis::Percent));
    EXPECT_FALSE(chart.legendCaptions().contains(QStringLiteral("Minimum %")));
}

TEST_F(ChartWindow, DecodedRepliesReachTheChartsLines) {
    AuditChart& chart = chartOf(window);
    // Two status replies go straight to the decoder with no serial port involved; after a forced
    // redraw, each width line has taken one point per reply.
    window.telemetry().receiveReply(
        QStringLiteral("ok L:100.0 Fil:1.75 Avg:1.75 Mn:1.70 Mx:1.80\r\n"));
    window.telemetry().receiveReply(
        QStringLiteral("ok L:200.0 Fil:1.76 Avg:1.75 Mn:1.70 Mx:1.80\r\n"));
    chart.redrawNow();
    EXPECT_EQ(chart.takenPoints(AuditChart::Line::CurrentWidth), 2);
    EXPECT_EQ(chart.takenPoints(AuditChart::Line::MaximumWidth), 2);
}

TEST_F(ChartWindow, DisconnectDuringALogFinishesTheLogBeforeThePortCloses) {
    // A pseudo-terminal gives the port a real device to open, with a connect wait of 0.
    const test::Pty controller;
    const QString device = controller.path();

    window.setConnectWait(0);
    serial(device);
    QTest::mouseClick(child<QPushButton>(window, "BtnOpen"), Qt::LeftButton);
    ASSERT_TRUE(window.serialPort()->isOpen());
    clickStart();
    ASSERT_TRUE(logging());
    const QString path = window.auditFilePath();
    // This reply goes to the audit file. Closing the port must finish the log first, so the file
    // holds exactly this line, the log timer has stopped, and the log view shows one Port closed
    // line.
    window.telemetry().receiveReply(QStringLiteral("ok L:5\r\n"));

    QTest::mouseClick(child<QPushButton>(window, "BtnClose"), Qt::LeftButton);
    EXPECT_FALSE(logging());
    EXPECT_EQ(child<QPushButton>(window, "btnStart")->text(), QStringLiteral("Start Log"));
    EXPECT_FALSE(child<QTimer>(window, "TimerLog")->isActive());
    EXPECT_FALSE(window.serialPort()->isOpen());
    EXPECT_EQ(readFile(path), QByteArray("ok L:5\r\n"));
    EXPECT_EQ(countLines(*child<LineView>(window, "Memo1"), QStringLiteral("Port closed")), 1);
}

} // namespace
} // namespace orv::test
