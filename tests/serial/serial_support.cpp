/*
 * Helpers shared by the serial tests: an application object created once, recording of a
 * SerialPort's signals and of the application error sink into a list of names, and FakeCalls.
 * FakeCalls derives from PosixCalls and passes each system call to the real one unless the test
 * has set a failure or a value for it. Every FakeCalls setter and reader takes the one mutex,
 * because the port's watcher thread makes these calls while the test thread configures them. hold,
 * waitParked and release form a handshake: the watcher's next poll waits, the test blocks until it
 * does, acts, and then lets it go, so its actions reach the port as one batch.
 */
#include "serial_support.h"

#include "base/guard.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace orv::test {

// Created only when no application exists, so every fixture in the process shares one. argc and
// argv are static because QCoreApplication keeps references to them for its whole life.
void ensureApp() {
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "serial_tests";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }
}

// `events` is captured by reference, so it must outlive the port's connections. inSlot runs after
// the name is pushed, so a slot that throws still leaves its name recorded before guarded catches
// the exception.
void recordSignals(SerialPort& port, std::vector<std::string>& events, QByteArray* received,
                   std::function<void(const std::string& name)> inSlot) {
    const auto note = [&events, inSlot](const std::string& name) {
        events.push_back(name);
        if (inSlot) {
            inSlot(name);
        }
    };
    // The port is the context object, so each slot is dropped together with the port.
    const auto on = [&port, note](auto signal, const char* name) {
        QObject::connect(&port, signal, &port, guarded([note, name] { note(name); }));
    };
    on(&SerialPort::opened, "open");
    on(&SerialPort::closed, "close");
    on(&SerialPort::eventCharReceived, "eventchar");
    on(&SerialPort::ctsChanged, "cts");
    on(&SerialPort::dsrChanged, "dsr");
    on(&SerialPort::ringChanged, "ring");
    on(&SerialPort::carrierDetectChanged, "carrier");
    on(&SerialPort::outputEmpty, "outputempty");
    on(&SerialPort::breakReceived, "break");
    on(&SerialPort::inputAlmostFull, "almostfull");
    on(&SerialPort::deviceLost, "lost");
    on(&SerialPort::deviceReopened, "reopened");
    // The receive slot reads the bytes before noting them. "rx <count>" carries the count the
    // signal passed, not the size of what was read.
    QObject::connect(&port, &SerialPort::received, &port,
                     guarded([&port, note, received](int count) {
                         if (received != nullptr) {
                             *received += port.readText();
                         }
                         note("rx " + std::to_string(count));
                     }));
    QObject::connect(&port, &SerialPort::lineErrors, &port,
                     guarded([note](int errors) { note("error " + std::to_string(errors)); }));
}

// Installs a sink that records each exception's message and keeps the sink it replaced. The
// destructor puts that one back.
SinkRecorder::SinkRecorder(std::vector<std::string>& events)
    : before_(setApplicationErrorSink([&events](const std::exception_ptr& error) {
          events.push_back("sink " + exceptionMessage(error).toStdString());
      })) {}

SinkRecorder::~SinkRecorder() {
    setApplicationErrorSink(std::move(before_));
}

// ---- FakeCalls ----

void FakeCalls::failCall(const std::string& call, int negErrno) {
    // A later failure for the same name replaces the earlier one. A value of 0 turns the failure
    // off, because callers test the result of failure() for non-zero.
    std::lock_guard lock(mutex_);
    failures_[call] = negErrno;
}

void FakeCalls::setLines(int lines) {
    std::lock_guard lock(mutex_);
    lines_ = lines;
}

void FakeCalls::setLinesError(int negErrno) {
    std::lock_guard lock(mutex_);
    linesError_ = negErrno;
}

void FakeCalls::setCounters(const LineCounters& counters) {
    std::lock_guard lock(mutex_);
    counters_ = counters;
}

void FakeCalls::setOutputQueued(int bytes) {
    std::lock_guard lock(mutex_);
    outputQueued_ = bytes;
}

void FakeCalls::hold() {
    std::lock_guard lock(mutex_);
    hold_ = true;
}

void FakeCalls::waitParked() {
    std::unique_lock lock(mutex_);
    // Waits up to 10 s for the watcher to park. On timeout ASSERT_TRUE only returns from this
    // helper, but it still fails the test.
    ASSERT_TRUE(changed_.wait_for(lock, std::chrono::seconds(10), [this] { return parked_; }));
}

void FakeCalls::release() {
    {
        std::lock_guard lock(mutex_);
        // hold_ is cleared under the lock and the notification is sent after it is released. The
        // parked poll re-checks hold_ when it wakes.
        hold_ = false;
    }
    changed_.notify_all();
}

int FakeCalls::deviceFd() {
    std::lock_guard lock(mutex_);
    return fd_;
}

