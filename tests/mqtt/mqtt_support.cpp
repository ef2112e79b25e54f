/*
 * Runs a mosquitto broker as a child process on a free loopback port, using a configuration
 * written into a test folder. It also runs a libmosquitto subscriber on its own thread, and
 * provides a silent listener and a byte relay that sit between test clients and the broker. The
 * Broker constructor writes broker.conf, which start() then passes to the child; stop() sends
 * SIGTERM and reaps it. The subscriber's callbacks run on its thread and share received_ and the
 * confirmation count with waiting test threads through mutex_ and changed_. The relay's thread
 * owns every connection; hold() and cut() only set atomics and spin until run() acts on them.
 */
#include "mqtt_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <stdexcept>
#include <tuple>

// posix_spawn is given this environment, so the broker inherits the test process's variables.
extern char** environ;

namespace orv::test {
namespace {

using namespace std::chrono_literals;

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A blocking probe: the connection is closed at once, so only whether something listens matters;
// start() uses it to detect readiness.
bool acceptsConnections(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(port);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

} // namespace

// Creates an application only when none exists yet; the statics keep argc and argv alive as long
// as the application, which QCoreApplication requires.
void ensureApp() {
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "mqtt_tests";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }
}

// Binding port 0 makes the kernel choose an unused port, read back with getsockname; the socket is
// closed before returning, so the port can be taken by someone else before the broker binds it.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(fd);
        throw std::runtime_error("no free port");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

// The port is chosen here, before start(), so the configuration can name it and port() is valid at
// once; throws when the file cannot be written.
Broker::Broker(const QString& folder) : folder_(folder), port_(freePort()) {
    // Started as root the broker would switch to its own user, who may not
    // write here; naming the user it runs as keeps it as it is.
    const passwd* user = ::getpwuid(::geteuid());
    // folder_ is joined by plain concatenation, so it must end with a path separator.
    QFile config(folder_ + QStringLiteral("broker.conf"));
    if (!config.open(QIODevice::WriteOnly)) {
        throw std::runtime_error("cannot write the broker's configuration");
    }
    // The second arg() call fills %2 and %3 at once; %2 is used twice, so persistence and
    // broker.log both live in folder_.
    config.write(QStringLiteral("listener %1 127.0.0.1\n"
                                "allow_anonymous true\n"
                                "persistence true\n"
                                "persistence_location %2\n"
                                "max_queued_messages 0\n"
                                "log_dest file %2broker.log\n"
                                "user %3\n")
                     .arg(port_)
                     .arg(folder_, QString::fromLocal8Bit(user != nullptr ? user->pw_name : "root"))
                     .toUtf8());
}

// Stops the process this object started, so no broker outlives its test.
Broker::~Broker() {
    stop();
}

// Returns true at once when this object already has a running child.
bool Broker::start() {
    if (pid_ > 0) {
        return true;
    }
    const std::string program = "/usr/sbin/mosquitto";
    const std::string configPath = (folder_ + QStringLiteral("broker.conf")).toStdString();
    const std::string outputPath = (folder_ + QStringLiteral("broker.out")).toStdString();
    // The child's stdout is opened for appending to broker.out and stderr is duplicated onto it,
    // so output the broker writes there before or beside broker.log is kept.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>("-c"),
                            const_cast<char*>(configPath.c_str()), nullptr};
    // posix_spawn writes the child's id into pid_ directly; on failure it is reset to -1 so stop()
    // does nothing.
    const int rc = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        pid_ = -1;
        return false;
    }
    // Probes every 20 ms for up to 5000 ms, about 250 tries; on timeout pid_ stays set so stop()
    // still ends the child.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 5000) {
        if (acceptsConnections(port_)) {
            return true;
        }
        int status = 0;
        // WNOHANG reaps a child that already exited without blocking; clearing pid_ keeps stop()
        // from signalling a reaped id.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1; // it ended: the log says why
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// Does nothing when no child is recorded; otherwise sends SIGTERM and blocks until the child is
// reaped, retrying when a signal interrupts waitpid.
void Broker::stop() {
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGTERM);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

