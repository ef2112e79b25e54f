// A device that vanishes while a log runs: the log goes on in its audit file, the
// poll pauses, the device is reopened when it is back and the poll resumes. Over
// pseudo-terminals behind a link, as an adapter's stable name, and with the
// simulated controller.

#include "log_support.h"
#include "serial/reconnector.h"
#include "tests/support/eventloop.h"
#include "tests/support/pty.h"
#include "textview/lineview.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTextBlock>
#include <algorithm>
#include <csignal>
#include <iterator>
#include <vector>

namespace orv {
namespace {

using test::pumpUntil;
using test::readFile;
using test::steadyMs;

const QString kIoError =
    QStringLiteral("An I/O error occurred during communications with the device.");

QStringList memoLines(const LineView& memo) {
    return memo.toPlainText().split(u'\n');
}

class Reconnect : public test::LogWindowFixture {
protected:
    [[nodiscard]] QStringList commLog() const {
        return memoLines(*child<LineView>(window, "Memo1"));
    }
    [[nodiscard]] bool commLogHas(const QString& line) const { return commLog().contains(line); }
    [[nodiscard]] const Reconnector& reconnector() const {
        return *window.findChild<Reconnector*>();
    }
    [[nodiscard]] const DevicePoll& poll() const { return *window.findChild<DevicePoll*>(); }
    [[nodiscard]] QString notice() const { return child<QLabel>(window, "recordNotice")->text(); }
    // The notice of a device gone at a moment between `from` and `to`.
    [[nodiscard]] bool noticesGoneBetween(const QDateTime& from, const QDateTime& to) const {
        const auto text = [](const QDateTime& at) {
            return QStringLiteral("Record stopped since %1: the device is gone; reopening it")
                .arg(at.toString(QStringLiteral("HH:mm:ss")));
        };
        return notice() == text(from) || notice() == text(to);
    }
    [[nodiscard]] QString lostLine() const {
        return QStringLiteral("Device lost: ") + link +
               QStringLiteral("; reopening while the log runs");
    }

    QString link = folder + QStringLiteral("line");
};

// A pseudo-terminal behind the link.
class ReconnectPty : public Reconnect {
protected:
    void SetUp() override {
        ASSERT_TRUE(QFile::link(pty->path(), link));
        connectTo(link);
    }
    void vanish() {
        pty->hangUp();
        QFile::remove(link);
        ASSERT_TRUE(pumpUntil([&] { return window.serialPort()->isDeviceLost(); }));
    }
    std::unique_ptr<test::Pty> pty = std::make_unique<test::Pty>();
};

TEST_F(ReconnectPty, WhileNoLogRunsALostDeviceIsNotReopened) {
    vanish();
    EXPECT_TRUE(commLogHas(kIoError));
    EXPECT_FALSE(commLog().join(u'|').contains(u"Device lost"));
    EXPECT_FALSE(reconnector().isActive());
    EXPECT_TRUE(window.serialPort()->isOpen()); // until Disconnect
}

TEST_F(ReconnectPty, StopLogEndsTheGoneStateButNotTheAttempts) {
    clickStart();
    ASSERT_TRUE(logging());
    EXPECT_EQ(notice(), QString());
    const QDateTime before = QDateTime::currentDateTime();
    vanish();
    const QDateTime after = QDateTime::currentDateTime();
    const QStringList lines = commLog();
    ASSERT_EQ(lines.count(lostLine()), 1) << lines.join(u'|').toStdString();
    EXPECT_EQ(lines.indexOf(lostLine()), lines.indexOf(kIoError) + 1);
    EXPECT_TRUE(reconnector().isActive());
    EXPECT_FALSE(poll().isActive());
    EXPECT_TRUE(noticesGoneBetween(before, after)) << notice().toStdString();

    clickStart();
    EXPECT_FALSE(logging());
    EXPECT_EQ(notice(), QString());
    EXPECT_FALSE(poll().isActive());
    // The link goes on bringing the device back, until it is back or Disconnect.
    EXPECT_TRUE(reconnector().isActive());
    EXPECT_TRUE(window.serialPort()->isDeviceLost());
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(u'|').toStdString();

    child<QPushButton>(window, "BtnClose")->setEnabled(true); // as Connect leaves it
    QTest::mouseClick(child<QPushButton>(window, "BtnClose"), Qt::LeftButton);
    EXPECT_FALSE(reconnector().isActive());
    EXPECT_FALSE(window.serialPort()->isOpen());
    EXPECT_EQ(commLog().last(), QStringLiteral("Port closed"));
    EXPECT_TRUE(child<QPushButton>(window, "BtnOpen")->isEnabled());
}

TEST_F(ReconnectPty, DisconnectEndsTheAttemptsAndClosesThePortAsUsual) {
    clickStart();
    vanish();
    ASSERT_TRUE(reconnector().isActive());
    child<QPushButton>(window, "BtnClose")->setEnabled(true); // as Connect leaves it
    QTest::mouseClick(child<QPushButton>(window, "BtnClose"), Qt::LeftButton);
    EXPECT_FALSE(logging());
    EXPECT_FALSE(reconnector().isActive());
    EXPECT_FALSE(window.serialPort()->isOpen());
    EXPECT_EQ(commLog().last(), QStringLiteral("Port closed"));
    EXPECT_EQ(auditFiles().size(), 1);
}

TEST_F(ReconnectPty, ALogStartedAfterTheDeviceWentWaitsForItWithoutPolling) {
    vanish();
    const QDateTime before = QDateTime::currentDateTime();
    clickStart();
    const QDateTime after = QDateTime::currentDateTime();
    ASSERT_TRUE(logging());
    EXPECT_EQ(commLog().count(lostLine()), 1);
    EXPECT_TRUE(reconnector().isActive());
    EXPECT_FALSE(poll().isActive());
    EXPECT_TRUE(noticesGoneBetween(before, after)) << notice().toStdString();
    clickStart();
}

// The simulated controller, whose line vanishes on SIGUSR1 and comes back at the link.
TEST_F(Reconnect, TheLogGoesOnInTheSameFileWithTheRepliesFromBothSides) {
    const QString script = folder + QStringLiteral("replies.txt");
    const QString record = folder + QStringLiteral("requests.txt");
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (int i = 1; i <= 8; ++i) {
            file.write(QStringLiteral("ok L:%1.5 Fil:1.75\\r\n").arg(i).toLatin1());
        }
    }
    test::SimProcess sim(ORVANTA_SIM_EXE,
                         {"--script", script.toStdString(), "--record", record.toStdString(),
                          "--link", link.toStdString(), "--return-after", "1.5"});
    ASSERT_FALSE(sim.path().empty());
    connectTo(link);
    clickStart();
    ASSERT_TRUE(logging());
    const QString auditPath = window.auditFilePath();
    ASSERT_TRUE(pumpUntil([&] { return window.telemetry().lastLength() >= 2.5; }));

