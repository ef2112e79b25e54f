/*
 * Checks the simulator's wire helpers. formatStatus is tested for field order and precision, and a
 * regex is matched against 2000 model polls. replaceField must swap one value, and isStatusRequest
 * must match the status command exactly. LineSplitter must rebuild lines across chunks and respect
 * its bound, and escapeBytes must escape raw bytes. parseScript is tested on its escapes and on
 * the line numbers it gives in errors.
 */
#include "tools/sim/protocol.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace orv::sim {
namespace {

TEST(StatusReply, FormatsEveryFieldWithItsPrecision) {
    Status s;
    s.elapsedMs = 600000;
    s.remainingMs = 900000;
    s.lengthMm = 1234.46;
    s.widthMm = 1.754;
    s.avgMm = 1.7449;
    s.minMm = 1.7;
    s.maxMm = 1.8;
    s.extruderRpm = 25.0;
    s.pullerMmS = 30.456;
    s.winderRpm = 12;
    s.tempC = 215.04;
    s.setpointC = 220.0;
    // Rounding: 1234.46 gives 1234.5, 1.7449 gives 1.74, 30.456 gives 30.46, and 215.04 gives
    // 215.0; the winder prints as an integer.
    EXPECT_EQ(formatStatus(s), "ok D:600000 /900000 L:1234.5 Fil:1.75 Avg:1.74 Mn:1.70 Mx:1.80 "
                               "E:25.00 P:30.46 W:12 T0:215.0 /220.0");
}

TEST(StatusReply, ModelRepliesMatchTheWireForm) {
    // Widths allow one integer digit and two decimals, while L and T0 allow one decimal; a model
    // value outside these forms fails the test.
    const std::regex form(R"(ok D:\d+ /\d+ L:\d+\.\d Fil:\d\.\d\d Avg:\d\.\d\d Mn:\d\.\d\d )"
                          R"(Mx:\d\.\d\d E:\d+\.\d\d P:\d+\.\d\d W:\d+ T0:\d+\.\d /\d+\.\d)");
    // A 2000 mm cutoff over 2000 polls passes several spool changes, so replies right after a
    // reset are matched too.
    Model model(7, ModelParams{.cutoffMm = 2000.0});
    for (int i = 0; i < 2000; ++i) {
        const std::string reply = formatStatus(model.status());
        ASSERT_TRUE(std::regex_match(reply, form)) << reply;
        model.advance(0.333);
    }
}

// The value is put in as given and never checked. A value runs up to the next key, so D's "1 /2"
// is replaced whole. Replacing T0 drops the trailing "/220.0", and an unknown key leaves the reply
// unchanged.
TEST(StatusReply, ReplaceFieldSwapsOnlyThatValue) {
    const std::string reply =
        "ok D:1 /2 L:5.0 Fil:1.75 Avg:1.74 Mn:1.70 Mx:1.80 E:25.00 P:30.00 W:7 T0:215.0 /220.0";
    struct Case {
        const char* key;
        const char* value;
        const char* expected;
    } cases[] = {
        {"Fil", "nan",
         "ok D:1 /2 L:5.0 Fil:nan Avg:1.74 Mn:1.70 Mx:1.80 E:25.00 P:30.00 W:7 T0:215.0 /220.0"},
        {"L", "1,5",
         "ok D:1 /2 L:1,5 Fil:1.75 Avg:1.74 Mn:1.70 Mx:1.80 E:25.00 P:30.00 W:7 T0:215.0 /220.0"},
        {"Avg", "",
         "ok D:1 /2 L:5.0 Fil:1.75 Avg: Mn:1.70 Mx:1.80 E:25.00 P:30.00 W:7 T0:215.0 /220.0"},
        {"D", "9 /9",
         "ok D:9 /9 L:5.0 Fil:1.75 Avg:1.74 Mn:1.70 Mx:1.80 E:25.00 P:30.00 W:7 T0:215.0 /220.0"},
        {"T0", "1", "ok D:1 /2 L:5.0 Fil:1.75 Avg:1.74 Mn:1.70 Mx:1.80 E:25.00 P:30.00 W:7 T0:1"},
        {"X", "1", reply.c_str()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(replaceField(reply, c.key, c.value), c.expected) << c.key;
    }
}

// Only "M700" followed by LF or CRLF counts; a different case, a leading space, an extra digit or
// a doubled CR is refused.
TEST(Requests, OnlyTheStatusCommandAsksForStatus) {
    EXPECT_TRUE(isStatusRequest("M700\r\n"));
    EXPECT_TRUE(isStatusRequest("M700\n"));
    EXPECT_FALSE(isStatusRequest("m700\r\n"));
    EXPECT_FALSE(isStatusRequest(" M700\r\n"));
    EXPECT_FALSE(isStatusRequest("M7000\n"));
    EXPECT_FALSE(isStatusRequest("M700\r\r\n"));
}

TEST(Requests, SplitterKeepsLinesAcrossChunksWithTheirEnds) {
    // The bound is 16 bytes. After "M700\r" stays pending, 20 x's make 25 bytes. The first 16 go
    // out as a line, "M700\r" plus 11 x's, and 9 x's stay pending.
    LineSplitter splitter(16);
    std::vector<std::string> lines;
    splitter.feed("M7", lines);
    EXPECT_TRUE(lines.empty());
    splitter.feed("00\r", lines);
    splitter.feed("\nG1\nM700\r", lines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "M700\r\n");
    EXPECT_EQ(lines[1], "G1\n");
    EXPECT_EQ(splitter.pending(), "M700\r");
    // a line that never ends is handed on at the bound instead of growing without end
    lines.clear();
    splitter.feed(std::string(20, 'x'), lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "M700\r" + std::string(11, 'x'));
    EXPECT_EQ(splitter.pending(), std::string(9, 'x'));
}

TEST(Requests, EscapedBytesArePrintable) {
    EXPECT_EQ(escapeBytes("M700\r\n"), "M700\\r\\n");
    // A backslash is doubled and a tab becomes \t. NUL, 0x7F and 0xE9 become two-digit uppercase
    // \x escapes.
    EXPECT_EQ(escapeBytes(std::string("a\\b\t\0\x7f\xe9", 7)), "a\\\\b\\t\\x00\\x7F\\xE9");
}

TEST(Script, EachLineIsOneReplySentByteExact) {
    // Each script line becomes one reply and keeps its LF unless \c ends it. The escapes \r, \n,
    // \\, \t, \0 and \xHH are decoded, and a raw 0xE9 byte passes through. The last line, having
    // no newline, is sent without one.
    const auto replies = parseScript("ok L:1\n"       // sent with its LF
                                     "ok L:2\\r\\c\n" // CR alone
                                     "ok L:3\\r\n"    // CR LF
                                     "\\c\n"          // nothing
                                     "\n"             // an empty line
                                     "a\\nb\n"        // two lines in one write
                                     "\\x0D\\x0a\\\\\xe9\\t\\0\n"
                                     "last");
    const std::vector<std::string> expected{"ok L:1\n",
                                            "ok L:2\r",
                                            "ok L:3\r\n",
                                            "",
                                            "\n",
                                            "a\nb\n",
                                            std::string("\r\n\\\xe9\t\0\n", 7),
                                            "last"};
    EXPECT_EQ(replies, expected);
}

TEST(Script, BadEscapesNameTheirLine) {
    // An unknown escape, a one-digit \x, and a backslash before the newline or at the end must
    // each raise ScriptError; lines are counted from 1.
    for (const char* text : {"ok\n\\q\n", "ok\n\\x1\n", "ok\nok\\\n", "ok\nok\\"}) {
        try {
            (void)parseScript(text);
            ADD_FAILURE() << "accepted: " << escapeBytes(text);
        } catch (const ScriptError& e) {
            EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace orv::sim