// Empty when the broker has not created its log yet.
std::string Broker::log() const {
    QFile file(folder_ + QStringLiteral("broker.log"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// mosquitto_lib_init runs once per process through the static's initializer; the thread starts
// last, after every member it reads is set.
Subscriber::Subscriber(int port, std::string clientId, bool cleanSession,
                       std::vector<std::string> topics)
    : port_(port), clientId_(std::move(clientId)), cleanSession_(cleanSession),
      topics_(std::move(topics)) {
    static const bool initialised = [] { return mosquitto_lib_init() == MOSQ_ERR_SUCCESS; }();
    (void)initialised;
    thread_ = std::thread([this] { run(); });
}

// run() checks stop_ after each connect attempt or loop pass (at most about 50 ms), then
// disconnects; join waits for that.
Subscriber::~Subscriber() {
    stop_ = true;
    thread_.join();
}

void Subscriber::run() {
    // this is the user data, so each callback casts it back to reach the shared fields.
    mosquitto* mosq = mosquitto_new(clientId_.c_str(), cleanSession_, this);
    // Runs on every successful connection, including reconnects, and subscribes each topic with
    // QoS 1; a refused connection (rc nonzero) subscribes nothing.
    mosquitto_connect_callback_set(mosq, [](mosquitto* m, void* self, int rc) {
        if (rc != 0) {
            return;
        }
        for (const std::string& topic : static_cast<Subscriber*>(self)->topics_) {
            mosquitto_subscribe(m, nullptr, topic.c_str(), 1);
        }
    });
    // One acknowledgement arrives per subscribe call, so the count reaches topics_.size() after
    // the first connection and keeps rising on reconnects.
    mosquitto_subscribe_callback_set(mosq, [](mosquitto*, void* self, int, int, const int*) {
        auto* subscriber = static_cast<Subscriber*>(self);
        const std::lock_guard lock(subscriber->mutex_);
        ++subscriber->subscriptionsConfirmed_;
        subscriber->changed_.notify_all();
    });
    // The payload is copied by its length, since it need not end in a zero byte; the retain flag
    // is kept for the tests.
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
    // Connection attempts repeat every 50 ms until one succeeds; 10 is the keepalive in seconds.
    bool connected = false;
    while (!stop_) {
        if (!connected) {
            connected = mosquitto_connect(mosq, "127.0.0.1", port_, 10) == MOSQ_ERR_SUCCESS;
            if (!connected) {
                std::this_thread::sleep_for(50ms);
                continue;
            }
        }
        // Waits up to 20 ms for network traffic; any error marks the connection lost, so the next
        // pass connects again.
        if (mosquitto_loop(mosq, 20, 1) != MOSQ_ERR_SUCCESS) {
            connected = false;
        }
    }
    // Disconnect only when a connection exists; destroy always.
    if (connected) {
        mosquitto_disconnect(mosq);
    }
    mosquitto_destroy(mosq);
}

// False when the broker has not acknowledged every topic within ms.
bool Subscriber::waitSubscribed(int ms) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms),
                             [this] { return subscriptionsConfirmed_ >= topics_.size(); });
}

// done runs with mutex_ held, so it must not call received() or any other method that takes
// mutex_; it is checked again on every change until it holds or ms pass.
bool Subscriber::waitFor(const std::function<bool(const std::vector<Received>&)>& done, int ms) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return done(received_); });
}

// Returns a copy taken under the lock, safe to read while messages keep arriving.
std::vector<Received> Subscriber::received() const {
    const std::lock_guard lock(mutex_);
    return received_;
}

namespace {

// Invalid JSON, a non-object payload or a missing "seq" all yield 0.
std::uint64_t seqOf(const std::string& payload) {
    const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(payload)).object();
    return static_cast<std::uint64_t>(object.value(QStringLiteral("seq")).toInteger());
}

