// The chart on the Graph page as the window wires it, and Disconnect during a log.

#include "graph/auditchart.h"
#include "log_support.h"

#include <QCheckBox>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace orv::test {
namespace {

using ChartWindow = LogWindowFixture;

AuditChart& chartOf(TfrmMain& window) {
    auto* chart = qobject_cast<AuditChart*>(window.RtGraph2D1);
    EXPECT_NE(chart, nullptr);
    return *chart;
}

TEST_F(ChartWindow, OpensWithTheFourWidthLinesAndTheirLegend) {
    AuditChart& chart = chartOf(window);
    EXPECT_EQ(chart.parentWidget(), window.tabGraph);
    EXPECT_EQ(chart.legendCaptions(),
              (QStringList{QStringLiteral("Average"), QStringLiteral("Maximum"),
                           QStringLiteral("Minimum"), QStringLiteral("Current width")}));
    EXPECT_TRUE(chart.axisVisible(AuditChart::Axis::YAxis1));
    EXPECT_FALSE(chart.axisVisible(AuditChart::Axis::YAxisPerc));
    EXPECT_FALSE(chart.axisVisible(AuditChart::Axis::YAxisPuller));
    EXPECT_FALSE(chart.axisVisible(AuditChart::Axis::YaxisExtruder));
}

TEST_F(ChartWindow, TheBoxesShowAndHideTheirLinesAndAxes) {
    AuditChart& chart = chartOf(window);
    window.PageControl->setCurrentIndex(2);

    QTest::mouseClick(window.chkMinPerc, Qt::LeftButton, {},
                      QPoint(8, window.chkMinPerc->height() / 2));
    ASSERT_TRUE(window.chkMinPerc->isChecked());
    EXPECT_TRUE(chart.axisVisible(AuditChart::Axis::YAxisPerc));
    EXPECT_TRUE(chart.lineVisible(AuditChart::Line::RtLineMinPerc));
    EXPECT_TRUE(chart.lineVisible(AuditChart::Line::RtLineMaxPerc));
    EXPECT_EQ(chart.legendCaptions(),
              (QStringList{QStringLiteral("Average"), QStringLiteral("Maximum"),
                           QStringLiteral("Maximum %"), QStringLiteral("Minimum %"),
                           QStringLiteral("Minimum"), QStringLiteral("Current width")}));

    window.chkCurrent->setChecked(false);
    window.chkPuller->setChecked(true);
    EXPECT_FALSE(chart.lineVisible(AuditChart::Line::RtLineCurF));
    EXPECT_TRUE(chart.lineVisible(AuditChart::Line::RtLinePuller));
    EXPECT_TRUE(chart.axisVisible(AuditChart::Axis::YAxisPuller));

    window.chkMinPerc->setChecked(false);
    EXPECT_FALSE(chart.axisVisible(AuditChart::Axis::YAxisPerc));
    EXPECT_FALSE(chart.legendCaptions().contains(QStringLiteral("Minimum %")));
}

TEST_F(ChartWindow, DecodedRepliesReachTheChartsLines) {
    AuditChart& chart = chartOf(window);
    window.ProcDump(QStringLiteral("ok L:100.0 Fil:1.75 Avg:1.75 Mn:1.70 Mx:1.80\r\n"));
    window.ProcDump(QStringLiteral("ok L:200.0 Fil:1.76 Avg:1.75 Mn:1.70 Mx:1.80\r\n"));
    chart.redrawNow();
    EXPECT_EQ(chart.takenPoints(AuditChart::Line::RtLineCurF), 2);
    EXPECT_EQ(chart.takenPoints(AuditChart::Line::RtLineMax), 2);
}

TEST_F(ChartWindow, DisconnectDuringALogFinishesTheLogBeforeThePortCloses) {
    const int controller = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(controller, 0);
    ASSERT_EQ(grantpt(controller), 0);
    ASSERT_EQ(unlockpt(controller), 0);
    const QString device = QString::fromLocal8Bit(ptsname(controller));

    window.ConnectWaitMs = 0;
    serial(device);
    QTest::mouseClick(window.BtnOpen, Qt::LeftButton);
    ASSERT_TRUE(window.logComm()->isOpen());
    clickStart();
    ASSERT_TRUE(logging());
    const QString path = window.auditFilePath();
    window.ProcDump(QStringLiteral("ok L:5\r\n"));

    QTest::mouseClick(window.BtnClose, Qt::LeftButton);
    EXPECT_FALSE(logging());
    EXPECT_EQ(window.btnStart->text(), QStringLiteral("Start Log"));
    EXPECT_FALSE(window.TimerLog->isActive());
    EXPECT_FALSE(window.logComm()->isOpen());
    EXPECT_EQ(readFile(path), QByteArray("ok L:5\r\n"));
    EXPECT_EQ(countLines(*window.Memo1, QStringLiteral("Port closed")), 1);
    ::close(controller);
}

} // namespace
} // namespace orv::test
