// Start Log, Stop Log and the audit file through the main window.

#include "log_support.h"

#include "app/noticelabel.h"
#include "base/errors.h"
#include "logging/auditfile.h"
#include "tests/support/eventloop.h"
#include "tests/support/pty.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTimer>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

namespace orv {
namespace {

using test::readFile;

// Adds nothing to the fixture: each test gets a window that is shown, runs with debug on and
// writes its audit files into a folder of its own.
class LogWindow : public test::LogWindowFixture {};

// Starting a log first clears what a previous run left behind, then opens the file. Stopping
// before any tick leaves that file in place, with zero bytes.
TEST_F(LogWindow, StartThenStopWithNothingReceivedLeavesAnEmptyFileAndAClearedRun) {
    // A previous run's leftovers: a partial reply, lines in the view, every series filled.
    window.telemetry().receiveText(QStringLiteral("ok L:12"));
    // With no log running, a complete reply goes straight to the log view. The partial "ok L:12"
    // stays in the receive buffer, and the start must empty it.
    window.telemetry().receiveReply(QStringLiteral("error: busy\r\n"));
    ASSERT_EQ(child<LineView>(window, "MemoLog")->toPlainText(), QStringLiteral("error: busy\n"));
    // Pointers to all nine series, so that one loop fills them and another checks that the start
    // emptied each of them.
    MeasurementSeries MeasurementSet::*const all[] = {
        &MeasurementSet::length,         &MeasurementSet::currentWidth,
        &MeasurementSet::averageWidth,   &MeasurementSet::minimumWidth,
        &MeasurementSet::maximumWidth,   &MeasurementSet::minimumPercent,
        &MeasurementSet::maximumPercent, &MeasurementSet::extruderSpeed,
        &MeasurementSet::pullerSpeed};
    for (auto member : all) {
        (window.series().*member).append(1.0);
    }

    // The same button toggles. The first click starts the log and the second stops it, and the
    // button's text follows.
    clickStart();
    ASSERT_TRUE(logging());
    EXPECT_EQ(child<QPushButton>(window, "btnStart")->text(), QStringLiteral("Stop Log"));
    EXPECT_TRUE(child<QTimer>(window, "TimerLog")->isActive());
    EXPECT_EQ(child<QTimer>(window, "TimerLog")->interval(), 333);
    // A precise timer asks Qt for millisecond accuracy. A coarse one may move each 333 ms tick by
    // a few percent.
    EXPECT_EQ(child<QTimer>(window, "TimerLog")->timerType(), Qt::PreciseTimer);
    // The buffer is emptied, so the old "ok L:12" fragment cannot be joined to the first reply of
    // the new run.
    EXPECT_TRUE(window.telemetry().receiveBuffer().isEmpty());
    EXPECT_EQ(window.telemetry().lastLength(), 0.0);
    EXPECT_EQ(window.logLines().lineCount(), 0);
    EXPECT_TRUE(child<LineView>(window, "MemoLog")->toPlainText().isEmpty());
    for (auto member : all) {
        EXPECT_EQ((window.series().*member).count(), 0u);
    }
    // The path is known from the moment of the start, and it lies inside the fixture's folder.
    const QString path = window.auditFilePath();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(path.startsWith(folder));

    clickStart();
    EXPECT_FALSE(logging());
    EXPECT_EQ(child<QPushButton>(window, "btnStart")->text(), QStringLiteral("Start Log"));
    EXPECT_FALSE(child<QTimer>(window, "TimerLog")->isActive());
    EXPECT_TRUE(window.auditFilePath().isEmpty());
    // Stopping clears the path but keeps the file. There is exactly one file, the one the start
    // opened.
    EXPECT_EQ(auditFiles(), QStringList{QFileInfo(path).fileName()});
    EXPECT_EQ(readFile(path), QByteArray());
    // No tick fell between the clicks, so no request went out.
    EXPECT_EQ(
        test::countLines(*child<LineView>(window, "Memo1"), QStringLiteral("Writing 6 characters")),
        0);
}

// Where received bytes go depends only on whether a log runs. Before the start and after the stop
// they go to the raw view Memo2. During the log they go to the log lines and the decoder.
TEST_F(LogWindow, ReceivedBytesGoToTheLogWhileItRunsAndToTheRawViewBeforeAndAfter) {
    test::Pty pty;
    connectTo(pty.path());
    const LineView& raw = *child<LineView>(window, "Memo2");
    // Counts the debug lines for one-byte reads. The reads of "a" and "b" give two.
    const auto readings = [&] {
        return test::countLines(*child<LineView>(window, "Memo1"),
                                QStringLiteral("Reading 1 bytes"));
    };
    pty.send("a");
    // Pumps the event loop until the pty's byte has been read and shown.
    ASSERT_TRUE(test::pumpUntil([&] { return raw.toPlainText() == QStringLiteral("a"); }));

    clickStart();
    ASSERT_TRUE(logging());
    pty.send("ok L:5\r\n");
    // The reply is stored without its CR LF.
    ASSERT_TRUE(test::pumpUntil(
        [&] { return window.logLines().lines().contains(QStringLiteral("ok L:5")); }));
    // The raw view did not grow while the log ran.
    EXPECT_EQ(raw.toPlainText(), QStringLiteral("a"));
    EXPECT_EQ(window.telemetry().lastLength(), 5.0);

    clickStart();
    ASSERT_FALSE(logging());
    // After the stop, bytes reach the raw view again and are appended after the earlier "a".
    pty.send("b");
    ASSERT_TRUE(test::pumpUntil([&] { return raw.toPlainText() == QStringLiteral("ab"); }));
    EXPECT_EQ(readings(), 2);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(u'|').toStdString();
}

TEST_F(LogWindow, ClosingTheWindowDuringALogFinishesTheFile) {
    clickStart();
    const QString path = window.auditFilePath();
    window.telemetry().receiveReply(QStringLiteral("ok L:1.0\r\n"));
    // A reply ending in LF alone is still written to the file with CR LF.
    window.telemetry().receiveReply(QStringLiteral("ok L:2.0\n"));
    // The literal is split because "\xB0C" would be read as one hex escape, 0xB0C. The character
    // is written to the file as the single byte 0xB0.
    window.telemetry().receiveReply(QStringLiteral("\xB0"
                                                   "C\r\n"));

    // close() returns true, so the close was accepted, and the running log was stopped as part of
    // it.
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(logging());
    EXPECT_EQ(child<QPushButton>(window, "btnStart")->text(), QStringLiteral("Start Log"));
    EXPECT_FALSE(child<QTimer>(window, "TimerLog")->isActive());
    EXPECT_EQ(readFile(path), QByteArray("ok L:1.0\r\nok L:2.0\r\n\xB0"
                                         "C\r\n"));
    // Once stopped, the view shows what is left of it: nothing.
    EXPECT_TRUE(child<LineView>(window, "MemoLog")->toPlainText().isEmpty());
}

TEST_F(LogWindow, ATerminationSignalFinishesTheLogBeforeTheProgramQuits) {
    // The handler stays installed only while the returned object lives, which here is until the
    // end of the test.
    const std::unique_ptr<QObject> handler = window.finishLogOnTermination();
    clickStart();
    const QString path = window.auditFilePath();
    window.telemetry().receiveReply(QStringLiteral("ok L:1.0\r\n"));
    window.telemetry().receiveReply(QStringLiteral("ok L:2.0\r\n"));

    bool timedOut = false;
    // The signal is raised from a zero-time timer, so it arrives once exec() below is running.
    QTimer::singleShot(0, [] { ::kill(::getpid(), SIGTERM); });
    // If the signal never ends the loop, the guard quits it after ten seconds. The test then fails
    // instead of hanging.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        QCoreApplication::quit();
    });
    guard.start(10000);
    // Returns only when something quits the application's loop: either the signal's handling or
    // the guard.
    QCoreApplication::exec();
    ASSERT_FALSE(timedOut) << "SIGTERM did not end the event loop";
    EXPECT_FALSE(logging());
    // Both replies were in the file before the loop ended.
    EXPECT_EQ(readFile(path), QByteArray("ok L:1.0\r\nok L:2.0\r\n"));
}

