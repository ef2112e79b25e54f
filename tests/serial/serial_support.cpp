#include "serial_support.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace orv::test {

void ensureApp() {
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "serial_tests";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }
}

// ---- FakeOs ----

void FakeOs::failCall(const std::string& call, int negErrno) {
    std::lock_guard lock(mutex_);
    failures_[call] = negErrno;
}

void FakeOs::setLines(int lines) {
    std::lock_guard lock(mutex_);
    lines_ = lines;
}

void FakeOs::setLinesError(int negErrno) {
    std::lock_guard lock(mutex_);
    linesError_ = negErrno;
}

void FakeOs::setCounters(const LineCounters& counters) {
    std::lock_guard lock(mutex_);
    counters_ = counters;
}

void FakeOs::setOutputQueued(int bytes) {
    std::lock_guard lock(mutex_);
    outputQueued_ = bytes;
}

void FakeOs::hold() {
    std::lock_guard lock(mutex_);
    hold_ = true;
}

void FakeOs::waitParked() {
    std::unique_lock lock(mutex_);
    ASSERT_TRUE(changed_.wait_for(lock, std::chrono::seconds(10), [this] { return parked_; }));
}

void FakeOs::release() {
    {
        std::lock_guard lock(mutex_);
        hold_ = false;
    }
    changed_.notify_all();
}

int FakeOs::deviceFd() {
    std::lock_guard lock(mutex_);
    return fd_;
}

int FakeOs::openDevices() {
    std::lock_guard lock(mutex_);
    return open_;
}

int FakeOs::watcherPolls() {
    std::lock_guard lock(mutex_);
    return polls_;
}

int FakeOs::flushes(int queue) {
    std::lock_guard lock(mutex_);
    return flushes_[queue];
}

int FakeOs::failure(const std::string& call) {
    std::lock_guard lock(mutex_);
    const auto it = failures_.find(call);
    return it == failures_.end() ? 0 : it->second;
}

int FakeOs::openDevice(const char* path, int flags) {
    if (const int f = failure("open")) {
        return f;
    }
    const int fd = PosixSerialOs::openDevice(path, flags);
    if (fd >= 0) {
        std::lock_guard lock(mutex_);
        fd_ = fd;
        ++open_;
    }
    return fd;
}

int FakeOs::closeDevice(int fd) {
    {
        std::lock_guard lock(mutex_);
        --open_;
    }
    return PosixSerialOs::closeDevice(fd);
}

int FakeOs::lockExclusive(int fd) {
    if (const int f = failure("lock")) {
        return f;
    }
    return PosixSerialOs::lockExclusive(fd);
}

int FakeOs::setExclusive(int fd, bool on) {
    if (const int f = failure("exclusive"); f && on) {
        return f;
    }
    return PosixSerialOs::setExclusive(fd, on);
}

int FakeOs::getLineSettings(int fd, termios2& settings) {
    if (const int f = failure("getSettings")) {
        return f;
    }
    return PosixSerialOs::getLineSettings(fd, settings);
}

int FakeOs::setLineSettings(int fd, const termios2& settings) {
    if (const int f = failure("setSettings")) {
        return f;
    }
    return PosixSerialOs::setLineSettings(fd, settings);
}

int FakeOs::getModemLines(int fd, int& lines) {
    {
        std::lock_guard lock(mutex_);
        if (linesError_ != 0) {
            return linesError_;
        }
        if (lines_) {
            lines = *lines_;
            return 0;
        }
    }
    return PosixSerialOs::getModemLines(fd, lines);
}

int FakeOs::raiseModemLines(int fd, int lines) {
    {
        std::lock_guard lock(mutex_);
        if (lines_) {
            *lines_ |= lines;
            return 0;
        }
    }
    return PosixSerialOs::raiseModemLines(fd, lines);
}

int FakeOs::getCounters(int fd, LineCounters& counters) {
    if (const int f = failure("counters")) {
        return f;
    }
    {
        std::lock_guard lock(mutex_);
        if (counters_) {
            counters = *counters_;
            return 0;
        }
    }
    return PosixSerialOs::getCounters(fd, counters);
}

int FakeOs::outputQueued(int fd, int& bytes) {
    {
        std::lock_guard lock(mutex_);
        if (outputQueued_) {
            bytes = *outputQueued_;
            return 0;
        }
    }
    return PosixSerialOs::outputQueued(fd, bytes);
}

int FakeOs::flush(int fd, int queue) {
    if (const int f = failure("flush")) {
        return f;
    }
    {
        std::lock_guard lock(mutex_);
        ++flushes_[queue];
    }
    return PosixSerialOs::flush(fd, queue);
}

ssize_t FakeOs::writeDevice(int fd, const void* data, size_t size) {
    if (const int f = failure("write")) {
        return f;
    }
    return PosixSerialOs::writeDevice(fd, data, size);
}

int FakeOs::pollDevices(pollfd* fds, nfds_t count, int timeoutMs) {
    if (count == 2) { // the watcher's poll: device and wake-up
        std::unique_lock lock(mutex_);
        ++polls_;
        if (hold_) {
            parked_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return !hold_; });
            parked_ = false;
        }
    }
    return PosixSerialOs::pollDevices(fds, count, timeoutMs);
}

int FakeOs::createWakeFd() {
    if (const int f = failure("wake")) {
        return f;
    }
    return PosixSerialOs::createWakeFd();
}

} // namespace orv::test
