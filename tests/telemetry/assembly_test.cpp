/*
 * Drives Telemetry through its receive entry points as the serial layer would: byte reads are
 * decoded as Windows-1252 and gathered until a line feed, then each complete line goes to the log
 * view, and status replies go on to field decoding. The fixture counts afterReply calls by whether
 * decoding succeeded, and on each success it records the length series count and the log line
 * count. That record lets tests check that the hook runs only after a reply is fully handled. The
 * tests cover reads cut at any point, mixed line ends, the 64 KiB buffer bound, the 256-character
 * reply limit, failures in the middle of a read, length drops and Start Log.
 */
#include "base/errors.h"
#include "core_fixture.h"
#include "telemetry/cp1252.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using orv::Reading;

namespace {

// A status reply with all ten keys, ended by CR LF. Its D value of 600000/900000 ms shows as 0:10
// / 0:15, that is 10 and 15 minutes.
const QString kNormal = QStringLiteral("ok D:600000/900000 L:1234.5 Fil:1.75 Avg:1.74 Mn:1.70 "
                                       "Mx:1.80 E:25.0 P:30.5 W:12 T0:215/220\r\n");

class Assembly : public testing::Test, public Core {
protected:
    int replies = 0;
    int failedReplies = 0;
    // These two hold the state seen at the most recent successful hook call only.
    std::size_t lengthsAfterReply = 0;
    qsizetype logLinesAfterReply = 0;