TEST_F(LogWindow, AFolderThatCannotBeCreatedLeavesEverythingAsItWas) {
    // A regular file where the folder should be: no one, root included, can create it.
    QFile blocker(folder + QStringLiteral("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The new folder lies beneath a regular file, so creating it fails with no regard to
    // permissions.
    window.setAuditFolder(folder + QStringLiteral("file/sub/"));

    window.telemetry().receiveText(QStringLiteral("ok L:12"));
    // State that the failed start must leave alone: a shown line, one length value, a buffered
    // fragment and the last length.
    window.telemetry().receiveReply(QStringLiteral("ok L:5.0\r\n"));
    const QString shown = child<LineView>(window, "MemoLog")->toPlainText();
    ASSERT_EQ(window.series().length.count(), 1u);

    // The click finds that the folder cannot be made and changes nothing. There is no log, no
    // timer and no path.
    clickStart();
    EXPECT_FALSE(logging());
    EXPECT_EQ(child<QPushButton>(window, "btnStart")->text(), QStringLiteral("Start Log"));
    EXPECT_FALSE(child<QTimer>(window, "TimerLog")->isActive());
    EXPECT_TRUE(window.auditFilePath().isEmpty());
    EXPECT_EQ(child<LineView>(window, "MemoLog")->toPlainText(), shown);
    EXPECT_EQ(window.logLines().lineCount(), 1);
    EXPECT_EQ(window.series().length.count(), 1u);
    EXPECT_EQ(window.telemetry().receiveBuffer(), QStringLiteral("ok L:12"));
    EXPECT_EQ(window.telemetry().lastLength(), 5.0);
    // No message is shown either.
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(u'|').toStdString();
    // With the poll's timer off no request can follow.
    EXPECT_EQ(
        test::countLines(*child<LineView>(window, "Memo1"), QStringLiteral("Writing 6 characters")),
        0);
    // Nothing at all was written to the communications view.
    EXPECT_EQ(child<LineView>(window, "Memo1")->toPlainText(), QString());

    // Once the folder can be written, the next click starts.
    window.setAuditFolder(folder);
    clickStart();
    EXPECT_TRUE(logging());
    // The second click stops the log again, so the window is left idle.
    clickStart();
}

TEST_F(LogWindow, APollThatCannotWriteNamesTheDeviceInUse) {
    // Only the device name is set and the port is not opened, so the poll's write has to fail.
    serial(QStringLiteral("/nonexistent/line"));
    clickStart();
    ASSERT_TRUE(logging());
    // Calls the poll's tick directly instead of waiting 333 ms for the timer.
    window.findChild<DevicePoll*>()->tick();
    EXPECT_EQ(test::countLines(*child<LineView>(window, "Memo1"),
                               QStringLiteral("Error writing to: /nonexistent/line")),
              1);
    clickStart();
}

TEST_F(LogWindow, TheAuditFolderStaysPutWhileALogRuns) {
    clickStart();
    // While a log runs, changing the folder throws InvalidOpError and the old folder is kept.
    EXPECT_THROW(window.setAuditFolder(QStringLiteral("/elsewhere/")), InvalidOpError);
    EXPECT_EQ(window.auditFolder(), folder);
    clickStart();
}

} // namespace
} // namespace orv

