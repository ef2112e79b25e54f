#pragma once
// Runs the real simulator and talks to it on its pseudo-terminal.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace orv::sim::testing {

inline std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The simulator as a child process; stopped with SIGTERM when the object goes.
class SimProcess {
public:
    explicit SimProcess(std::vector<std::string> args) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            return;
        }
        args.insert(args.begin(), ORVANTA_SIM_EXE);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            std::vector<char*> argv;
            for (auto& a : args) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = out[0];
        // the first line on stdout is the device path
        const std::int64_t end = nowMs() + 10000;
        std::string text;
        while (text.find('\n') == std::string::npos && nowMs() < end) {
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                char c[256];
                const ssize_t n = ::read(out_, c, sizeof c);
                if (n <= 0) {
                    break;
                }
                text.append(c, static_cast<std::size_t>(n));
            }
        }
        if (text.find('\n') == std::string::npos) {
            ADD_FAILURE() << "the simulator printed no device path";
            return;
        }
        stdoutRest_ = text.substr(text.find('\n') + 1);
        path_ = text.substr(0, text.find('\n'));
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;
    ~SimProcess() {
        stop();
        if (out_ >= 0) {
            ::close(out_);
        }
    }

    // Sends SIGTERM and returns the exit status.
    int stop() {
        if (pid_ <= 0) {
            return status_;
        }
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, &status_, 0);
        pid_ = -1;
        return status_;
    }

    [[nodiscard]] const std::string& path() const { return path_; }
    [[nodiscard]] pid_t pid() const { return pid_; }
    [[nodiscard]] const std::string& stdoutRest() const { return stdoutRest_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int status_ = -1;
    std::string path_;
    std::string stdoutRest_;
};

// The program's end of the line: the terminal side of the simulator's pseudo-terminal.
class Port {
public:
    explicit Port(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) {
            ADD_FAILURE() << "open " << path << ": " << std::strerror(errno);
        }
    }
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;
    ~Port() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    void send(const std::string& text) const {
        ASSERT_EQ(::write(fd_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // One read() of what has arrived, waiting up to timeoutMs for it.
    std::string readOnce(int timeoutMs) const {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) {
            return {};
        }
        char buf[8192];
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
    }

    // Reads until `done` holds for what has arrived, or the time is up. `chunks`
    // counts the reads that brought something.
    std::string readUntil(const std::function<bool(const std::string&)>& done, int timeoutMs,
                          int* chunks = nullptr) const {
        std::string text;
        const std::int64_t end = nowMs() + timeoutMs;
        while (!done(text)) {
            const std::int64_t left = end - nowMs();
            if (left <= 0) {
                break;
            }
            const std::string got = readOnce(static_cast<int>(left));
            if (!got.empty() && chunks) {
                ++*chunks;
            }
            text += got;
        }
        return text;
    }

    std::string readLine(int timeoutMs = 3000, char end = '\n') const {
        return readUntil([end](const std::string& t) { return t.find(end) != std::string::npos; },
                         timeoutMs);
    }

    // Everything that arrives within ms.
    std::string readFor(int ms) const {
        return readUntil([](const std::string&) { return false; }, ms);
    }

private:
    int fd_ = -1;
};

} // namespace orv::sim::testing