    // Installed in SetUp, so each test counts from zero. A test that replaces afterReply loses
    // these counts unless it chains to the saved hook, as the in-order test does.
    void SetUp() override {
        core.afterReply = [this](bool decoded) {
            if (!decoded) {
                ++failedReplies;
                return;
            }
            ++replies;
            lengthsAfterReply = set.length.count();
            logLinesAfterReply = log.lineCount();
        };
    }
};

TEST_F(Assembly, ANormalStatusReplyFillsEveryReadingAndSeries) {
    core.receive(orv::toCp1252(kNormal));
    // The log view keeps the line without its CR LF.
    EXPECT_EQ(log.lines(), QStringList{kNormal.chopped(2)});
    const std::pair<Reading, const char*> shown[] = {
        {Reading::Duration, "0:10 / 0:15"}, {Reading::Length, "1234.5"},
        {Reading::CurrentWidth, "1.75"},    {Reading::AverageWidth, "1.74"},
        {Reading::MinimumWidth, "1.70"},    {Reading::MaximumWidth, "1.80"},
        {Reading::ExtruderSpeed, "25.0"},   {Reading::PullerSpeed, "30.5"},
        {Reading::WinderSpeed, "12"},       {Reading::Temperature, "215/220"}};
    for (const auto& [reading, textShown] : shown) {
        EXPECT_EQ(text(reading), QString::fromLatin1(textShown));
    }
    // Mn and Mx against Fil also fill the two percentage series, so all nine series hold one
    // value. W, T0 and D change text only.
    for (const auto* s : all()) {
        EXPECT_EQ(s->count(), 1u);
    }
    EXPECT_EQ(core.lastLength(), 1234.5);
    EXPECT_TRUE(core.receiveBuffer().isEmpty());
}

TEST_F(Assembly, AReplySplitAcrossReadsIsHandledOnceWhenALineFeedEndsARead) {
    for (const char* part : {"ok L:5 F", "il:1.7", "5\r"}) {
        core.receive(QByteArray(part));
        EXPECT_EQ(log.lineCount(), 0);
        EXPECT_EQ(total(), 0u);
    }
    // A trailing CR is not enough to end the reply: it stays buffered, CR included, until the LF
    // comes in a later read.
    EXPECT_EQ(core.receiveBuffer(), QStringLiteral("ok L:5 Fil:1.75\r"));
    core.receive(QByteArray("\n"));
    EXPECT_EQ(log.lines(), QStringList{"ok L:5 Fil:1.75"});
    EXPECT_EQ(values(set.length), std::vector<double>{5});
    EXPECT_EQ(values(set.currentWidth), std::vector<double>{1.75});
    EXPECT_TRUE(core.receiveBuffer().isEmpty());
    core.receive(QByteArray()); // an empty read changes nothing
    EXPECT_EQ(log.lineCount(), 1);
}

TEST_F(Assembly, CompleteLinesGoOnAtOnceAndAPartialLineWaitsForItsEnd) {
    // One read holds a complete line and the start of the next. The complete line is handled in
    // this same call, and only the remainder waits.
    core.receive(QByteArray("ok T0:215/220\r\nok W"));
    EXPECT_EQ(log.lines(), QStringList{"ok T0:215/220"});
    EXPECT_EQ(text(Reading::Temperature), QStringLiteral("215/220"));
    EXPECT_EQ(core.receiveBuffer(), QStringLiteral("ok W"));
    core.receive(QByteArray(":2\r\n"));
    EXPECT_EQ(log.lines(), (QStringList{"ok T0:215/220", "ok W:2"}));
    EXPECT_EQ(text(Reading::WinderSpeed), QStringLiteral("2"));
    EXPECT_TRUE(core.receiveBuffer().isEmpty());
}

TEST_F(Assembly, AFailedDecodeIsNeverHandledTwiceAndDoesNotStopTheNextReply) {
    // The first reply's conversion error leaves receive only after the rest of the read was
    // handled. The second reply is logged and decoded, and nothing is left buffered to be handled
    // again.
    EXPECT_THROW(core.receive(QByteArray("ok L:x Fil:1.5\r\nok L:6 Fil:1.7\r\n")),
                 orv::ConversionError);
    EXPECT_EQ(log.lineCount(), 2);
    // failedReplies counts the hook call made with false for the failed reply.
    EXPECT_EQ(failedReplies, 1);
    EXPECT_EQ(replies, 1);
    EXPECT_EQ(values(set.length), std::vector<double>{6});
    EXPECT_EQ(values(set.currentWidth), std::vector<double>{1.7});
    EXPECT_TRUE(core.receiveBuffer().isEmpty());
    core.receive(QByteArray("ok L:7\r\n"));
    EXPECT_EQ(log.lineCount(), 3);
    EXPECT_EQ(values(set.length), (std::vector<double>{6, 7}));
}

TEST_F(Assembly, RepliesThatArriveInOneReadAreEachDecodedOnceInOrder) {
    // The first reply is longer than 256 characters: the limit holds per reply.
    const QString first = QStringLiteral("ok D:1000/2000 L:10.5 Fil:1.71 T0:") +
                          QString(230, u'a') + QStringLiteral(" E:99");
    // Guards the premise: the reply must be longer than 256 characters for the E:99 at its end to
    // fall outside the limit.
    ASSERT_GT(first.size(), 256);
    std::vector<std::optional<orv::StatusReading>> seen;
    // Chains to the fixture's hook so the counts still work, while each call also records
    // lastStatus as it is right after that reply.
    const auto counting = core.afterReply;
    core.afterReply = [&](bool decoded) {
        seen.push_back(core.lastStatus());
        counting(decoded);
    };
    // Five replies: the long one, an error, one ended by a bare LF, a short one, and an unended
    // "ok L:13" that must stay buffered.
    core.receive((first + QStringLiteral("\r\n"
                                         "error: busy\r\n"
                                         "ok D:600000/900000 L:11.5 Fil:1.72 Mn:1.70 T0:215/220\n"
                                         "ok L:12.5 E:25.5\r\n"
                                         "ok L:13"))
                     .toLatin1());
    EXPECT_EQ(log.lineCount(), 4);
    // The error line counts too, since the hook runs for every handled text.
    EXPECT_EQ(replies, 4);
    EXPECT_EQ(core.receiveBuffer(), QStringLiteral("ok L:13"));
    EXPECT_EQ(values(set.length), (std::vector<double>{10.5, 11.5, 12.5}));
    EXPECT_EQ(values(set.currentWidth), (std::vector<double>{1.71, 1.72}));
    // Only the third reply has both Mn and a current width, so it gives the one minimum
    // percentage.
    EXPECT_EQ(values(set.minimumPercent).size(), 1u);
    EXPECT_EQ(values(set.extruderSpeed), std::vector<double>{25.5}); // E:99 lay past the 256th
    EXPECT_EQ(text(Reading::Temperature), QStringLiteral("215/220"));
    EXPECT_EQ(text(Reading::Duration), QStringLiteral("0:10 / 0:15"));

    // Each status reply carried its own values only.
    ASSERT_EQ(seen.size(), 4u);
    // The error reply carries no status at all.
    ASSERT_TRUE(seen[0] && seen[2] && seen[3]);
    EXPECT_FALSE(seen[1].has_value());
    EXPECT_EQ(seen[0]->elapsedMs, 1000);
    EXPECT_EQ(seen[0]->lengthMm, 10.5);
    // The prefix before the a's is 34 characters, so characters 34 to 255 stay: 222 a's.
    EXPECT_EQ(seen[0]->temperatureText, QString(256 - first.indexOf(u'a'), u'a'));
    EXPECT_EQ(seen[2]->elapsedMs, 600000);
    EXPECT_EQ(seen[2]->lengthMm, 11.5);
    EXPECT_EQ(seen[2]->minimumMm, 1.70);
    EXPECT_EQ(seen[2]->temperatureText, QStringLiteral("215/220"));
    EXPECT_EQ(seen[3]->lengthMm, 12.5);
    EXPECT_EQ(seen[3]->extruderRpm, 25.5);
    // Fields that a reply lacks stay empty instead of carrying over from an earlier reply.
    EXPECT_FALSE(seen[3]->elapsedMs.has_value());
    EXPECT_FALSE(seen[3]->currentMm.has_value());
}

TEST_F(Assembly, TheLogViewGetsTheLinesItGetsFromTheWholeTextWhateverTheReads) {
    // Lone CRs, lone LFs and CR LF, cut into reads anywhere (a CR LF too): the
    // log view's lines are those of the whole text appended at once.
    const QString pieces[] = {"ok L:1", "\r", "\n", "\r\n", "x", "ok L:2 Fil:1.5", " "};
    // Fixed seeds make every run the same, so a failure can be repeated.
    std::mt19937 rng(5);
    QString whole;
    for (int i = 0; i < 4000; ++i) {
        whole += pieces[rng() % std::size(pieces)];
    }
    whole += u'\n';
    for (qsizetype at = 0; at < whole.size();) {
        // Reads of 1 to 40 characters, the last one cut to what is left.
        const qsizetype n = std::min<qsizetype>(1 + rng() % 40, whole.size() - at);
        // Pieces such as "ok L:1" followed by "x" give conversion errors. They are caught here
        // because only the log view is compared.
        try {
            core.receiveText(whole.sliced(at, n));
        } catch (const orv::Error&) {
        }
        at += n;
    }
    // The reference is a fresh LogLines fed the whole text in one call, so any difference comes
    // from where the reads were cut.
    orv::LogLines expected;
    expected.appendText(whole);
    EXPECT_EQ(log.lines(), expected.lines());
    EXPECT_EQ(log.text(), expected.text());
}

TEST_F(Assembly, ALineWithoutEndIsHandedOnPast64KiB) {
    const QByteArray chunk(orv::Telemetry::kRxLimit, 'x');
    core.receive(chunk);
    EXPECT_EQ(log.lineCount(), 0);
    // Exactly kRxLimit characters with no line end are still held back.
    EXPECT_EQ(core.receiveBuffer().size(), orv::Telemetry::kRxLimit);
    // This read passes the bound. The text goes on as one line, and the log text's size shows that
    // the CR did not also add an empty line.
    core.receive(QByteArray("y\r"));
    ASSERT_EQ(log.lineCount(), 1);
    EXPECT_EQ(log.line(0), QString::fromLatin1(chunk + "y"));
    EXPECT_EQ(log.text().size(), orv::Telemetry::kRxLimit + 3); // one break, CR LF
    EXPECT_TRUE(core.receiveBuffer().isEmpty());
    core.receive(QByteArray("ok L:5\r\n"));
    EXPECT_EQ(values(set.length), std::vector<double>{5});
}

TEST_F(Assembly, ABurstOfRepliesIsNeverCutWhateverTheReadsEndWith) {
    // About 240 KB of replies in reads that never end at a line feed: the
    // buffer passes 64 KiB many times over, yet holds at most one partial line.
    QByteArray burst;
    QStringList sent;
    for (int i = 1; i <= 2400; ++i) {
        const QString reply = QStringLiteral("ok D:%1/900000 L:%2.5 Fil:1.75 Avg:1.74 Mn:1.70 "
                                             "Mx:1.80 E:25.0 P:30.5 W:12 T0:215/220")
                                  .arg(i * 333)
                                  .arg(i);
        sent.append(reply);
        burst += reply.toLatin1() + "\r\n";
    }
    ASSERT_GT(burst.size(), 3 * orv::Telemetry::kRxLimit);
    std::mt19937 rng(17);
    qsizetype at = 0;
    while (at < burst.size()) {
        qsizetype n = 1 + static_cast<qsizetype>(rng() % 9000);
        n = std::min(n, burst.size() - at);
        // Grows any read that would end just after an LF, so every read except perhaps the last
        // stops inside a line.
        while (at + n < burst.size() && burst[at + n - 1] == '\n') {
            ++n; // this read ends inside a line
        }
        core.receive(burst.mid(at, n));
        // Each reply here is under 100 characters, so staying under 200 leaves room for one
        // partial line and no more.
        EXPECT_LT(core.receiveBuffer().size(), 200);
        at += n;
    }
    // Lines and raw text match what was sent exactly, so no reply was split at the 64 KiB bound.
    EXPECT_EQ(log.lines(), sent);
    EXPECT_EQ(log.text().toLatin1(), burst);
    EXPECT_EQ(replies, 2400);
    EXPECT_EQ(set.length.count(), 2400u);
    EXPECT_EQ(set.length.at(2399), 2400.5);
    EXPECT_EQ(set.pullerSpeed.count(), 2400u);
    EXPECT_TRUE(core.receiveBuffer().isEmpty());
}

TEST_F(Assembly, OnlyALineLongerThan64KiBIsCutAndItIsHandedOnWhole) {
    // 10 below the bound, so the 20 y's that follow push the unended line past it.
    const QString longLine(orv::Telemetry::kRxLimit - 10, u'x');
    // Complete lines first; then the unended line that passed the bound, as one line.
    core.receiveText(QStringLiteral("error: a\r\nerror: b\r\n") + longLine + QString(20, u'y'));
    EXPECT_EQ(log.lines(), (QStringList{"error: a", "error: b", longLine + QString(20, u'y')}));
    EXPECT_TRUE(core.receiveBuffer().isEmpty());

    // A long line whose line feed comes before the bound is passed goes on whole
    // when it ends, however long it is by then; what follows it waits.
    log.clear();
    core.receiveText(longLine);
    core.receiveText(QString(30, u'z') + QStringLiteral("\r\nok L:"));
    EXPECT_EQ(log.lines(), QStringList{longLine + QString(30, u'z')});
    // The reply that follows the long line stays buffered until its own end comes.
    EXPECT_EQ(core.receiveBuffer(), QStringLiteral("ok L:"));
}

TEST_F(Assembly, AnOverlongStatusReplyIsStillDecoded) {
    // Unended and far past 64 KiB, so the whole text is handed on in this one call.
    const QByteArray reply = QByteArray("ok L:5 W:") + QByteArray(70000, 'w');
    core.receive(reply);
    // The overlong line is still decoded as a status reply, with L taken from its start.
    EXPECT_EQ(values(set.length), std::vector<double>{5});
    // the value runs from the 10th character to the 256th
    EXPECT_EQ(text(Reading::WinderSpeed), QString(247, u'w'));
}

TEST_F(Assembly, BytesAreWindows1252) {
    // 0xB0 and 0x80 become the degree sign and the euro sign under Windows-1252, where Latin-1
    // would give a control character for 0x80.
    core.receive(QByteArray("ok T0:215\xB0/220\x80\r\n"));
    EXPECT_EQ(text(Reading::Temperature), QString::fromUtf8("215\u00B0/220\u20AC"));
}

TEST_F(Assembly, RepliesThatAreNotStatusRepliesAreOnlyLogged) {
    // Uppercase OK, a leading space, an error, a bare ok, no prefix, and a fragment: each is
    // logged, but none sets a series or a field.
    for (const char* reply :
         {"OK L:5\r\n", " ok L:5\r\n", "error: busy\r\n", "ok\r\n", "L:5\n", "o\n"}) {
        core.receiveReply(QString::fromLatin1(reply));
    }
    EXPECT_EQ(log.lineCount(), 6);
    EXPECT_EQ(total(), 0u);
    EXPECT_TRUE(text(Reading::Length).isEmpty());
}

TEST_F(Assembly, TheAfterReplyHookRunsOnceEachTextWasHandledInFull) {
    core.receiveReply(kNormal);
    core.receiveReply(QStringLiteral("error: busy\r\n")); // any text counts
    EXPECT_EQ(replies, 2);
    EXPECT_EQ(lengthsAfterReply, 1u); // after the reply was decoded
    // The hook sees the log already holding the reply it follows.
    EXPECT_EQ(logLinesAfterReply, 2);
}

TEST_F(Assembly, AFailedTextTellsTheAfterReplyHookItsDecodingFailed) {
    // The hook runs with false before the ConversionError leaves receiveReply, and the line is
    // still logged.
    EXPECT_THROW(core.receiveReply(QStringLiteral("ok L:x\r\n")), orv::ConversionError);
    EXPECT_EQ(replies, 0);
    EXPECT_EQ(failedReplies, 1);
    EXPECT_EQ(log.lineCount(), 1);
    // A failure leaves nothing behind that stops the next reply.
    core.receiveReply(QStringLiteral("ok\r\n"));
    EXPECT_EQ(replies, 1);
}

TEST_F(Assembly, AnAfterReplyFailureLeavesTheCallButNeverHidesADecodingFailure) {
    core.afterReply = [](bool) { throw orv::InOutError(QStringLiteral("disk full")); };
    // The hook's own error leaves the call, but only after the value was appended.
    EXPECT_THROW(core.receiveReply(QStringLiteral("ok L:5\r\n")), orv::InOutError);
    EXPECT_EQ(values(set.length), std::vector<double>{5});
    // When the decoding and the hook both fail, the caller sees the decoding error.
    EXPECT_THROW(core.receiveReply(QStringLiteral("ok L:y\r\n")), orv::ConversionError);
}

TEST_F(Assembly, ALengthDropShowsTheEndedSpoolBeforeTheSeriesAreCleared) {
    std::vector<double> lengthsAtReset;
    std::size_t widthsAtReset = 0;
    // Runs when L:5 has been appended but Fil:1.75 has not yet been decoded, because Fil comes
    // after L in the reply. So the lengths include the 5 that caused the drop, and the widths hold
    // the two earlier ones.
    core.beforeLengthReset = [&] {
        lengthsAtReset = values(set.length);
        widthsAtReset = set.currentWidth.count();
    };
    core.receiveReply(QStringLiteral("ok L:10 Fil:1.5\r\n"));
    core.receiveReply(QStringLiteral("ok L:20 Fil:1.5\r\n"));
    core.receiveReply(QStringLiteral("ok L:5 Fil:1.75\r\n"));
    EXPECT_EQ(lengthsAtReset, (std::vector<double>{10, 20, 5}));
    EXPECT_EQ(widthsAtReset, 2u);
    // After the reset the length series is empty, the 5 included, and the width decoded after it
    // starts the new series.
    EXPECT_EQ(values(set.length), std::vector<double>{});
    EXPECT_EQ(values(set.currentWidth), std::vector<double>{1.75});
}

TEST_F(Assembly, StartLogEmptiesTheBufferAndTheLastLength) {
    core.receive(QByteArray("ok L:500\r\nok L:"));
    // Start Log drops the partial "ok L:" and sets the last length to 0. It leaves the series for
    // its caller to clear.
    core.startLog();
    EXPECT_TRUE(core.receiveBuffer().isEmpty());
    EXPECT_EQ(core.lastLength(), 0.0);
    EXPECT_EQ(values(set.length), std::vector<double>{500});
    core.receive(QByteArray("ok L:1\r\n"));
    // 1 < 500 would have cleared the series (which Start Log's caller clears)
    EXPECT_EQ(values(set.length), (std::vector<double>{500, 1}));
}

TEST_F(Assembly, RandomRepliesEndInAnOwnErrorOrNotAtAll) {
    // Texts built from the characters the cutting and the conversions care
    // about; under the sanitizers this also checks every index stays in range.
    const QString alphabet = QStringLiteral("okOK :LFilMnMxDPWT0123456789.eE-+/$x\t\r\n");
    std::mt19937 rng(7);
    for (int round = 0; round < 3000; ++round) {
        // Half the rounds start with "ok " so random fields reach the field decoder. The other
        // half mostly exercise the prefix check.
        QString reply = round % 2 == 0 ? QStringLiteral("ok ") : QString();
        const int length = static_cast<int>(rng() % 300);
        for (int i = 0; i < length; ++i) {
            reply += alphabet[static_cast<qsizetype>(rng() % alphabet.size())];
        }
        // The closing LF makes each text complete, so the buffer must be empty after every round,
        // even when decoding threw.
        reply += u'\n';
        try {
            core.receiveText(reply);
        } catch (const orv::Error&) {
        }
        EXPECT_TRUE(core.receiveBuffer().isEmpty());
    }
    EXPECT_GT(log.lineCount(), 0);
}

} // namespace

