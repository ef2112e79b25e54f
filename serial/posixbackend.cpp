/*
 * Drives a POSIX serial device through PosixCalls, whose calls return negated errno values. open()
 * claims the device, sets raw line settings with any baud rate, raises DTR and RTS, empties the
 * queues, and takes first snapshots of the modem lines and counters. On any failure it lets the
 * device go through close(), which also restores the saved settings. waitForActivity() polls the
 * device together with a wake descriptor that interrupt() writes to, and reports lines and
 * counters that differ from the last snapshot. read() then filters what arrived. write() and
 * drain() retry in short steps until their deadline.
 */
#include "serial/posixbackend.h"

#include "base/systemerror.h"
#include "serial/lineflags.h"

#include <QFile>
#include <QScopeGuard>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

namespace orv {
namespace {

using Clock = SerialBackend::Clock;

// How often modem lines and error counters are looked at; the system offers no
// pollable notice of their changes.
constexpr int kLinePollMs = 20;
// How often a write held by flow control or a full queue is retried.
constexpr int kWriteRetryMs = 5;

bool noSuchFeature(int result) {
    // These results mean the device does not support the request, as with a pseudo-terminal.
    // open() treats that as a missing feature, not as a failure.
    return result == -ENOTTY || result == -EINVAL;
}

bool deviceGone(long result) {
    // These errno values are taken to mean the device is gone, so callers report Gone instead of
    // Failed.
    return result == -EIO || result == -ENXIO || result == -ENODEV || result == -EBADF;
}

// `result`: a negated errno.
IoResult failure(long result) {
    return {deviceGone(result) ? IoStatus::Gone : IoStatus::Failed, static_cast<int>(-result)};
}

int millisecondsUntil(Clock::time_point deadline) {
    // The count is rounded up, so a wait never ends before the deadline. A deadline that has
    // passed gives 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

int modemBits(int systemLines) {
    return ((systemLines & kLineCts) != 0 ? kCtsLine : 0) |
           ((systemLines & kLineDsr) != 0 ? kDsrLine : 0) |
           ((systemLines & kLineRing) != 0 ? kRingLine : 0) |
           ((systemLines & kLineCd) != 0 ? kCarrierDetectLine : 0);
}

tcflag_t characterSize(int dataBits) {
    switch (dataBits) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    default:
        // Any size not listed, including 8, gives eight data bits.
        return CS8;
    }
}

termios2 termiosFor(const LineSettings& s, const termios2& old) {
    // Every field is built from scratch, so none of the device's earlier settings stay in force;
    // only the line discipline is carried over from old.
    termios2 t{};
    // No translation of input or output; raw: no echo, no line editing, no signals.
    t.c_iflag = (s.checkParity ? INPCK : 0u) | (s.xonXoffOutput ? IXON : 0u) |
                (s.xonXoffInput ? IXOFF : 0u);
    t.c_oflag = 0;
    // CREAD turns the receiver on and CLOCAL ignores the modem control lines on open. BOTHER makes
    // c_ispeed and c_ospeed plain numbers, so a rate such as 256000 needs no Bxxx constant.
    t.c_cflag = characterSize(s.dataBits) | CREAD | CLOCAL | BOTHER;
    t.c_cflag |= s.parity == Parity::None ? 0u : PARENB;
    t.c_cflag |= s.parity == Parity::Odd ? PARODD : 0u;
    t.c_cflag |= s.stopBits == StopBits::Two ? CSTOPB : 0u;
    t.c_lflag = 0;
    t.c_line = old.c_line;
    t.c_cc[VSTART] = static_cast<cc_t>(s.xonChar);
    t.c_cc[VSTOP] = static_cast<cc_t>(s.xoffChar);
    t.c_cc[VMIN] = 0; // a read returns at once with what has arrived
    t.c_cc[VTIME] = 0;
    t.c_ispeed = static_cast<speed_t>(s.baudRate);
    t.c_ospeed = static_cast<speed_t>(s.baudRate);
    return t;
}

void drainWake(int fd) {
    std::uint64_t value = 0;
    // Consumes what interrupt() wrote, so the wake descriptor stops reading as ready. The result
    // is ignored because nothing may have been written.
    [[maybe_unused]] const auto n = ::read(fd, &value, sizeof value);
}

} // namespace

PosixBackend::PosixBackend(std::shared_ptr<PosixCalls> calls) : calls_(std::move(calls)) {}

PosixBackend::~PosixBackend() {
    close();
}

std::optional<OpenFailure> PosixBackend::open(const QString& path, const LineSettings& settings) {
    const QByteArray native = QFile::encodeName(path);
    const int fd =
        calls_->openDevice(native.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    // A missing path is reported as Find without an error number; any other open failure is
    // reported as Claim with its errno.
    if (fd == -ENOENT) {
        return OpenFailure{OpenStep::Find};
    }
    if (fd < 0) {
        return OpenFailure{OpenStep::Claim, -fd};
    }
    // fd_ is set before the guard so that close() can undo the steps that succeeded. saved_ is
    // still empty at this point, so settings are restored only once they were changed.
    fd_ = fd;
    settings_ = settings;
    // Until every step succeeded, a failure lets the device go as it was.
    auto letGo = qScopeGuard([this] { close(); });
    const auto failed = [](OpenStep step, int result) { return OpenFailure{step, -result}; };

    // Both exclusive steps count as claiming the device, and a failure in either reports Claim.
    if (const int r = calls_->lockExclusive(fd); r < 0) {
        return failed(OpenStep::Claim, r);
    }
    if (const int r = calls_->setExclusive(fd, true); r < 0) {
        return failed(OpenStep::Claim, r);
    }

    termios2 old{};
    if (const int r = calls_->getLineSettings(fd, old); r < 0) {
        return failed(OpenStep::Settings, r);
    }
    if (const int r = calls_->setLineSettings(fd, termiosFor(settings, old)); r < 0) {
        return failed(OpenStep::Settings, r);
    }
    // The old settings are kept for close() only after the new ones have taken effect.
    saved_ = old;

    int lines = 0;
    hasLines_ = true;
    // Without modem lines, write() skips flow control, read() ignores dsrSensitive, and
    // waitForActivity() reports no line changes.
    if (const int r = calls_->getModemLines(fd, lines); noSuchFeature(r)) {
        hasLines_ = false; // a pseudo-terminal: every line reads as off
        lines = 0;
    } else if (r < 0) {
        return failed(OpenStep::Settings, r);
    } else {
        const int raise = (settings.dtrOn ? kLineDtr : 0) | (settings.rtsOn ? kLineRts : 0);
        // When neither DTR nor RTS is asked for, the raise is skipped and counts as a success.
        if (const int r2 = raise != 0 ? calls_->raiseModemLines(fd, raise) : 0; r2 < 0) {
            return failed(OpenStep::Settings, r2);
        }
        // The lines are read again after the raise, so the first snapshot matches the device's
        // state after open.
        if (const int r2 = calls_->getModemLines(fd, lines); r2 < 0) {
            return failed(OpenStep::Settings, r2);
        }
    }

    // Start with empty queues: nothing received before the open is handed on.
    if (const int r = calls_->flush(fd, TCIOFLUSH); r < 0) {
        return failed(OpenStep::Queues, r);
    }

    LineCounters counters;
    hasCounters_ = true;
    // Without counters there are no error flags, no break and no short pulses, and the wait is
    // capped only for modem lines.
    if (const int r = calls_->getCounters(fd, counters); noSuchFeature(r)) {
        hasCounters_ = false;
    } else if (r < 0) {
        return failed(OpenStep::Events, r);
    }
    // The wake descriptor outlives close() and is reused by later opens. Draining it keeps an
    // interrupt left from earlier from ending the first wait at once.
    if (!wake_.valid()) {
        const int wake = calls_->createWakeFd();
        if (wake < 0) {
            return failed(OpenStep::Events, wake);
        }
        wake_.reset(wake);
    }
    drainWake(wake_.get());

    lines_ = lines;
    counters_ = counters;
    hungUp_ = false;
    // From here on the device stays open and close() runs only when asked.
    letGo.dismiss();
    return std::nullopt;
}

void PosixBackend::close() noexcept {
    // close() runs from the destructor and from each failed open; with fd_ at -1 a repeated call
    // does nothing.
    if (fd_ < 0) {
        return;
    }
    if (saved_) {
        calls_->setLineSettings(fd_, *saved_);
    }
    calls_->setExclusive(fd_, false);
    calls_->closeDevice(fd_);
    fd_ = -1;
    saved_.reset();
}

IoResult PosixBackend::modemLines(int& lines) {
    lines = 0;
    if (!hasLines_) {
        return {};
    }
    int system = 0;
    if (const int r = calls_->getModemLines(fd_, system); r < 0) {
        return failure(r);
    }
    lines = modemBits(system);
    return {};
}

IoResult PosixBackend::write(const char* data, std::size_t size, Clock::time_point deadline) {
    // Flow control by CTS and DSR is done in software here, and only when the modem lines can be
    // read.
    const bool flowControl = hasLines_ && (settings_.ctsOutputFlow || settings_.dsrOutputFlow);
    while (size > 0) {
        if (flowControl) {
            int lines = 0;
            if (const int r = calls_->getModemLines(fd_, lines); r < 0) {
                return failure(r);
            }
            const bool held = (settings_.ctsOutputFlow && (lines & kLineCts) == 0) ||
                              (settings_.dsrOutputFlow && (lines & kLineDsr) == 0);
            if (held) {
                if (Clock::now() >= deadline) {
                    return {IoStatus::TimedOut};
                }
                // A poll with no descriptors serves as a sleep of at most 5 ms that never runs
                // past the deadline; then the lines are checked again.
                calls_->pollDevices(nullptr, 0,
                                    std::min(kWriteRetryMs, millisecondsUntil(deadline)));
                continue;
            }
        }
        const ssize_t n = calls_->writeDevice(fd_, data, size);
        if (n > 0) {
            // A partial write moves on past the bytes taken, and the loop writes the rest.
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        // A full queue on the non-blocking device waits up to 5 ms for room, and then the write is
        // tried again.
        if (n == -EAGAIN || n == -EINTR || n == 0) {
            if (Clock::now() >= deadline) {
                return {IoStatus::TimedOut};
            }
            pollfd p{fd_, POLLOUT, 0};
            calls_->pollDevices(&p, 1, std::min(kWriteRetryMs, millisecondsUntil(deadline)));
            continue;
        }
        return failure(n);
    }
    return {};
}

IoResult PosixBackend::drain(Clock::time_point deadline) {
    for (;;) {
        int queued = 0;
        // A failed queue query counts as empty, so drain() ends without an error.
        if (calls_->outputQueued(fd_, queued) < 0 || queued <= 0) {
            return {};
        }
        if (Clock::now() >= deadline) {
            return {IoStatus::TimedOut};
        }
        calls_->pollDevices(nullptr, 0, std::min(kWriteRetryMs, millisecondsUntil(deadline)));
    }
}

void PosixBackend::purgeOutput() noexcept {
    calls_->flush(fd_, TCOFLUSH);
}

LineActivity PosixBackend::waitForActivity(std::optional<std::chrono::milliseconds> timeout,
                                           bool wantInput) {
    LineActivity found;
    // A descriptor of -1 is ignored by poll, so while input is not wanted only the wake descriptor
    // and the timeout end the wait.
    std::array<pollfd, 2> fds{{{wake_.get(), POLLIN, 0}, {wantInput ? fd_ : -1, POLLIN, 0}}};
    // The timeout is clamped to the range 0 to INT32_MAX milliseconds; no timeout means -1, which
    // waits without end.
    int ms = timeout
                 ? static_cast<int>(std::max<std::chrono::milliseconds::rep>(
                       std::min<std::chrono::milliseconds::rep>(timeout->count(), INT32_MAX), 0))
                 : -1;
    if (hasLines_ || hasCounters_) {
        // With lines or counters to watch, a wait lasts at most 20 ms so that their changes are
        // seen. A 5 ms timeout stays 5; no timeout becomes 20.
        ms = ms < 0 ? kLinePollMs : std::min(ms, kLinePollMs);
    }
    const int polled = calls_->pollDevices(fds.data(), fds.size(), ms);
    if (fds[0].revents != 0) {
        // The wake descriptor is drained even when the poll failed, so one interrupt ends only one
        // wait.
        drainWake(wake_.get());
    }
    // An interrupted poll counts as an empty wait, and any other poll failure counts as the device
    // being gone.
    if (polled < 0 && polled != -EINTR) {
        found.gone = true;
        return found;
    }

    if (hasLines_) {
        int lines = 0;
        if (calls_->getModemLines(fd_, lines) < 0) {
            found.gone = true;
            return found;
        }
        // XOR leaves the bits whose state differs from the last snapshot.
        found.lineChanges = modemBits(lines ^ lines_);
        lines_ = lines;
    }
    if (hasCounters_) {
        LineCounters c;
        if (calls_->getCounters(fd_, c) < 0) {
            found.gone = true;
            return found;
        }
        const LineCounters& o = counters_;
        // A pulse too short to be seen as a state still counts as a change.
        found.lineChanges |= (c.cts != o.cts ? kCtsLine : 0) | (c.dsr != o.dsr ? kDsrLine : 0) |
                             (c.rng != o.rng ? kRingLine : 0) |
                             (c.dcd != o.dcd ? kCarrierDetectLine : 0);
        // Each counter that moved sets its error bit once, however far it moved. A frame count
        // going from 3 to 5 gives kFramingError alone.
        found.errors = (c.frame != o.frame ? kFramingError : 0) |
                       (c.overrun != o.overrun ? kOverrunError : 0) |
                       (c.parity != o.parity ? kParityError : 0) |
                       (c.bufOverrun != o.bufOverrun ? kInputOverflowError : 0) |
                       (c.brk != o.brk ? kBreakError : 0);
        // A change in the break counter is reported both as an error flag and as a break.
        found.brk = c.brk != o.brk;
        counters_ = c;
    }

    const short revents = fds[1].fd >= 0 ? fds[1].revents : short{0};
    found.input = revents != 0;
    // This is kept for read(), where a read of nothing after POLLERR, POLLHUP or POLLNVAL counts
    // as the device being gone.
    hungUp_ = (revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    return found;
}

ReadResult PosixBackend::read(char* buffer, std::size_t size) {
    ReadResult got;
    const ssize_t n = calls_->readDevice(fd_, buffer, size);
    if (n <= 0) {
        // With VMIN and VTIME 0 a read of nothing returns 0, as does a read after
        // a hang-up; only the wait's flags tell them apart.
        got.gone = deviceGone(n) || (hungUp_ && n != -EINTR);
        return got;
    }
    got.taken = static_cast<std::size_t>(n);
    // DSR is judged by the snapshot from the last wait. The bytes count as taken but none are
    // kept.
    if (settings_.dsrSensitive && hasLines_ && (lines_ & kLineDsr) == 0) {
        return got; // dropped, as the line asks while DSR is off
    }
    char* end = buffer + n;
    // The event character is searched for before NULs are stripped, so with eventChar 0 a NUL
    // still reports the event while it is dropped.
    got.eventChar = std::find(buffer, end, settings_.eventChar) != end;
    if (settings_.stripNul) {
        // std::remove packs the bytes to keep at the front, and kept is the new length. "a\0b"
        // becomes "ab" with kept 2 and taken 3.
        end = std::remove(buffer, end, '\0');
    }
    got.kept = static_cast<std::size_t>(end - buffer);
    return got;
}

bool PosixBackend::outputSent() {
    int queued = 0;
    // A failed queue query counts as sent, so the watcher still reports the output as empty.
    return calls_->outputQueued(fd_, queued) < 0 || queued <= 0;
}

void PosixBackend::interrupt() noexcept {
    if (wake_.valid()) {
        const std::uint64_t one = 1;
        // The write's result is ignored, since interrupt() is noexcept and reports nothing.
        [[maybe_unused]] const auto n = ::write(wake_.get(), &one, sizeof one);
    }
}

QString PosixBackend::errorText(int error) const {
    return systemErrorText(error);
}

std::unique_ptr<SerialBackend> makeSystemBackend() {
    return std::make_unique<PosixBackend>();
}

} // namespace orv
