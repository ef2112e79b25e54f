// A saved run read for review: its spools, numbered as the quality report numbers
// them, and the readings of the reply at a length.

#include "base/errors.h"
#include "review/reviewrun.h"

#include <QBuffer>
#include <QDir>
#include <gtest/gtest.h>

namespace orv::review {
namespace {

// Lengths and widths are exact in binary.
constexpr const char* kRun =
    "ok L:0 Fil:1.5 T0:200/210\n"
    "ok L:10 Fil:2 W:5\n"
    "echo: busy\n" // at the same length: the reply kept for 10, readings unchanged
    "ok L:20 Fil:1.75 T0:201/210\n"
    // Drops: spool 1 ends at 20; this reply starts spool 2 at length 4.
    "ok L:4 Fil:1.5\n"
    "ok L:8 Fil:1.625\n"
    // Drops, and again before any width: spool 3 has no row and no spool.
    "ok L:2\n"
    "ok L:1\n"
    "ok L:3 Fil:2\n"
    "ok L:5 Fil:2.5\n";

ReviewRun readRun(QByteArray data) {
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return ReviewRun::read(buffer);
}

TEST(ReviewRun, SpoolsAreTheReportsWithTheirWholeSeries) {
    const ReviewRun run = readRun(kRun);
    EXPECT_EQ(run.spoolsTaken(), 4);
    ASSERT_EQ(run.spools().size(), 3u);
    EXPECT_EQ(run.spools()[0].number, 1);
    EXPECT_EQ(run.spools()[1].number, 2);
    EXPECT_EQ(run.spools()[2].number, 4);
    // The length that dropped belongs to no spool.
    EXPECT_EQ(run.spools()[0].lengths, (LengthSpan{0, 20}));
    EXPECT_EQ(run.spools()[1].lengths, (LengthSpan{8, 8}));
    EXPECT_EQ(run.spools()[2].lengths, (LengthSpan{3, 5}));

    // Selecting a spool puts its series, as the chart drew them, in place of what was shown.
    MeasurementSet shown;
    shown.pullerSpeed.append(9);
    run.fillSeries(0, shown);
    EXPECT_EQ(std::vector<double>(shown.length.data(), shown.length.data() + 3),
              (std::vector<double>{0, 10, 20}));
    EXPECT_EQ(shown.length.count(), 3u);
    EXPECT_EQ(shown.currentWidth.count(), 3u);
    EXPECT_EQ(shown.currentWidth.at(2), 1.75);
    EXPECT_EQ(shown.pullerSpeed.count(), 0u);
    // The reply that dropped the length gave spool 4 its first width, paired with length 3.
    run.fillSeries(2, shown);
    EXPECT_EQ(shown.length.count(), 2u);
    EXPECT_EQ(shown.length.at(0), 3);
    EXPECT_EQ(shown.currentWidth.at(0), 2);
    EXPECT_EQ(shown.currentWidth.at(1), 2.5);
}

TEST(ReviewRun, ASpoolForTheQualityFiguresIsTheReportsOwn) {
    // Speeds as well: the report's figures on a spool in review are the report's.
    const QByteArray text =
        QByteArray(kRun).replace("ok L:8 Fil:1.625", "ok L:8 Fil:1.625 E:20 P:30 W:x") +
        "ok L:6 Fil:2 E:30 P:31 W:6\n";
    QByteArray copy = text;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    const report::SpoolRun reported = report::readSpools(buffer);
    const ReviewRun run = readRun(text);
    ASSERT_EQ(run.spools().size(), reported.spools.size());
    for (std::size_t i = 0; i < reported.spools.size(); ++i) {
        const report::Spool spool = run.reportSpool(i);
        EXPECT_EQ(spool.number, reported.spools[i].number);
        EXPECT_EQ(spool.rows, reported.spools[i].rows);
        EXPECT_EQ(spool.speeds, reported.spools[i].speeds);
    }
    EXPECT_EQ(run.spools()[1].speeds, (report::LineSpeeds{20.0, 30.0, std::nullopt}));
    EXPECT_EQ(run.spools()[2].speeds, (report::LineSpeeds{30.0, 31.0, 6.0}));
}

TEST(ReviewRun, TheReplyAtALengthIsTheOneOnShowWhileItWasProduced) {
    const ReviewRun run = readRun(kRun);
    struct Case {
        std::size_t spool;
        double at;
        const char* length;
        const char* current;
        const char* winder;
        const char* temperature;
    };
    const Case cases[] = {
        {0, -3, "0", "1.5", "", "200/210"}, // before the first length: the first reply
        {0, 0, "0", "1.5", "", "200/210"},
        {0, 0.5, "10", "2", "5", "200/210"}, // within (0, 10]: the reply at 10
        {0, 10, "10", "2", "5", "200/210"},  // the echo after it changed nothing
        {0, 10.5, "20", "1.75", "5", "201/210"},
        {0, 99, "20", "1.75", "5", "201/210"}, // beyond the last length: the last reply
        {1, 3, "4", "1.5", "5", "201/210"},    // the reply that dropped the length
        {1, 8, "8", "1.625", "5", "201/210"},
        {2, 0, "1", "1.625", "5", "201/210"}, // readings are never cleared
        {2, 4, "5", "2.5", "5", "201/210"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "spool index " << c.spool << " at " << c.at);
        const auto reply = run.replyAt(c.spool, c.at);
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(run.reading(*reply, Reading::Length), QLatin1String(c.length));
        EXPECT_EQ(run.reading(*reply, Reading::CurrentWidth), QLatin1String(c.current));
        EXPECT_EQ(run.reading(*reply, Reading::WinderSpeed), QLatin1String(c.winder));
        EXPECT_EQ(run.reading(*reply, Reading::Temperature), QLatin1String(c.temperature));
        EXPECT_EQ(run.reading(*reply, Reading::ExtruderSpeed), QString());
    }
    // One reply a length: 0, 10, 20 | 4, 8 | 1, 3, 5.
    EXPECT_EQ(run.replyCount(), 8u);
}

TEST(ReviewRun, AFileWithoutRowsHasNoSpool) {
    const ReviewRun run = readRun("echo: start\nok T0:200/210\n");
    EXPECT_EQ(run.spoolsTaken(), 1);
    EXPECT_TRUE(run.spools().empty());
}

TEST(ReviewRun, AFileThatCannotBeReadSaysWhy) {
    const QString missing = QDir::temp().filePath(QStringLiteral("orvanta-no-such-audit.txt"));
    try {
        (void)ReviewRun::readFile(missing);
        FAIL() << "read a missing file";
    } catch (const InOutError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("cannot open ") + missing))
            << e.message().toStdString();
    }
    try {
        (void)ReviewRun::readFile(QDir::tempPath());
        FAIL() << "read a folder";
    } catch (const InOutError& e) {
        EXPECT_TRUE(e.message().endsWith(QStringLiteral("it is a folder")));
    }
}

} // namespace
} // namespace orv::review
