#pragma once
// The command-line switches that turn publishing on:
//   --mqtt HOST[:PORT] --line NAME
// Each switch takes its value as the next argument or after "=" ("--line=L1").
// HOST is a name, an IPv4 address or an IPv6 address in brackets ("[::1]:1884");
// PORT is 1 to 65535, 1883 when left out. NAME is not empty and holds none of
// "+", "#" and "/" (it becomes one level of the topics), nor anything else a
// topic may not hold (control characters, more than 64 KiB). Either switch without
// the other, a switch given twice or without a value is an error too. Other
// arguments are left to the rest of the program.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <variant>

namespace orv {

inline constexpr std::uint16_t kDefaultMqttPort = 1883;

struct MqttOptions {
    QString host; // without brackets
    std::uint16_t port = kDefaultMqttPort;
    QString line;

    friend bool operator==(const MqttOptions&, const MqttOptions&) = default;
};

// Neither switch was given: the program publishes nothing.
struct MqttNotAsked {
    friend bool operator==(const MqttNotAsked&, const MqttNotAsked&) = default;
};

// The message the program prints before it exits with status 2.
struct MqttArgumentError {
    QString message;

    friend bool operator==(const MqttArgumentError&, const MqttArgumentError&) = default;
};

using MqttArguments = std::variant<MqttNotAsked, MqttOptions, MqttArgumentError>;

// The topics of the line `line`: "orvanta/NAME/status" and "orvanta/NAME/state".
[[nodiscard]] std::string statusTopic(const QString& line);
[[nodiscard]] std::string stateTopic(const QString& line);

// `arguments` without the program's own name.
[[nodiscard]] MqttArguments parseMqttArguments(const QStringList& arguments);

} // namespace orv
