// The broker's process and the sockets of the tests, on POSIX systems.

#include "mqtt_support.h"

#include <QElapsedTimer>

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

#include <algorithm>
#include <chrono>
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

// A blocking connect that is closed at once; true only when something listens on the port.
bool acceptsConnections(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(port);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

} // namespace

// The name of the effective user's password entry, or "root" when it has none.
QString brokerUser() {
    const passwd* user = ::getpwuid(::geteuid());
    return QString::fromLocal8Bit(user != nullptr ? user->pw_name : "root");
}

// The kernel chooses the port for port 0; it is closed again before the broker binds it, so
// another process may take it first.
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

// Nothing to do when this object already has a child running.
bool Broker::start() {
    if (pid_ > 0) {
        return true;
    }
    const std::string program = "/usr/sbin/mosquitto";
    const std::string configPath = (folder_ + QStringLiteral("broker.conf")).toStdString();
    const std::string outputPath = (folder_ + QStringLiteral("broker.out")).toStdString();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    // stderr shares the descriptor opened for broker.out, appended to across starts.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>("-c"),
                            const_cast<char*>(configPath.c_str()), nullptr};
    // The id goes into a local first and reaches pid_ only after a successful spawn, so a failure
    // leaves pid_ at -1.
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return false;
    }
    pid_ = pid;
    QElapsedTimer timer;
    timer.start();
    // Probes every 20 ms for up to 5000 ms; on timeout pid_ stays set so stop() still ends the
    // child.
    while (timer.elapsed() < 5000) {
        if (acceptsConnections(port_)) {
            return true;
        }
        int status = 0;
        // WNOHANG reaps an exited child without blocking, so stop() never signals a reaped id.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid_ = -1; // it ended: the log says why
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// Sends SIGTERM and blocks until the child is reaped, retrying waitpid when a signal interrupts
// it.
void Broker::stop() {
    if (pid_ <= 0) {
        return;
    }
    ::kill(static_cast<pid_t>(pid_), SIGTERM);
    int status = 0;
    while (::waitpid(static_cast<pid_t>(pid_), &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

namespace {

// A socket listening on 127.0.0.1 at a free port.
int listeningSocket(int& port) {
    // The kernel queues up to 16 handshakes without accept; port is written before the socket is
    // returned.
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

// Never accepted or read, so clients connect through the backlog and hear nothing.
SilentListener::SilentListener() : fd_(listeningSocket(port_)) {}

SilentListener::~SilentListener() {
    ::close(static_cast<int>(fd_));
}

Relay::Relay(int target) : target_(target), listener_(listeningSocket(port_)) {
    thread_ = std::thread([this] { run(); });
}

// The listener is closed after join, so run() never polls a closed descriptor.
Relay::~Relay() {
    stop_ = true;
    thread_.join();
    ::close(static_cast<int>(listener_));
}

namespace {

// Loops over partial sends; MSG_NOSIGNAL reports a closed peer as an error rather than raising
// SIGPIPE.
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
        // A cut closes every pair and ends any hold before a pending hold request is looked at.
        if (cutAsked_.load()) {
            for (const Pair& pair : pairs) {
                closePair(pair);
            }
            pairs.clear();
            held_ = false;
            cutAsked_ = false;
        }
        if (holdAsked_.exchange(false)) {
            held_ = true;
        }
        // While held no byte is read: a non-blocking peek on each client socket records pending
        // bytes, and errors count as none.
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
        // fds[0] is the listener; pair i sits at 1 + 2i (client) and 2 + 2i (target).
        std::vector<pollfd> fds{{static_cast<int>(listener_), POLLIN, 0}};
        for (const Pair& pair : pairs) {
            fds.push_back({pair.a, POLLIN, 0});
            fds.push_back({pair.b, POLLIN, 0});
        }
        // The 10 ms timeout lets the loop notice stop_, hold and cut without traffic.
        if (::poll(fds.data(), fds.size(), 10) <= 0) {
            continue;
        }
        // The pairs polled above, in the order of `fds`.
        std::vector<Pair> kept;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const Pair& pair = pairs[i];
            bool open = true;
            // Client to target first, then back; hang-up or error leads to a read that returns 0
            // or fails, which closes the pair.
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
        // The target is connected synchronously; a refusal closes both sockets, so the client sees
        // its connection end.
        if ((fds[0].revents & POLLIN) != 0) {
            const int client =
                ::accept4(static_cast<int>(listener_), nullptr, nullptr, SOCK_CLOEXEC);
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
        // Pairs accepted this pass come after the kept ones, matching the fds layout in the next
        // pass.
        pairs = std::move(kept);
    }
    for (const Pair& pair : pairs) {
        closePair(pair);
    }
}

} // namespace orv::test
