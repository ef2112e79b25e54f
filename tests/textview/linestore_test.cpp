/*
 * Checks LineStore, which keeps text as lines and counts CR, LF and CR LF each as one break, even
 * when a CR LF is split across appends. Table cases drive appendText, appendLine and clear through
 * run, then compare each line, the LF-joined plain text and isEmpty. A second test reads ranges
 * and columns back. A random test replays 1500 appends against ReferenceLines, which applies the
 * same rules one character at a time to a QStringList.
 */
#include "textview/linestore.h"

#include "base/errors.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <random>
#include <variant>

namespace orv {
namespace {

// Reads the lines back by index up to lineCount, so the comparison covers both the count and the
// text of every line.
QStringList linesOf(const LineStore& store) {
    QStringList out;
    for (qsizetype i = 0; i < store.lineCount(); ++i) {
        out.append(store.line(i));
    }
    return out;
}

struct Line {
    QString text;
};
struct Text {
    QString text;
};
struct Clear {};
using Step = std::variant<Line, Text, Clear>;

// Each step variant maps to one LineStore call, applied in order to the same store.
void run(LineStore& store, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        if (const auto* line = std::get_if<Line>(&step)) {
            store.appendLine(line->text);
        } else if (const auto* text = std::get_if<Text>(&step)) {
            store.appendText(text->text);
        } else {
            store.clear();
        }
    }
}

TEST(LineStore, lineBreaksAsTheViewsHaveThem) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        QStringList lines;
    };
    const QString euroEAcuteAndUndefined = QStringLiteral("\u20ac\u00e9\u0081");
    const std::vector<Case> cases = {
        {"an empty view is one empty line", {}, {QString()}},
        {"every kind of break is one break, also across appends",
         {Text{"ok D:1"}, Text{"0 L:5\r"}, Text{"\nok\rnext\n\nlast"}},
         {"ok D:10 L:5", "ok", "next", "", "last"}},
        {"a line is added after the text",
         {Text{"ok D:1"}, Text{"0 L:5\r"}, Text{"\nok\rnext\n\nlast"}, Line{"Reading 6 bytes"}},
         {"ok D:10 L:5", "ok", "next", "", "last", "Reading 6 bytes"}},
        {"clearing forgets a CR that ended the text",
         {Text{"\r"}, Clear{}, Text{"\nx"}},
         {"", "x"}},
        {"an empty append keeps the CR waiting", {Text{"a\r"}, Text{""}, Text{"\nb"}}, {"a", "b"}},
        {"an added line ends the wait for the LF",
         {Text{"a\r"}, Line{"b"}, Text{"\nc"}},
         {"a", "", "b", "c"}},
        {"the first added line fills the empty view", {Line{"a"}, Line{"b"}}, {"a", "b"}},
        {"an empty first line is filled by the next one", {Line{""}, Line{"b"}}, {"b"}},
        {"a break alone makes two empty lines, a line goes after them",
         {Text{"\n"}, Line{"x"}},
         {"", "", "x"}},
        {"CR then CR LF is two breaks", {Text{"a\r\r\nb"}}, {"a", "", "b"}},
        {"LF then CR is two breaks", {Text{"a\n\rb"}}, {"a", "", "b"}},
        {"a CR waits for one LF only", {Text{"\r"}, Text{"\r"}, Text{"\n"}}, {"", "", ""}},
        {"breaks inside an added line split it",
         {Line{"x"}, Line{"a\r\nb\rc"}},
         {"x", "a", "b", "c"}},
        {"code page characters and others read back exactly",
         {Text{euroEAcuteAndUndefined}, Text{"\r\nabc"}, Text{QStringLiteral("\u4e2d")},
          Text{QStringLiteral("def\U0001F600\r\nghi")}, Line{QStringLiteral("\u0080?")}},
         {euroEAcuteAndUndefined, QStringLiteral("abc\u4e2ddef\U0001F600"), "ghi",
          QStringLiteral("\u0080?")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineStore store;
        run(store, c.steps);
        EXPECT_EQ(linesOf(store), c.lines);
        // toPlainText joins lines with a single LF whatever break produced them, and isEmpty holds
        // only when the store is one empty line.
        EXPECT_EQ(store.toPlainText(), c.lines.join(u'\n'));
        EXPECT_EQ(store.isEmpty(), c.lines == QStringList{QString()});
    }
}

TEST(LineStore, textBetweenTwoPlacesJoinsLinesWithLineFeeds) {
    LineStore store;
    store.appendText(QStringLiteral("alpha beta\r\ngamma\r\n\r\ndelta \u4e2d"));
    struct Case {
        TextPosition from;
        TextPosition to;
        QString text;
    };
    const std::vector<Case> cases = {
        {{0, 6}, {0, 10}, "beta"},
        {{0, 6}, {1, 2}, "beta\nga"},
        {{0, 10}, {3, 0}, "\ngamma\n\n"},
        {{1, 0}, {3, 7}, QStringLiteral("gamma\n\ndelta \u4e2d")},
        // Places past a line's end or past the last line stand for the end.
        {{0, 99}, {99, 99}, QStringLiteral("\ngamma\n\ndelta \u4e2d")},
        {{2, 0}, {1, 3}, ""},
        {{1, 3}, {1, 3}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(store.text(c.from, c.to), c.text)
            << c.from.line << ":" << c.from.column << " " << c.to.line << ":" << c.to.column;
    }
    EXPECT_EQ(store.mid(3, 4, 3), QStringLiteral("a \u4e2d"));
    EXPECT_EQ(store.mid(0, 8, 50), QStringLiteral("ta"));
    // end is the last line and its length: "delta 中" has 7 characters.
    EXPECT_EQ(store.end(), (TextPosition{3, 7}));
    // The text has no final break, so there are four lines and index 4 throws.
    EXPECT_THROW(static_cast<void>(store.line(4)), RangeError);
}

// The rules of the views written the plain way: every character at a time into a
// list of strings.
class ReferenceLines {
public:
    // The view starts as one empty line, and an added line fills that line instead of following
    // it; otherwise the line starts a new one. A CR waiting from earlier text is dropped first,
    // and dropped again after the line, so an LF sent next is a break of its own.
    void appendLine(const QString& line) {
        pendingCr_ = false;
        if (lines_ != QStringList{QString()}) {
            lines_.append(QString());
        }
        add(line);
        pendingCr_ = false;
    }
    void appendText(const QString& text) { add(text); }
    void clear() {
        lines_ = QStringList{QString()};
        pendingCr_ = false;
    }
    [[nodiscard]] const QStringList& lines() const { return lines_; }

private:
    // An LF right after a CR, even one from an earlier append, is swallowed so that CR LF counts
    // once; any other CR or LF opens a new line. pendingCr_ is set from every character, so only a
    // CR directly before the LF counts: "a\r\r\nb" gives a, "" and b.
    void add(const QString& text) {
        for (const QChar c : text) {
            if (c == u'\n' && pendingCr_) {
                pendingCr_ = false;
                continue;
            }
            pendingCr_ = c == u'\r';
            if (c == u'\r' || c == u'\n') {
                lines_.append(QString());
            } else {
                lines_.last().append(c);
            }
        }
    }

    // Never empty: it always holds at least the line that new text is written into.
    QStringList lines_{QString()};
    bool pendingCr_ = false;
};

// Random appends of every kind, lines of every length (some longer than a storage
// chunk, growing piece by piece) and characters in and outside the code page.
TEST(LineStore, readsBackWhatAPlainListOfLinesHolds) {
    // A fixed seed makes every run draw the same steps, so a failure repeats.
    std::mt19937 random(12);
    const QString alphabet = QStringLiteral("ab \r\n\u00e9\u20ac\u0081");
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const auto piece = [&] {
        QString text;
        // One piece in ten is 70000 to 72999 characters long. Those pieces are all x with no
        // breaks, so they grow a single line across appends.
        const int length = pick(10) == 0 ? 70000 + pick(3000) : pick(90);
        // One piece in 25 gets a 中 inserted at any position from the start to just past the end.
        const bool foreign = pick(25) == 0;
        for (int i = 0; i < length; ++i) {
            text.append(length > 1000 ? QChar(u'x') : alphabet[pick(alphabet.size())]);
        }
        if (foreign) {
            text.insert(pick(static_cast<int>(text.size()) + 1), QStringLiteral("\u4e2d"));
        }
        return text;
    };
    LineStore store;
    ReferenceLines reference;
    for (int step = 0; step < 1500; ++step) {
        // About 1 step in 100 clears, 49 append text and 50 append a line.
        const int kind = pick(100);
        if (kind < 1) {
            store.clear();
            reference.clear();
        } else if (kind < 50) {
            const QString text = piece();
            store.appendText(text);
            reference.appendText(text);
        } else {
            const QString line = piece();
            store.appendLine(line);
            reference.appendLine(line);
        }
        // Comparing every 100 steps narrows a failure down to the steps since the last check.
        if (step % 100 == 99) {
            ASSERT_EQ(linesOf(store), reference.lines()) << "after step " << step;
        }
    }
    const QStringList& lines = reference.lines();
    ASSERT_EQ(store.lineCount(), lines.size());
    qsizetype longest = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Each stored length, as well as the longest length and its line index, must agree with
        // the reference lines.
        ASSERT_EQ(store.lineLength(i), lines[i].size()) << "line " << i;
        longest = std::max(longest, lines[i].size());
    }
    EXPECT_EQ(store.longestLength(), longest);
    EXPECT_EQ(lines[store.longestLine()].size(), longest);
    EXPECT_EQ(store.toPlainText(), lines.join(u'\n'));
}

} // namespace
} // namespace orv
