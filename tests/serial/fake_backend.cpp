/*
 * Plays the operating-system side of a serial port for tests. The test drives it through setters,
 * and the port under test calls the SerialBackend overrides. One mutex guards all state. Each
 * setter that could end a wait notifies changed_ after the lock is released. open resets the
 * per-connection state and records the current modem lines as already reported, so each
 * waitForActivity reports only what changed since the last report and then clears it. hold,
 * waitParked and release park the watcher inside its wait, so everything the test does meanwhile
 * comes back from that one wait.
 */
#include "fake_backend.h"

#include "base/systemerror.h"
#include "serial/lineflags.h"

#include <algorithm>
#include <cerrno>
#include <gtest/gtest.h>

namespace orv::test {

// There is no notify here or in the other fail setters: only a later open, lines read or write
// looks at these values.
void FakeBackend::failOpen(std::optional<OpenFailure> failure) {
    std::lock_guard lock(mutex_);
    openFailure_ = failure;
}

void FakeBackend::feed(const QByteArray& bytes) {
    {
        std::lock_guard lock(mutex_);
        input_ += bytes;
    }
    changed_.notify_all();
}

void FakeBackend::setLines(int lines) {
    {
        std::lock_guard lock(mutex_);
        lines_ = lines;
    }
    changed_.notify_all();
}

void FakeBackend::failModemLines(IoResult result) {
    std::lock_guard lock(mutex_);
    linesResult_ = result;
}

void FakeBackend::raiseErrors(int errors) {
    {
        std::lock_guard lock(mutex_);
        // Flags are ORed until a wait takes them, so two raises before one wait come back as one
        // combined set.
        errors_ |= errors;
    }
    changed_.notify_all();
}

void FakeBackend::stallWrites(bool stalled) {
    {
        std::lock_guard lock(mutex_);
        stalled_ = stalled;
    }
    changed_.notify_all();
}

void FakeBackend::failWrites(IoResult result) {
    std::lock_guard lock(mutex_);
    writeResult_ = result;
}

void FakeBackend::vanish() {
    {
        std::lock_guard lock(mutex_);
        gone_ = true;
    }
    changed_.notify_all();
}

void FakeBackend::hold() {
    {
        std::lock_guard lock(mutex_);
        hold_ = true;
    }
    changed_.notify_all();
}

void FakeBackend::waitParked() {
    std::unique_lock lock(mutex_);
    ASSERT_TRUE(changed_.wait_for(lock, std::chrono::seconds(10), [this] { return parked_; }));
}

void FakeBackend::release() {
    {
        std::lock_guard lock(mutex_);
        hold_ = false;
    }
    changed_.notify_all();
}

bool FakeBackend::isOpen() {
    std::lock_guard lock(mutex_);
    return open_;
}

int FakeBackend::opens() {
    std::lock_guard lock(mutex_);
    return opens_;
}

int FakeBackend::waits() {
    std::lock_guard lock(mutex_);
    return waits_;
}

int FakeBackend::purges() {
    std::lock_guard lock(mutex_);
    return purges_;
}

QByteArray FakeBackend::written() {
    std::lock_guard lock(mutex_);
    return written_;
}

LineSettings FakeBackend::settings() {
    std::lock_guard lock(mutex_);
    return settings_;
}

// A set failure returns before any state changes, so a failed open leaves open_ and opens_ as they
// were.
std::optional<OpenFailure> FakeBackend::open(const QString&, const LineSettings& settings) {
    std::lock_guard lock(mutex_);
    if (openFailure_) {
        return openFailure_;
    }
    settings_ = settings;
    open_ = true;
    ++opens_;
    gone_ = false;
    interrupted_ = false;
    input_.clear();
    errors_ = 0;
    // Lines set before open count as already reported, so the first wait reports only later
    // changes.
    reportedLines_ = lines_;
    return std::nullopt;
}

void FakeBackend::close() noexcept {
    std::lock_guard lock(mutex_);
    open_ = false;
}

IoResult FakeBackend::modemLines(int& lines) {
    std::lock_guard lock(mutex_);
    // On failure the caller gets 0 lines together with the failure result.
    lines = linesResult_.done() ? lines_ : 0;
    return linesResult_;
}

// The lock must already be held; wait_until releases it while waiting. A vanish during the wait
// gives Gone with EIO. A stall still on at the deadline gives TimedOut. An unstalled line returns
// done at once, because the predicate is already true.
IoResult FakeBackend::stalledUntil(std::unique_lock<std::mutex>& lock, Clock::time_point deadline) {
    changed_.wait_until(lock, deadline, [this] { return !stalled_ || gone_; });
    if (gone_) {
        return {IoStatus::Gone, EIO};
    }
    return stalled_ ? IoResult{IoStatus::TimedOut} : IoResult{};
}

IoResult FakeBackend::write(const char* data, std::size_t size, Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    // A vanished device is checked first (ENXIO), then a set failure, then a stall; only a write
    // that passes all three is appended to written_.
    if (gone_) {
        return {IoStatus::Gone, ENXIO};
    }
    if (!writeResult_.done()) {
        return writeResult_;
    }
    if (const IoResult held = stalledUntil(lock, deadline); !held.done()) {
        return held;
    }
    written_.append(data, static_cast<qsizetype>(size));
    return {};
}

IoResult FakeBackend::drain(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return stalledUntil(lock, deadline);
}

void FakeBackend::purgeOutput() noexcept {
    std::lock_guard lock(mutex_);
    ++purges_;
}

bool FakeBackend::hasNewsLocked(bool wantInput) const {
    return interrupted_ || gone_ || errors_ != 0 || lines_ != reportedLines_ ||
           (wantInput && !input_.isEmpty());
}

LineActivity FakeBackend::waitForActivity(std::optional<std::chrono::milliseconds> timeout,
                                          bool wantInput) {
    std::unique_lock lock(mutex_);
    ++waits_;
    // With no timeout the wait has no deadline, so only news, a hold or an interrupt ends it.
    const auto deadline = timeout ? Clock::now() + *timeout : Clock::time_point::max();
    for (;;) {
        // parked_ is set and notified so that waitParked wakes up. After release the loop is left
        // without looking for news, and whatever piled up is reported.
        if (hold_) {
            parked_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return !hold_; });
            parked_ = false;
            break;
        }
        if (hasNewsLocked(wantInput)) {
            break;
        }
        // Without a predicate a wakeup may be spurious; the loop checks hold and news again after
        // each one.
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
            break;
        }
    }
    LineActivity found;
    found.input = wantInput && !input_.isEmpty();
    // XOR against the last report gives the bits that changed. For example, reported CTS and now
    // CTS|RING gives RING.
    found.lineChanges = lines_ ^ reportedLines_;
    reportedLines_ = lines_;
    // Errors are cleared as they are reported, so each raise reaches exactly one wait.
    found.errors = std::exchange(errors_, 0);
    found.brk = (found.errors & kBreakError) != 0;
    found.gone = gone_;
    // An interrupt ends a single wait and is then forgotten.
    interrupted_ = false;
    return found;
}

ReadResult FakeBackend::read(char* buffer, std::size_t size) {
    std::lock_guard lock(mutex_);
    ReadResult got;
    if (gone_) {
        got.gone = true;
        return got;
    }
    // NULs are stripped after the copy. Feeding "lo\0st" and reading 8 bytes gives taken 5, kept 4
    // ("lost") and eventChar true.
    const auto taken = std::min<qsizetype>(static_cast<qsizetype>(size), input_.size());
    std::copy_n(input_.constData(), taken, buffer);
    input_.remove(0, taken);
    char* end = buffer + taken;
    got.eventChar = std::find(buffer, end, '\0') != end;
    end = std::remove(buffer, end, '\0');
    got.taken = static_cast<std::size_t>(taken);
    got.kept = static_cast<std::size_t>(end - buffer);
    return got;
}

// Output counts as sent unless writes are stalled.
bool FakeBackend::outputSent() {
    std::lock_guard lock(mutex_);
    return !stalled_;
}

void FakeBackend::interrupt() noexcept {
    {
        std::lock_guard lock(mutex_);
        interrupted_ = true;
    }
    changed_.notify_all();
}

QString FakeBackend::errorText(int error) const {
    return systemErrorText(error);
}

} // namespace orv::test
