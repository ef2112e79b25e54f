/*
 * Gives tests byte-level access to a line and to the simulator process. A Terminal wraps one
 * non-blocking descriptor: send writes every byte with retries, and the read calls gather polled
 * chunks against a steady-clock deadline, where readCount, readLine and readFor are readUntil with
 * different stop conditions and readAll waits for a first chunk and then stops at a quiet gap. Pty
 * opens a pseudo-terminal master and records the path of its other side for the program to open.
 * SimProcess forks and execs the simulator with its stdout on a pipe, takes the first printed line
 * as the device path, and buffers any further text so nextLine can hand out one line at a time
 * until stop sends SIGTERM and reaps the child.
 */
#include "tests/support/pty.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace orv::test {

// Milliseconds on the monotonic clock, so read deadlines do not jump when the wall clock is set.
std::int64_t steadyNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Non-blocking so a read or write never stalls the test. O_NOCTTY keeps the line from becoming the
// test's controlling terminal, and O_CLOEXEC keeps the descriptor out of children such as the
// simulator.
Terminal::Terminal(const std::string& path)
    : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
    if (!fd_) {
        ADD_FAILURE() << "open " << path << ": " << std::strerror(errno);
    }
}

// Loops because write may take only part of the bytes. On EINTR or EAGAIN it waits up to 100 ms
// for room and tries again, so a full buffer delays bytes but does not lose them. Any other error
// is reported once and the remaining bytes are not sent.
void Terminal::send(std::string_view bytes) const {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            pollfd p{fd_.get(), POLLOUT, 0};
            ::poll(&p, 1, 100);
            continue;
        }
        if (n < 0) {
            ADD_FAILURE() << "write to the terminal: " << std::strerror(errno);
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Waits up to ms, then does a single read of at most 8192 bytes. A timeout, a poll without POLLIN,
// an error or end of file all give an empty string, which callers take as "nothing came".
std::string Terminal::readOnce(int ms) const {
    pollfd p{fd_.get(), POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0 || (p.revents & POLLIN) == 0) {
        return {};
    }
    char buffer[8192];
    const ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// Tests done on the empty text first, so a condition that already holds returns at once without
// reading. Each readOnce waits only for the time left, so the whole call stays within ms. For
// example, with ms 3000 and a chunk after 1200 ms, the next read waits at most about 1800 ms.
std::string Terminal::readUntil(const std::function<bool(const std::string&)>& done, int ms,
                                int* chunks) const {
    std::string text;
    const std::int64_t end = steadyNowMs() + ms;
    while (!done(text)) {
        const std::int64_t left = end - steadyNowMs();
        if (left <= 0) {
            break;
        }
        const std::string got = readOnce(static_cast<int>(left));
        // Only reads that brought bytes are counted; timeouts are not.
        if (!got.empty() && chunks != nullptr) {
            ++*chunks;
        }
        text += got;
    }
    return text;
}

// The result can be longer than count when the last read brought more; the extra bytes are
// returned, not kept for a later call.
std::string Terminal::readCount(std::size_t count, int ms) const {
    return readUntil([count](const std::string& t) { return t.size() >= count; }, ms);
}

// Like readCount, this can return bytes past the first end byte when they came in the same read.
std::string Terminal::readLine(int ms, char end) const {
    return readUntil([end](const std::string& t) { return t.find(end) != std::string::npos; }, ms);
}

// A condition that never holds makes readUntil read until the deadline.
std::string Terminal::readFor(int ms) const {
    return readUntil([](const std::string&) { return false; }, ms);
}

// Returns empty at once when nothing arrives within firstMs. After that each read gets quietMs and
// the first empty one ends the loop, so text that keeps arriving keeps it reading with no overall
// limit.
std::string Terminal::readAll(int firstMs, int quietMs) const {
    std::string text = readOnce(firstMs);
    if (text.empty()) {
        return text;
    }
    for (std::string more; !(more = readOnce(quietMs)).empty();) {
        text += more;
    }
    return text;
}

namespace {

// grantpt and unlockpt must both succeed before the other side can be opened; any failure throws
// instead of leaving a half-made terminal.
UniqueFd openPtyMaster() {
    UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    return master;
}

} // namespace

// ptsname_r gives the device path of the side the program opens, while the test keeps the master
// through Terminal.
Pty::Pty() : Terminal(openPtyMaster()) {
    char name[128];
    if (::ptsname_r(fd(), name, sizeof name) != 0) {
        throw std::runtime_error("no pseudo-terminal name");
    }
    path_ = QString::fromLocal8Bit(name);
}

SimProcess::SimProcess(const std::string& program, std::vector<std::string> args) {
    int out[2];
    // A failed pipe leaves pid_ at -1 with no child, so stop and signal do nothing later.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return;
    }
    // writeEnd closes the parent's copy when it is reset; out_ takes the read end for the life of
    // the object.
    UniqueFd writeEnd(out[1]);
    out_ = Terminal(UniqueFd(out[0]));
    // argv[0] is the program path, which execv runs and also passes on as the program's own name.
    // The pointers point into args, which stays alive past the fork.
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_ = ::fork();
    // In the child, dup2 puts the pipe on stdout (the copy does not carry close-on-exec) and execv
    // replaces the process. 127 is the exit status when execv fails.
    if (pid_ == 0) {
        ::dup2(writeEnd.get(), STDOUT_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // The parent drops its write end so that, once the child exits, reads on out_ reach end of
    // file instead of waiting on a writer that stays open.
    writeEnd.reset();
    // The first line on stdout is the device path.
    path_ = nextLine(10000);
    if (path_.empty()) {
        ADD_FAILURE() << "the simulator printed no device path";
    }
}

// Text left from earlier reads is checked first, so a line that arrived with an earlier chunk
// comes back without waiting. Everything read goes into printed_, and only the first line and its
// LF are taken. For example, printed_ "a\nb" gives "a" and keeps "b" for the next call.
std::string SimProcess::nextLine(int ms) {
    // Checks both the buffered text and what this call has read so far, because readUntil sees
    // only its own text.
    const auto hasLine = [this](const std::string& more) {
        return printed_.find('\n') != std::string::npos || more.find('\n') != std::string::npos;
    };
    if (!hasLine({})) {
        printed_ += out_.readUntil(hasLine, ms);
    }
    const std::size_t lf = printed_.find('\n');
    if (lf == std::string::npos) {
        return {};
    }
    std::string line = printed_.substr(0, lf);
    printed_.erase(0, lf + 1);
    return line;
}

SimProcess::~SimProcess() {
    stop();
}

// SIGTERM, then a blocking waitpid. status_ holds the raw wait status, which WIFEXITED and
// WEXITSTATUS decode. Resetting pid_ makes later calls, including the destructor's, return the
// stored status without signalling again.
int SimProcess::stop() {
    if (pid_ <= 0) {
        return status_;
    }
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, &status_, 0);
    pid_ = -1;
    return status_;
}

// Does nothing once stopped, or when no child was started.
void SimProcess::signal(int signal) const {
    if (pid_ > 0) {
        ::kill(pid_, signal);
    }
}

} // namespace orv::test