namespace orv {
namespace {

// Files may grow no further than the limit while this lives: writes beyond fail with EFBIG.
class FileSizeLimit {
public:
    // Sets the soft limit on file size for the whole process, to `bytes`, and saves the previous
    // limit for the destructor.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // SIGXFSZ terminates the process by default. Ignored, it lets a write past the limit fail
        // with EFBIG instead.
        std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit changes. The hard limit stays as it was saved, so an unprivileged
        // process can raise the soft limit again later.
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the saved limit, then the default action of SIGXFSZ.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, SIG_DFL);
    }
    // Not copyable, since each copy would restore the limit when it is destroyed. fullAfter still
    // returns one by value, through guaranteed copy elision.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
};

class RecordNotice : public test::LogWindowFixture {
protected:
    // The whole text of the notice, however much of it shows.
    QString notice() { return child<NoticeLabel>(window, "recordNotice")->notice(); }
    // For a one-digit i the reply is 19 bytes, for example "ok L:2.5 Fil:1.75\r\n".
    void receive(int i) {
        window.telemetry().receiveReply(QStringLiteral("ok L:%1.5 Fil:1.75\r\n").arg(i));
    }
    // Lets the audit file take `bytes` more, then no more, while the result lives.
    FileSizeLimit fullAfter(qint64 bytes) {
        // The limit is the file's size now plus `bytes`. After receive(1) the file holds 19 bytes,
        // so fullAfter(5) allows 24.
        return FileSizeLimit(static_cast<rlim_t>(readFile(window.auditFilePath()).size() + bytes));
    }
    // Every line of the Memo1 view, in order.
    [[nodiscard]] QStringList commLog() const {
        const LineStore& lines = child<LineView>(window, "Memo1")->lines();
        QStringList all;
        for (qsizetype i = 0; i < lines.lineCount(); ++i) {
            all.append(lines.line(i));
        }
        return all;
    }
};

