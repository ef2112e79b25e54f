// What "--mqtt HOST[:PORT]" and "--line NAME" may hold.

#include "mqtt/options.h"

#include "base/errors.h"

#include <gtest/gtest.h>

#include <vector>

namespace orv {
namespace {

// Each case pairs an address text with the host and port it must split into. Without a port the
// port is 1883, and leading zeros still read as decimal ("b:01883" gives 1883). A bracketed IPv6
// host comes back without its brackets, with or without a port.
TEST(BrokerAddress, ReadsAHostAndAPort) {
    struct Case {
        const char16_t* address;
        const char16_t* host;
        std::uint16_t port;
    };
    for (const Case& c : std::vector<Case>{{u"broker", u"broker", 1883},
                                           {u"broker.plant:1884", u"broker.plant", 1884},
                                           {u"10.0.0.5:65535", u"10.0.0.5", 65535},
                                           {u"b:1", u"b", 1},
                                           {u"b:01883", u"b", 1883},
                                           {u"[::1]:1884", u"::1", 1884},
                                           {u"[fe80::2]", u"fe80::2", 1883}}) {
        const QString address = QString::fromUtf16(c.address);
        // Names the failing address in gtest's output, since every case runs inside one test.
        SCOPED_TRACE(address.toStdString());
        MqttOptions options;
        // ASSERT_NO_THROW leaves the whole test at the first rejected address, so the checks below
        // never read an options object the call did not fill.
        ASSERT_NO_THROW(readBrokerAddress(address, options));
        EXPECT_EQ(options.host, QString::fromUtf16(c.host));
        EXPECT_EQ(options.port, c.port);
    }
}

// Only the first case gives a whole sentence. The others give a part that every message of that
// kind shares, so the port cases cover zero, 65536, empty, a plus sign, trailing letters and a
// number too long for any integer.
TEST(BrokerAddress, AWrongOneSaysWhy) {
    struct Case {
        const char16_t* address;
        const char16_t* says; // part of the message
    };
    for (const Case& c :
         std::vector<Case>{{u"b:0", u"the port must be a number from 1 to 65535, not \"0\""},
                           {u"b:65536", u"from 1 to 65535"},
                           {u"b:", u"from 1 to 65535"},
                           {u"b:+1", u"from 1 to 65535"},
                           {u"b:1883x", u"from 1 to 65535"},
                           {u"b:99999999999", u"from 1 to 65535"},
                           {u"", u"the host is missing"},
                           {u":1883", u"the host is missing"},
                           {u"broker plant", u"is not a host name"},
                           {u"::1", u"goes in brackets"},
                           {u"[::1", u"closing \"]\""},
                           {u"[broker]:1883", u"not an IPv6 address"},
                           {u"[::1]1883", u"after the address"},
                           {u"[::1]:", u"from 1 to 65535"}}) {
        const QString address = QString::fromUtf16(c.address);
        SCOPED_TRACE(address.toStdString());
        MqttOptions options;
        try {
            readBrokerAddress(address, options);
            // Reached only when the call returns normally. An exception of any type other than
            // ArgumentError is not caught here, and gtest reports it as a failure.
            ADD_FAILURE() << "accepted";
        } catch (const ArgumentError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf16(c.says))) << e.what();
        }
    }
}

TEST(LineName, NamesOneLevelOfTheTopicsOrSaysWhyNot) {
    // Spaces, non-ASCII letters and a leading dash are all allowed in a line name.
    for (const char16_t* name : {u"L1", u"Extruder 3", u"Linie \u00e4", u"-debug"}) {
        EXPECT_NO_THROW(checkLineName(QString::fromUtf16(name)));
    }
    struct Case {
        const char16_t* name;
        const char16_t* says;
    };
    for (const Case& c : std::vector<Case>{{u"", u"must not be empty"},
                                           {u"L+1", u"must not hold"},
                                           {u"#", u"must not hold"},
                                           {u"hall/L1", u"must not hold"},
                                           {u"L\t1", u"a topic may not hold"}}) {
        SCOPED_TRACE(QString::fromUtf16(c.name).toStdString());
        try {
            checkLineName(QString::fromUtf16(c.name));
            ADD_FAILURE() << "accepted";
        } catch (const ArgumentError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf16(c.says))) << e.what();
        }
    }
}

TEST(MqttTopics, OneLevelPerLine) {
    EXPECT_EQ(statusTopic(QStringLiteral("L1")), "orvanta/L1/status");
    // The topic comes back as a std::string in UTF-8, so the a-umlaut is compared as its two UTF-8
    // bytes. Each line name fills exactly one level between "orvanta/" and "/status" or "/state".
    EXPECT_EQ(stateTopic(QStringLiteral("Linie \u00e4")), "orvanta/Linie \xc3\xa4/state");
}

} // namespace
} // namespace orv
