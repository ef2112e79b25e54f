// A log against the simulated controller on a pseudo-terminal: the requests it
// received and the audit file, byte for byte.

#include "log_support.h"

#include "tests/support/eventloop.h"
#include "tests/support/pty.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextStream>
#include <algorithm>
#include <numeric>
#include <thread>
#include <vector>

namespace orv {
namespace {

using test::readFile;
using test::steadyMs;

// One reply per request, byte-exact; the fifth and later requests go unanswered.
constexpr char kScript[] =
    R"(ok D:600000/900000 L:1234.5 Fil:1.75 Avg:1.74 Mn:1.70 Mx:1.80 E:25.0 P:30.5 W:12 T0:215/220\r
ok D:600333/899667 L:1240.0 Fil:1.76
error: \xB0C out of range\r
ok L:1250.5 Fil:1.74 E:25.5\r
)";

// What the audit file holds afterwards: every reply as one line with CR LF, the
// LF-only one included, in Windows-1252.
const QByteArray kAudit =
    "ok D:600000/900000 L:1234.5 Fil:1.75 Avg:1.74 Mn:1.70 Mx:1.80 E:25.0 P:30.5 W:12 "
    "T0:215/220\r\n"
    "ok D:600333/899667 L:1240.0 Fil:1.76\r\n"
    "error: \xB0"
    "C out of range\r\n"
    "ok L:1250.5 Fil:1.74 E:25.5\r\n";

struct Request {
    std::int64_t ms;
    QString line;
};

std::vector<Request> readRecord(const QString& path) {
    std::vector<Request> requests;
    const QList<QByteArray> lines = readFile(path).split('\n');
    for (const QByteArray& line : lines) {
        if (line.isEmpty()) {
            continue;
        }
        const qsizetype space = line.indexOf(' ');
        requests.push_back(
            {line.left(space).toLongLong(), QString::fromLatin1(line.mid(space + 1))});
    }
    return requests;
}

class LogEndToEnd : public test::LogWindowFixture {};

TEST_F(LogEndToEnd, ALogPollsEvery333MsAndWritesEveryReplyToTheAuditFile) {
    const QString script = folder + QStringLiteral("replies.txt");
    const QString record = folder + QStringLiteral("requests.txt");
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kScript);
    }
    test::SimProcess sim(ORVANTA_SIM_EXE,
                         {"--script", script.toStdString(), "--record", record.toStdString()});
    ASSERT_FALSE(sim.path().empty());
    connectTo(QString::fromStdString(sim.path()));

    const QDateTime before = QDateTime::currentDateTime();
    const std::int64_t clicked = steadyMs();
    clickStart();
    ASSERT_TRUE(logging());
    const QDateTime after = QDateTime::currentDateTime();

    // About two seconds, and until the last reply has been decoded.
    const std::int64_t deadline = clicked + 15000;
    while (steadyMs() < deadline &&
           (steadyMs() < clicked + 2100 || window.telemetry().lastLength() != 1250.5)) {
        QTest::qWait(20);
    }
    ASSERT_EQ(window.telemetry().lastLength(), 1250.5);
    // The view is held: the lines are in it but the widget was not brought up to date.
    EXPECT_EQ(window.logLines().lineCount(), 4);
    EXPECT_TRUE(child<LineView>(window, "MemoLog")->toPlainText().isEmpty());

    const std::int64_t stopped = steadyMs();
    clickStart();
    ASSERT_FALSE(logging());
    EXPECT_EQ(child<QPushButton>(window, "btnStart")->text(), QStringLiteral("Start Log"));
    // Nothing reached the raw receive view while the log ran.
    EXPECT_TRUE(child<LineView>(window, "Memo2")->toPlainText().isEmpty());
    EXPECT_FALSE(child<LineView>(window, "Memo1")->toPlainText().contains(u"Reading "));
    const int written =
        test::countLines(*child<LineView>(window, "Memo1"), QStringLiteral("Writing 6 characters"));

    // The controller has read every request once it has recorded as many as were written.
    std::vector<Request> requests;
    for (const std::int64_t end = steadyMs() + 5000; steadyMs() < end; QTest::qWait(20)) {
        requests = readRecord(record);
        if (static_cast<int>(requests.size()) >= written) {
            break;
        }
    }
    sim.stop();

    const QStringList files = auditFiles();
    ASSERT_EQ(files.size(), 1) << files.join(u' ').toStdString();
    EXPECT_EQ(readFile(folder + files.front()), kAudit);
    // Named after the moment of the click.
    const QRegularExpression name(QStringLiteral("^Audit_(\\d{14})\\.txt$"));
    const QRegularExpressionMatch match = name.match(files.front());
    ASSERT_TRUE(match.hasMatch()) << files.front().toStdString();
    EXPECT_GE(match.captured(1), before.toString(QStringLiteral("yyyyMMddHHmmss")));
    EXPECT_LE(match.captured(1), after.toString(QStringLiteral("yyyyMMddHHmmss")));

    ASSERT_GE(requests.size(), 5u);
    EXPECT_EQ(static_cast<int>(requests.size()), written);
    for (const Request& r : requests) {
        EXPECT_EQ(r.line, QStringLiteral("M700\\r\\n"));
    }
    // None at the click: the first comes one interval later.
    EXPECT_GE(requests.front().ms, clicked + 300);
    EXPECT_LE(requests.back().ms, stopped + 200);
    // One every 333 ms; single gaps may stretch on a loaded machine.
    std::vector<std::int64_t> gaps;
    for (std::size_t i = 1; i < requests.size(); ++i) {
        gaps.push_back(requests[i].ms - requests[i - 1].ms);
    }
    for (const std::int64_t gap : gaps) {
        EXPECT_GE(gap, 150);
        EXPECT_LE(gap, 1500);
    }
    const double mean = static_cast<double>(std::accumulate(gaps.begin(), gaps.end(), 0LL)) /
                        static_cast<double>(gaps.size());
    EXPECT_GE(mean, 300.0);
    EXPECT_LE(mean, 500.0);

    // The reading fields hold the last values decoded, shown when their page is.
    child<QTabWidget>(window, "PageControl")->setCurrentWidget(child<QWidget>(window, "tabLog"));
    EXPECT_EQ(child<QLineEdit>(window, "lblLength")->text(), QStringLiteral("1250.5"));
    EXPECT_EQ(child<QLineEdit>(window, "lblCurF")->text(), QStringLiteral("1.74"));
    EXPECT_EQ(child<QLineEdit>(window, "lblExt")->text(), QStringLiteral("25.5"));
    EXPECT_EQ(child<QLineEdit>(window, "lblAvg")->text(), QStringLiteral("1.74"));
    EXPECT_EQ(window.series().length.count(), 3u);
    EXPECT_EQ(window.series().length.at(2), 1250.5);
    EXPECT_TRUE(window.logLines().lines().isEmpty());
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(u'|').toStdString();
}