// Without spaces and line breaks: a wrapped text compares with its one-line self.
QString unspaced(QString text) {
    // Removes every whitespace character, so that line breaks added by wrapping do not count.
    return text.remove(QRegularExpression(QStringLiteral("\\s")));
}

// What a full disk does to the file is the audit file's own test; here, what the
// operator is shown.
TEST_F(RecordNotice, AFullDiskStopsTheRecordVisiblyAndTheLogKeepsTheStopAndItsEnd) {
    clickStart();
    ASSERT_TRUE(logging());
    const QString path = window.auditFilePath();
    receive(1);
    EXPECT_TRUE(notice().isEmpty());
    QString stopped;
    {
        // Five more bytes cannot hold a 19-byte reply, so each of the next three replies fails to
        // be written.
        const FileSizeLimit full = fullAfter(5);
        for (int i = 2; i < 5; ++i) {
            // The write failure comes out of receiveReply as an InOutError.
            EXPECT_THROW(receive(i), InOutError);
        }
        // The chart keeps following while the file cannot be written.
        EXPECT_EQ(window.series().length.count(), 4u);
        // The notice is kept to look it up later in the communications log.
        stopped = notice();
        EXPECT_TRUE(stopped.startsWith(QStringLiteral("Record stopped since ")))
            << stopped.toStdString();
        // The system's reason comes last.
        EXPECT_TRUE(stopped.contains(QStringLiteral("the audit file cannot be written (Cannot "
                                                    "write to audit file ") +
                                     path + QStringLiteral(": File too large)")))
            << stopped.toStdString();
        // The Graph page is all the operator sees: the notice stands on the top bar.
        EXPECT_TRUE(child<QLabel>(window, "recordNotice")->isVisible());
    }
    // Once the limit is gone the file can be written again. The next reply clears the notice.
    receive(5);
    EXPECT_TRUE(notice().isEmpty()) << notice().toStdString();
    // The communications log keeps the stop and its end, each as one line, once.
    const QStringList log = commLog();
    // Three writes failed, but the stop is logged only once.
    EXPECT_EQ(log.count(stopped), 1);
    const qsizetype stopAt = log.indexOf(stopped);
    ASSERT_GE(stopAt, 0);
    // The line right after the stop is its end.
    ASSERT_LT(stopAt + 1, log.size());
    EXPECT_TRUE(log[stopAt + 1].startsWith(QStringLiteral("Record runs again since ")))
        << log[stopAt + 1].toStdString();
    clickStart();
}

