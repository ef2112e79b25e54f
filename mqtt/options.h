#pragma once
// What the command line's "--mqtt HOST[:PORT] --line NAME" may hold. HOST is a
// name, an IPv4 address or an IPv6 address in brackets ("[::1]:1884"); PORT is 1
// to 65535, 1883 when left out. NAME is not empty and holds none of "+", "#" and
// "/" (it becomes one level of the topics), nor anything else a topic may not
// hold (control characters, more than 64 KiB). The command line itself (each
// switch given once, both or neither) is the program's to read.

#include <QString>
#include <cstdint>
#include <string>

namespace orv {

inline constexpr std::uint16_t kDefaultMqttPort = 1883;

struct MqttOptions {
    QString host; // without brackets
    std::uint16_t port = kDefaultMqttPort;
    QString line;

    friend bool operator==(const MqttOptions&, const MqttOptions&) = default;
};

// The topics of the line `line`: "orvanta/NAME/status" and "orvanta/NAME/state".
[[nodiscard]] std::string statusTopic(const QString& line);
[[nodiscard]] std::string stateTopic(const QString& line);

// Reads "HOST[:PORT]" into the host and port of `options`. Throws
// ArgumentError saying why when `address` is none.
void readBrokerAddress(const QString& address, MqttOptions& options);
// Throws ArgumentError saying why when `name` cannot name a line.
void checkLineName(const QString& name);

} // namespace orv
