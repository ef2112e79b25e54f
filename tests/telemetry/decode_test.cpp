/*
 * Tests Telemetry::decodeField on single key:value fields, without line assembly. Each test checks
 * which reading field shows the trimmed value, which series gets the number, and which error class
 * a bad value raises. The parameterized suites list good fields with their text and value, failing
 * values with their error class, width faults in the percentage step, and D time pairs with their
 * hours:minutes text. Other tests cover the length drop that clears every series, percentages
 * taken against the last current width, a reading field whose text differs from what was written,
 * and the order of the key table.
 */
#include "base/errors.h"
#include "core_fixture.h"
#include "telemetry/decode.h"
#include "telemetry/numbers.h"

#include "printable.h"

#include <gtest/gtest.h>

#include <cmath>

using orv::MeasurementSeries;
using orv::MeasurementSet;
using orv::Reading;

namespace {

class Decode : public testing::Test, public Core {};

struct ShownCase {
    QString field;
    Reading reading;
    QString shown;
    MeasurementSeries MeasurementSet::*series; // null: no series changes
    double value;
};

// Gives gtest a readable label for each case; without a PrintTo, gtest prints the struct's raw
// bytes.
void PrintTo(const ShownCase& c, std::ostream* os) {
    *os << printable(c.field);
}

class DecodeField : public Decode, public testing::WithParamInterface<ShownCase> {};

TEST_P(DecodeField, ShowsTheTrimmedValueAndAppendsItsNumber) {
    const ShownCase& c = GetParam();
    // Presets every field to "before" so the test can show that only the field's own reading was
    // written.
    for (int r = 0; r < orv::kReadingCount; ++r) {
        readings.setText(static_cast<Reading>(r), QStringLiteral("before"));
    }
    // Only the ends are trimmed, of whitespace and control characters such as \x01 and \x1f; the
    // T0 case keeps its inner CR LF. The field shows the text as written, such as "1e3", while the
    // series gets 1000.
    core.decodeField(c.field);
    for (int r = 0; r < orv::kReadingCount; ++r) {
        const auto reading = static_cast<Reading>(r);
        EXPECT_EQ(text(reading), reading == c.reading ? c.shown : QStringLiteral("before"))
            << "reading " << r;
    }
    // A total of 1 also shows that no other series, percentages included, got a value.
    if (c.series != nullptr) {
        EXPECT_EQ(values(set.*(c.series)), std::vector<double>{c.value});
        EXPECT_EQ(total(), 1u);
    } else {
        EXPECT_EQ(total(), 0u);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Fields, DecodeField, testing::Values(
    ShownCase{"Fil:1.75\r\n", Reading::CurrentWidth, "1.75", &MeasurementSet::currentWidth, 1.75},
    ShownCase{"L:1e3", Reading::Length, "1e3", &MeasurementSet::length, 1000.0},
    ShownCase{"Avg:1.74", Reading::AverageWidth, "1.74", &MeasurementSet::averageWidth, 1.74},
    ShownCase{"E:25.0", Reading::ExtruderSpeed, "25.0", &MeasurementSet::extruderSpeed, 25.0},
    ShownCase{"P: \t\x01 30.5 \x1f\r\n", Reading::PullerSpeed, "30.5", &MeasurementSet::pullerSpeed, 30.5},
    ShownCase{"W:12", Reading::WinderSpeed, "12", nullptr, 0.0},
    ShownCase{"W:", Reading::WinderSpeed, "", nullptr, 0.0},
    ShownCase{"W: 1 2 ", Reading::WinderSpeed, "1 2", nullptr, 0.0},
    ShownCase{"T0:215/220\r\nok", Reading::Temperature, "215/220\r\nok", nullptr, 0.0},
    ShownCase{"T0:", Reading::Temperature, "", nullptr, 0.0},
    ShownCase{"D:600000/900000", Reading::Duration, "0:10 / 0:15", nullptr, 0.0}));
// clang-format on

TEST_F(Decode, KeysMatchExactlyOrNotAtAll) {
    // Keys compare case-sensitively, must start the field and must be followed directly by ":". T
    // is not T0 and Fill is not Fil, so none of these fields writes anything.
    for (const char* field : {"fil:1.75", "FIL:1.75", " Fil:1.75", "Fil 1.75", "Fil", "", ":1.75",
                              "T:215", "Fill:1.75", "Wind:3"}) {
        core.decodeField(QString::fromLatin1(field));
    }
    EXPECT_EQ(total(), 0u);
    for (int r = 0; r < orv::kReadingCount; ++r) {
        EXPECT_TRUE(text(static_cast<Reading>(r)).isEmpty());
    }
}

TEST_F(Decode, TheValueIsAtMost255CharactersAfterTheColon) {
    const QString value = QString(255, u'w') + QStringLiteral("CUT");
    core.decodeField(QStringLiteral("W:") + value);
    // Of the 258 value characters only the first 255 are shown, so "CUT" is dropped.
    EXPECT_EQ(text(Reading::WinderSpeed), QString(255, u'w'));
}

struct FailCase {
    QString field;
    Reading reading;
    QString shown;
    const char* errorClass;
};

void PrintTo(const FailCase& c, std::ostream* os) {
    *os << printable(c.field);
}

class DecodeFailure : public Decode, public testing::WithParamInterface<FailCase> {};

TEST_P(DecodeFailure, ShowsTheValueThenRaisesAndChangesNoSeries) {
    // Sets a last length of 100, then empties the series. Afterwards, a last length still at 100
    // shows that a failed L left it alone, and a total of 0 shows that nothing was appended.
    core.decodeField(QStringLiteral("L:100"));
    set.length.clear();
    const FailCase& c = GetParam();
    try {
        core.decodeField(c.field);
        ADD_FAILURE() << "no error for " << c.field.toStdString();
    } catch (const orv::Error& e) {
        EXPECT_STREQ(e.className(), c.errorClass);
        EXPECT_FALSE(e.message().isEmpty());
    }
    // The text is shown even though its conversion fails. In the P case the kept inner CR LF is
    // what makes the number invalid.
    EXPECT_EQ(text(c.reading), c.shown);
    EXPECT_EQ(total(), 0u);
    EXPECT_EQ(core.lastLength(), 100.0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Values, DecodeFailure, testing::Values(
    FailCase{"L:", Reading::Length, "", "ConversionError"},
    FailCase{"L:1,5", Reading::Length, "1,5", "ConversionError"},
    FailCase{"L:1e400", Reading::Length, "1e400", "OverflowError"},
    FailCase{"L:1e5000", Reading::Length, "1e5000", "ConversionError"},
    FailCase{"Fil:abc", Reading::CurrentWidth, "abc", "ConversionError"},
    FailCase{"Avg:INF", Reading::AverageWidth, "INF", "ConversionError"},
    FailCase{"Mn:1.7mm", Reading::MinimumWidth, "1.7mm", "ConversionError"},
    FailCase{"Mx:-1e309", Reading::MaximumWidth, "-1e309", "OverflowError"},
    FailCase{"E:0x10", Reading::ExtruderSpeed, "0x10", "ConversionError"},
    FailCase{"P:5\r\nok", Reading::PullerSpeed, "5\r\nok", "ConversionError"}));
// clang-format on

TEST_F(Decode, WhatTheReadingFieldHoldsIsWhatGetsConverted) {
    // A reading field that shows something else than was written, as when the
    // operator has typed into it.
    struct Typed final : orv::ReadingFields {
        QString written;
        void setText(Reading, const QString& t) override { written = t; }
        [[nodiscard]] QString text(Reading) const override { return QStringLiteral("2.5"); }
    } typed;
    orv::Telemetry t(set, typed, log);
    // The field is written with "1.75" but reads back "2.5", and 2.5 reaches the series, so the
    // number is parsed from the field after it is set.
    t.decodeField(QStringLiteral("Fil:1.75"));
    EXPECT_EQ(typed.written, QStringLiteral("1.75"));
    EXPECT_EQ(values(set.currentWidth), std::vector<double>{2.5});
}

TEST_F(Decode, ALengthBelowTheLastClearsAllNineSeries) {
    core.decodeField(u"L:100");
    core.decodeField(u"Fil:1.75");
    core.decodeField(u"Mn:1.70");
    core.decodeField(u"L:200");
    core.decodeField(u"L:200"); // equal: nothing is cleared
    EXPECT_EQ(values(set.length), (std::vector<double>{100, 200, 200}));
    // Only a strictly smaller length clears, and 50 is below the last length of 200.
    core.decodeField(u"L:50");
    EXPECT_EQ(total(), 0u); // the 50 just appended goes with them
    EXPECT_EQ(core.lastLength(), 50.0);
    core.decodeField(u"Fil:1.8"); // later fields append to the emptied series
    EXPECT_EQ(values(set.currentWidth), std::vector<double>{1.8});
    EXPECT_EQ(set.length.count(), 0u);
}

TEST_F(Decode, ANegativeFirstLengthClearsAtOnce) {
    set.pullerSpeed.append(3.0);
    // startLog sets the last length to 0, so a negative first length counts as a drop and also
    // clears the puller value added before it.
    core.startLog();
    core.decodeField(u"L:-1");
    EXPECT_EQ(total(), 0u);
    EXPECT_EQ(core.lastLength(), -1.0);
}

TEST_F(Decode, FluctuationPercentagesUseTheLastCurrentWidth) {
    core.decodeField(u"Fil:1.75");
    core.decodeField(u"Mn:1.70");
    core.decodeField(u"Mx:1.80");
    EXPECT_EQ(values(set.minimumWidth), std::vector<double>{1.70});
    // These match 100·(1.70/1.75)² and 100·(1.80/1.75)², so 1.70 against 1.75 gives about 94.37.
    EXPECT_EQ(values(set.minimumPercent), std::vector<double>{94.36734693877551});
    EXPECT_EQ(values(set.maximumPercent), std::vector<double>{105.79591836734694});
    EXPECT_TRUE(orv::shortestText(set.minimumPercent.at(0)).startsWith(u"94.367"));
    EXPECT_TRUE(orv::shortestText(set.maximumPercent.at(0)).startsWith(u"105.795"));
    // a current width from an earlier reply still counts
    core.decodeField(u"Mx:1.75");
    // A width equal to the current width gives exactly 100.
    EXPECT_EQ(set.maximumPercent.at(1), 100.0);
}

TEST(FluctuationPercent, IsComputedWithPiInExtendedPrecision) {
    EXPECT_EQ(orv::fluctuationPercent(1.70, 1.75), 94.36734693877551);
    EXPECT_EQ(orv::fluctuationPercent(1.80, 1.75), 105.79591836734694);
    EXPECT_EQ(orv::fluctuationPercent(0.0, 1.75), 0.0);
    // The sign is lost: -2 against 1 gives 400, the same as 2 would.
    EXPECT_EQ(orv::fluctuationPercent(-2.0, 1.0), 400.0);
    // x*x would overflow a double; in extended precision it does not
    EXPECT_EQ(orv::fluctuationPercent(1e200, 1e200), 100.0);
    // kPi is a long double. Rounded to double it equals M_PI, yet M_PI widened to long double
    // differs from it, so kPi holds more digits.
    EXPECT_EQ(static_cast<double>(orv::kPi), M_PI);
    EXPECT_NE(static_cast<long double>(M_PI), orv::kPi);
}

struct FaultCase {
    const char* current;
    const char* width;
    const char* errorClass;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << (c.current ? c.current : "none") << " " << c.width;
}

class DecodeFault : public Decode, public testing::WithParamInterface<FaultCase> {};

TEST_P(DecodeFault, KeepsTheWidthAndAppendsNoPercentage) {
    const FaultCase& c = GetParam();
    if (c.current != nullptr) {
        core.decodeField(QString::fromLatin1(c.current));
    }
    try {
        core.decodeField(QString::fromLatin1(c.width));
        ADD_FAILURE() << "no error for " << c.width;
    } catch (const orv::Error& e) {
        EXPECT_STREQ(e.className(), c.errorClass);
    }
    // The width is appended before the percentage step fails, so one of the two width series holds
    // it while neither percentage series grows.
    EXPECT_EQ(set.minimumWidth.count() + set.maximumWidth.count(), 1u);
    EXPECT_EQ(set.minimumPercent.count() + set.maximumPercent.count(), 0u);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Percentages, DecodeFault, testing::Values(
    FaultCase{"Fil:0", "Mn:1.70", "ZeroDivideError"},
    FaultCase{"Fil:0", "Mx:0", "InvalidOpError"},
    FaultCase{"Fil:-0", "Mn:0", "InvalidOpError"},
    FaultCase{"Fil:1e-200", "Mx:1e200", "OverflowError"},
    // no current width since the series were last cleared
    FaultCase{nullptr, "Mn:1.70", "ConversionError"},
    FaultCase{nullptr, "Mx:1.80", "ConversionError"}));
// clang-format on

TEST_F(Decode, AfterALengthDropThereIsNoCurrentWidthForTheMinimum) {
    core.decodeField(u"L:100");
    core.decodeField(u"Fil:1.75");
    // The drop clears the current width too, so the Fil:1.75 before it no longer counts.
    core.decodeField(u"L:50");
    EXPECT_THROW(core.decodeField(u"Mn:1.70"), orv::ConversionError);
    // As in the other faults, the width is kept even though its percentage fails.
    EXPECT_EQ(values(set.minimumWidth), std::vector<double>{1.70});
}

struct TimeCase {
    const char* value;
    const char* shown;
};

void PrintTo(const TimeCase& c, std::ostream* os) {
    *os << printable(QString::fromLatin1(c.value));
}

class DecodeTime : public Decode, public testing::WithParamInterface<TimeCase> {};

TEST_P(DecodeTime, ShowsHoursAndMinutes) {
    core.decodeField(QStringLiteral("D:") + QString::fromLatin1(GetParam().value));
    // Each side is milliseconds, shown as hours and rounded minutes with no zero padding. For
    // example, 4200000 is 70 minutes, so 1:10. A negative value puts the sign on each nonzero
    // part: -3600000 gives -1:0 and -60000 gives 0:-1. Ties round to even: 30000 is half a minute
    // and gives 0, and 90000 is 1.5 and gives 2.
    EXPECT_EQ(text(Reading::Duration), QString::fromLatin1(GetParam().shown));
    EXPECT_EQ(total(), 0u);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Values, DecodeTime, testing::Values(
    TimeCase{"600000/900000", "0:10 / 0:15"},
    TimeCase{"4200000/0", "1:10 / 0:0"},
    TimeCase{"-3600000/0", "-1:0 / 0:0"},
    TimeCase{"-60000/0", "0:-1 / 0:0"},
    TimeCase{"30000/90000", "0:0 / 0:2"},   // a half goes to the even neighbour
    TimeCase{"150000/89999", "0:2 / 0:1"},
    TimeCase{"$10/0", "0:0 / 0:0"},
    TimeCase{"600000 /900000\r\n", "0:10 / 0:15"},
    TimeCase{"x3A98/0X57E40", "0:0 / 0:6"}, // 15000 and 360000 ms
    TimeCase{"2147483647/-2147483648", "596:31 / -596:-31"},
    TimeCase{"0/ 60000", "0:0 / 0:1"}));
// clang-format on

TEST_F(Decode, ATimeThatIsNotTwoIntegersLeavesTheFieldAsItWas) {
    // Preset so the test can show that a failed D leaves the earlier text. Numeric fields differ:
    // they show the failing value.
    readings.setText(Reading::Duration, QStringLiteral("1:00 / 2:00"));
    for (const char* field : {"D:600000", "D:600000/", "D:/0", "D:1.5/0", "D:6e5/0", "D:1/2/3",
                              "D:", "D:9999999999/0", "D:600000/90 0000"}) {
        EXPECT_THROW(core.decodeField(QString::fromLatin1(field)), orv::ConversionError) << field;
    }
    EXPECT_EQ(text(Reading::Duration), QStringLiteral("1:00 / 2:00"));
}

TEST(FieldTable, KeysInReadingOrder) {
    const auto& table = orv::fieldTable();
    // Ten keys, one per reading, in Reading order, so a reading's entry is table[reading].
    ASSERT_EQ(table.size(), 10u);
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(table[i].reading), i);
        // findField returns the table's own entry, so its address can be compared.
        EXPECT_EQ(orv::findField(table[i].key), &table[i]);
    }
}

} // namespace
