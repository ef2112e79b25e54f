#include "base/errors.h"
#include "telemetry/replay.h"
#include "telemetry/telemetry.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

QList<QByteArray> linesOf(QByteArray data) {
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QList<QByteArray> lines;
    orv::forEachAuditLine(buffer, [&](const QByteArray& l) { lines.append(l); });
    return lines;
}

TEST(AuditLines, EndInCrLfLfOrCr) {
    using L = QList<QByteArray>;
    EXPECT_EQ(linesOf(""), L{});
    EXPECT_EQ(linesOf("a\r\nb\nc\rd"), (L{"a", "b", "c", "d"}));
    EXPECT_EQ(linesOf("a\r\n"), L{"a"});
    EXPECT_EQ(linesOf("\r\n\n\r"), (L{"", "", ""}));
    EXPECT_EQ(linesOf("a\n\rb"), (L{"a", "", "b"}));
}

TEST(AuditLines, ACrLfSplitBetweenReadsIsOneLineEnd) {
    // The reader takes 64 KiB at a time: put the CR last in the first read.
    QByteArray data(64 * 1024 - 1, 'x');
    data += "\r\nnext\r\n";
    const auto lines = linesOf(data);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].size(), 64 * 1024 - 1);
    EXPECT_EQ(lines[1], "next");
}

TEST(AuditReplay, StartsFreshAndGoesOnAfterAFailedReply) {
    QByteArray data("ok L:10 Fil:1.75\r\n"
                    "ok L:x Fil:9\r\n" // fails at L: the rest of this reply is skipped
                    "echo: busy\n"
                    "ok L:20 Fil:1.80 Mn:1.75\r"
                    "ok T0:215/220");
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    orv::MeasurementSet set;
    set.pullerSpeed.append(1.0);
    orv::MemoryReadings readings;
    // Each line, the failed one too, is followed by one look at the core.
    QList<double> lengthAfterLine;
    const auto result =
        orv::replayAudit(buffer, set, readings, {}, [&](const orv::Telemetry& core) {
            lengthAfterLine.append(core.lastLength());
        });
    EXPECT_EQ(result.lines, 5);
    EXPECT_EQ(lengthAfterLine, (QList<double>{10, 10, 10, 20, 20}));
    EXPECT_EQ(result.failedReplies, 1);
    EXPECT_EQ(set.length.count(), 2u);
    EXPECT_EQ(set.currentWidth.at(1), 1.80);
    EXPECT_EQ(set.minimumPercent.count(), 1u);
    EXPECT_EQ(set.pullerSpeed.count(), 0u);
    EXPECT_EQ(readings.text(orv::Reading::Length), QStringLiteral("20"));
    EXPECT_EQ(readings.text(orv::Reading::Temperature), QStringLiteral("215/220"));
}

TEST(AuditReplay, AReadErrorIsAnInOutError) {
    QBuffer closed; // never opened: every read fails
    orv::MeasurementSet set;
    orv::MemoryReadings readings;
    EXPECT_THROW((void)orv::replayAudit(closed, set, readings), orv::InOutError);
}

} // namespace