    sim.signal(SIGUSR1);
    ASSERT_TRUE(pumpUntil([&] { return commLogHas(lostLine()); }));
    const std::int64_t lostAt = steadyMs();
    EXPECT_TRUE(notice().contains(u"the device is gone")) << notice().toStdString();
    EXPECT_FALSE(poll().isActive());
    ASSERT_TRUE(pumpUntil([&] { return commLogHas(QStringLiteral("Device reopened: ") + link); }));
    const std::int64_t reopenedAt = steadyMs();
    EXPECT_TRUE(poll().isActive());
    EXPECT_EQ(notice(), QString()); // the record runs again
    ASSERT_TRUE(pumpUntil([&] { return window.telemetry().lastLength() == 8.5; }, 20000));
    EXPECT_EQ(window.auditFilePath(), auditPath);
    clickStart();
    ASSERT_FALSE(logging());
    sim.stop();

    // The record's stop and its end, once each, in order.
    QStringList lines = commLog();
    const auto recordLine = [](const QString& line) {
        return line.startsWith(u"Record stopped since ") ||
               line.startsWith(u"Record runs again since ");
    };
    QStringList recordLines;
    std::copy_if(lines.cbegin(), lines.cend(), std::back_inserter(recordLines), recordLine);
    ASSERT_EQ(recordLines.size(), 2) << recordLines.join(u'|').toStdString();
    EXPECT_TRUE(recordLines[0].endsWith(u"the device is gone; reopening it"));
    EXPECT_TRUE(recordLines[1].startsWith(u"Record runs again since "));
    lines.removeIf(recordLine);

    // The link's two lines, once each, where they belong; no failed poll while the device was away.
    EXPECT_EQ(lines.count(lostLine()), 1);
    EXPECT_EQ(lines.indexOf(lostLine()), lines.indexOf(kIoError) + 1);
    EXPECT_EQ(lines.count(kIoError), 1);
    const qsizetype reopened = lines.indexOf(QStringLiteral("Device reopened: ") + link);
    EXPECT_EQ(lines.count(QStringLiteral("Device reopened: ") + link), 1);
    EXPECT_EQ(lines.value(reopened + 1), QStringLiteral("Port open"));
    for (const QString& line : lines) {
        EXPECT_FALSE(line.startsWith(u"Error writing to:")) << line.toStdString();
    }

    // One audit file with the replies of both sides, in order: the requests
    // resumed. A reply on its way when the line vanished is lost with it.
    const QStringList files = auditFiles();
    ASSERT_EQ(files.size(), 1) << files.join(u' ').toStdString();
    const QList<QByteArray> audit = readFile(folder + files.front()).split('\n');
    std::vector<int> got;
    for (const QByteArray& line : audit) {
        if (!line.isEmpty()) {
            ASSERT_TRUE(line.startsWith("ok L:") && line.endsWith(" Fil:1.75\r")) << line.data();
            got.push_back(line.mid(5, line.indexOf('.') - 5).toInt());
        }
    }
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
    EXPECT_EQ(std::adjacent_find(got.begin(), got.end()), got.end()); // each once
    EXPECT_GE(got.size(), 7u);
    EXPECT_EQ(got.front(), 1);
    EXPECT_EQ(got.back(), 8);

