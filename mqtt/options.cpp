/*
 * Parses and checks the broker address and line name given on the command line, and builds the two
 * topic names from a line name. readBrokerAddress splits HOST[:PORT] into a bracketed IPv6 host or
 * a plain host, then reads any port with portNumber. checkLineName refuses names that would break
 * a topic level and then lets the MQTT library judge the whole status topic. Every refusal throws
 * ArgumentError with its reason, and options.port stays as it was when no port is given.
 */
#include "mqtt/options.h"

#include "base/errors.h"

#include <arpa/inet.h>
#include <mosquitto.h>

#include <algorithm>
#include <optional>

namespace orv {
namespace {

bool isIpv6Address(const QString& text) {
    in6_addr address{};
    return inet_pton(AF_INET6, text.toUtf8().constData(), &address) == 1;
}

// Accepts only ASCII digits, with no sign or blanks, and gives up as soon as the value passes
// 65535, so a long run of digits cannot overflow int; empty text and 0 are refused. For example,
// "1883" gives 1883, "0080" gives 80, and "65536" fails at its last digit.
std::optional<std::uint16_t> portNumber(QStringView text) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    int port = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        port = port * 10 + (c.unicode() - u'0');
        if (port > 65535) {
            return std::nullopt;
        }
    }
    if (port < 1) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(port);
}

// Being noreturn lets callers go on after a refusal without an else branch.
[[noreturn]] void refuse(const QString& why) {
    throw ArgumentError(why);
}

} // namespace

void readBrokerAddress(const QString& address, MqttOptions& options) {
    QString host;
    QStringView rest;
    if (address.startsWith(u'[')) {
        // The first "]" ends the host, so "[::1]]" leaves the rest "]", which the check below
        // refuses.
        const qsizetype close = address.indexOf(u']');
        if (close < 0) {
            refuse(QStringLiteral("\"%1\" lacks the closing \"]\"").arg(address));
        }
        // Takes what lies between the brackets: "[::1]:1884" gives close 4, host "::1" and rest
        // ":1884".
        host = address.sliced(1, close - 1);
        if (!isIpv6Address(host)) {
            refuse(QStringLiteral("\"%1\" is not an IPv6 address").arg(host));
        }
        rest = QStringView(address).sliced(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(u':')) {
            refuse(QStringLiteral("unexpected \"%1\" after the address").arg(rest.toString()));
        }
    } else {
        const qsizetype colon = address.indexOf(u':');
        // Two or more colons outside brackets can only be an unbracketed IPv6 address; a single
        // colon separates the port.
        if (colon >= 0 && address.indexOf(u':', colon + 1) >= 0) {
            refuse(QStringLiteral("an IPv6 address goes in brackets, as in [::1]:1883"));
        }
        // The rest keeps its colon, so "host:" leaves the rest ":" and then fails as an empty
        // port.
        host = colon < 0 ? address : address.first(colon);
        rest = colon < 0 ? QStringView() : QStringView(address).sliced(colon);
        if (host.isEmpty()) {
            refuse(QStringLiteral("the host is missing"));
        }
        // Refuses brackets and any space or control character (code 32 or less); every other
        // character is accepted here as part of a host name.
        if (host.contains(u'[') || host.contains(u']') ||
            std::any_of(host.cbegin(), host.cend(), [](QChar c) { return c.unicode() <= 32; })) {
            refuse(QStringLiteral("\"%1\" is not a host name").arg(host));
        }
    }
    options.host = host;
    if (!rest.isEmpty()) {
        // In both branches the rest begins with ":", so sliced(1) is exactly the port text.
        const std::optional<std::uint16_t> port = portNumber(rest.sliced(1));
        if (!port) {
            refuse(QStringLiteral("the port must be a number from 1 to 65535, not \"%1\"")
                       .arg(rest.sliced(1).toString()));
        }
        options.port = *port;
    }
}

void checkLineName(const QString& name) {
    if (name.isEmpty()) {
        refuse(QStringLiteral("the name must not be empty"));
    }
    // "/" would add a topic level, and "+" and "#" are MQTT wildcards, which a published topic may
    // not hold.
    if (name.contains(u'+') || name.contains(u'#') || name.contains(u'/')) {
        refuse(QStringLiteral("the name must not hold \"+\", \"#\" or \"/\": \"%1\"").arg(name));
    }
    // The library's own rules for a topic name.
    const std::string topic = statusTopic(name);
    // The whole status topic is checked, so the prefix and suffix count toward the library's
    // length and UTF-8 rules; it is one character longer than the state topic and otherwise holds
    // the same characters.
    if (mosquitto_validate_utf8(topic.data(), static_cast<int>(topic.size())) != MOSQ_ERR_SUCCESS ||
        mosquitto_pub_topic_check2(topic.data(), topic.size()) != MOSQ_ERR_SUCCESS) {
        refuse(QStringLiteral("the name holds characters a topic may not hold"));
    }
}

// toStdString gives UTF-8, so the line "A" gives "orvanta/A/status".
std::string statusTopic(const QString& line) {
    return "orvanta/" + line.toStdString() + "/status";
}

std::string stateTopic(const QString& line) {
    return "orvanta/" + line.toStdString() + "/state";
}

} // namespace orv