namespace {

TEST_F(Assembly, AStatusReplyTellsWhatItCarriedAsDecoded) {
    core.receive(orv::toCp1252(kNormal));
    ASSERT_TRUE(core.lastStatus().has_value());
    orv::StatusReading expected;
    expected.elapsedMs = 600000;
    expected.remainingMs = 900000;
    expected.lengthMm = 1234.5;
    expected.currentMm = 1.75;
    expected.averageMm = 1.74;
    expected.minimumMm = 1.70;
    expected.maximumMm = 1.80;
    expected.extruderRpm = 25.0;
    expected.pullerMmS = 30.5;
    expected.winderText = QStringLiteral("12");
    expected.temperatureText = QStringLiteral("215/220");
    EXPECT_EQ(*core.lastStatus(), expected);

    // A failure keeps what decoded before it and leaves out the failed field and the rest.
    EXPECT_THROW(core.receiveReply(QStringLiteral("ok L:2000 Fil:x Avg:1.5\r\n")),
                 orv::ConversionError);
    ASSERT_TRUE(core.lastStatus().has_value());
    orv::StatusReading partial;
    partial.lengthMm = 2000;
    EXPECT_EQ(*core.lastStatus(), partial);

    // A reply that is not a status reply clears lastStatus instead of leaving the previous one in
    // place.
    core.receiveReply(QStringLiteral("error: busy\r\n"));
    EXPECT_FALSE(core.lastStatus().has_value());
}

} // namespace
