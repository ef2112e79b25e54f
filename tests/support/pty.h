#pragma once
// Pseudo-terminals for the tests: the test plays the controller on one end of a
// line while the program (or the serial component) has the other; and the
// simulated controller as a child process.

#include "base/uniquefd.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace orv::test {

[[nodiscard]] std::int64_t steadyNowMs();

// One end of a line: a descriptor the test writes to and reads from.
class Terminal {
public:
    // Opens the terminal at `path` (the program's end of the simulator's line).
    explicit Terminal(const std::string& path);
    explicit Terminal(UniqueFd fd) : fd_(std::move(fd)) {}

    [[nodiscard]] int fd() const noexcept { return fd_.get(); }
    // Writes every byte.
    void send(std::string_view bytes) const;
    // One read of what has arrived, waiting up to `ms` for it; empty when nothing came.
    [[nodiscard]] std::string readOnce(int ms) const;
    // Reads until `done` holds for what has arrived, or `ms` passed. `chunks`
    // counts the reads that brought something.
    [[nodiscard]] std::string readUntil(const std::function<bool(const std::string&)>& done, int ms,
                                        int* chunks = nullptr) const;
    // Until `count` bytes came or `ms` passed.
    [[nodiscard]] std::string readCount(std::size_t count, int ms = 5000) const;
    // Through the first `end` byte.
    [[nodiscard]] std::string readLine(int ms = 3000, char end = '\n') const;
    // Everything that arrives within `ms`.
    [[nodiscard]] std::string readFor(int ms) const;
    // What has been sent: waits up to `firstMs` for the first byte, then reads
    // until nothing more comes for `quietMs`.
    [[nodiscard]] std::string readAll(int firstMs = 3000, int quietMs = 100) const;
    // This end goes away: the other side hangs up.
    void hangUp() { fd_.reset(); }

private:
    UniqueFd fd_;
};

// A pseudo-terminal whose controlling side the test holds; the program opens path().
class Pty : public Terminal {
public:
    Pty();
    [[nodiscard]] const QString& path() const noexcept { return path_; }

private:
    QString path_;
};

// The simulated controller (orvanta-sim at `program`) as a child process, stopped
// with SIGTERM when the object goes.
class SimProcess {
public:
    SimProcess(const std::string& program, std::vector<std::string> args);
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;
    ~SimProcess();

    // Sends SIGTERM and returns the exit status.
    int stop();
    // Sends `signal` to the running simulator.
    void signal(int signal) const;

    // The device path it printed first (empty when it printed none).
    [[nodiscard]] const std::string& path() const noexcept { return path_; }
    // The next line it prints on stdout, without its LF; empty when none came within `ms`.
    [[nodiscard]] std::string nextLine(int ms = 10000);
    [[nodiscard]] pid_t pid() const noexcept { return pid_; }

private:
    pid_t pid_ = -1;
    Terminal out_{UniqueFd()}; // its stdout, kept open while it runs
    std::string printed_;      // read from its stdout, not yet taken as a line
    int status_ = -1;
    std::string path_;
};

} // namespace orv::test