TEST_F(RecordNotice, ShowsWholeOrCutWithItsTooltipAndOverlapsNothingAtEveryWidth) {
    clickStart();
    ASSERT_TRUE(logging());
    receive(1);
    // The limit lasts for the whole test, so the notice stays up at every width.
    const FileSizeLimit full = fullAfter(5);
    EXPECT_THROW(receive(2), InOutError);
    ASSERT_FALSE(notice().isEmpty());

    auto* label = child<NoticeLabel>(window, "recordNotice");
    QWidget* topBar = child<QWidget>(window, "cxGroupBox");
    // What stands on the top bar: its own controls and Start Log, which lies over it.
    QList<QWidget*> others = topBar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    others.removeAll(label);
    others.append(child<QWidget>(window, "btnStart"));

    // A width of 1 is raised to the window's minimum, which becomes the narrowest width tried.
    window.resize(1, window.height());
    QApplication::processEvents();
    const int narrowest = window.width();
    bool sawWhole = false;
    bool sawCut = false;
    for (const int width : {narrowest, narrowest + 1, 700, 960, 1017, 1300, 1900}) {
        SCOPED_TRACE(width);
        window.resize(width, window.height());
        QApplication::processEvents();
        // Each width must be applied exactly, or the checks below would be for some other width.
        ASSERT_EQ(window.width(), width);

        // The label's rectangle in window coordinates, which is what the other widgets are
        // compared in.
        const QRect place(label->mapTo(&window, QPoint(0, 0)), label->size());
        EXPECT_TRUE(topBar->geometry().contains(place));
        for (QWidget* other : others) {
            EXPECT_FALSE(
                place.intersects(QRect(other->mapTo(&window, QPoint(0, 0)), other->size())))
                << "touches " << other->objectName().toStdString();
        }

        // Every shown line fits the label, and the lines fit its height.
        const QString shown = label->text();
        const QStringList lines = shown.split(u'\n');
        EXPECT_LE(lines.size() * label->fontMetrics().lineSpacing(), label->height());
        for (const QString& line : lines) {
            EXPECT_LE(label->fontMetrics().horizontalAdvance(line), label->width())
                << line.toStdString();
        }
        // Whole, or the first part of it and "…" with the whole as tooltip.
        if (unspaced(shown) == unspaced(notice())) {
            sawWhole = true;
            EXPECT_TRUE(label->toolTip().isEmpty());
        } else {
            sawCut = true;
            // U+2026 is the horizontal ellipsis that marks cut text.
            ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
            EXPECT_TRUE(unspaced(notice()).startsWith(unspaced(shown.chopped(1))))
                << shown.toStdString();
            EXPECT_EQ(label->toolTip(), notice());
        }
    }
    // Both the whole notice and the cut one must occur among the widths tried. Otherwise one of
    // the two branches went unchecked.
    EXPECT_TRUE(sawWhole);
    EXPECT_TRUE(sawCut);
}

TEST_F(RecordNotice, FiveSecondsWithoutAReplyStopTheRecordVisibly) {
    clickStart();
    ASSERT_TRUE(logging());
    window.telemetry().receiveReply(QStringLiteral("ok L:1\r\n"));
    // No further reply comes. Within eight seconds, five seconds of silence set the notice.
    ASSERT_TRUE(test::pumpUntil([&] { return !notice().isEmpty(); }, 8000));
    EXPECT_TRUE(notice().contains(QStringLiteral("no reply from the controller")))
        << notice().toStdString();
    // Any reply clears the notice.
    window.telemetry().receiveReply(QStringLiteral("ok L:2\r\n"));
    EXPECT_TRUE(notice().isEmpty());
    clickStart();
    // Stopping the log leaves it clear.
    EXPECT_TRUE(notice().isEmpty());
}

} // namespace
} // namespace orv
