#pragma once
// Publishes a line's status replies and state to an MQTT broker.
//
// Topics, for the line NAME:
//   orvanta/NAME/status  one JSON object per status reply (statusjson.h), QoS 1
//   orvanta/NAME/state   the line's state as text, retained, QoS 1; the
//                        connection's last will sets it to "offline"
//
// The publisher owns one client of the system's MQTT library and runs the
// library's network loop on a thread of its own. The owner's thread (the UI
// thread) only puts messages into a queue under a mutex and never waits for the
// network: a broker that is down, slow or unreachable costs publishStatus and
// setState nothing. Messages leave the queue when the broker has acknowledged
// them; those sent but not acknowledged when a connection ends go again on the
// next connection, so a subscriber may see a message twice and drops repeats by
// "seq". While no broker takes them, up to kStatusQueueLimit status messages
// wait; a newer one then pushes out the oldest. The client connects again on
// its own, after 0.25 s and then up to 4 s between attempts, for as long as the
// publisher lives, and publishes the current state on every connection.
//
// All member functions are called on the thread the publisher belongs to.
// The library's client sets SIGPIPE to be ignored for the whole process.

#include "mqtt/options.h"
#include "telemetry/statusreading.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace orv {

enum class LineState { Idle, Connected, Logging, LinkLost, Offline };

// "idle", "connected", "logging", "link-lost", "offline".
[[nodiscard]] const char* lineStateText(LineState state) noexcept;

inline constexpr std::size_t kStatusQueueLimit = 10000;
inline constexpr std::chrono::milliseconds kDropReportInterval{60000};
// The longest a shutdown delays its caller.
inline constexpr std::chrono::milliseconds kShutdownWait{200};

struct PublisherLimits {
    std::size_t statusQueue = kStatusQueueLimit;
    std::chrono::milliseconds dropReportInterval = kDropReportInterval;
};

class PublisherChannel; // what the owner's thread and the network thread share

class MqttPublisher final : public QObject {
    Q_OBJECT

public:
    // Starts the network thread; the first connection attempt follows at once.
    // The state is "idle" until setState changes it.
    explicit MqttPublisher(const MqttOptions& options, QObject* parent = nullptr);
    MqttPublisher(const MqttOptions& options, const PublisherLimits& limits,
                  QObject* parent = nullptr);
    // Shuts down (see shutdown).
    ~MqttPublisher() override;

    MqttPublisher(const MqttPublisher&) = delete;
    MqttPublisher& operator=(const MqttPublisher&) = delete;

    // Queues one status message for `reading`, numbered 1, 2, ... in the order
    // of the calls; `handled` is the moment the reply was handled.
    void publishStatus(const StatusReading& reading, const QDateTime& handled);

    // The retained state; setting the state it already has changes nothing.
    void setState(LineState state);

    // Publishes "offline" when connected and ends the network thread, returning
    // within kShutdownWait whatever the broker does: when the thread has not
    // ended by then it is left to end on its own. Messages still queued are
    // given up. Later calls of publishStatus and setState do nothing; a second
    // shutdown does nothing.
    void shutdown();

    // How many times the network thread has begun a connection to the broker.
    [[nodiscard]] std::uint64_t connectionAttempts() const;

signals:
    // `count` status messages were pushed out of the full queue since the last
    // report. Emitted on the publisher's thread from its own timer (never from
    // inside publishStatus): the first time at once, then at most once per
    // dropReportInterval, with every message dropped meanwhile counted.
    void statusDropped(qint64 count);

private:
    void noteDropped(std::size_t count);
    void reportDropped();

    PublisherLimits limits_;
    std::shared_ptr<PublisherChannel> channel_;
    std::thread network_;
    std::uint64_t nextSeq_ = 1;
    qint64 droppedUnreported_ = 0;
    std::optional<std::chrono::steady_clock::time_point> lastReport_;
    QTimer reportTimer_;
};

} // namespace orv
