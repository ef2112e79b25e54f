#include "mqtt/options.h"

#include "mqtt/ipv6.h"

#include <mosquitto.h>

#include <algorithm>
#include <optional>

namespace orv {
namespace {

const QString kMqtt = QStringLiteral("--mqtt");
const QString kLine = QStringLiteral("--line");

// One switch's value as found in the arguments.
struct Found {
    std::optional<QString> value;
    QString error;
};

// Looks for `name` as "NAME VALUE" or "NAME=VALUE".
Found findSwitch(const QStringList& arguments, const QString& name) {
    Found found;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        std::optional<QString> value;
        if (argument == name) {
            if (i + 1 == arguments.size()) {
                found.error = QStringLiteral("%1 needs a value").arg(name);
                return found;
            }
            value = arguments[++i];
        } else if (argument.startsWith(name + u'=')) {
            value = argument.sliced(name.size() + 1);
        } else {
            continue;
        }
        if (found.value) {
            found.error = QStringLiteral("%1 is given more than once").arg(name);
            return found;
        }
        found.value = value;
    }
    return found;
}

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

// Fills host and port from "HOST[:PORT]"; an error text, or empty.
QString readAddress(const QString& address, MqttOptions& options) {
    const QString usage = QStringLiteral("--mqtt HOST[:PORT]");
    QString host;
    QStringView rest;
    if (address.startsWith(u'[')) {
        const qsizetype close = address.indexOf(u']');
        if (close < 0) {
            return QStringLiteral("%1: \"%2\" lacks the closing \"]\"").arg(usage, address);
        }
        host = address.sliced(1, close - 1);
        if (!isIpv6Address(host)) {
            return QStringLiteral("%1: \"%2\" is not an IPv6 address").arg(usage, host);
        }
        rest = QStringView(address).sliced(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(u':')) {
            return QStringLiteral("%1: unexpected \"%2\" after the address")
                .arg(usage, rest.toString());
        }
    } else {
        const qsizetype colon = address.indexOf(u':');
        if (colon >= 0 && address.indexOf(u':', colon + 1) >= 0) {
            return QStringLiteral("%1: an IPv6 address goes in brackets, as in [::1]:1883")
                .arg(usage);
        }
        host = colon < 0 ? address : address.first(colon);
        rest = colon < 0 ? QStringView() : QStringView(address).sliced(colon);
        if (host.isEmpty()) {
            return QStringLiteral("%1: the host is missing").arg(usage);
        }
        if (host.contains(u'[') || host.contains(u']') ||
            std::any_of(host.cbegin(), host.cend(), [](QChar c) { return c.unicode() <= 32; })) {
            return QStringLiteral("%1: \"%2\" is not a host name").arg(usage, host);
        }
    }
    options.host = host;
    if (!rest.isEmpty()) {
        const std::optional<std::uint16_t> port = portNumber(rest.sliced(1));
        if (!port) {
            return QStringLiteral("%1: the port must be a number from 1 to 65535, not \"%2\"")
                .arg(usage, rest.sliced(1).toString());
        }
        options.port = *port;
    }
    return {};
}

QString lineNameError(const QString& name) {
    if (name.isEmpty()) {
        return QStringLiteral("--line NAME: the name must not be empty");
    }
    if (name.contains(u'+') || name.contains(u'#') || name.contains(u'/')) {
        return QStringLiteral("--line NAME: the name must not hold \"+\", \"#\" or \"/\": \"%1\"")
            .arg(name);
    }
    // The library's own rules for a topic name.
    const std::string topic = statusTopic(name);
    if (mosquitto_validate_utf8(topic.data(), static_cast<int>(topic.size())) != MOSQ_ERR_SUCCESS ||
        mosquitto_pub_topic_check2(topic.data(), topic.size()) != MOSQ_ERR_SUCCESS) {
        return QStringLiteral("--line NAME: the name holds characters a topic may not hold");
    }
    return {};
}

} // namespace

std::string statusTopic(const QString& line) {
    return "orvanta/" + line.toStdString() + "/status";
}

std::string stateTopic(const QString& line) {
    return "orvanta/" + line.toStdString() + "/state";
}

MqttArguments parseMqttArguments(const QStringList& arguments) {
    const Found mqtt = findSwitch(arguments, kMqtt);
    if (!mqtt.error.isEmpty()) {
        return MqttArgumentError{mqtt.error};
    }
    const Found line = findSwitch(arguments, kLine);
    if (!line.error.isEmpty()) {
        return MqttArgumentError{line.error};
    }
    if (!mqtt.value && !line.value) {
        return MqttNotAsked{};
    }
    if (!line.value) {
        return MqttArgumentError{QStringLiteral("--mqtt needs --line NAME as well")};
    }
    if (!mqtt.value) {
        return MqttArgumentError{QStringLiteral("--line needs --mqtt HOST[:PORT] as well")};
    }
    MqttOptions options;
    if (QString error = readAddress(*mqtt.value, options); !error.isEmpty()) {
        return MqttArgumentError{error};
    }
    if (QString error = lineNameError(*line.value); !error.isEmpty()) {
        return MqttArgumentError{error};
    }
    options.line = *line.value;
    return options;
}

} // namespace orv