// A burst of well-formed replies far beyond the receive buffer's bound, in
// writes that never end at a line feed: every reply is one line of the audit
// file, none cut.
TEST_F(LogEndToEnd, ABurstOfRepliesReachesTheAuditFileLineForLine) {
    test::Pty pty;
    connectTo(pty.path());
    clickStart();
    ASSERT_TRUE(logging());

    constexpr int kReplies = 2600;
    QByteArray burst;
    for (int i = 1; i <= kReplies; ++i) {
        burst += QStringLiteral("ok D:%1/900000 L:%2.5 Fil:1.75 Avg:1.74 Mn:1.70 Mx:1.80 "
                                "E:25.0 P:30.5 W:12 T0:215/220\r\n")
                     .arg(i * 333)
                     .arg(i)
                     .toLatin1();
    }
    ASSERT_GT(burst.size(), 240000);
    // The writes go from a thread of their own: the window reads while they block.
    std::thread feeder([&pty, &burst] {
        qsizetype at = 0;
        while (at < burst.size()) {
            qsizetype n = std::min<qsizetype>(4096, burst.size() - at);
            while (at + n < burst.size() && burst[at + n - 1] == '\n') {
                ++n; // every write but the last ends inside a reply
            }
            pty.send(std::string_view(burst.constData() + at, static_cast<std::size_t>(n)));
            at += n;
        }
    });
    // Each reply's line is in the file as soon as it was handled.
    const QString auditPath = window.auditFilePath();
    const bool arrived =
        test::pumpUntil([&] { return QFileInfo(auditPath).size() >= burst.size(); }, 60000);
    feeder.join();
    ASSERT_TRUE(arrived) << QFileInfo(auditPath).size();
    clickStart();
    ASSERT_FALSE(logging());

    const QStringList files = auditFiles();
    ASSERT_EQ(files.size(), 1) << files.join(u' ').toStdString();
    const QByteArray audit = readFile(folder + files.front());
    EXPECT_EQ(audit.size(), burst.size());
    qsizetype differ = 0;
    while (differ < std::min(audit.size(), burst.size()) && audit[differ] == burst[differ]) {
        ++differ;
    }
    EXPECT_TRUE(audit == burst) << "first difference at byte " << differ << ": "
                                << audit.mid(differ - 40, 80).toStdString();
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(u'|').toStdString();
}

} // namespace
} // namespace orv
