#include "base/errors.h"
#include "telemetry/loglines.h"

#include "printable.h"

#include <gtest/gtest.h>

using orv::LogLines;

namespace {

struct LogCase {
    std::vector<const char*> appends;
    std::vector<const char*> lines;
    const char* text;
};

void PrintTo(const LogCase& c, std::ostream* os) {
    QString all;
    for (const char* a : c.appends) {
        all += QString::fromLatin1(a) + u'|';
    }
    *os << printable(all);
}

class LogViewAppend : public testing::TestWithParam<LogCase> {};

TEST_P(LogViewAppend, CountsLinesAndWritesEveryBreakAsCrLf) {
    LogLines log;
    for (const char* a : GetParam().appends) {
        log.appendText(QString::fromLatin1(a));
    }
    QStringList expected;
    for (const char* l : GetParam().lines) {
        expected.append(QString::fromLatin1(l));
    }
    EXPECT_EQ(log.lines(), expected);
    EXPECT_EQ(log.lineCount(), expected.size());
    EXPECT_EQ(log.text(), QString::fromLatin1(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Breaks, LogViewAppend,
    testing::Values(
        LogCase{{}, {}, ""}, LogCase{{""}, {}, ""}, LogCase{{"ok\r\n"}, {"ok"}, "ok\r\n"},
        // a lone LF and a lone CR each become CR LF
        LogCase{{"a\nb\rc\r\n"}, {"a", "b", "c"}, "a\r\nb\r\nc\r\n"},
        LogCase{{"a\n\n"}, {"a", ""}, "a\r\n\r\n"},
        // a text without a break leaves its line open for the next one
        LogCase{{"ok L", ":5\r\n"}, {"ok L:5"}, "ok L:5\r\n"}, LogCase{{"x"}, {"x"}, "x"},
        // a CR at the end of one text is already a break: an LF after it starts a new line
        LogCase{{"a\r", "\nb\r\n"}, {"a", "", "b"}, "a\r\n\r\nb\r\n"},
        LogCase{{"T0:1\r\nok\r\n", "ok L:5\r\n"},
                {"T0:1", "ok", "ok L:5"},
                "T0:1\r\nok\r\nok L:5\r\n"}));

TEST(LogView, ClearEmptiesAndEveryChangeNotifies) {
    LogLines log;
    int changes = 0;
    log.onChanged = [&] { ++changes; };
    log.appendText(QStringLiteral("half"));
    log.clear();
    log.appendText(QStringLiteral(" line\r\n"));
    EXPECT_EQ(changes, 3);
    // after a clear nothing is open: the text starts a line of its own
    ASSERT_EQ(log.lineCount(), 1);
    EXPECT_EQ(log.line(0), QStringLiteral(" line"));
    EXPECT_THROW((void)log.line(1), orv::RangeError);
}

} // namespace
