// The broker's process and the sockets of the tests, for the Windows tests under
// wine: Debian's broker runs through /bin/sh, which reaps it and leaves its process
// id and its end in files of the broker's folder; the sockets are Winsock's.

#include "mqtt_support.h"

#include "tests/support/hostprogram.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <tuple>

#include <winsock2.h>
#include <ws2tcpip.h>

namespace orv::test {
namespace {

using namespace std::chrono_literals;

// Winsock, started once for the test program.
void startWinsock() {
    // The static initializer runs WSAStartup once; its result is kept, so after a failure every
    // later call throws again.
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) {
        throw std::runtime_error("Winsock did not start");
    }
}

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A blocking connect closed at once; true only when something listens.
bool acceptsConnections(int port) {
    startWinsock();
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = loopback(port);
    const bool ok = ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::closesocket(s);
    return ok;
}

// Empty when the file is missing or unreadable, which start() treats like a pid file not yet
// written.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The USER variable, or "root" when it is unset or empty.
QString brokerUser() {
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? QStringLiteral("root") : user;
}

// Winsock must be started before any socket call; the chosen port is released again before the
// broker binds it.
int freePort() {
    startWinsock();
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    int size = sizeof address;
    if (::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::closesocket(s);
        throw std::runtime_error("no free port");
    }
    ::closesocket(s);
    return ntohs(address.sin_port);
}

// Returns true at once while a broker id is recorded.
bool Broker::start() {
    if (pid_ > 0) {
        return true;
    }
    const QString pidFile = folder_ + QStringLiteral("broker.pid");
    const QString endFile = folder_ + QStringLiteral("broker.ended");
    // Files left by an earlier run are removed so they are not taken as this broker's id or end.
    QFile::remove(pidFile);
    QFile::remove(endFile);
    // Each path in folder_ goes through hostPath and then shellQuoted before being put into the
    // script.
    const auto host = [this](const char* name) {
        return shellQuoted(hostPath(folder_ + QLatin1String(name)));
    };
    // The broker runs in the background; its id is written to a .part file and renamed, so the pid
    // file never appears half written. wait returns when the broker exits, and the empty end file
    // then marks that.
    startHostScript(QStringLiteral("cd / && /usr/sbin/mosquitto -c %1 </dev/null >>%2 2>&1 & "
                                   "echo $! >%3.part && mv %3.part %3; wait; : >%4")
                        .arg(host("broker.conf"), host("broker.out"), host("broker.pid"),
                             host("broker.ended")));
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 5000) {
        // The id is read on each pass until the file parses as a number; an empty or unreadable
        // file leaves pid_ at -1.
        if (pid_ <= 0) {
            bool ok = false;
            const qint64 pid = contents(pidFile).trimmed().toLongLong(&ok);
            pid_ = ok ? pid : -1;
        }
        // Ready only when the id is known and the port accepts, so stop() always has an id to
        // signal.
        if (pid_ > 0 && acceptsConnections(port_)) {
            return true;
        }
        // The end file exists only after the broker exited.
        if (QFile::exists(endFile)) {
            pid_ = -1; // it ended: the log says why
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// Does nothing without a recorded id; otherwise asks the host's kill to send TERM, ignoring its
// result.
void Broker::stop() {
    if (pid_ <= 0) {
        return;
    }
    (void)runHostProgram(QStringLiteral("kill"), {QStringLiteral("-TERM"), QString::number(pid_)});
    const QString endFile = folder_ + QStringLiteral("broker.ended");
    QElapsedTimer timer;
    timer.start();
    // Waits up to 20000 ms for the end file, checking every 10 ms; pid_ is cleared even when it
    // never appears.
    while (!QFile::exists(endFile) && timer.elapsed() < 20000) {
        std::this_thread::sleep_for(10ms);
    }
    pid_ = -1;
}

namespace {

// A socket listening on 127.0.0.1 at a free port.
SOCKET listeningSocket(int& port) {
    // A backlog of 16; port is set before the socket is returned.
    startWinsock();
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    int size = sizeof address;
    if (::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(s, 16) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::closesocket(s);
        throw std::runtime_error("no listening socket");
    }
    port = ntohs(address.sin_port);
    return s;
}

// The socket fields are stored as std::intptr_t and turned back into SOCKET here.
SOCKET socketOf(std::intptr_t value) {
    return static_cast<SOCKET>(value);
}

// Loops over partial sends; the length is passed as int, and zero or an error returns false.
bool sendAll(SOCKET s, const char* data, std::size_t size) {
    while (size > 0) {
        const int n = ::send(s, data, static_cast<int>(size), 0);
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

// The listening socket is never accepted from, so clients connect and get no reply.
SilentListener::SilentListener() : fd_(static_cast<std::intptr_t>(listeningSocket(port_))) {}

SilentListener::~SilentListener() {
    ::closesocket(socketOf(fd_));
}

Relay::Relay(int target)
    : target_(target), listener_(static_cast<std::intptr_t>(listeningSocket(port_))) {
    thread_ = std::thread([this] { run(); });
}

// The listener is closed after join, so run() never polls a closed socket.
Relay::~Relay() {
    stop_ = true;
    thread_.join();
    ::closesocket(socketOf(listener_));
}

void Relay::run() {
    struct Pair {
        SOCKET a;
        SOCKET b;
    };
    std::vector<Pair> pairs;
    const auto closePair = [](const Pair& pair) {
        ::closesocket(pair.a);
        ::closesocket(pair.b);
    };
    while (!stop_) {
        // A cut closes every pair and ends any hold before a pending hold request is read.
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
        if (held_.load()) {
            std::string waiting;
            for (const Pair& pair : pairs) {
                u_long available = 0;
                char buffer[65536];
                // FIONREAD gives the pending byte count, so the peek reads only what is there, at
                // most 65536 bytes, and is done only when something waits.
                if (::ioctlsocket(pair.a, FIONREAD, &available) == 0 && available > 0) {
                    const int n = ::recv(
                        pair.a, buffer,
                        static_cast<int>(std::min<u_long>(available, sizeof buffer)), MSG_PEEK);
                    waiting.append(buffer, static_cast<std::size_t>(std::max(n, 0)));
                }
            }
            {
                const std::lock_guard lock(waitingMutex_);
                waiting_ = std::move(waiting);
            }
            std::this_thread::sleep_for(5ms);
            continue;
        }
        // fds[0] is the listener; pair i sits at 1 + 2i (client) and 2 + 2i (target), using
        // POLLRDNORM for readable data.
        std::vector<WSAPOLLFD> fds{{socketOf(listener_), POLLRDNORM, 0}};
        for (const Pair& pair : pairs) {
            fds.push_back({pair.a, POLLRDNORM, 0});
            fds.push_back({pair.b, POLLRDNORM, 0});
        }
        // The 10 ms timeout lets the loop notice stop_, hold and cut without traffic.
        if (::WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), 10) <= 0) {
            continue;
        }
        // The pairs polled above, in the order of `fds`.
        std::vector<Pair> kept;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const Pair& pair = pairs[i];
            bool open = true;
            // Client to target, then back; hang-up or error leads to a recv that returns 0 or
            // fails, which closes the pair.
            for (const auto& [from, to, events] :
                 {std::tuple{pair.a, pair.b, fds[1 + 2 * i].revents},
                  std::tuple{pair.b, pair.a, fds[2 + 2 * i].revents}}) {
                if (open && (events & (POLLRDNORM | POLLHUP | POLLERR)) != 0) {
                    char buffer[4096];
                    const int n = ::recv(from, buffer, sizeof buffer, 0);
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
        // client sees the end.
        if ((fds[0].revents & POLLRDNORM) != 0) {
            const SOCKET client = ::accept(socketOf(listener_), nullptr, nullptr);
            const SOCKET server = ::socket(AF_INET, SOCK_STREAM, 0);
            const sockaddr_in address = loopback(target_);
            if (client != INVALID_SOCKET &&
                ::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
                    0) {
                kept.push_back({client, server});
            } else {
                ::closesocket(client);
                ::closesocket(server);
            }
        }
        // New pairs come after kept ones, matching the fds layout in the next pass.
        pairs = std::move(kept);
    }
    for (const Pair& pair : pairs) {
        closePair(pair);
    }
}

} // namespace orv::test
