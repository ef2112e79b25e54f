#pragma once
// The serial port on Windows: the device opened for overlapped I/O and shared
// with no one, a DCB with every line setting (any baud rate, DSR sensitivity and
// NUL stripping done by the driver), reads that take what has arrived without
// waiting, and WaitCommEvent for input, modem-line changes, line errors and
// breaks. A driver that cannot wait for events (wine's on a pseudo-terminal) is
// looked at every few milliseconds instead: ClearCommError for input and errors,
// GetCommModemStatus for the lines. A device whose modem lines cannot be read
// reads every line as off.

#include "serial/serialbackend.h"
#include "serial/win32calls.h"

#include <atomic>
#include <memory>
#include <optional>

namespace orv {

class Win32Backend final : public SerialBackend {
public:
    // `calls` makes every call on the device; tests pass a fake.
    explicit Win32Backend(std::shared_ptr<Win32Calls> calls = std::make_shared<Win32Calls>());
    ~Win32Backend() override;

    // The name CreateFileW is given for a port name: "\\.\" before a plain name
    // ("COM3", "COM12"); a name with a folder or the prefix already is taken as it is.
    [[nodiscard]] static std::wstring deviceName(const QString& path);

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
    // An event of this backend's own, made at the first open and kept.
    class Event;
    // Looks at the line once: errors, queues and modem lines into `found`.
    void look(LineActivity& found, bool wantInput);
    // Runs one overlapped call to its end, waiting at most until `deadline`
    // (none: without limit); a call still running then is cancelled.
    IoResult complete(DWORD started, OVERLAPPED& overlapped, DWORD& transferred,
                      std::optional<Clock::time_point> deadline);

    std::shared_ptr<Win32Calls> calls_;
    // Set by open() before the watcher starts, cleared by close() after it ended.
    LineSettings settings_;
    HANDLE device_ = INVALID_HANDLE_VALUE;
    std::optional<DCB> saved_; // put back when the device is let go
    bool hasLines_ = false;
    // WaitCommEvent works on this device; found out at its first use.
    bool eventsWork_ = true;
    std::unique_ptr<Event> wake_;   // interrupt()
    std::unique_ptr<Event> events_; // the watcher's WaitCommEvent
    std::unique_ptr<Event> reads_;  // the watcher's reads
    std::unique_ptr<Event> writes_; // the owning thread's writes
    // The watcher's view of the line, as of its last look.
    DWORD status_ = 0;
    bool eventCharSeen_ = false;
    // Errors ClearCommError reported to another look (a drain on the owning thread),
    // for the watcher's next one: each call clears them for every caller.
    std::atomic<DWORD> errorsForWatcher_{0};
};

} // namespace orv
