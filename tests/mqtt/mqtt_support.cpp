#include "mqtt_support.h"

#include "tests/support/hostprogram.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <mosquitto.h>

#include <chrono>
#include <set>
#include <stdexcept>

namespace orv::test {

using namespace std::chrono_literals;

void ensureApp() {
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "mqtt_tests";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }
}

Broker::Broker(const QString& folder) : folder_(folder), port_(freePort()) {
    // Started as root the broker would switch to its own user, who may not
    // write here; naming the user it runs as keeps it as it is.
    QFile config(folder_ + QStringLiteral("broker.conf"));
    if (!config.open(QIODevice::WriteOnly)) {
        throw std::runtime_error("cannot write the broker's configuration");
    }
    config.write(QStringLiteral("listener %1 127.0.0.1\n"
                                "allow_anonymous true\n"
                                "persistence true\n"
                                "persistence_location %2\n"
                                "max_queued_messages 0\n"
                                "log_dest file %2broker.log\n"
                                "user %3\n")
                     .arg(port_)
                     .arg(hostPath(folder_), brokerUser())
                     .toUtf8());
}

Broker::~Broker() {
    stop();
}

std::string Broker::log() const {
    QFile file(folder_ + QStringLiteral("broker.log"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

Subscriber::Subscriber(int port, std::string clientId, bool cleanSession,
                       std::vector<std::string> topics)
    : port_(port), clientId_(std::move(clientId)), cleanSession_(cleanSession),
      topics_(std::move(topics)) {
    static const bool initialised = [] { return mosquitto_lib_init() == MOSQ_ERR_SUCCESS; }();
    (void)initialised;
    thread_ = std::thread([this] { run(); });
}

Subscriber::~Subscriber() {
    stop_ = true;
    thread_.join();
}

void Subscriber::run() {
    mosquitto* mosq = mosquitto_new(clientId_.c_str(), cleanSession_, this);
    mosquitto_connect_callback_set(mosq, [](mosquitto* m, void* self, int rc) {
        if (rc != 0) {
            return;
        }
        for (const std::string& topic : static_cast<Subscriber*>(self)->topics_) {
            mosquitto_subscribe(m, nullptr, topic.c_str(), 1);
        }
    });
    mosquitto_subscribe_callback_set(mosq, [](mosquitto*, void* self, int, int, const int*) {
        auto* subscriber = static_cast<Subscriber*>(self);
        const std::lock_guard lock(subscriber->mutex_);
        ++subscriber->subscriptionsConfirmed_;
        subscriber->changed_.notify_all();
    });
    mosquitto_message_callback_set(
        mosq, [](mosquitto*, void* self, const mosquitto_message* message) {
            auto* subscriber = static_cast<Subscriber*>(self);
            const std::lock_guard lock(subscriber->mutex_);
            subscriber->received_.push_back(
                Received{message->topic,
                         std::string(static_cast<const char*>(message->payload),
                                     static_cast<std::size_t>(message->payloadlen)),
                         message->retain});
            subscriber->changed_.notify_all();
        });
    bool connected = false;
    while (!stop_) {
        if (!connected) {
            connected = mosquitto_connect(mosq, "127.0.0.1", port_, 10) == MOSQ_ERR_SUCCESS;
            if (!connected) {
                std::this_thread::sleep_for(50ms);
                continue;
            }
        }
        if (mosquitto_loop(mosq, 20, 1) != MOSQ_ERR_SUCCESS) {
            connected = false;
        }
    }
    if (connected) {
        mosquitto_disconnect(mosq);
    }
    mosquitto_destroy(mosq);
}

bool Subscriber::waitSubscribed(int ms) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms),
                             [this] { return subscriptionsConfirmed_ >= topics_.size(); });
}

bool Subscriber::waitFor(const std::function<bool(const std::vector<Received>&)>& done, int ms) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return done(received_); });
}

std::vector<Received> Subscriber::received() const {
    const std::lock_guard lock(mutex_);
    return received_;
}

namespace {

std::uint64_t seqOf(const std::string& payload) {
    const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(payload)).object();
    return static_cast<std::uint64_t>(object.value(QStringLiteral("seq")).toInteger());
}

bool isStatus(const Received& message) {
    const std::string suffix = "/status";
    return message.topic.size() >= suffix.size() &&
           message.topic.compare(message.topic.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

std::vector<std::uint64_t> distinctSeqs(const std::vector<Received>& messages) {
    std::vector<std::uint64_t> seqs;
    std::set<std::uint64_t> seen;
    for (const Received& message : messages) {
        if (isStatus(message)) {
            const std::uint64_t seq = seqOf(message.payload);
            if (seen.insert(seq).second) {
                seqs.push_back(seq);
            }
        }
    }
    return seqs;
}

std::string payloadOf(const std::vector<Received>& messages, std::uint64_t seq) {
    for (const Received& message : messages) {
        if (isStatus(message) && seqOf(message.payload) == seq) {
            return message.payload;
        }
    }
    return {};
}

std::string Relay::waitingFromClients() const {
    const std::lock_guard lock(waitingMutex_);
    return waiting_;
}

void Relay::hold() {
    holdAsked_ = true;
    // Done when the relay's thread carries nothing more: bytes it was carrying
    // when asked have gone on, every later one waits.
    while (!held_.load()) {
        std::this_thread::sleep_for(1ms);
    }
}

void Relay::cut() {
    cutAsked_ = true;
    // Done when the relay's thread has closed them.
    while (cutAsked_.load()) {
        std::this_thread::sleep_for(1ms);
    }
}

} // namespace orv::test
