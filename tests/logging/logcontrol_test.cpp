/*
 * Tests the log control's start and stop clicks, the writing of each handled reply to the audit
 * file, and how it fails, against a window that records each call in a shared event list. The
 * fixture builds a LogControl from that window, a log view, a measurement set, a reset callback, a
 * folder and two clocks. The first clock names the audit file and counts its readings; the second
 * gives the record-watch time. A full disk is made by lowering RLIMIT_FSIZE for the process, and
 * the fixture's destructor puts it back if a test left it lowered.
 */
#include "logging/logcontrol.h"

#include "base/errors.h"
#include "telemetry/cp1252.h"
#include "telemetry/loglines.h"
#include "telemetry/series.h"
#include "test_support.h"

#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <vector>

using orv::test::freshFolder;
using orv::test::readFile;
using Events = std::vector<std::string>;

namespace {
// The second clock always returns this time, so a stop's since can be compared exactly.
const QDateTime kRecordTime(QDate(2024, 3, 5), QTime(14, 8, 0));
} // namespace

namespace {

// Records each host call in the shared event list, so a test can check the order in which the
// control drives the window; it also keeps the caption, receive handler and polling state for
// checks after a failure.
class FakeWindow : public orv::LogHost {
public:
    explicit FakeWindow(Events& events) : events_(events) {}
    void setStartCaption(const QString& text) override {
        caption = text;
        events_.push_back("caption " + text.toStdString());
    }
    void useLogReceiveHandler() override {
        rx = "log";
        events_.push_back("rx log");
    }
    void useRawReceiveHandler() override {
        rx = "raw";
        events_.push_back("rx raw");
    }
    void beginLogViewUpdate() override { events_.push_back("begin update"); }
    void endLogViewUpdate() override {
        events_.push_back("end update");
        // A test sets onEndUpdate to look at the file at the moment the view repaints; the stop
        // test uses it to see the file already written and closed by then.
        if (onEndUpdate) {
            onEndUpdate();
        }
    }
    void startPollTimer() override {
        polling = true;
        events_.push_back("timer on");
    }
    void stopPollTimer() override {
        polling = false;
        events_.push_back("timer off");
    }

    // These start as an idle window has them, and the failed-start test checks that they stay so.
    QString caption = QStringLiteral("Start Log");
    std::string rx = "raw";
    bool polling = false;
    std::function<void()> onEndUpdate;

private:
    Events& events_;
};

class LogControlTest : public ::testing::Test {
protected:
    LogControlTest() {
        // Both listeners write to the same list as the window, so view and series changes fall in
        // one order with the window calls.
        view.onChanged = [this] { events.push_back("view changed"); };
        series.length.addListener([this] { events.push_back("series"); });
    }
    ~LogControlTest() override {
        if (limited_) {
            ::setrlimit(RLIMIT_FSIZE, &savedLimit_);
            std::signal(SIGXFSZ, SIG_DFL);
        }
    }

    // Each call replaces the control, so one test can build several, one per folder; the default
    // takes a new empty folder. The first clock gives 14:07:09 on 2024-03-05, so the file is
    // Audit_20240305140709.txt, as path() expects.
    orv::LogControl& control(QString folder = freshFolder()) {
        folder_ = folder;
        control_ = std::make_unique<orv::LogControl>(orv::LogControl::Parts{
            window, view, series, [this] { events.push_back("reset telemetry"); }, folder,
            [this] {
                ++clockReadings;
                return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
            },
            [] { return kRecordTime; }});
        return *control_;
    }
    QString path() const { return folder_ + QStringLiteral("Audit_20240305140709.txt"); }

    // Adds the line to the view as the device sends it, ended by CRLF, and adds its Latin-1 bytes
    // and CRLF to what the file should hold.
    void receive(const QString& line) {
        view.appendText(line + QStringLiteral("\r\n"));
        expectedFile += line.toLatin1() + "\r\n";
    }

    // Files may grow no further than `bytes`: writes beyond fail with EFBIG.
    void limitFileSize(rlim_t bytes) {
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &savedLimit_), 0);
        // Without this, a write past the limit would end the process with SIGXFSZ.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = savedLimit_;
        // Only the soft limit is lowered, so putting the saved one back needs no privilege.
        limit.rlim_cur = bytes;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        // Tells the destructor to restore the limit and SIGXFSZ if a test ends, or fails an
        // assertion, before lifting it.
        limited_ = true;
    }
    void liftFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &savedLimit_);
        limited_ = false;
    }

    Events events;
    FakeWindow window{events};
    orv::LogLines view;
    orv::MeasurementSet series;
    int clockReadings = 0;
    QByteArray expectedFile;

private:
    QString folder_;
    std::unique_ptr<orv::LogControl> control_;
    rlimit savedLimit_{};
    bool limited_ = false;
};

} // namespace

