/*
 * Checks the Windows-1252 conversions: all 256 bytes round-trip through text, characters the code
 * page lacks encode as "?", and cp1252Byte tells a lacking character (-1) apart from a real "?".
 */
#include "telemetry/cp1252.h"

#include <gtest/gtest.h>

TEST(Cp1252, EveryByteSurvivesTheRoundTrip) {
    QByteArray all;
    for (int b = 0; b < 256; ++b) {
        all.append(static_cast<char>(b));
    }
    const QString text = orv::fromCp1252(all);
    EXPECT_EQ(text.size(), 256);
    EXPECT_EQ(orv::toCp1252(text), all);
}

TEST(Cp1252, MapsTheHighRangeAndReplacesWhatItLacks) {
    // 0x81 has no Windows-1252 character, yet it maps to U+0081 and back, which the round trip of
    // every byte needs.
    EXPECT_EQ(orv::fromCp1252(QByteArray("\x80\x9F\xE9\x81", 4)),
              QString::fromUtf8("\u20AC\u0178\u00E9\u0081"));
    EXPECT_EQ(orv::toCp1252(QString::fromUtf8("a\u20ACb\u4E2Dc\U0001F600d")), QByteArray("a\x80"
                                                                                         "b?c?d"));
    // What the code page lacks is told apart from a "?" that stands for itself.
    EXPECT_EQ(orv::cp1252Byte(u'?'), '?');
    EXPECT_EQ(orv::cp1252Byte(u'\u20AC'), 0x80);
    EXPECT_EQ(orv::cp1252Byte(u'\u0081'), 0x81);
    EXPECT_EQ(orv::cp1252Byte(u'\u0080'), -1);
    EXPECT_EQ(orv::cp1252Byte(u'\u4E2D'), -1);
    EXPECT_EQ(orv::cp1252Byte(u'\xD83D'), -1);
}