// The topic must end in "/status": "a/b/status" matches, while "status" alone is too short (6 <
// 7).
bool isStatus(const Received& message) {
    const std::string suffix = "/status";
    return message.topic.size() >= suffix.size() &&
           message.topic.compare(message.topic.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

// The set remembers seqs already taken while the vector keeps arrival order: seqs 3, 4, 3, 5 give
// [3, 4, 5].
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

// The first status message with that seq wins; an empty string when none matches.
std::string payloadOf(const std::vector<Received>& messages, std::uint64_t seq) {
    for (const Received& message : messages) {
        if (isStatus(message) && seqOf(message.payload) == seq) {
            return message.payload;
        }
    }
    return {};
}

namespace {

// A socket listening on 127.0.0.1 at a free port.
int listeningSocket(int& port) {
    // Backlog 16: the kernel completes up to that many handshakes without accept; port is written
    // through the reference before the socket is returned.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(fd);
        throw std::runtime_error("no listening socket");
    }
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

// The socket is never accepted from or read, so clients connect through the backlog and then get
// no reply.
SilentListener::SilentListener() : fd_(listeningSocket(port_)) {}

SilentListener::~SilentListener() {
    ::close(fd_);
}

// The listener is made before the thread starts, so port() is valid as soon as the constructor
// returns.
Relay::Relay(int target) : target_(target), listener_(listeningSocket(port_)) {
    thread_ = std::thread([this] { run(); });
}

// The listener is closed only after join, so run() never polls a closed descriptor.
Relay::~Relay() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
}

// A snapshot refreshed every 5 ms while held; outside a hold it keeps its last value.
std::string Relay::waitingFromClients() const {
    const std::lock_guard lock(waitingMutex_);
    return waiting_;
}

// run() reads the request only at the top of its loop, so bytes it is forwarding in the current
// pass finish first.
void Relay::hold() {
    holdAsked_ = true;
    // Done when the relay's thread carries nothing more: bytes it was carrying
    // when asked have gone on, every later one waits.
    while (!held_.load()) {
        std::this_thread::sleep_for(1ms);
    }
}

// run() clears cutAsked_ only after closing every pair and ending any hold.
void Relay::cut() {
    cutAsked_ = true;
    // Done when the relay's thread has closed them.
    while (cutAsked_.load()) {
        std::this_thread::sleep_for(1ms);
    }
}

namespace {

// Loops over partial sends; MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE
// ending the test. Zero or an error returns false.
bool sendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

// In each Pair, a is the client accepted from the listener and b the socket connected to the
// target.
void Relay::run() {
    struct Pair {
        int a;
        int b;
    };
    std::vector<Pair> pairs;
    const auto closePair = [](const Pair& pair) {
        ::close(pair.a);
        ::close(pair.b);
    };
    while (!stop_) {
        // A cut is handled before a hold request, so a cut ends any hold and a hold asked in the
        // same pass still takes effect after it.
        if (cutAsked_.load()) {
            for (const Pair& pair : pairs) {
                closePair(pair);
            }
            pairs.clear();
            held_ = false;
            cutAsked_ = false;
        }
        // exchange consumes the request, so each hold() sets held_ once.
        if (holdAsked_.exchange(false)) {
            held_ = true;
        }
        // While held nothing is read: a non-blocking peek on each client socket collects pending
        // bytes without consuming them, and an error (n < 0) counts as none.
        if (held_.load()) {
            std::string waiting;
            for (const Pair& pair : pairs) {
                char buffer[65536];
                const ssize_t n = ::recv(pair.a, buffer, sizeof buffer, MSG_PEEK | MSG_DONTWAIT);
                waiting.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
            }
            {
                const std::lock_guard lock(waitingMutex_);
                waiting_ = std::move(waiting);
            }
            std::this_thread::sleep_for(5ms);
            continue;
        }
        // fds[0] is the listener; pair i sits at 1 + 2i (client) and 2 + 2i (target): pair 1 uses
        // fds[3] and fds[4].
        std::vector<pollfd> fds{{listener_, POLLIN, 0}};
        for (const Pair& pair : pairs) {
            fds.push_back({pair.a, POLLIN, 0});
            fds.push_back({pair.b, POLLIN, 0});
        }
        // The 10 ms timeout keeps the loop responsive to stop_, hold and cut even when no traffic
        // arrives.
        if (::poll(fds.data(), fds.size(), 10) <= 0) {
            continue;
        }
        // The pairs polled above, in the order of `fds`.
        std::vector<Pair> kept;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const Pair& pair = pairs[i];
            bool open = true;
            // Client to target first, then back; hang-up or error also leads to a read, which then
            // returns 0 or fails and closes the pair. A failed first direction skips the second.
            for (const auto& [from, to, events] :
                 {std::tuple{pair.a, pair.b, fds[1 + 2 * i].revents},
                  std::tuple{pair.b, pair.a, fds[2 + 2 * i].revents}}) {
                if (open && (events & (POLLIN | POLLHUP | POLLERR)) != 0) {
                    char buffer[4096];
                    const ssize_t n = ::read(from, buffer, sizeof buffer);
                    open = n > 0 && sendAll(to, buffer, static_cast<std::size_t>(n));
                }
            }
            if (open) {
                kept.push_back(pair);
            } else {
                closePair(pair);
            }
        }
        // The target is connected synchronously; if it refuses, both sockets are closed so the
        // client sees its connection end.
        if ((fds[0].revents & POLLIN) != 0) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in address = loopback(target_);
            if (client >= 0 && ::connect(server, reinterpret_cast<const sockaddr*>(&address),
                                         sizeof address) == 0) {
                kept.push_back({client, server});
            } else {
                ::close(client);
                ::close(server);
            }
        }
        // New pairs join after the old ones, so the index layout of fds holds in the next pass.
        pairs = std::move(kept);
    }
    for (const Pair& pair : pairs) {
        closePair(pair);
    }
}

} // namespace orv::test
