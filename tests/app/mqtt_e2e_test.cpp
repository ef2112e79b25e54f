// A short log against the simulated controller with its readings published to a
// real broker: every status reply arrives, in order, with its numbers, and the
// line's state follows the window.

#include "log_support.h"

#include "mqtt/publisher.h"
#include "tests/mqtt/mqtt_support.h"
#include "tests/support/pty.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace orv {
namespace {

// Four replies. The error line makes no status message, so three are expected. In the third, Fil:x
// fails to decode.
constexpr char kScript[] = "ok D:600000/900000 L:100.5 Fil:1.75 W:12 T0:215/220\r\n"
                           "error: busy\r\n"
                           "ok L:101.5 Fil:x Avg:1.74\r\n"
                           "ok L:102.5 Fil:1.5\r\n";

class MqttLog : public test::LogWindowFixture {};

TEST_F(MqttLog, EveryStatusReplyOfALogReachesTheBrokerInOrder) {
    test::Broker broker(folder);
    ASSERT_TRUE(broker.start()) << broker.log();
    // The subscriber is subscribed before the publisher exists, so the first state message cannot
    // be missed.
    test::Subscriber subscriber(broker.port(), "watcher", true,
                                {"orvanta/line-7/status", "orvanta/line-7/state"});
    ASSERT_TRUE(subscriber.waitSubscribed());
    MqttPublisher publisher(MqttOptions{QStringLiteral("127.0.0.1"),
                                        static_cast<std::uint16_t>(broker.port()),
                                        QStringLiteral("line-7")});
    window.setPublisher(&publisher);

    const QString script = folder + QStringLiteral("replies.txt");
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kScript);
    }
    // No --record here. This test checks what reached the broker, not what the simulator read.
    test::SimProcess sim(ORVANTA_SIM_EXE, {"--script", script.toStdString()});
    ASSERT_FALSE(sim.path().empty());
    connectTo(QString::fromStdString(sim.path()));
    clickStart();
    // 102.5 is the length in the last reply, so every reply has been handled once it shows.
    ASSERT_TRUE(test::pumpUntil([&] { return window.telemetry().lastLength() == 102.5; }, 15000));
    clickStart();
    ASSERT_FALSE(logging());

    // Keeps only the status messages, in the order they arrived.
    const auto statuses = [](const std::vector<test::Received>& all) {
        std::vector<QJsonObject> out;
        for (const test::Received& r : all) {
            if (r.topic == "orvanta/line-7/status") {
                out.push_back(
                    QJsonDocument::fromJson(QByteArray::fromStdString(r.payload)).object());
            }
        }
        return out;
    };
    ASSERT_TRUE(subscriber.waitFor([&](const auto& all) { return statuses(all).size() >= 3; }));
    const std::vector<QJsonObject> got = statuses(subscriber.received());
    ASSERT_EQ(got.size(), 3u);
    // The numbers run 1, 2, 3 without a gap, because the error reply takes no sequence number.
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].value(QStringLiteral("seq")).toInteger(), static_cast<qint64>(i + 1));
    }
    // From the first reply: the first number of D, and the second number of T0.
    EXPECT_EQ(got[0].value(QStringLiteral("elapsed_ms")).toInteger(), 600000);
    EXPECT_EQ(got[0].value(QStringLiteral("length_mm")).toDouble(), 100.5);
    EXPECT_EQ(got[0].value(QStringLiteral("winder_rpm")).toDouble(), 12.0);
    EXPECT_EQ(got[0].value(QStringLiteral("setpoint_c")).toDouble(), 220.0);
    // The width that failed to decode, and what followed it, are left out.
    EXPECT_EQ(got[1].value(QStringLiteral("length_mm")).toDouble(), 101.5);
    // Avg:1.74 is well formed, yet it is dropped together with the Fil:x that failed before it.
    EXPECT_FALSE(got[1].contains(QStringLiteral("current_mm")));
    EXPECT_FALSE(got[1].contains(QStringLiteral("average_mm")));
    EXPECT_EQ(got[2].value(QStringLiteral("current_mm")).toDouble(), 1.5);

    const auto states = [](const std::vector<test::Received>& all) {
        std::vector<std::string> out;
        for (const test::Received& r : all) {
            // Repeats in a row are collapsed, so only the changes of state are compared.
            if (r.topic == "orvanta/line-7/state" && (out.empty() || out.back() != r.payload)) {
                out.push_back(r.payload);
            }
        }
        return out;
    };
    // The fixture opens the port itself, not through Connect: "connected" comes at the stop.
    const std::vector<std::string> expected{"idle", "logging", "connected"};
    EXPECT_TRUE(subscriber.waitFor([&](const auto& all) { return states(all) == expected; }))
        << testing::PrintToString(states(subscriber.received()));
    // The record is untouched by the publishing.
    ASSERT_EQ(auditFiles().size(), 1);
    // Every line of the script already ends in CR LF, so the audit file matches it byte for byte.
    EXPECT_EQ(test::readFile(folder + auditFiles().front()), QByteArray(kScript));
    sim.stop();
}