    // The poll resumed: the first request after the loss came within a second of the reopening.
    std::int64_t firstAfter = -1;
    for (const QByteArray& row : readFile(record).split('\n')) {
        const std::int64_t at = row.left(row.indexOf(' ')).toLongLong();
        if (!row.isEmpty() && at > lostAt) {
            firstAfter = at;
            break;
        }
    }
    EXPECT_GT(firstAfter, lostAt);
    EXPECT_LE(firstAfter, reopenedAt + 1000);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(u'|').toStdString();
}

// The simulated controller's line vanishes during a log and the operator stops
// the log before it is back: the link still reopens it, and the console then
// works without a log.
TEST_F(Reconnect, AfterStopLogTheDeviceIsReopenedAndTheConsoleWorksWithoutALog) {
    test::SimProcess sim(ORVANTA_SIM_EXE,
                         {"--seed", "3", "--link", link.toStdString(), "--return-after", "1.5"});
    ASSERT_FALSE(sim.path().empty());
    connectTo(link);
    clickStart();
    ASSERT_TRUE(logging());
    ASSERT_TRUE(pumpUntil([&] { return window.logLines().lineCount() > 0; }));
    sim.signal(SIGUSR1);
    ASSERT_TRUE(pumpUntil([&] { return commLogHas(lostLine()); }));
    clickStart();
    ASSERT_FALSE(logging());
    EXPECT_TRUE(window.serialPort()->isDeviceLost());

    const QString reopened = QStringLiteral("Device reopened: ") + link;
    ASSERT_TRUE(pumpUntil([&] { return commLogHas(reopened); }));
    EXPECT_FALSE(window.serialPort()->isDeviceLost());
    EXPECT_FALSE(reconnector().isActive());
    EXPECT_FALSE(poll().isActive()); // no log, no poll
    EXPECT_EQ(commLog().value(commLog().indexOf(reopened) + 1), QStringLiteral("Port open"));

    // The command line reaches the controller, and its answer the raw receive view.
    auto* raw = child<LineView>(window, "Memo2");
    raw->clear();
    child<QLineEdit>(window, "EditTransmit")->setText(QStringLiteral("M700"));
    QTest::mouseClick(child<QPushButton>(window, "ButtonTransmit"), Qt::LeftButton);
    EXPECT_EQ(commLog().last(), QStringLiteral("Writing 6 characters"));
    ASSERT_TRUE(pumpUntil([&] { return raw->toPlainText().startsWith(u"ok D:"); }))
        << raw->toPlainText().toStdString();
    for (const QString& line : commLog()) {
        EXPECT_FALSE(line.startsWith(u"Error writing to:")) << line.toStdString();
    }
    EXPECT_EQ(auditFiles().size(), 1);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(u'|').toStdString();
}

// A log started again while the device is still away waits for it as a running
// log does, and goes on once it is back.
TEST_F(Reconnect, ALogStartedAgainWhileTheDeviceIsAwayWaitsForIt) {
    test::SimProcess sim(ORVANTA_SIM_EXE,
                         {"--seed", "3", "--link", link.toStdString(), "--return-after", "2"});
    ASSERT_FALSE(sim.path().empty());
    connectTo(link);
    clickStart();
    ASSERT_TRUE(pumpUntil([&] { return window.logLines().lineCount() > 0; }));
    sim.signal(SIGUSR1);
    ASSERT_TRUE(pumpUntil([&] { return commLogHas(lostLine()); }));
    clickStart();
    ASSERT_FALSE(logging());
    clickStart();
    ASSERT_TRUE(logging());
    EXPECT_TRUE(window.serialPort()->isDeviceLost());
    EXPECT_TRUE(reconnector().isActive());
    EXPECT_FALSE(poll().isActive());
    EXPECT_TRUE(notice().contains(u"the device is gone")) << notice().toStdString();
    EXPECT_EQ(commLog().count(lostLine()), 2); // one for each log

    ASSERT_TRUE(pumpUntil([&] { return commLogHas(QStringLiteral("Device reopened: ") + link); }));
    EXPECT_TRUE(poll().isActive());
    EXPECT_EQ(notice(), QString());
    ASSERT_TRUE(pumpUntil([&] { return window.logLines().lineCount() >= 2; }));
    EXPECT_TRUE(window.logLines().line(0).startsWith(u"ok D:"));
    clickStart();
    EXPECT_EQ(auditFiles().size(), 2);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(u'|').toStdString();
}

} // namespace
} // namespace orv
