#include "core_fixture.h"
#include "telemetry/cp1252.h"
#include "telemetry/errors.h"

#include <gtest/gtest.h>

#include <random>

using orv::Reading;

namespace {

const QString kNormal = QStringLiteral("ok D:600000/900000 L:1234.5 Fil:1.75 Avg:1.74 Mn:1.70 "
                                       "Mx:1.80 E:25.0 P:30.5 W:12 T0:215/220\r\n");

class Assembly : public testing::Test, public Core {
protected:
    int flushes = 0;
    std::size_t lengthsAtFlush = 0;

    void SetUp() override {
        core.flushHook = [this] {
            ++flushes;
            lengthsAtFlush = set.RtLength.count();
            log.clear();
        };
    }

    void fillLog(int lines) {
        for (int i = 0; i < lines; ++i) {
            log.appendText(QStringLiteral("old\r\n"));
        }
    }
};

TEST_F(Assembly, ANormalStatusReplyFillsEveryReadingAndSeries) {
    core.receive(orv::toCp1252(kNormal));
    EXPECT_EQ(log.lines(), QStringList{kNormal.chopped(2)});
    const std::pair<Reading, const char*> shown[] = {{Reading::Duration, "0:10 / 0:15"},
                                                     {Reading::Length, "1234.5"},
                                                     {Reading::CurF, "1.75"},
                                                     {Reading::Avg, "1.74"},
                                                     {Reading::Mn, "1.70"},
                                                     {Reading::Mx, "1.80"},
                                                     {Reading::Ext, "25.0"},
                                                     {Reading::Pul, "30.5"},
                                                     {Reading::Wind, "12"},
                                                     {Reading::Deg0, "215/220"}};
    for (const auto& [reading, textShown] : shown) {
        EXPECT_EQ(text(reading), QString::fromLatin1(textShown));
    }
    for (const auto* s : all()) {
        EXPECT_EQ(s->count(), 1u);
    }
    EXPECT_EQ(core.LastLength(), 1234.5);
    EXPECT_TRUE(core.RxBuffer().isEmpty());
}

TEST_F(Assembly, AReplySplitAcrossReadsIsHandledOnceWhenALineFeedEndsARead) {
    for (const char* part : {"ok L:5 F", "il:1.7", "5\r"}) {
        core.receive(QByteArray(part));
        EXPECT_EQ(log.lineCount(), 0);
        EXPECT_EQ(total(), 0u);
    }
    EXPECT_EQ(core.RxBuffer(), QStringLiteral("ok L:5 Fil:1.75\r"));
    core.receive(QByteArray("\n"));
    EXPECT_EQ(log.lines(), QStringList{"ok L:5 Fil:1.75"});
    EXPECT_EQ(values(set.RtLength), std::vector<double>{5});
    EXPECT_EQ(values(set.RtCurF), std::vector<double>{1.75});
    EXPECT_TRUE(core.RxBuffer().isEmpty());
    core.receive(QByteArray()); // an empty read changes nothing
    EXPECT_EQ(log.lineCount(), 1);
}

TEST_F(Assembly, OnlyTheLastCharacterOfTheBufferDecides) {
    core.receive(QByteArray("ok T0:215/220\r\nok W"));
    EXPECT_EQ(log.lineCount(), 0);
    core.receive(QByteArray(":2\r\n"));
    EXPECT_EQ(log.lines(), (QStringList{"ok T0:215/220", "ok W:2"}));
    // the two replies were cut as one: the "ok" of the second is in the T0 value
    EXPECT_EQ(text(Reading::Deg0), QStringLiteral("215/220\r\nok"));
    EXPECT_EQ(text(Reading::Wind), QStringLiteral("2"));
}

TEST_F(Assembly, AFailedDecodeIsNeverHandledTwice) {
    EXPECT_THROW(core.receive(QByteArray("ok L:5\r\nok L:6\r\n")), orv::ConversionError);
    EXPECT_EQ(log.lineCount(), 2);
    EXPECT_EQ(text(Reading::Length), QStringLiteral("5\r\nok"));
    EXPECT_TRUE(core.RxBuffer().isEmpty());
    core.receive(QByteArray("ok L:7\r\n"));
    EXPECT_EQ(log.lineCount(), 3);
    EXPECT_EQ(values(set.RtLength), std::vector<double>{7});
}

TEST_F(Assembly, ALineWithoutEndIsHandedOnPast64KiB) {
    const QByteArray chunk(orv::Telemetry::kRxLimit, 'x');
    core.receive(chunk);
    EXPECT_EQ(log.lineCount(), 0);
    EXPECT_EQ(core.RxBuffer().size(), orv::Telemetry::kRxLimit);
    core.receive(QByteArray("y\r"));
    ASSERT_EQ(log.lineCount(), 1);
    EXPECT_EQ(log.line(0), QString::fromLatin1(chunk + "y"));
    EXPECT_EQ(log.text().size(), orv::Telemetry::kRxLimit + 3); // one break, CR LF
    EXPECT_TRUE(core.RxBuffer().isEmpty());
    core.receive(QByteArray("ok L:5\r\n"));
    EXPECT_EQ(values(set.RtLength), std::vector<double>{5});
}

TEST_F(Assembly, AnOverlongStatusReplyIsStillDecoded) {
    const QByteArray reply = QByteArray("ok L:5 W:") + QByteArray(70000, 'w');
    core.receive(reply);
    EXPECT_EQ(values(set.RtLength), std::vector<double>{5});
    // the value runs from the 10th character to the 256th
    EXPECT_EQ(text(Reading::Wind), QString(247, u'w'));
}

TEST_F(Assembly, BytesAreWindows1252) {
    core.receive(QByteArray("ok T0:215\xB0/220\x80\r\n"));
    EXPECT_EQ(text(Reading::Deg0), QString::fromUtf8("215\u00B0/220\u20AC"));
}

TEST_F(Assembly, RepliesThatAreNotStatusRepliesAreOnlyLogged) {
    for (const char* reply :
         {"OK L:5\r\n", " ok L:5\r\n", "error: busy\r\n", "ok\r\n", "L:5\n", "o\n"}) {
        core.ProcDump(QString::fromLatin1(reply));
    }
    EXPECT_EQ(log.lineCount(), 6);
    EXPECT_EQ(total(), 0u);
    EXPECT_TRUE(text(Reading::Length).isEmpty());
}

TEST_F(Assembly, TheFlushRunsAfterTheTextThatBringsTheViewPast2500Lines) {
    fillLog(2499);
    core.ProcDump(kNormal);
    EXPECT_EQ(flushes, 0);
    EXPECT_EQ(log.lineCount(), 2500);
    core.ProcDump(QStringLiteral("error: busy\r\n")); // any text counts
    EXPECT_EQ(flushes, 1);
    EXPECT_EQ(log.lineCount(), 0);

    fillLog(2500);
    core.ProcDump(kNormal);
    EXPECT_EQ(flushes, 2);
    EXPECT_EQ(lengthsAtFlush, 2u); // after the reply was decoded
}

TEST_F(Assembly, AFailedTextSkipsTheFlushUntilTheNextGoodOne) {
    fillLog(2500);
    EXPECT_THROW(core.ProcDump(QStringLiteral("ok L:x\r\n")), orv::ConversionError);
    EXPECT_EQ(flushes, 0);
    EXPECT_EQ(log.lineCount(), 2501);
    core.ProcDump(QStringLiteral("ok\r\n"));
    EXPECT_EQ(flushes, 1);
}

TEST_F(Assembly, WithoutAFlushHookTheViewKeepsGrowing) {
    core.flushHook = nullptr;
    fillLog(2500);
    core.ProcDump(QStringLiteral("ok\r\n"));
    EXPECT_EQ(log.lineCount(), 2501);
}

TEST_F(Assembly, AFlushFailureLeavesTheCall) {
    core.flushHook = [] { throw orv::InOutError(QStringLiteral("disk full")); };
    fillLog(2500);
    EXPECT_THROW(core.ProcDump(QStringLiteral("ok L:5\r\n")), orv::InOutError);
    EXPECT_EQ(values(set.RtLength), std::vector<double>{5});
}

TEST_F(Assembly, StartLogEmptiesTheBufferAndTheLastLength) {
    core.receive(QByteArray("ok L:500\r\nok L:"));
    core.startLog();
    EXPECT_TRUE(core.RxBuffer().isEmpty());
    EXPECT_EQ(core.LastLength(), 0.0);
    core.receive(QByteArray("ok L:1\r\n"));
    EXPECT_EQ(values(set.RtLength), std::vector<double>{1}); // 1 < 500 would have cleared
}

TEST_F(Assembly, RandomRepliesEndInAnOwnErrorOrNotAtAll) {
    // Texts built from the characters the cutting and the conversions care
    // about; under the sanitizers this also checks every index stays in range.
    const QString alphabet = QStringLiteral("okOK :LFilMnMxDPWT0123456789.eE-+/$x\t\r\n");
    std::mt19937 rng(7);
    for (int round = 0; round < 3000; ++round) {
        QString reply = round % 2 == 0 ? QStringLiteral("ok ") : QString();
        const int length = static_cast<int>(rng() % 300);
        for (int i = 0; i < length; ++i) {
            reply += alphabet[static_cast<qsizetype>(rng() % alphabet.size())];
        }
        reply += u'\n';
        try {
            core.receiveText(reply);
        } catch (const orv::Error&) {
        }
        EXPECT_TRUE(core.RxBuffer().isEmpty());
    }
    EXPECT_GT(log.lineCount() + flushes, 0);
}

} // namespace
