/*
 * Tests statusJson, which turns a reading, its handled time and a sequence number into one JSON
 * object, and plainDecimal, which reads the texts the reading carries. Keys come in a fixed order,
 * and a key is left out when its field holds nothing, holds a non-finite number, or holds text
 * that is not a plain decimal. The time is written in UTC with milliseconds, and doubles are
 * written so that they read back bit for bit. The temperature text is split on "/" into a
 * temperature and a setpoint, each read by itself. plainDecimal accepts only an optional sign,
 * ASCII digits, and a fraction with digits on both sides of the point.
 */
#include "mqtt/statusjson.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

using orv::plainDecimal;
using orv::statusJson;
using orv::StatusReading;

namespace {

// Carries 123 ms so the time field shows that milliseconds are kept.
const QDateTime kHandled(QDate(2026, 12, 13), QTime(3, 4, 5, 123), Qt::UTC);

QJsonObject parsed(const std::string& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    // EXPECT instead of ASSERT: unparsable text is reported, and the empty object returned makes
    // the caller's checks fail too.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return document.object();
}

TEST(StatusJson, EveryFieldInItsPlace) {
    StatusReading reading;
    reading.elapsedMs = 600000;
    reading.remainingMs = -60000;
    reading.lengthMm = 1234.5;
    reading.currentMm = 1.75;
    reading.averageMm = 1.7;
    reading.minimumMm = 1.65;
    reading.maximumMm = 1.8;
    reading.extruderRpm = 35.5;
    reading.pullerMmS = 12.25;
    reading.winderText = QStringLiteral("120");
    reading.temperatureText = QStringLiteral("215.5/220");
    // Whole numbers are written without a decimal point and a negative remaining time is kept as
    // it is. The winder text "120" becomes the number 120, and "215.5/220" becomes temperature_c
    // 215.5 and setpoint_c 220.
    EXPECT_EQ(statusJson(reading, kHandled, 42),
              R"({"seq":42,"time":"2026-12-13T03:04:05.123Z","elapsed_ms":600000,)"
              R"("remaining_ms":-60000,"length_mm":1234.5,"current_mm":1.75,"average_mm":1.7,)"
              R"("minimum_mm":1.65,"maximum_mm":1.8,"extruder_rpm":35.5,"puller_mm_s":12.25,)"
              R"("winder_rpm":120,"temperature_c":215.5,"setpoint_c":220})");
}

TEST(StatusJson, AReplyThatCarriedNothingHasSeqAndTimeOnly) {
    // A default reading carries no optional field, so only seq and time are written.
    EXPECT_EQ(statusJson(StatusReading{}, kHandled, 1),
              R"({"seq":1,"time":"2026-12-13T03:04:05.123Z"})");
}

TEST(StatusJson, TimeIsUtcWithMilliseconds) {
    // 04:04:05 an hour east of Greenwich, on the full second
    const QDateTime local(QDate(2027, 1, 1), QTime(0, 4, 5), Qt::OffsetFromUTC, 3600);
    EXPECT_EQ(
        parsed(statusJson(StatusReading{}, local, 1)).value(QStringLiteral("time")).toString(),
        QStringLiteral("2026-12-31T23:04:05.000Z"));
}

// Every double reads back as itself; values JSON cannot hold leave their key out.
TEST(StatusJson, NumbersReadBackAsTheSameDouble) {
    for (const double value :
         {0.1, 1.0 / 3.0, 1e20, 1e-7, -0.0, 5e-324, DBL_MAX, -1234.000001, 0.30000000000000004}) {
        StatusReading reading;
        reading.lengthMm = value;
        const std::string json = statusJson(reading, kHandled, 1);
        EXPECT_TRUE(parsed(json).value(QStringLiteral("length_mm")).isDouble()) << json;
        // Read with the standard library: the Qt reader makes "-0" an integer 0.
        const std::string key = "\"length_mm\":";
        // Points just past the key, so from_chars reads the number up to the next comma or brace.
        const char* text = json.c_str() + json.find(key) + key.size();
        double back = 0.0;
        std::from_chars(text, json.c_str() + json.size(), back);
        // Compares bits, so -0.0 written as 0 would fail here, where EXPECT_EQ on doubles would
        // pass it.
        EXPECT_EQ(std::memcmp(&back, &value, sizeof value), 0) << json;
    }
    for (const double value :
         {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN()}) {
        StatusReading reading;
        reading.pullerMmS = value;
        const std::string json = statusJson(reading, kHandled, 1);
        // Infinity and NaN have no JSON form, so the key is missing rather than written with a
        // placeholder.
        EXPECT_FALSE(parsed(json).contains(QStringLiteral("puller_mm_s"))) << json;
    }
}

struct DecimalCase {
    const char16_t* text;
    std::optional<double> value;
};

// gtest prints a parameter through this overload, so a failure names the input text.
void PrintTo(const DecimalCase& c, std::ostream* os) {
    *os << '"' << QString::fromUtf16(c.text).toStdString() << '"';
}

class PlainDecimal : public testing::TestWithParam<DecimalCase> {};

TEST_P(PlainDecimal, OnlySignDigitsAndFraction) {
    // Rejected texts must give nullopt; an accepted one must give exactly this double.
    EXPECT_EQ(plainDecimal(QString::fromUtf16(GetParam().text)), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PlainDecimal,
    testing::Values(DecimalCase{u"120", 120.0}, DecimalCase{u"0", 0.0},
                    DecimalCase{u"-3.25", -3.25}, DecimalCase{u"+7", 7.0},
                    DecimalCase{u"007.50", 7.5}, DecimalCase{u"0.1", 0.1},
                    DecimalCase{u"", std::nullopt}, DecimalCase{u"-", std::nullopt},
                    DecimalCase{u"5.", std::nullopt}, DecimalCase{u".5", std::nullopt},
                    DecimalCase{u"1.5e3", std::nullopt}, DecimalCase{u"1e3", std::nullopt},
                    DecimalCase{u" 12", std::nullopt}, DecimalCase{u"12 ", std::nullopt},
                    DecimalCase{u"1,5", std::nullopt}, DecimalCase{u"1.2.3", std::nullopt},
                    DecimalCase{u"--1", std::nullopt}, DecimalCase{u"0x10", std::nullopt},
                    DecimalCase{u"INF", std::nullopt}, DecimalCase{u"12rpm", std::nullopt},
                    // digits of other scripts are not decimal digits here
                    DecimalCase{u"\u0661\u0662", std::nullopt},
                    DecimalCase{u"\uff11", std::nullopt}));

TEST(PlainDecimalRange, BeyondTheDoubleRangeIsLeftOut) {
    // 400 nines overflow the double range and are rejected.
    EXPECT_EQ(plainDecimal(QString(400, u'9')), std::nullopt);
    // 400 zeros and a one underflow to 0.0, which is still accepted.
    EXPECT_EQ(plainDecimal(QStringLiteral("0.") + QString(400, u'0') + u'1'), 0.0);
}

struct TemperatureCase {
    const char16_t* text;
    std::optional<double> temperature;
    std::optional<double> setpoint;
};

void PrintTo(const TemperatureCase& c, std::ostream* os) {
    *os << '"' << QString::fromUtf16(c.text).toStdString() << '"';
}

class TemperatureSplit : public testing::TestWithParam<TemperatureCase> {};

TEST_P(TemperatureSplit, EachHalfByItself) {
    StatusReading reading;
    reading.temperatureText = QString::fromUtf16(GetParam().text);
    const QJsonObject json = parsed(statusJson(reading, kHandled, 1));
    const auto value = [&](const char* key) -> std::optional<double> {
        const QString name = QString::fromLatin1(key);
        // A missing key gives nullopt, so "left out" can be told apart from a value of 0.
        return json.contains(name) ? std::optional(json.value(name).toDouble()) : std::nullopt;
    };
    EXPECT_EQ(value("temperature_c"), GetParam().temperature);
    EXPECT_EQ(value("setpoint_c"), GetParam().setpoint);
}

// Spaces around a half are allowed, and an unreadable half drops only that half. With three parts,
// only the first is read.
INSTANTIATE_TEST_SUITE_P(Texts, TemperatureSplit,
                         testing::Values(TemperatureCase{u"215/220", 215.0, 220.0},
                                         TemperatureCase{u"215.5 / 220", 215.5, 220.0},
                                         TemperatureCase{u"215", 215.0, std::nullopt},
                                         TemperatureCase{u"/220", std::nullopt, 220.0},
                                         TemperatureCase{u"215/", 215.0, std::nullopt},
                                         TemperatureCase{u"hot/220", std::nullopt, 220.0},
                                         TemperatureCase{u"215/220/5", 215.0, std::nullopt},
                                         TemperatureCase{u"215C/220C", std::nullopt, std::nullopt},
                                         TemperatureCase{u"", std::nullopt, std::nullopt}));

TEST(StatusJson, WinderTextNotANumberIsLeftOut) {
    StatusReading reading;
    reading.winderText = QStringLiteral("12.5 rpm");
    // The winder text follows the plain decimal rule: "12.5 rpm" is left out, "-12.5" is written
    // as -12.5.
    EXPECT_FALSE(parsed(statusJson(reading, kHandled, 1)).contains(QStringLiteral("winder_rpm")));
    reading.winderText = QStringLiteral("-12.5");
    EXPECT_EQ(parsed(statusJson(reading, kHandled, 1)).value(QStringLiteral("winder_rpm")), -12.5);
}

} // namespace
