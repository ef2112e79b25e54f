#include "serial/win32backend.h"

#include "base/systemerror.h"
#include "serial/lineflags.h"

#include <QScopeGuard>
#include <algorithm>

namespace orv {
namespace {

using Clock = SerialBackend::Clock;

// How often a line whose driver cannot wait for events is looked at.
constexpr DWORD kLinePollMs = 10;
// How often the output queue is asked whether it has gone out.
constexpr DWORD kDrainPollMs = 5;
// One WriteFile takes at most this much.
constexpr std::size_t kMostPerWrite = std::size_t{1} << 20;

// The events the watcher waits for.
constexpr DWORD kEventMask =
    EV_RXCHAR | EV_RXFLAG | EV_CTS | EV_DSR | EV_RING | EV_RLSD | EV_ERR | EV_BREAK;

// The CE_* flags the port hands on; their values are LineError's own.
constexpr DWORD kErrorFlags = CE_RXOVER | CE_OVERRUN | CE_RXPARITY | CE_FRAME | CE_BREAK |
                              CE_TXFULL | CE_PTO | CE_IOE | CE_DNS | CE_OOP | CE_MODE;
static_assert(CE_RXOVER == kInputOverflowError && CE_OVERRUN == kOverrunError &&
              CE_RXPARITY == kParityError && CE_FRAME == kFramingError && CE_BREAK == kBreakError &&
              CE_TXFULL == kOutputFullError && CE_PTO == kParallelTimeoutError &&
              CE_IOE == kIoError && CE_DNS == kParallelNotSelectedError &&
              CE_OOP == kParallelFaultError && CE_MODE == kModeError);

// Errors with which a call tells that the device went away: a USB adapter pulled
// out (the driver refuses or aborts every call), or under wine the other end of a
// pseudo-terminal closed.
bool deviceGone(DWORD error) {
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_HANDLE:
    case ERROR_NOT_READY:
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_BROKEN_PIPE:
    case ERROR_OPERATION_ABORTED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
    case ERROR_FILE_NOT_FOUND:
        return true;
    default:
        return false;
    }
}

IoResult failure(DWORD error) {
    return {deviceGone(error) ? IoStatus::Gone : IoStatus::Failed, static_cast<int>(error)};
}

DWORD millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<DWORD>(
        std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INFINITE - 1));
}

int modemBits(DWORD status) {
    return ((status & MS_CTS_ON) != 0 ? kCtsLine : 0) | ((status & MS_DSR_ON) != 0 ? kDsrLine : 0) |
           ((status & MS_RING_ON) != 0 ? kRingLine : 0) |
           ((status & MS_RLSD_ON) != 0 ? kCarrierDetectLine : 0);
}

int maskLines(DWORD mask) {
    return ((mask & EV_CTS) != 0 ? kCtsLine : 0) | ((mask & EV_DSR) != 0 ? kDsrLine : 0) |
           ((mask & EV_RING) != 0 ? kRingLine : 0) |
           ((mask & EV_RLSD) != 0 ? kCarrierDetectLine : 0);
}

// Every field from the settings: nothing of the device's earlier DCB stays in force.
DCB dcbFor(const LineSettings& s) {
    DCB d{};
    d.DCBlength = sizeof d;
    d.BaudRate = static_cast<DWORD>(s.baudRate);
    d.fBinary = TRUE;
    d.fParity = s.checkParity ? TRUE : FALSE;
    d.fOutxCtsFlow = s.ctsOutputFlow ? TRUE : FALSE;
    d.fOutxDsrFlow = s.dsrOutputFlow ? TRUE : FALSE;
    d.fDtrControl = s.dtrOn ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    d.fDsrSensitivity = s.dsrSensitive ? TRUE : FALSE;
    d.fTXContinueOnXoff = TRUE;
    d.fOutX = s.xonXoffOutput ? TRUE : FALSE;
    d.fInX = s.xonXoffInput ? TRUE : FALSE;
    d.fErrorChar = FALSE;
    d.fNull = s.stripNul ? TRUE : FALSE;
    d.fRtsControl = s.rtsOn ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    d.fAbortOnError = FALSE;
    d.XonLim = static_cast<WORD>(s.xonLimit);
    d.XoffLim = static_cast<WORD>(s.xoffLimit);
    d.ByteSize = static_cast<BYTE>(s.dataBits);
    d.Parity = s.parity == Parity::Odd    ? ODDPARITY
               : s.parity == Parity::Even ? EVENPARITY
                                          : NOPARITY;
    d.StopBits = s.stopBits == StopBits::Two ? TWOSTOPBITS : ONESTOPBIT;
    d.XonChar = s.xonChar;
    d.XoffChar = s.xoffChar;
    d.EvtChar = s.eventChar;
    return d;
}

} // namespace

