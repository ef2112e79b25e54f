#pragma once
// Helpers of the publishing tests: an event loop, Debian's broker started on a
// free localhost port with its own configuration, a subscriber made with the
// same client library, and a port that takes connections and never answers.

#include "tests/support/eventloop.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

struct mosquitto;

namespace orv::test {

// Makes sure a QCoreApplication exists for the test process.
void ensureApp();

// A TCP port on 127.0.0.1 that was free a moment ago.
int freePort();

// /usr/sbin/mosquitto on 127.0.0.1:port, anonymous, with its configuration,
// persistence and log in `folder`. Only the process started here is stopped.
class Broker {
public:
    explicit Broker(const QString& folder);
    ~Broker();
    Broker(const Broker&) = delete;
    Broker& operator=(const Broker&) = delete;

    // Starts the broker and waits until it takes connections; false when it
    // did not within a few seconds.
    [[nodiscard]] bool start();
    // Ends the broker with SIGTERM (it saves its sessions first) and waits for it.
    void stop();
    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] std::string log() const;

private:
    QString folder_;
    int port_;
    pid_t pid_ = -1;
};

struct Received {
    std::string topic;
    std::string payload;
    bool retained = false;
};

// A subscriber with QoS 1 on its own thread, connecting again whenever the
// connection ends. With cleanSession false the broker keeps its subscriptions
// and messages while it is away.
class Subscriber {
public:
    Subscriber(int port, std::string clientId, bool cleanSession, std::vector<std::string> topics);
    ~Subscriber();
    Subscriber(const Subscriber&) = delete;
    Subscriber& operator=(const Subscriber&) = delete;

    // Waits until the broker confirmed the subscriptions.
    [[nodiscard]] bool waitSubscribed(int ms = 10000);
    // Waits until `done` holds for what arrived so far; returns `done`.
    bool waitFor(const std::function<bool(const std::vector<Received>&)>& done, int ms = 20000);
    [[nodiscard]] std::vector<Received> received() const;

private:
    void run();

    int port_;
    std::string clientId_;
    bool cleanSession_;
    std::vector<std::string> topics_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t subscriptionsConfirmed_ = 0;
    std::vector<Received> received_;
    std::thread thread_;
};

// The seq of each status message in `messages`, repeats dropped (the first one
// counts), in the order they came.
std::vector<std::uint64_t> distinctSeqs(const std::vector<Received>& messages);
// The payload of the first status message with `seq`, or "".
std::string payloadOf(const std::vector<Received>& messages, std::uint64_t seq);

// A socket on 127.0.0.1 that takes connections (in its backlog) and never
// answers: a broker that does not reply.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    [[nodiscard]] int port() const { return port_; }

private:
    int port_ = 0; // before fd_: the socket's making sets it
    int fd_ = -1;
};

// A TCP relay from a port of its own to 127.0.0.1:target, on its own thread.
// hold() stops carrying bytes either way, from its return on (they wait unread,
// and waitingFromClients() shows what the clients sent meanwhile); cut() ends every
// connection at once, without a word to either side, as a failing network
// would, and carries new connections again.
class Relay {
public:
    explicit Relay(int target);
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;
    [[nodiscard]] int port() const { return port_; }
    void hold();
    void cut();
    // While held: the bytes the clients sent that wait unread, as they last stood.
    [[nodiscard]] std::string waitingFromClients() const;

private:
    void run();

    int target_;
    int port_ = 0; // before listener_: the socket's making sets it
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<bool> holdAsked_{false};
    std::atomic<bool> held_{false};
    std::atomic<bool> cutAsked_{false};
    mutable std::mutex waitingMutex_;
    std::string waiting_;
    std::thread thread_;
};

} // namespace orv::test
