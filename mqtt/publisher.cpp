#include "mqtt/publisher.h"

#include "mqtt/statusjson.h"

#include <mosquitto.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace orv {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kKeepAliveSeconds = 10;
// A connection without the broker's answer to CONNECT after this is given up.
constexpr std::chrono::seconds kConnackWait{10};
constexpr milliseconds kRetryFirst{250};
constexpr milliseconds kRetryLast{4000};
// The longest wait inside the library's loop: how long a queued message may
// wait before it goes out, and how long a shutdown may wait to be noticed.
constexpr int kLoopMs = 20;
// Status messages handed to the library and not yet acknowledged, at most.
constexpr std::size_t kStatusesInFlight = 20;
// Of the shutdown's wait, what is kept for closing the connection.
constexpr milliseconds kCloseReserve{50};

void initLibraryOnce() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

struct Outgoing {
    std::uint64_t seq;
    std::string payload;
};

} // namespace

// Shared by the owner's thread and the network thread. The topics and address
// are fixed before the thread starts; everything else is guarded by `mutex`.
class PublisherChannel {
public:
    std::string host;
    int port = 0;
    std::string clientId;
    std::string statusTopic;
    std::string stateTopic;

    std::mutex mutex;
    std::condition_variable wake;     // stopping was set
    std::condition_variable finished; // ended was set
    // Status messages not yet acknowledged, oldest first (ascending seq).
    std::deque<Outgoing> queue;
    LineState state = LineState::Idle;
    std::uint64_t stateVersion = 1; // counts the changes of `state`
    bool stopping = false;
    Clock::time_point deadline; // of the shutdown
    bool ended = false;         // the network thread is done
    std::uint64_t attempts = 0; // connections tried so far
};

namespace {

// One client and one connection, from the attempt to its end; lives on the
// network thread only.
class Session {
public:
    enum class End { Lost, Stopped };