// The list is the order a start must keep: reset telemetry, clear the view, begin the view update,
// clear the series, start polling, then caption and receive handler. The clock is read once, for
// the file name.
TEST_F(LogControlTest, StartRunsItsStepsInOrderAndEmptiesWhatTheLastLogLeft) {
    auto& ctl = control();
    view.appendText(QStringLiteral("left over\r\n"));
    series.length.append(1.0);
    series.maximumPercent.append(2.0);
    events.clear();

    ctl.click();
    EXPECT_EQ(events, (Events{"reset telemetry", "view changed", "begin update", "series",
                              "timer on", "caption Stop Log", "rx log"}));
    EXPECT_EQ(clockReadings, 1);
    ASSERT_NE(ctl.auditFile(), nullptr);
    EXPECT_EQ(ctl.auditFile()->path(), path());
    EXPECT_TRUE(QFileInfo::exists(path()));
    EXPECT_EQ(view.lineCount(), 0);
    EXPECT_EQ(series.length.count(), 0u);
    EXPECT_EQ(series.maximumPercent.count(), 0u);
    EXPECT_TRUE(ctl.isLogging());
}

// A stop first switches back to the raw handler, then writes the rest and closes the file before
// the view update ends; onEndUpdate checks the file at that repaint.
TEST_F(LogControlTest, StopWritesTheRestClosesAndThenRunsItsStepsInOrder) {
    auto& ctl = control();
    ctl.click();
    receive(QStringLiteral("ok D:00:00:01 L:1.0"));
    receive(QStringLiteral("ok D:00:00:02 L:2.0"));
    bool closedBeforeRepaint = false;
    window.onEndUpdate = [&] {
        closedBeforeRepaint = readFile(path()) == expectedFile && !ctl.auditFile()->isOpen();
    };
    events.clear();

    ctl.click();
    EXPECT_EQ(events,
              (Events{"rx raw", "view changed", "end update", "timer off", "caption Start Log"}));
    EXPECT_TRUE(closedBeforeRepaint);
    EXPECT_EQ(ctl.auditFile(), nullptr);
    EXPECT_EQ(readFile(path()), expectedFile);
    EXPECT_FALSE(ctl.isLogging());
}

TEST_F(LogControlTest, StartAndStopWithNothingReceivedLeaveAnEmptyFile) {
    auto& ctl = control();
    ctl.click();
    ctl.click();
    EXPECT_EQ(QFileInfo(path()).size(), 0);
    EXPECT_EQ(window.caption, QStringLiteral("Start Log"));
}

// 2500 lines stay in the view; the 2501st handled reply empties it without changing the file. A
// line received after the last handled reply is written by the stop click.
TEST_F(LogControlTest, EachReplyIsWrittenAtOnceAndTheViewEmptiesPast2500Lines) {
    auto& ctl = control();
    ctl.click();
    for (int i = 0; i < 2500; ++i) {
        receive(QStringLiteral("ok L:%1").arg(i));
        ctl.replyHandled();
        ASSERT_EQ(readFile(path()), expectedFile) << "after reply " << i;
    }
    EXPECT_EQ(view.lineCount(), 2500);

    receive(QStringLiteral("ok L:2500"));
    ctl.replyHandled();
    EXPECT_EQ(view.lineCount(), 0);
    EXPECT_EQ(readFile(path()), expectedFile);

    receive(QStringLiteral("ok L:2501"));
    ctl.click();
    EXPECT_EQ(readFile(path()), expectedFile);
}

// What the writing as replies arrive gives is byte for byte what one batch at
// the stop gives, for the texts whose lines are the hardest to cut.
TEST_F(LogControlTest, WritingAsRepliesArriveGivesTheBytesOfOneBatch) {
    const QString longLine(5000, u'w');
    const QString handOn = QString(64 * 1024, u'x') + u'\n';
    const QStringList texts = {
        QStringLiteral("ok L:1 Fil:1.5\r\n"),
        QStringLiteral("cr only\r"),                // a lone CR ends a line
        QStringLiteral("ok L:2\r\nok L:3\r\n"),     // two replies in one read
        QStringLiteral("ok W:") + longLine + u'\n', // over 4096 characters
        handOn,                                     // the 64 KiB hand-on
        QString::fromLatin1("\xB0"
                            "C \x80\n"), // Windows-1252
        QStringLiteral("unended last line"),
    };
    // The expected bytes: every text fed to one LogLines, each resulting line converted to
    // Windows-1252 and ended with CRLF.
    QByteArray batch;
    {
        orv::LogLines all;
        for (const QString& t : texts) {
            all.appendText(t);
        }
        for (const QString& line : all.lines()) {
            batch += orv::toCp1252(line) + "\r\n";
        }
    }
    auto& ctl = control();
    ctl.click();
    for (const QString& t : texts) {
        view.appendText(t);
        ctl.replyHandled();
    }
    // Complete lines are in the file at once; the unended one waits for the stop.
    EXPECT_EQ(readFile(path()),
              batch.left(batch.size() - int(sizeof("unended last line\r\n")) + 1));
    ctl.click();
    EXPECT_EQ(readFile(path()), batch);
}