// Replies that reach the window in one read: each is decoded on its own, once,
// and goes to the broker as a message of its own, in order; a field that fails
// in one reply leaves the next one whole.
TEST_F(MqttLog, RepliesThatArriveTogetherAreEachPublishedOnceInOrder) {
    test::Broker broker(folder);
    ASSERT_TRUE(broker.start()) << broker.log();
    test::Subscriber subscriber(broker.port(), "watcher", true, {"orvanta/line-7/status"});
    ASSERT_TRUE(subscriber.waitSubscribed());
    MqttPublisher publisher(MqttOptions{QStringLiteral("127.0.0.1"),
                                        static_cast<std::uint16_t>(broker.port()),
                                        QStringLiteral("line-7")});
    window.setPublisher(&publisher);

    test::Pty pty;
    connectTo(pty.path());
    clickStart();
    ASSERT_TRUE(logging());
    // One error and four replies. The last reply is cut off, and the second write below completes
    // it.
    const QByteArray together = "ok D:60000/90000 L:10.5 Fil:x Avg:1.74\r\n"
                                "error: busy\r\n"
                                "ok D:120000/30000 L:11.5 Fil:1.72 Mn:1.70 E:25.0 T0:215/220\r\n"
                                "ok L:12.5 Fil:1.73 P:30.5\r\n"
                                "ok L:13";
    // The first write holds four complete lines and "ok L:13". The fragment waits in the buffer
    // until " Fil:1.74\r\n" ends it.
    pty.send(together.toStdString());
    pty.send(" Fil:1.74\r\n");
    // Length 13.0 comes only from the completed last reply.
    ASSERT_TRUE(test::pumpUntil([&] { return window.telemetry().lastLength() == 13.0; }, 15000));
    clickStart();
    ASSERT_FALSE(logging());

    const MeasurementSet& series = window.series();
    // Four lengths, because the error line has none. Three current widths, because Fil:x fails and
    // only 1.72, 1.73 and 1.74 count.
    EXPECT_EQ(series.length.count(), 4u);
    EXPECT_EQ(series.currentWidth.count(), 3u);
    EXPECT_EQ(series.minimumPercent.count(), 1u);
    EXPECT_EQ(series.extruderSpeed.count(), 1u);
    EXPECT_EQ(series.pullerSpeed.count(), 1u);
    // The temperature is the third reply's, since the fourth has no T0. The current width is the
    // last reply's.
    EXPECT_EQ(window.readings().text(Reading::Temperature), QStringLiteral("215/220"));
    EXPECT_EQ(window.readings().text(Reading::CurrentWidth), QStringLiteral("1.74"));

    const auto statuses = [](const std::vector<test::Received>& all) {
        std::vector<QJsonObject> out;
        for (const test::Received& r : all) {
            // No topic filter is needed, because only the status topic is subscribed.
            out.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(r.payload)).object());
        }
        return out;
    };
    ASSERT_TRUE(subscriber.waitFor([&](const auto& all) { return all.size() >= 4; }));
    const std::vector<QJsonObject> got = statuses(subscriber.received());
    ASSERT_EQ(got.size(), 4u);
    const double lengths[] = {10.5, 11.5, 12.5, 13};
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].value(QStringLiteral("seq")).toInteger(), static_cast<qint64>(i + 1));
        EXPECT_EQ(got[i].value(QStringLiteral("length_mm")).toDouble(), lengths[i]);
    }
    EXPECT_EQ(got[0].value(QStringLiteral("elapsed_ms")).toInteger(), 60000);
    // The failed Fil:x is missing from the first message.
    EXPECT_FALSE(got[0].contains(QStringLiteral("current_mm")));
    EXPECT_EQ(got[1].value(QStringLiteral("elapsed_ms")).toInteger(), 120000);
    EXPECT_EQ(got[1].value(QStringLiteral("current_mm")).toDouble(), 1.72);
    EXPECT_EQ(got[1].value(QStringLiteral("setpoint_c")).toDouble(), 220.0);
    // No values of one reply in another's message.
    EXPECT_FALSE(got[2].contains(QStringLiteral("elapsed_ms")));
    EXPECT_FALSE(got[2].contains(QStringLiteral("extruder_rpm")));
    EXPECT_EQ(got[2].value(QStringLiteral("puller_mm_s")).toDouble(), 30.5);
    // The fourth message does not take P from the third.
    EXPECT_FALSE(got[3].contains(QStringLiteral("puller_mm_s")));

    ASSERT_EQ(auditFiles().size(), 1);
    // The file holds both writes joined, exactly as they were sent.
    EXPECT_EQ(test::readFile(folder + auditFiles().front()), together + " Fil:1.74\r\n");
}

} // namespace
} // namespace orv
