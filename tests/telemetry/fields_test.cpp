/*
 * Checks how orv::splitFields cuts a status reply into its key:value fields and how
 * orv::isStatusReply recognises one. Each SplitCase runs through one parameterised test that
 * compares the whole returned list, so field order and the empty strings left by malformed input
 * both count. The cases pin down that spaces separate fields while line breaks, tabs and lone CRs
 * do not, and that a reply is read only up to its 256th character.
 */
#include "telemetry/fields.h"

#include "printable.h"

#include <gtest/gtest.h>

namespace {

// name doubles as the gtest test name through the lambda given to INSTANTIATE_TEST_SUITE_P, so
// each must be unique and made only of letters and digits.
struct SplitCase {
    const char* name;
    QString reply;
    QStringList fields;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

// The lengths add up as 6 for "ok T0:", 246, 8 for " W:52 P:", 32 and 2 for CR LF, giving 294; the
// expected fields end at "W:5", so the P: field past the cut is not returned at all.
QString longReply() {
    // "5" of "W:52" is the 256th character; the reply is 294 characters long.
    return QStringLiteral("ok T0:") + QString(246, u'a') + QStringLiteral(" W:52 P:") +
           QString(32, u'1') + QStringLiteral("\r\n");
}

class FieldSplitting : public testing::TestWithParam<SplitCase> {};

TEST_P(FieldSplitting, HandsOnTheFieldsInOrder) {
    EXPECT_EQ(orv::splitFields(GetParam().reply), GetParam().fields);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Replies, FieldSplitting, testing::Values(
    SplitCase{"NormalStatusReply",
        QStringLiteral("ok D:600000/900000 L:1234.5 Fil:1.75 Avg:1.74 Mn:1.70 Mx:1.80 E:25.0 "
                       "P:30.5 W:12 T0:215/220\r\n"),
        {"D:600000/900000", "L:1234.5", "Fil:1.75", "Avg:1.74", "Mn:1.70", "Mx:1.80", "E:25.0",
         "P:30.5", "W:12", "T0:215/220\r\n"}},
    SplitCase{"OkAlone", QStringLiteral("ok\r\n"), {}},
    SplitCase{"ValueWithSpaces", QStringLiteral("ok T0:215 / 220 L:5\r\n"),
        {"T0:215 / 220", "L:5\r\n"}},
    SplitCase{"LineBreakSeparatesNothing", QStringLiteral("ok L:5 T0:215/220\r\nok Fil:1.75 W:3\r\n"),
        {"L:5", "T0:215/220\r\nok", "Fil:1.75", "W:3\r\n"}},
    SplitCase{"EmptyValue", QStringLiteral("ok L: Fil:1.75\r\n"), {"L:", "Fil:1.75\r\n"}},
    SplitCase{"ValueRunsIntoTheNextKey", QStringLiteral("ok L:5Fil:1.75 Avg:1.7\r\n"),
        {"", "", "Avg:1.7\r\n"}},
    SplitCase{"ColonInsideAValue", QStringLiteral("ok T0:12:30 L:5\r\n"), {"", "", "L:5\r\n"}},
    SplitCase{"NoSpaceAfterOk", QStringLiteral("okL:5 Fil:1.75\r\n"), {"", "Fil:1.75\r\n"}},
    SplitCase{"TwoSpacesBetweenFields", QStringLiteral("ok L:5  Fil:1.75\r\n"),
        {"L:5 ", " Fil:1.75\r\n"}},
    SplitCase{"TabSeparatesNothing", QStringLiteral("ok L:5\tFil:1.75\r\n"),
        {"", "5\tFil:1.75\r\n"}},
    SplitCase{"LoneCrSeparatesNothing", QStringLiteral("ok L:5\rFil:1.75\r\n"),
        {"", "5\rFil:1.75\r\n"}},
    SplitCase{"LineFeedAlone", QStringLiteral("ok L:5 Fil:1.75\n"), {"L:5", "Fil:1.75\n"}},
    SplitCase{"NoColonAtAll", QStringLiteral("ok ready\r\n"), {}},
    SplitCase{"FieldStraddlingThe256thCharacterIsCut", longReply(),
        {QStringLiteral("T0:") + QString(246, u'a'), "W:5"}}),
    [](const testing::TestParamInfo<SplitCase>& p) { return std::string(p.param.name); });
// clang-format on

TEST(FieldSplitting, TheLongReplyIs294Characters) {
    EXPECT_EQ(longReply().size(), 294);
}

// Only a lowercase "ok" at index 0 counts; "okL:5" passes, so no space is needed after it, while
// "OK", a leading space, a lone "o" and empty text fail.
TEST(FieldSplitting, StatusReplyIsOkInLowerCaseAtTheVeryStart) {
    EXPECT_TRUE(orv::isStatusReply(u"ok"));
    EXPECT_TRUE(orv::isStatusReply(u"okL:5"));
    for (const char16_t* t : {u"OK L:5", u" ok L:5", u"error: busy", u"o", u""}) {
        EXPECT_FALSE(orv::isStatusReply(t));
    }
}

} // namespace