// What a full disk does to the file is the audit file's own test; here, the
// record stops with it and runs again with the next write that succeeds.
TEST_F(LogControlTest, AFailedWriteStopsTheRecordUntilAWriteSucceeds) {
    auto& ctl = control();
    ctl.click();
    receive(QStringLiteral("ok L:1.0"));
    ctl.replyHandled();
    EXPECT_FALSE(ctl.recordStopped().has_value());
    // Ten bytes over the current size is less than any of the four replies that follow, so each
    // one fails and throws InOutError.
    limitFileSize(QFileInfo(path()).size() + 10);
    for (int i = 2; i < 6; ++i) {
        receive(QStringLiteral("ok D:00:00:%1 L:%1.0 Fil:1.750").arg(i));
        EXPECT_THROW(ctl.replyHandled(), orv::InOutError);
    }
    const auto stop = ctl.recordStopped();
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(stop->reason, orv::RecordWatch::Reason::WriteFailed);
    EXPECT_EQ(stop->since, kRecordTime);
    EXPECT_THAT(orv::RecordWatch::text(*stop).toStdString(),
                testing::HasSubstr("the audit file cannot be written"));

    // Lifting the limit alone does not clear the stop; the next reply that is written does.
    liftFileSizeLimit();
    receive(QStringLiteral("ok L:6.0"));
    ctl.replyHandled();
    EXPECT_FALSE(ctl.recordStopped().has_value());
}

// One folder does not exist, the other has '<' in its name; either way no file can be made. A
// failed start must change nothing: no events, the same caption, handler and polling, the view and
// series as they were.
TEST_F(LogControlTest, AStartThatCannotCreateItsFileChangesNothing) {
    struct Case {
        const char* what;
        QString folder;
    };
    const QString base = freshFolder();
    for (const Case& c : {Case{"missing folder", base + QStringLiteral("missing/")},
                          Case{"bad characters", base + QStringLiteral("a<b/")}}) {
        auto& ctl = control(c.folder);
        view.appendText(QStringLiteral("kept\r\n"));
        series.currentWidth.append(1.5);
        events.clear();

        EXPECT_THROW(ctl.click(), orv::Error) << c.what;
        EXPECT_TRUE(events.empty()) << c.what;
        EXPECT_FALSE(ctl.isLogging());
        EXPECT_EQ(window.caption, QStringLiteral("Start Log"));
        EXPECT_EQ(window.rx, "raw");
        EXPECT_FALSE(window.polling);
        EXPECT_EQ(view.lineCount(), 1);
        EXPECT_EQ(series.currentWidth.count(), 1u);
        EXPECT_EQ(ctl.auditFile(), nullptr);
        view.clear();
        series.clearAll();
    }
    // Neither attempt leaves a file or folder behind.
    EXPECT_TRUE(QDir(base).isEmpty());
}

TEST_F(LogControlTest, AStopThatFailsToWriteKeepsTheLogRunningAndTheNextClickFinishesIt) {
    auto& ctl = control();
    ctl.click();
    for (int i = 0; i < 200; ++i) {
        receive(QStringLiteral("ok D:00:00:%1 L:%1.0 Fil:1.750").arg(i));
    }
    // 200 lines of about 30 bytes each are far over 1000 bytes, so the stop's batch write fails,
    // after only the switch to the raw handler.
    limitFileSize(1000);
    events.clear();

    EXPECT_THROW(ctl.click(), orv::InOutError);
    EXPECT_EQ(events, (Events{"rx raw"}));
    EXPECT_TRUE(ctl.isLogging());
    EXPECT_EQ(window.caption, QStringLiteral("Stop Log"));
    EXPECT_TRUE(window.polling);
    EXPECT_EQ(view.lineCount(), 200);
    // Size 0 means the part of the batch that did get written was cut back.
    EXPECT_EQ(QFileInfo(path()).size(), 0) << "the failed batch was not cut back";

    liftFileSizeLimit();
    events.clear();
    // With the limit lifted, the second click runs the whole stop and writes every received line.
    ctl.click();
    EXPECT_EQ(events,
              (Events{"rx raw", "view changed", "end update", "timer off", "caption Start Log"}));
    EXPECT_EQ(readFile(path()), expectedFile);
}

// finishOnExit does nothing while idle; while logging, it stops the log and writes what was
// received.
TEST_F(LogControlTest, FinishingOnExitStopsARunningLogAndLeavesAnIdleOneAlone) {
    auto& ctl = control();
    ctl.finishOnExit();
    EXPECT_TRUE(events.empty());

    ctl.click();
    receive(QStringLiteral("ok L:1.0"));
    ctl.finishOnExit();
    EXPECT_FALSE(ctl.isLogging());
    EXPECT_EQ(readFile(path()), expectedFile);
}
