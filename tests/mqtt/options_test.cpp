#include "mqtt/options.h"

#include <gtest/gtest.h>

#include <vector>

using orv::MqttArgumentError;
using orv::MqttNotAsked;
using orv::MqttOptions;
using orv::parseMqttArguments;

namespace {

QStringList argumentList(const std::vector<const char16_t*>& arguments) {
    QStringList list;
    for (const char16_t* argument : arguments) {
        list << QString::fromUtf16(argument);
    }
    return list;
}

struct AcceptedCase {
    std::vector<const char16_t*> arguments;
    const char16_t* host;
    std::uint16_t port;
    const char16_t* line;
};

void PrintTo(const AcceptedCase& c, std::ostream* os) {
    *os << argumentList(c.arguments).join(u' ').toStdString();
}

class MqttArgumentsAccepted : public testing::TestWithParam<AcceptedCase> {};

TEST_P(MqttArgumentsAccepted, GiveTheOptions) {
    const AcceptedCase& c = GetParam();
    const orv::MqttArguments result = parseMqttArguments(argumentList(c.arguments));
    ASSERT_TRUE(std::holds_alternative<MqttOptions>(result))
        << (std::holds_alternative<MqttArgumentError>(result)
                ? std::get<MqttArgumentError>(result).message.toStdString()
                : "not asked");
    EXPECT_EQ(std::get<MqttOptions>(result),
              (MqttOptions{QString::fromUtf16(c.host), c.port, QString::fromUtf16(c.line)}));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, MqttArgumentsAccepted,
    testing::Values(
        AcceptedCase{{u"--mqtt", u"broker", u"--line", u"L1"}, u"broker", 1883, u"L1"},
        AcceptedCase{{u"--mqtt=broker.plant:1884", u"--line=L1"}, u"broker.plant", 1884, u"L1"},
        // other arguments stay the program's; the order does not matter
        AcceptedCase{{u"--line", u"Extruder 3", u"-debug", u"--mqtt", u"10.0.0.5:65535"},
                     u"10.0.0.5",
                     65535,
                     u"Extruder 3"},
        AcceptedCase{{u"--mqtt", u"b:1", u"--line", u"Linie \u00e4"}, u"b", 1, u"Linie \u00e4"},
        AcceptedCase{{u"--mqtt", u"b:01883", u"--line", u"L"}, u"b", 1883, u"L"},
        AcceptedCase{{u"--mqtt", u"[::1]:1884", u"--line", u"L"}, u"::1", 1884, u"L"},
        AcceptedCase{{u"--mqtt", u"[fe80::2]", u"--line", u"L"}, u"fe80::2", 1883, u"L"},
        // a value may look like a switch
        AcceptedCase{{u"--mqtt", u"b", u"--line", u"-debug"}, u"b", 1883, u"-debug"}));

TEST(MqttArguments, NeitherSwitchIsNotAsked) {
    EXPECT_TRUE(std::holds_alternative<MqttNotAsked>(parseMqttArguments({})));
    EXPECT_TRUE(std::holds_alternative<MqttNotAsked>(
        parseMqttArguments(argumentList({u"-debug", u"--audit-dir", u"/tmp", u"--mqttx"}))));
}

struct RefusedCase {
    std::vector<const char16_t*> arguments;
    const char16_t* says; // part of the message
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << argumentList(c.arguments).join(u' ').toStdString();
}

class MqttArgumentsRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(MqttArgumentsRefused, SayWhy) {
    const orv::MqttArguments result = parseMqttArguments(argumentList(GetParam().arguments));
    ASSERT_TRUE(std::holds_alternative<MqttArgumentError>(result));
    EXPECT_TRUE(
        std::get<MqttArgumentError>(result).message.contains(QString::fromUtf16(GetParam().says)))
        << std::get<MqttArgumentError>(result).message.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, MqttArgumentsRefused,
    testing::Values(
        RefusedCase{{u"--mqtt", u"broker"}, u"--mqtt needs --line NAME"},
        RefusedCase{{u"--line", u"L1"}, u"--line needs --mqtt HOST[:PORT]"},
        RefusedCase{{u"--line", u"L1", u"--mqtt"}, u"--mqtt needs a value"},
        RefusedCase{{u"--mqtt", u"b", u"--line"}, u"--line needs a value"},
        RefusedCase{{u"--mqtt", u"a", u"--mqtt", u"b", u"--line", u"L"}, u"more than once"},
        RefusedCase{{u"--mqtt", u"b", u"--line=L", u"--line", u"M"}, u"more than once"},
        RefusedCase{{u"--mqtt", u"b:0", u"--line", u"L"}, u"from 1 to 65535, not \"0\""},
        RefusedCase{{u"--mqtt", u"b:65536", u"--line", u"L"}, u"from 1 to 65535"},
        RefusedCase{{u"--mqtt", u"b:", u"--line", u"L"}, u"from 1 to 65535"},
        RefusedCase{{u"--mqtt", u"b:+1", u"--line", u"L"}, u"from 1 to 65535"},
        RefusedCase{{u"--mqtt", u"b:1883x", u"--line", u"L"}, u"from 1 to 65535"},
        RefusedCase{{u"--mqtt", u"b:99999999999", u"--line", u"L"}, u"from 1 to 65535"},
        RefusedCase{{u"--mqtt", u"", u"--line", u"L"}, u"the host is missing"},
        RefusedCase{{u"--mqtt", u":1883", u"--line", u"L"}, u"the host is missing"},
        RefusedCase{{u"--mqtt", u"broker plant", u"--line", u"L"}, u"is not a host name"},
        RefusedCase{{u"--mqtt", u"::1", u"--line", u"L"}, u"goes in brackets"},
        RefusedCase{{u"--mqtt", u"[::1", u"--line", u"L"}, u"closing \"]\""},
        RefusedCase{{u"--mqtt", u"[broker]:1883", u"--line", u"L"}, u"not an IPv6 address"},
        RefusedCase{{u"--mqtt", u"[::1]1883", u"--line", u"L"}, u"after the address"},
        RefusedCase{{u"--mqtt", u"[::1]:", u"--line", u"L"}, u"from 1 to 65535"},
        RefusedCase{{u"--mqtt", u"b", u"--line", u""}, u"must not be empty"},
        RefusedCase{{u"--mqtt", u"b", u"--line="}, u"must not be empty"},
        RefusedCase{{u"--mqtt", u"b", u"--line", u"L+1"}, u"must not hold"},
        RefusedCase{{u"--mqtt", u"b", u"--line", u"#"}, u"must not hold"},
        RefusedCase{{u"--mqtt", u"b", u"--line", u"hall/L1"}, u"must not hold"},
        RefusedCase{{u"--mqtt", u"b", u"--line", u"L\t1"}, u"a topic may not hold"}));

TEST(MqttTopics, OneLevelPerLine) {
    EXPECT_EQ(orv::statusTopic(QStringLiteral("L1")), "orvanta/L1/status");
    EXPECT_EQ(orv::stateTopic(QStringLiteral("Linie \u00e4")), "orvanta/Linie \xc3\xa4/state");
}

} // namespace
