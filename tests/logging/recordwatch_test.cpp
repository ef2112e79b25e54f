/*
 * Tests RecordWatch, which tells from the times it is given whether the record has stopped, why
 * and since when, and RecordWatch::text, which words a stop for the operator in local time.
 */
#include "logging/recordwatch.h"

#include <ctime>
#include <gtest/gtest.h>

using orv::RecordWatch;
using Reason = RecordWatch::Reason;

namespace {

const QDateTime kStart(QDate(2024, 3, 5), QTime(14, 0, 0));
QDateTime at(int seconds) {
    return kStart.addSecs(seconds);
}

TEST(RecordWatch, SaysWhyAndSinceWhenTheRecordStoppedFailedWritesFirst) {
    RecordWatch watch;
    EXPECT_FALSE(watch.stopped(at(100)).has_value()) << "idle: nothing to watch";
    watch.start(at(0));
    EXPECT_FALSE(watch.stopped(at(4)).has_value());
    // Five seconds of silence stop the record: 4 s after the start nothing, 5 s gives NoReply
    // since the start.
    EXPECT_EQ(watch.stopped(at(5)), (RecordWatch::Stop{Reason::NoReply, at(0), {}}));
    watch.replyHandled(at(6));
    EXPECT_FALSE(watch.stopped(at(10)).has_value());

    watch.deviceLost(at(7));
    watch.deviceLost(at(8)); // the first moment counts
    EXPECT_EQ(watch.stopped(at(9)), (RecordWatch::Stop{Reason::DeviceGone, at(7), {}}));
    watch.writeFailed(at(9), QStringLiteral("No space left on device"));
    // A failed write outranks a lost device; once a write succeeds, the device stop shows again.
    EXPECT_EQ(watch.stopped(at(9)), (RecordWatch::Stop{Reason::WriteFailed, at(9),
                                                       QStringLiteral("No space left on device")}));
    watch.writeSucceeded();
    EXPECT_EQ(watch.stopped(at(9))->reason, Reason::DeviceGone);
    // Back: the silence counts from the return.
    watch.deviceBack(at(20));
    // Back at 20 s, 24 s is still inside the five seconds; 25 s stops again, since 20.
    EXPECT_FALSE(watch.stopped(at(24)).has_value());
    EXPECT_EQ(watch.stopped(at(25))->since, at(20));

    watch.end();
    EXPECT_FALSE(watch.stopped(at(100)).has_value());
}

TEST(RecordWatch, TellsTheOperatorInPlainWords) {
    const struct {
        RecordWatch::Stop stop;
        const char* text;
    } cases[] = {
        {{Reason::NoReply, at(5), {}},
         "Record stopped since 14:00:05: no reply from the controller"},
        {{Reason::DeviceGone, at(61), {}},
         "Record stopped since 14:01:01: the device is gone; reopening it"},
        {{Reason::WriteFailed, at(3600), QStringLiteral("File too large")},
         "Record stopped since 15:00:00: the audit file cannot be written (File too large)"},
    };
    // Three hours east of UTC, written out so that no time-zone data is needed.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "XST-3");
    ::tzset();
    for (const auto& c : cases) {
        EXPECT_EQ(RecordWatch::text(c.stop), QString::fromLatin1(c.text));
        // The window's record clock runs in UTC; the operator reads local time.
        RecordWatch::Stop utc = c.stop;
        // 14:00:05 local is 11:00:05 UTC here, and the text must still say 14:00:05.
        utc.since = c.stop.since.toUTC();
        EXPECT_EQ(RecordWatch::text(utc), QString::fromLatin1(c.text));
    }
    // Puts TZ back as it was, unset if it was unset, so later tests see the original zone.
    if (zone.isNull()) {
        qunsetenv("TZ");
    } else {
        qputenv("TZ", zone);
    }
    ::tzset();
}

} // namespace