class Win32Backend::Event {
public:
    explicit Event(bool manualReset)
        : handle_(CreateEventW(nullptr, manualReset ? TRUE : FALSE, FALSE, nullptr)) {}
    ~Event() {
        if (handle_ != nullptr) {
            CloseHandle(handle_);
        }
    }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    [[nodiscard]] HANDLE get() const noexcept { return handle_; }
    [[nodiscard]] bool valid() const noexcept { return handle_ != nullptr; }

private:
    HANDLE handle_;
};

Win32Backend::Win32Backend(std::shared_ptr<Win32Calls> calls) : calls_(std::move(calls)) {}

Win32Backend::~Win32Backend() {
    close();
}

std::wstring Win32Backend::deviceName(const QString& path) {
    if (path.contains(u'\\') || path.contains(u'/')) {
        return path.toStdWString();
    }
    return (QStringLiteral("\\\\.\\") + path).toStdWString();
}

std::optional<OpenFailure> Win32Backend::open(const QString& path, const LineSettings& settings) {
    if (!wake_) {
        auto wake = std::make_unique<Event>(false);
        auto events = std::make_unique<Event>(true);
        auto reads = std::make_unique<Event>(true);
        auto writes = std::make_unique<Event>(true);
        if (!wake->valid() || !events->valid() || !reads->valid() || !writes->valid()) {
            return OpenFailure{OpenStep::Events, static_cast<int>(GetLastError())};
        }
        wake_ = std::move(wake);
        events_ = std::move(events);
        reads_ = std::move(reads);
        writes_ = std::move(writes);
    }
    HANDLE device = INVALID_HANDLE_VALUE;
    if (const DWORD e = calls_->openDevice(deviceName(path), device); e != 0) {
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) {
            return OpenFailure{OpenStep::Find};
        }
        return OpenFailure{OpenStep::Claim, static_cast<int>(e)};
    }
    device_ = device;
    settings_ = settings;
    // Until every step succeeded, a failure lets the device go as it was.
    auto letGo = qScopeGuard([this] { close(); });
    const auto failed = [](OpenStep step, DWORD error) {
        return OpenFailure{step, static_cast<int>(error)};
    };

    DCB old{};
    if (const DWORD e = calls_->getState(device, old); e != 0) {
        return failed(OpenStep::Settings, e);
    }
    if (const DWORD e = calls_->setState(device, dcbFor(settings)); e != 0) {
        return failed(OpenStep::Settings, e);
    }
    saved_ = old;

    DWORD status = 0;
    hasLines_ = calls_->modemStatus(device, status) == 0;
    if (hasLines_) {
        // The DCB asks for them too; a driver that keeps them as they were hears it here.
        if (settings.dtrOn) {
            if (const DWORD e = calls_->escape(device, SETDTR); e != 0) {
                return failed(OpenStep::Settings, e);
            }
        }
        if (settings.rtsOn) {
            if (const DWORD e = calls_->escape(device, SETRTS); e != 0) {
                return failed(OpenStep::Settings, e);
            }
        }
        if (const DWORD e = calls_->modemStatus(device, status); e != 0) {
            return failed(OpenStep::Settings, e);
        }
    } else {
        status = 0; // a device without modem lines: every line reads as off
    }

    if (const DWORD e = calls_->setQueues(device, static_cast<DWORD>(settings.inputQueueSize),
                                          static_cast<DWORD>(settings.outputQueueSize));
        e != 0) {
        return failed(OpenStep::Queues, e);
    }
    // Start with empty queues: nothing received before the open is handed on.
    if (const DWORD e =
            calls_->purge(device, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
        e != 0) {
        return failed(OpenStep::Queues, e);
    }
    // A read takes what has arrived and returns at once; writes wait as long as they
    // are let (the port's own deadline ends them).
    const COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 0, 0};
    if (const DWORD e = calls_->setTimeouts(device, timeouts); e != 0) {
        return failed(OpenStep::Timeouts, e);
    }
    if (const DWORD e = calls_->setEventMask(device, kEventMask); e != 0) {
        return failed(OpenStep::Events, e);
    }
    DWORD errors = 0;
    COMSTAT queues{};
    (void)calls_->clearErrors(device, errors, queues); // what the device held before
    errorsForWatcher_ = 0;
    ResetEvent(wake_->get());

    eventsWork_ = true;
    status_ = status;
    eventCharSeen_ = false;
    letGo.dismiss();
    return std::nullopt;
}

