#pragma once
// The operating system's side of one serial port: every call the port and its
// watcher make to the system goes through this interface, one implementation
// per platform (the build picks it), and tests pass a fake.
//
// Threads. open() and close() run on the owning thread while no watcher runs.
// Between them the watcher thread calls waitForActivity(), read() and
// outputSent(), while the owning thread may call modemLines(), write(), drain()
// and purgeOutput() at the same moment. The owning thread calls interrupt() at
// any time (also while closed, and while the watcher waits) and errorText().
//
// Failures carry the system's own error code (errno, GetLastError()); the port
// words the messages and asks errorText() for the system's text.

#include "serial/linesettings.h"

#include <QString>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>

namespace orv {

// The step of an open that failed; each has its message.
enum class OpenStep {
    Find,     // no such device
    Claim,    // the device would not open for exclusive use
    Settings, // the line settings (or the modem lines they set) were refused
    Queues,   // the queue sizes, or emptying the queues
    Timeouts, // the read and write time-outs
    Events,   // the line events could not be armed or watched
};

struct OpenFailure {
    OpenStep step;
    int error = 0; // the system's error code; unused for Find
};

// How a call that talks to the device ended.
enum class IoStatus {
    Done,
    TimedOut, // the deadline passed first
    Gone,     // the device vanished (unplugged, hung up): nothing more will work
    Failed,   // the system refused the call
};

struct IoResult {
    IoStatus status = IoStatus::Done;
    int error = 0; // the system's error code with Failed (and with Gone, when it gave one)

    [[nodiscard]] bool done() const noexcept { return status == IoStatus::Done; }
};

// What one waitForActivity() found. Everything is "since the wait before".
struct LineActivity {
    bool input = false;  // bytes may be waiting: read() is worth calling
    int lineChanges = 0; // ModemLine bits whose line changed (a short pulse counts too)
    int errors = 0;      // LineError flags raised
    bool brk = false;    // a break was received
    bool gone = false;   // the device vanished
};

// What one read() took.
struct ReadResult {
    std::size_t taken = 0;  // bytes taken from the device's input queue
    std::size_t kept = 0;   // of them, bytes left at the start of the buffer
    bool eventChar = false; // the event character was among them
    bool gone = false;      // the device vanished; taken and kept are 0
};

class SerialBackend {
public:
    using Clock = std::chrono::steady_clock;

    SerialBackend() = default;
    virtual ~SerialBackend() = default;
    SerialBackend(const SerialBackend&) = delete;
    SerialBackend& operator=(const SerialBackend&) = delete;

    // Opens the device at `path` for this program alone and applies `settings`
    // (with DTR and RTS as they ask), and empties both queues. Arms whatever
    // waitForActivity() and interrupt() need. On failure nothing stays held and
    // the device's settings are as they were.
    [[nodiscard]] virtual std::optional<OpenFailure> open(const QString& path,
                                                          const LineSettings& settings) = 0;
    // Lets the device go: its earlier settings back, the exclusive use ended, the
    // handle closed. Also after the device vanished; does nothing while closed.
    virtual void close() noexcept = 0;

    // The modem input lines now (ModemLine bits). A device without modem lines
    // (a pseudo-terminal) reports every line off and applies no flow control or
    // DSR sensitivity.
    [[nodiscard]] virtual IoResult modemLines(int& lines) = 0;

    // Hands every byte of `data` to the device by `deadline`, holding it while
    // output flow control holds the line. TimedOut leaves the rest unsent.
    [[nodiscard]] virtual IoResult write(const char* data, std::size_t size,
                                         Clock::time_point deadline) = 0;
    // Waits until the line has sent everything handed to the device, at most until `deadline`.
    [[nodiscard]] virtual IoResult drain(Clock::time_point deadline) = 0;
    // Drops what is still waiting to go out.
    virtual void purgeOutput() noexcept = 0;

    // Watcher thread: waits until something happens on the line, interrupt() is
    // called (also when it was called before this wait began), or `timeout`
    // passes (none: no limit). May return early having found nothing. With
    // `wantInput` false, waiting input does not end the wait (the port's input
    // queue is full).
    [[nodiscard]] virtual LineActivity
    waitForActivity(std::optional<std::chrono::milliseconds> timeout, bool wantInput) = 0;
    // Watcher thread: takes at most `size` waiting bytes into `buffer` without
    // waiting; nothing taken means nothing was waiting. Bytes discarded by the
    // settings (NUL stripping, DSR sensitivity) count as taken but not kept.
    [[nodiscard]] virtual ReadResult read(char* buffer, std::size_t size) = 0;
    // Watcher thread: true when nothing waits to go out (also when that cannot be told).
    [[nodiscard]] virtual bool outputSent() = 0;

    // Ends the watcher's current or next waitForActivity() at once; does nothing
    // before the first open().
    virtual void interrupt() noexcept = 0;
    // The system's text for one of its error codes, without a trailing full stop.
    [[nodiscard]] virtual QString errorText(int error) const = 0;
};

// The backend of the platform the program was built for.
[[nodiscard]] std::unique_ptr<SerialBackend> makeSystemBackend();

} // namespace orv