    explicit Session(PublisherChannel& channel) : channel_(channel) {}
    ~Session() {
        if (mosq_ != nullptr) {
            mosquitto_destroy(mosq_);
        }
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    End run();
    [[nodiscard]] bool wasConnected() const { return wasConnected_; }

private:
    struct Work {
        bool stopping = false;
        Clock::time_point deadline;
        std::optional<std::pair<LineState, std::uint64_t>> state;
        std::vector<Outgoing> statuses;
    };
    struct Sent {
        bool isState;
        std::uint64_t key; // the state's version or the status message's seq
    };

    Work takeWork();
    bool send(const Work& work);
    void close(const Work& work);
    void acknowledged(int mid);

    PublisherChannel& channel_;
    mosquitto* mosq_ = nullptr;
    bool connected_ = false;
    bool wasConnected_ = false;
    std::uint64_t lastSeqSent_ = 0;
    std::uint64_t stateVersionSent_ = 0;
    std::uint64_t stateVersionAcked_ = 0;
    std::size_t statusesInFlight_ = 0;
    std::map<int, Sent> inFlight_; // by message id
};

Session::End Session::run() {
    // A write to a connection the broker closed gives an error code, not
    // SIGPIPE: making a client sets SIGPIPE to be ignored, process-wide.
    mosq_ = mosquitto_new(channel_.clientId.c_str(), true, this);
    if (mosq_ == nullptr) {
        return End::Lost;
    }
    mosquitto_connect_callback_set(mosq_, [](mosquitto*, void* self, int rc) {
        auto* session = static_cast<Session*>(self);
        session->connected_ = rc == 0;
        session->wasConnected_ = session->wasConnected_ || rc == 0;
    });
    mosquitto_disconnect_callback_set(mosq_, [](mosquitto*, void* self, int) {
        static_cast<Session*>(self)->connected_ = false;
    });
    mosquitto_publish_callback_set(mosq_, [](mosquitto*, void* self, int mid) {
        static_cast<Session*>(self)->acknowledged(mid);
    });
    const char* offline = lineStateText(LineState::Offline);
    mosquitto_will_set(mosq_, channel_.stateTopic.c_str(), static_cast<int>(std::strlen(offline)),
                       offline, 1, true);

    {
        const std::lock_guard lock(channel_.mutex);
        ++channel_.attempts;
    }
    const Clock::time_point started = Clock::now();
    // Non-blocking: only a host name's lookup may take a while.
    if (mosquitto_connect_async(mosq_, channel_.host.c_str(), channel_.port, kKeepAliveSeconds) !=
        MOSQ_ERR_SUCCESS) {
        return End::Lost;
    }
    for (;;) {
        const Work work = takeWork();
        if (!send(work)) {
            return work.stopping ? End::Stopped : End::Lost;
        }
        if (work.stopping) {
            close(work);
            return End::Stopped;
        }
        if (!connected_ && Clock::now() - started > kConnackWait) {
            return End::Lost;
        }
        if (mosquitto_loop(mosq_, kLoopMs, 1) != MOSQ_ERR_SUCCESS) {
            return End::Lost;
        }
    }
}

Session::Work Session::takeWork() {
    Work work;
    const std::lock_guard lock(channel_.mutex);
    work.stopping = channel_.stopping;
    work.deadline = channel_.deadline;
    if (!connected_) {
        return work;
    }
    if (channel_.stateVersion != stateVersionSent_) {
        work.state.emplace(channel_.state, channel_.stateVersion);
        stateVersionSent_ = channel_.stateVersion;
    }
    if (work.stopping) {
        return work; // the rest is given up
    }
    auto next = std::upper_bound(
        channel_.queue.begin(), channel_.queue.end(), lastSeqSent_,
        [](std::uint64_t seq, const Outgoing& message) { return seq < message.seq; });
    for (; next != channel_.queue.end() &&
           statusesInFlight_ + work.statuses.size() < kStatusesInFlight;
         ++next) {
        work.statuses.push_back(*next);
    }
    if (!work.statuses.empty()) {
        lastSeqSent_ = work.statuses.back().seq;
    }
    return work;
}

bool Session::send(const Work& work) {
    int mid = 0;
    if (work.state) {
        const char* text = lineStateText(work.state->first);
        if (mosquitto_publish(mosq_, &mid, channel_.stateTopic.c_str(),
                              static_cast<int>(std::strlen(text)), text, 1,
                              true) != MOSQ_ERR_SUCCESS) {
            return false;
        }
        inFlight_[mid] = Sent{true, work.state->second};
    }
    for (const Outgoing& message : work.statuses) {
        if (mosquitto_publish(mosq_, &mid, channel_.statusTopic.c_str(),
                              static_cast<int>(message.payload.size()), message.payload.data(), 1,
                              false) != MOSQ_ERR_SUCCESS) {
            return false;
        }
        inFlight_[mid] = Sent{false, message.seq};
        ++statusesInFlight_;
    }
    return true;
}

// Waits for the broker to acknowledge "offline" until shortly before the
// deadline, then ends the connection.
void Session::close(const Work& work) {
    if (!connected_) {
        return;
    }
    const std::uint64_t offlineVersion = work.state ? work.state->second : stateVersionSent_;
    while (connected_ && stateVersionAcked_ < offlineVersion) {
        const auto left =
            std::chrono::duration_cast<milliseconds>(work.deadline - kCloseReserve - Clock::now());
        if (left.count() <= 0 ||
            mosquitto_loop(mosq_,
                           static_cast<int>(std::min<milliseconds::rep>(left.count(), kLoopMs)),
                           1) != MOSQ_ERR_SUCCESS) {
            break;
        }
    }
    if (connected_) {
        mosquitto_disconnect(mosq_);
    }
}

void Session::acknowledged(int mid) {
    const auto found = inFlight_.find(mid);
    if (found == inFlight_.end()) {
        return;
    }
    const Sent sent = found->second;
    inFlight_.erase(found);
    if (sent.isState) {
        stateVersionAcked_ = std::max(stateVersionAcked_, sent.key);
        return;
    }
    --statusesInFlight_;
    const std::lock_guard lock(channel_.mutex);
    std::deque<Outgoing>& queue = channel_.queue;
    // Usually the oldest; gone already when the full queue pushed it out.
    const auto at = std::lower_bound(
        queue.begin(), queue.end(), sent.key,
        [](const Outgoing& message, std::uint64_t seq) { return message.seq < seq; });
    if (at != queue.end() && at->seq == sent.key) {
        queue.erase(at);
    }
}

// The network thread: one session after the other until the shutdown.
void runNetwork(const std::shared_ptr<PublisherChannel>& channel) {
    milliseconds retry = kRetryFirst;
    for (;;) {
        {
            Session session(*channel);
            const Session::End end = session.run();
            if (end == Session::End::Stopped) {
                break;
            }
            if (session.wasConnected()) {
                retry = kRetryFirst;
            }
        }
        std::unique_lock lock(channel->mutex);
        if (channel->wake.wait_for(lock, retry, [&] { return channel->stopping; })) {
            break;
        }
        retry = std::min(retry * 2, kRetryLast);
    }
    {
        const std::lock_guard lock(channel->mutex);
        channel->ended = true;
    }
    channel->finished.notify_all();
}

} // namespace

const char* lineStateText(LineState state) noexcept {
    switch (state) {
    case LineState::Idle:
        return "idle";
    case LineState::Connected:
        return "connected";
    case LineState::Logging:
        return "logging";
    case LineState::LinkLost:
        return "link-lost";
    case LineState::Offline:
        return "offline";
    }
    return "offline";
}

MqttPublisher::MqttPublisher(const MqttOptions& options, QObject* parent)
    : MqttPublisher(options, PublisherLimits{}, parent) {}

MqttPublisher::MqttPublisher(const MqttOptions& options, const PublisherLimits& limits,
                             QObject* parent)
    : QObject(parent), limits_(limits), channel_(std::make_shared<PublisherChannel>()) {
    initLibraryOnce();
    channel_->host = options.host.toStdString();
    channel_->port = options.port;
    channel_->clientId = "orvanta-" + options.line.toStdString() + '-' + std::to_string(getpid());
    channel_->statusTopic = statusTopic(options.line);
    channel_->stateTopic = stateTopic(options.line);

    reportTimer_.setSingleShot(true);
    reportTimer_.setTimerType(Qt::PreciseTimer); // "at most once per interval" holds strictly
    connect(&reportTimer_, &QTimer::timeout, this, &MqttPublisher::reportDropped);

    // The thread holds the channel too, so a thread left to end on its own
    // after a shutdown still has it.
    network_ = std::thread([channel = channel_] { runNetwork(channel); });
}

MqttPublisher::~MqttPublisher() {
    shutdown();
}

void MqttPublisher::publishStatus(const StatusReading& reading, const QDateTime& handled) {
    if (!network_.joinable()) {
        return;
    }
    const std::uint64_t seq = nextSeq_++;
    Outgoing message{seq, statusJson(reading, handled, seq)};
    std::size_t dropped = 0;
    {
        const std::lock_guard lock(channel_->mutex);
        channel_->queue.push_back(std::move(message));
        while (channel_->queue.size() > limits_.statusQueue) {
            channel_->queue.pop_front();
            ++dropped;
        }
    }
    if (dropped > 0) {
        noteDropped(dropped);
    }
}

void MqttPublisher::setState(LineState state) {
    if (!network_.joinable()) {
        return;
    }
    const std::lock_guard lock(channel_->mutex);
    if (channel_->state != state) {
        channel_->state = state;
        ++channel_->stateVersion;
    }
}

std::uint64_t MqttPublisher::connectionAttempts() const {
    const std::lock_guard lock(channel_->mutex);
    return channel_->attempts;
}

void MqttPublisher::shutdown() {
    if (!network_.joinable()) {
        return;
    }
    reportTimer_.stop();
    const Clock::time_point deadline = Clock::now() + kShutdownWait;
    std::unique_lock lock(channel_->mutex);
    channel_->stopping = true;
    channel_->deadline = deadline;
    channel_->state = LineState::Offline;
    ++channel_->stateVersion;
    channel_->wake.notify_all();
    const bool ended =
        channel_->finished.wait_until(lock, deadline, [this] { return channel_->ended; });
    lock.unlock();
    if (ended) {
        network_.join();
    } else {
        network_.detach();
    }
}

void MqttPublisher::noteDropped(std::size_t count) {
    droppedUnreported_ += static_cast<qint64>(count);
    if (reportTimer_.isActive()) {
        return;
    }
    milliseconds wait{0};
    if (lastReport_) {
        // Rounded up: a timer a millisecond early would report too soon.
        wait = std::max(milliseconds{0},
                        std::chrono::ceil<milliseconds>(*lastReport_ + limits_.dropReportInterval -
                                                        Clock::now()));
    }
    reportTimer_.start(wait);
}

void MqttPublisher::reportDropped() {
    lastReport_ = Clock::now();
    const qint64 count = std::exchange(droppedUnreported_, 0);
    if (count > 0) {
        emit statusDropped(count);
    }
}

} // namespace orv