int FakeCalls::openDevices() {
    std::lock_guard lock(mutex_);
    return open_;
}

int FakeCalls::watcherPolls() {
    std::lock_guard lock(mutex_);
    return polls_;
}

int FakeCalls::flushes(int queue) {
    std::lock_guard lock(mutex_);
    return flushes_[queue];
}

termios2 FakeCalls::lineSettingsSet() {
    std::lock_guard lock(mutex_);
    return settingsSet_;
}

int FakeCalls::failure(const std::string& call) {
    std::lock_guard lock(mutex_);
    const auto it = failures_.find(call);
    return it == failures_.end() ? 0 : it->second;
}

int FakeCalls::openDevice(const char* path, int flags) {
    // An injected failure opens nothing and leaves both the descriptor record and the open count
    // untouched.
    if (const int f = failure("open")) {
        return f;
    }
    const int fd = PosixCalls::openDevice(path, flags);
    if (fd >= 0) {
        std::lock_guard lock(mutex_);
        // fd_ keeps the descriptor of the most recent successful open. open_ counts opens minus
        // closes, so openDevices() falls back once each opened device is closed.
        fd_ = fd;
        ++open_;
    }
    return fd;
}

int FakeCalls::closeDevice(int fd) {
    {
        std::lock_guard lock(mutex_);
        --open_;
    }
    return PosixCalls::closeDevice(fd);
}

int FakeCalls::lockExclusive(int fd) {
    if (const int f = failure("lock")) {
        return f;
    }
    return PosixCalls::lockExclusive(fd);
}

int FakeCalls::setExclusive(int fd, bool on) {
    // The failure applies only to turning exclusive mode on; turning it off always reaches the
    // real call.
    if (const int f = failure("exclusive"); f && on) {
        return f;
    }
    return PosixCalls::setExclusive(fd, on);
}

int FakeCalls::getLineSettings(int fd, termios2& settings) {
    if (const int f = failure("getSettings")) {
        return f;
    }
    return PosixCalls::getLineSettings(fd, settings);
}

int FakeCalls::setLineSettings(int fd, const termios2& settings) {
    if (const int f = failure("setSettings")) {
        return f;
    }
    {
        std::lock_guard lock(mutex_);
        // Only settings that were not refused are recorded, and they are recorded before the real
        // call runs.
        settingsSet_ = settings;
    }
    return PosixCalls::setLineSettings(fd, settings);
}

int FakeCalls::getModemLines(int fd, int& lines) {
    {
        std::lock_guard lock(mutex_);
        // An injected error takes precedence over faked lines. With neither set, the real call
        // answers, and a pseudo-terminal has no modem lines.
        if (linesError_ != 0) {
            return linesError_;
        }
        // This tests whether a value was set, not whether it is non-zero, so faked lines of 0 are
        // still returned. The same holds for counters and queued output below.
        if (lines_) {
            lines = *lines_;
            return 0;
        }
    }
    return PosixCalls::getModemLines(fd, lines);
}

int FakeCalls::raiseModemLines(int fd, int lines) {
    {
        std::lock_guard lock(mutex_);
        // With faked lines, raising lines ORs them into the faked value and never touches the
        // device.
        if (lines_) {
            *lines_ |= lines;
            return 0;
        }
    }
    return PosixCalls::raiseModemLines(fd, lines);
}

int FakeCalls::getCounters(int fd, LineCounters& counters) {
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
    return PosixCalls::getCounters(fd, counters);
}

int FakeCalls::outputQueued(int fd, int& bytes) {
    {
        std::lock_guard lock(mutex_);
        if (outputQueued_) {
            bytes = *outputQueued_;
            return 0;
        }
    }
    return PosixCalls::outputQueued(fd, bytes);
}

int FakeCalls::flush(int fd, int queue) {
    if (const int f = failure("flush")) {
        return f;
    }
    {
        std::lock_guard lock(mutex_);
        // Flushes are counted per queue, and only those that were not refused.
        ++flushes_[queue];
    }
    return PosixCalls::flush(fd, queue);
}

ssize_t FakeCalls::writeDevice(int fd, const void* data, size_t size) {
    if (const int f = failure("write")) {
        return f;
    }
    return PosixCalls::writeDevice(fd, data, size);
}

int FakeCalls::pollDevices(pollfd* fds, nfds_t count, int timeoutMs) {
    // Only the two-descriptor poll is held, so other polls never park. While parked, wait releases
    // the mutex so release() can take it. parked_ is set and announced first so that waitParked
    // wakes.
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
    return PosixCalls::pollDevices(fds, count, timeoutMs);
}

int FakeCalls::createWakeFd() {
    // Failing "wake" makes the watcher's wake-up descriptor impossible to create.
    if (const int f = failure("wake")) {
        return f;
    }
    return PosixCalls::createWakeFd();
}

} // namespace orv::test
