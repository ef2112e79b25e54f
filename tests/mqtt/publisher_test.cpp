/*
 * Runs MqttPublisher against a real broker process, started per test in its own folder, and
 * against test subscribers that record what arrives. The tests check that status messages carry
 * sequence numbers from 1 with no gaps and payloads equal to statusJson for the same reading, time
 * and number. They also check that the line state is retained on its topic, that nothing is lost
 * across a broker restart or a cut connection, and that a full queue drops its oldest messages and
 * reports the count through statusDropped. Publishing and shutdown must stay short when no broker
 * answers. readingAt and handledAt rebuild the i-th reply from i alone, so expected payloads can
 * be recomputed by sequence number.
 */
#include "mqtt/publisher.h"
#include "mqtt/statusjson.h"
#include "mqtt_support.h"
#include "tests/support/scratch.h"

#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <numeric>

using namespace std::chrono_literals;
using orv::LineState;
using orv::MqttOptions;
using orv::MqttPublisher;
using orv::StatusReading;
using orv::test::Broker;
using orv::test::distinctSeqs;
using orv::test::payloadOf;
using orv::test::Received;
using orv::test::Subscriber;
using Clock = std::chrono::steady_clock;

namespace {

// The reply handled i-th in a run: every field, with values that differ from
// reply to reply and are not exact in binary.
StatusReading readingAt(int i) {
    StatusReading reading;
    reading.elapsedMs = i * 1000;
    reading.remainingMs = 3600000 - i * 1000;
    reading.lengthMm = 10.1 * i;
    reading.currentMm = 1.75 + i / 1000.0;
    reading.averageMm = 1.75;
    reading.minimumMm = 1.7 - i / 10000.0;
    reading.maximumMm = 1.8 + i / 10000.0;
    reading.extruderRpm = 35.3;
    reading.pullerMmS = 12.7;
    // A numeric text, so the winder field appears in the payload rather than being left out.
    reading.winderText = QString::number(100 + i);
    reading.temperatureText = QStringLiteral("215.5/220");
    return reading;
}

QDateTime handledAt(int i) {
    // A fixed UTC instant advanced 250 ms per reply, so i = 4 lies exactly one second after i = 0
    // and every reply's time differs at millisecond precision.
    return QDateTime(QDate(2026, 12, 13), QTime(3, 4, 5), Qt::UTC).addMSecs(250LL * i);
}

std::vector<std::uint64_t> seqRange(std::uint64_t first, std::uint64_t last) {
    // Inclusive at both ends: seqRange(1, 3) gives {1, 2, 3}. The caller must pass first <= last,
    // or the size computation wraps around.
    std::vector<std::uint64_t> seqs(last - first + 1);
    std::iota(seqs.begin(), seqs.end(), first);
    return seqs;
}

// The state messages in arrival order.
std::vector<std::string> statesOf(const std::vector<Received>& messages) {
    std::vector<std::string> states;
    for (const Received& message : messages) {
        // Status messages share the subscriber's list and are skipped here.
        if (message.topic.ends_with("/state")) {
            states.push_back(message.payload);
        }
    }
    return states;
}

bool lastStateIs(const std::vector<Received>& messages, const std::string& state) {
    const std::vector<std::string> states = statesOf(messages);
    // False when no state message has arrived yet, so waitFor keeps waiting.
    return !states.empty() && states.back() == state;
}

// What a subscriber that comes now finds retained on the state topic.
Received retainedState(int port, const QString& line) {
    // A new client that subscribes only to the state topic receives the retained message first, if
    // there is one. Each line gets its own client id, and the client waits with a waitFor limit of
    // 10000 for any message.
    Subscriber late(port, "late-" + line.toStdString(), true, {orv::stateTopic(line)});
    late.waitFor([](const std::vector<Received>& m) { return !m.empty(); }, 10000);
    const std::vector<Received> received = late.received();
    // When nothing came, an empty Received is returned, and the callers' payload and retained
    // checks fail on it.
    return received.empty() ? Received{} : received.front();
}

MqttOptions optionsFor(int port, const char* line) {
    return MqttOptions{QStringLiteral("127.0.0.1"), static_cast<std::uint16_t>(port),
                       QString::fromLatin1(line)};
}

class PublisherWithBroker : public testing::Test {
protected:
    void SetUp() override {
        orv::test::ensureApp();
        // Fails early with the install hint when the broker binary is absent, instead of a less
        // clear failure in start().
        ASSERT_TRUE(QFile::exists(QStringLiteral("/usr/sbin/mosquitto")))
            << "Debian's broker is missing: bash scripts/install-deps.sh";
        ASSERT_TRUE(broker_.start()) << broker_.log();
    }
    // Built before SetUp runs. Each test gets a fresh folder, so no broker state from an earlier
    // test is present.
    Broker broker_{orv::test::freshFolder()};
};

TEST_F(PublisherWithBroker, EveryStatusArrivesInOrderAndTheStateIsRetained) {
    const QString line = QStringLiteral("L-a");
    // Subscribed before the publisher exists and confirmed by waitSubscribed, so even the first
    // state message is recorded.
    Subscriber watcher(broker_.port(), "watch-a", true,
                       {orv::statusTopic(line), orv::stateTopic(line)});
    ASSERT_TRUE(watcher.waitSubscribed());
    constexpr int kCount = 50;
    {
        // Scoped to this block so the publisher is destroyed before the final checks expect
        // "offline".
        MqttPublisher publisher(optionsFor(broker_.port(), "L-a"));
        publisher.setState(LineState::Logging);
        for (int i = 1; i <= kCount; ++i) {
            publisher.publishStatus(readingAt(i), handledAt(i));
        }
        ASSERT_TRUE(watcher.waitFor(
            [](const std::vector<Received>& m) { return distinctSeqs(m).size() >= kCount; }));
        const std::vector<Received> received = watcher.received();
        EXPECT_EQ(distinctSeqs(received), seqRange(1, kCount));
        for (int i = 1; i <= kCount; ++i) {
            EXPECT_EQ(payloadOf(received, i), orv::statusJson(readingAt(i), handledAt(i), i));
        }
        ASSERT_TRUE(watcher.waitFor(
            [](const std::vector<Received>& m) { return lastStateIs(m, "logging"); }));
        // A second, late subscriber proves the broker keeps "logging" as a retained message, not
        // only that the watcher saw it pass.
        const Received retained = retainedState(broker_.port(), line);
        EXPECT_EQ(retained.payload, "logging");
        EXPECT_TRUE(retained.retained);

        const Clock::time_point started = Clock::now();
        publisher.shutdown();
        // shutdown must return within a second even with the broker connected.
        EXPECT_LT(Clock::now() - started, 1s);
    }
    // After shutdown and destruction, both the last state seen and the retained state must be
    // "offline".
    EXPECT_TRUE(
        watcher.waitFor([](const std::vector<Received>& m) { return lastStateIs(m, "offline"); }));
    const Received retained = retainedState(broker_.port(), line);
    EXPECT_EQ(retained.payload, "offline");
    EXPECT_TRUE(retained.retained);
}

TEST_F(PublisherWithBroker, BrokerStoppedMidRunAndRestartedLosesNothing) {
    const QString line = QStringLiteral("L-b");
    // Passes false where the watchers pass true, and it never subscribes again after the restart,
    // so all 40 messages must reach it through this one subscription.
    Subscriber keeper(broker_.port(), "keeper-b", false, {orv::statusTopic(line)});
    ASSERT_TRUE(keeper.waitSubscribed());
    MqttPublisher publisher(optionsFor(broker_.port(), "L-b"));
    publisher.setState(LineState::Logging);
    for (int i = 1; i <= 20; ++i) {
        publisher.publishStatus(readingAt(i), handledAt(i));
    }
    // Stopped while the run's messages are on their way.
    ASSERT_TRUE(
        keeper.waitFor([](const std::vector<Received>& m) { return !distinctSeqs(m).empty(); }));
    broker_.stop();
    // These 20 are published while no broker is running, so the publisher has to keep them until
    // it reconnects.
    for (int i = 21; i <= 40; ++i) {
        publisher.publishStatus(readingAt(i), handledAt(i));
    }
    ASSERT_TRUE(broker_.start()) << broker_.log();

    EXPECT_TRUE(keeper.waitFor(
        [](const std::vector<Received>& m) { return distinctSeqs(m).size() >= 40; }, 30000));
    const std::vector<Received> received = keeper.received();
    EXPECT_EQ(distinctSeqs(received), seqRange(1, 40));
    for (int i = 1; i <= 40; ++i) {
        EXPECT_EQ(payloadOf(received, i), orv::statusJson(readingAt(i), handledAt(i), i));
    }
    // The retained state must survive the broker stop and start.
    EXPECT_EQ(retainedState(broker_.port(), line).payload, "logging");
}

// The connection cut without a word while messages wait for the broker's
// acknowledgement: the broker sets the last will "offline"; once the client is
// back it sends the unacknowledged messages again and restores the state.
TEST_F(PublisherWithBroker, ACutConnectionSetsOfflineUntilTheClientIsBack) {
    const QString line = QStringLiteral("L-e");
    // The publisher connects through the relay while the watcher connects straight to the broker,
    // so the watcher still sees what the broker publishes when the relay's connection breaks.
    orv::test::Relay relay(broker_.port());
    Subscriber watcher(broker_.port(), "watch-e", true,
                       {orv::statusTopic(line), orv::stateTopic(line)});
    ASSERT_TRUE(watcher.waitSubscribed());
    MqttPublisher publisher(optionsFor(relay.port(), "L-e"));
    publisher.setState(LineState::Logging);
    for (int i = 1; i <= 10; ++i) {
        publisher.publishStatus(readingAt(i), handledAt(i));
    }
    ASSERT_TRUE(watcher.waitFor([](const std::vector<Received>& m) {
        return lastStateIs(m, "logging") && distinctSeqs(m).size() == 10;
    }));

    // From here, what the publisher sends stays in the relay instead of reaching the broker.
    relay.hold();
    for (int i = 11; i <= 20; ++i) {
        publisher.publishStatus(readingAt(i), handledAt(i));
    }
    // Sent into the held connection, unacknowledged: one topic each.
    const std::string topic = orv::statusTopic(line);
    // Counts how often the status topic appears in the bytes held from the client. Each search
    // starts after the previous match, so overlapping finds are impossible, and ten finds mean
    // replies 11 to 20 were all sent but none acknowledged.
    ASSERT_TRUE(orv::test::waitUntil([&] {
        const std::string waiting = relay.waitingFromClients();
        int publishes = 0;
        for (auto at = waiting.find(topic); at != std::string::npos;
             at = waiting.find(topic, at + topic.size())) {
            ++publishes;
        }
        return publishes >= 10;
    }));
    // Drops the connection without a disconnect packet, so the broker publishes the publisher's
    // last will.
    relay.cut();

    EXPECT_TRUE(watcher.waitFor([](const std::vector<Received>& m) {
        const std::vector<std::string> states = statesOf(m);
        // Waits until "offline" has been seen, "logging" is back as the latest state, and all 20
        // sequence numbers have arrived.
        return std::find(states.begin(), states.end(), "offline") != states.end() &&
               states.back() == "logging" && distinctSeqs(m).size() >= 20;
    }));
    const std::vector<Received> received = watcher.received();
    // "idle" comes first when the client connected before setState.
    std::vector<std::string> states = statesOf(received);
    states.erase(states.begin(), std::find(states.begin(), states.end(), "logging"));
    EXPECT_EQ(states, (std::vector<std::string>{"logging", "offline", "logging"}));
    // Replies 11 to 20, unacknowledged when the cut came, must arrive after the reconnect with no
    // gap.
    EXPECT_EQ(distinctSeqs(received), seqRange(1, 20));
}

TEST_F(PublisherWithBroker, FullQueueDropsTheOldestAndReportsTheCount) {
    const QString line = QStringLiteral("L-d");
    {
        // A persistent subscription that waits in the broker for what comes.
        Subscriber keeper(broker_.port(), "keeper-d", false, {orv::statusTopic(line)});
        ASSERT_TRUE(keeper.waitSubscribed());
    }
    // Stopped before the publisher exists, so no message can leave the queue and it fills up.
    broker_.stop();

    constexpr auto kInterval = 300ms;
    // Queue limit as the default, with a 300 ms interval that the second drop report must respect.
    MqttPublisher publisher(optionsFor(broker_.port(), "L-d"),
                            orv::PublisherLimits{orv::kStatusQueueLimit, kInterval});
    std::vector<std::pair<qint64, Clock::time_point>> reports;
    // Records each reported count together with the time it arrived, so the gap between reports
    // can be checked.
    QObject::connect(&publisher, &MqttPublisher::statusDropped,
                     [&](qint64 count) { reports.emplace_back(count, Clock::now()); });
    // Five more than the queue holds, so the five oldest, sequence numbers 1 to 5, are dropped.
    constexpr int kFirst = static_cast<int>(orv::kStatusQueueLimit) + 5;
    for (int i = 1; i <= kFirst; ++i) {
        publisher.publishStatus(readingAt(i), handledAt(i));
    }
    EXPECT_TRUE(reports.empty()); // reported from the event loop, not from inside the call
    ASSERT_TRUE(orv::test::pumpUntil([&] { return !reports.empty(); }));
    EXPECT_EQ(reports[0].first, 5);
    // Three more drops (6 to 8) go into a second report, which comes no sooner than one interval
    // after the first.
    for (int i = kFirst + 1; i <= kFirst + 3; ++i) {
        publisher.publishStatus(readingAt(i), handledAt(i));
    }
    ASSERT_TRUE(orv::test::pumpUntil([&] { return reports.size() == 2; }));
    EXPECT_EQ(reports[1].first, 3);
    // Time measured here, after each report was made: a little slack.
    EXPECT_GE(reports[1].second - reports[0].second, kInterval - 10ms);

    // What is left is the newest 10,000.
    ASSERT_TRUE(broker_.start()) << broker_.log();
    Subscriber keeper(broker_.port(), "keeper-d", false, {orv::statusTopic(line)});
    EXPECT_TRUE(keeper.waitFor(
        [](const std::vector<Received>& m) {
            // Counted first: reading every message again at each arrival would take
            // minutes under ThreadSanitizer.
            return m.size() >= orv::kStatusQueueLimit &&
                   distinctSeqs(m).size() >= orv::kStatusQueueLimit;
        },
        120000));
    // With 1 to 8 dropped, the queue keeps 9 to kStatusQueueLimit + 8: exactly kStatusQueueLimit
    // messages.
    EXPECT_EQ(distinctSeqs(keeper.received()), seqRange(9, kFirst + 3));
}

// A broker that takes the connection and never answers, a port nothing
// listens on, an address nothing answers from: the caller never waits.
enum class Silence { Listener, ClosedPort, NoRoute };

class NoAnsweringBroker : public testing::TestWithParam<Silence> {};

TEST_P(NoAnsweringBroker, PublishingCostsNothingAndShutdownStaysShort) {
    // Always created; in the ClosedPort and NoRoute cases its port or host is replaced below.
    orv::test::SilentListener listener;
    MqttOptions options = optionsFor(listener.port(), "L-c");
    if (GetParam() == Silence::ClosedPort) {
        // A port where nothing listens.
        options.port = static_cast<std::uint16_t>(orv::test::freePort());
    } else if (GetParam() == Silence::NoRoute) {
        options.host = QStringLiteral("192.0.2.1"); // an address kept for documentation
    }
    MqttPublisher publisher(options);
    // The first attempt is under way.
    ASSERT_TRUE(orv::test::waitUntil([&] { return publisher.connectionAttempts() >= 1; }));

    const Clock::time_point started = Clock::now();
    publisher.setState(LineState::Logging);
    for (int i = 1; i <= 1000; ++i) {
        publisher.publishStatus(readingAt(i), handledAt(i));
    }
    // setState and 1000 publishes together must take under a second, even though none of them can
    // be delivered.
    EXPECT_LT(Clock::now() - started, 1s);

    const Clock::time_point closing = Clock::now();
    publisher.shutdown();
    EXPECT_LT(Clock::now() - closing, 1s);
}

INSTANTIATE_TEST_SUITE_P(Brokers, NoAnsweringBroker,
                         testing::Values(Silence::Listener, Silence::ClosedPort, Silence::NoRoute),
                         [](const testing::TestParamInfo<Silence>& param) {
                             // Gives each instance a readable name. The return of "" after the
                             // switch is reached only for a value outside the enum.
                             switch (param.param) {
                             case Silence::Listener:
                                 return "SilentListener";
                             case Silence::ClosedPort:
                                 return "ClosedPort";
                             case Silence::NoRoute:
                                 return "NoRoute";
                             }
                             return "";
                         });

} // namespace
