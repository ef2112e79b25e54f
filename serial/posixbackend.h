#pragma once
// The serial port on POSIX systems: termios2 (any baud rate) on the device,
// exclusive use through TIOCEXCL and flock, and in software what termios lacks:
// output held while CTS or DSR is off, bytes dropped while DSR is off, NUL bytes
// stripped. Modem lines and line errors have no pollable notice, so a device that
// has them is looked at every few milliseconds. A device without modem lines (a
// pseudo-terminal) reads every line as off.

#include "base/uniquefd.h"
#include "serial/posixcalls.h"
#include "serial/serialbackend.h"

#include <memory>
#include <optional>

namespace orv {

class PosixBackend final : public SerialBackend {
public:
    // `calls` makes every system call but the wake-up's own reads and writes; tests pass a fake.
    explicit PosixBackend(std::shared_ptr<PosixCalls> calls = std::make_shared<PosixCalls>());
    ~PosixBackend() override;

    [[nodiscard]] std::optional<OpenFailure> open(const QString& path,
                                                  const LineSettings& settings) override;
    void close() noexcept override;
    [[nodiscard]] IoResult modemLines(int& lines) override;
    [[nodiscard]] IoResult write(const char* data, std::size_t size,
                                 Clock::time_point deadline) override;
    [[nodiscard]] IoResult drain(Clock::time_point deadline) override;
    void purgeOutput() noexcept override;
    [[nodiscard]] LineActivity waitForActivity(std::optional<std::chrono::milliseconds> timeout,
                                               bool wantInput) override;
    [[nodiscard]] ReadResult read(char* buffer, std::size_t size) override;
    [[nodiscard]] bool outputSent() override;
    void interrupt() noexcept override;
    [[nodiscard]] QString errorText(int error) const override;

private:
    std::shared_ptr<PosixCalls> calls_;
    // Set by open() before the watcher starts, cleared by close() after it ended.
    LineSettings settings_;
    int fd_ = -1;
    std::optional<termios2> saved_; // put back when the device is let go
    bool hasLines_ = false;
    bool hasCounters_ = false;
    // Made at the first open and kept: interrupt() may come at any moment.
    UniqueFd wake_;
    // The watcher's view of the line, as of its last wait.
    int lines_ = 0;
    LineCounters counters_;
    bool hungUp_ = false;
};

} // namespace orv