void Win32Backend::close() noexcept {
    if (device_ == INVALID_HANDLE_VALUE) {
        return;
    }
    if (saved_) {
        (void)calls_->setState(device_, *saved_);
    }
    calls_->closeDevice(device_);
    device_ = INVALID_HANDLE_VALUE;
    saved_.reset();
}

IoResult Win32Backend::modemLines(int& lines) {
    lines = 0;
    if (!hasLines_) {
        return {};
    }
    DWORD status = 0;
    if (const DWORD e = calls_->modemStatus(device_, status); e != 0) {
        return failure(e);
    }
    lines = modemBits(status);
    return {};
}

IoResult Win32Backend::complete(DWORD started, OVERLAPPED& overlapped, DWORD& transferred,
                                std::optional<Clock::time_point> deadline) {
    transferred = 0;
    if (started != 0 && started != ERROR_IO_PENDING) {
        return failure(started);
    }
    if (started == ERROR_IO_PENDING &&
        WaitForSingleObject(overlapped.hEvent,
                            deadline ? millisecondsUntil(*deadline) : INFINITE) != WAIT_OBJECT_0) {
        calls_->cancel(device_, overlapped);
        const DWORD e = calls_->finish(device_, overlapped, transferred, true);
        return e == 0 ? IoResult{} : IoResult{IoStatus::TimedOut};
    }
    if (const DWORD e = calls_->finish(device_, overlapped, transferred, true); e != 0) {
        return failure(e);
    }
    return {};
}

IoResult Win32Backend::write(const char* data, std::size_t size, Clock::time_point deadline) {
    while (size > 0) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = writes_->get();
        ResetEvent(overlapped.hEvent);
        const auto chunk = static_cast<DWORD>(std::min(size, kMostPerWrite));
        DWORD sent = 0;
        // Held by CTS or DSR, the driver keeps the write running until the deadline.
        const IoResult result = complete(calls_->startWrite(device_, data, chunk, overlapped),
                                         overlapped, sent, deadline);
        data += sent;
        size -= std::min<std::size_t>(sent, size);
        if (!result.done()) {
            return result;
        }
        if (size > 0 && sent == 0) {
            if (Clock::now() >= deadline) {
                return {IoStatus::TimedOut};
            }
            Sleep(std::min(kDrainPollMs, millisecondsUntil(deadline)));
        }
    }
    return {};
}

// The output queue is asked until it is empty: FlushFileBuffers would wait for it
// too, but without a deadline, and flow control may hold the line for good.
IoResult Win32Backend::drain(Clock::time_point deadline) {
    for (;;) {
        DWORD errors = 0;
        COMSTAT queues{};
        if (calls_->clearErrors(device_, errors, queues) != 0) {
            return {};
        }
        errorsForWatcher_.fetch_or(errors & kErrorFlags);
        if (queues.cbOutQue == 0) {
            return {};
        }
        if (Clock::now() >= deadline) {
            return {IoStatus::TimedOut};
        }
        Sleep(std::min(kDrainPollMs, millisecondsUntil(deadline)));
    }
}

void Win32Backend::purgeOutput() noexcept {
    (void)calls_->purge(device_, PURGE_TXABORT | PURGE_TXCLEAR);
}

void Win32Backend::look(LineActivity& found, bool wantInput) {
    DWORD errors = 0;
    COMSTAT queues{};
    if (calls_->clearErrors(device_, errors, queues) != 0) {
        found.gone = true;
        return;
    }
    errors = (errors | errorsForWatcher_.exchange(0)) & kErrorFlags;
    found.errors |= static_cast<int>(errors);
    found.brk = found.brk || (errors & CE_BREAK) != 0;
    found.input = found.input || (wantInput && queues.cbInQue > 0);
    if (hasLines_) {
        DWORD status = 0;
        if (calls_->modemStatus(device_, status) != 0) {
            found.gone = true;
            return;
        }
        found.lineChanges |= modemBits(status ^ status_);
        status_ = status;
    }
}

LineActivity Win32Backend::waitForActivity(std::optional<std::chrono::milliseconds> timeout,
                                           bool wantInput) {
    LineActivity found;
    const bool bounded = timeout.has_value();
    const Clock::time_point until = bounded ? Clock::now() + *timeout : Clock::time_point::max();
    const auto waitMs = [&] { return bounded ? millisecondsUntil(until) : INFINITE; };
    for (;;) {
        look(found, wantInput);
        if (found.gone || found.input || found.lineChanges != 0 || found.errors != 0 || found.brk) {
            return found;
        }
        if (bounded && Clock::now() >= until) {
            return found;
        }
        if (!eventsWork_) {
            if (WaitForSingleObject(wake_->get(), std::min(kLinePollMs, waitMs())) ==
                WAIT_OBJECT_0) {
                return found;
            }
            // Without events a vanished device shows to a read only: offer one.
            found.input = wantInput;
            if (found.input) {
                return found;
            }
            continue;
        }

        OVERLAPPED overlapped{};
        overlapped.hEvent = events_->get();
        ResetEvent(overlapped.hEvent);
        DWORD mask = 0;
        DWORD e = calls_->startEventWait(device_, mask, overlapped);
        if (e == ERROR_IO_PENDING) {
            const HANDLE handles[2] = {wake_->get(), overlapped.hEvent};
            const DWORD woken = WaitForMultipleObjects(2, handles, FALSE, waitMs());
            DWORD unused = 0;
            if (woken != WAIT_OBJECT_0 + 1) {
                // Interrupted or timed out: the wait goes, an event that came meanwhile counts.
                calls_->cancel(device_, overlapped);
                e = calls_->finish(device_, overlapped, unused, true);
                if (e == 0) {
                    found.brk = found.brk || (mask & EV_BREAK) != 0;
                    found.lineChanges |= hasLines_ ? maskLines(mask) : 0;
                    eventCharSeen_ = eventCharSeen_ || (mask & EV_RXFLAG) != 0;
                }
                look(found, wantInput);
                return found;
            }
            e = calls_->finish(device_, overlapped, unused, false);
        }
        if (e == 0) {
            found.brk = found.brk || (mask & EV_BREAK) != 0;
            found.lineChanges |= hasLines_ ? maskLines(mask) : 0;
            eventCharSeen_ = eventCharSeen_ || (mask & EV_RXFLAG) != 0;
            continue; // what the event was about shows to the next look
        }
        if (deviceGone(e) && e != ERROR_OPERATION_ABORTED) {
            found.gone = true;
            return found;
        }
        // The driver cannot wait for these events: the line is looked at instead.
        eventsWork_ = false;
    }
}

ReadResult Win32Backend::read(char* buffer, std::size_t size) {
    ReadResult got;
    OVERLAPPED overlapped{};
    overlapped.hEvent = reads_->get();
    ResetEvent(overlapped.hEvent);
    DWORD taken = 0;
    // The time-outs make the read return at once with what has arrived.
    const IoResult result =
        complete(calls_->startRead(device_, buffer, static_cast<DWORD>(size), overlapped),
                 overlapped, taken, std::nullopt);
    if (!result.done()) {
        got.gone = result.status == IoStatus::Gone;
        return got;
    }
    if (taken == 0) {
        return got;
    }
    got.taken = taken;
    char* end = buffer + taken;
    got.eventChar = eventCharSeen_ || std::find(buffer, end, settings_.eventChar) != end;
    eventCharSeen_ = false;
    // The driver strips NUL bytes where it can (the DCB asks it to); wine's cannot.
    if (settings_.stripNul) {
        end = std::remove(buffer, end, '\0');
    }
    got.kept = static_cast<std::size_t>(end - buffer);
    return got;
}

bool Win32Backend::outputSent() {
    DWORD errors = 0;
    COMSTAT queues{};
    if (calls_->clearErrors(device_, errors, queues) != 0) {
        return true;
    }
    errorsForWatcher_.fetch_or(errors & kErrorFlags);
    return queues.cbOutQue == 0;
}

void Win32Backend::interrupt() noexcept {
    if (wake_) {
        SetEvent(wake_->get());
    }
}

QString Win32Backend::errorText(int error) const {
    return systemErrorText(error);
}

std::unique_ptr<SerialBackend> makeSystemBackend() {
    return std::make_unique<Win32Backend>();
}

} // namespace orv
