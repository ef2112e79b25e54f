#include "serial/serialport.h"

#include "base/systemerror.h"
#include "serial/serialos.h"

#include <QFile>
#include <QSocketNotifier>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace orv {
namespace {

using Clock = std::chrono::steady_clock;

// How often modem lines and error counters are looked at; the system offers no
// pollable notice of their changes.
constexpr int kLinePollMs = 20;
// How often a write held by flow control or a full queue is retried.
constexpr int kWriteRetryMs = 5;
constexpr int kRx80Full = (SerialPort::kReadSize * 8 + 9) / 10;

// "<what> (<code>), <text>"
SerialPortError systemError(const char* what, int error) {
    return SerialPortError(
        QStringLiteral("%1 (%2), %3")
            .arg(QLatin1String(what), QString::number(error), systemErrorText(error)),
        error);
}

bool noSuchFeature(int result) {
    return result == -ENOTTY || result == -EINVAL;
}

bool deviceGone(long result) {
    return result == -EIO || result == -ENXIO || result == -ENODEV || result == -EBADF;
}

void signal(int fd) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(fd, &one, sizeof one);
}

void drain(int fd) {
    std::uint64_t value = 0;
    [[maybe_unused]] const auto n = ::read(fd, &value, sizeof value);
}

int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

termios2 lineSettings(const termios2& old) {
    termios2 t{};
    t.c_iflag = INPCK; // parity checked (no parity bit is used); no translation
    t.c_oflag = 0;     // bytes go out unchanged
    t.c_cflag = CS8 | CREAD | CLOCAL | BOTHER; // 8 data bits, no parity, 1 stop bit
    t.c_lflag = 0;                             // raw: no echo, no line editing, no signals
    t.c_line = old.c_line;
    t.c_cc[VSTART] = 17;
    t.c_cc[VSTOP] = 19;
    t.c_cc[VMIN] = 0; // a read returns at once with what has arrived
    t.c_cc[VTIME] = 0;
    t.c_ispeed = 256000;
    t.c_ospeed = 256000;
    return t;
}

} // namespace

struct SerialPort::Watch {
    int fd;
    int wake;
    bool hasLines;
    bool hasCounters;
    int lines;
    LineCounters counters;
};

// The device while the component holds it. Letting go of it puts its earlier
// settings back (once they were changed), ends the exclusive use and closes it,
// all through the system seam.
class SerialPort::Device {
public:
    Device(SerialOs& os, int fd) : os_(os), fd_(fd) {}
    ~Device() {
        if (saved_) {
            os_.setLineSettings(fd_, *saved_);
        }
        os_.setExclusive(fd_, false);
        os_.closeDevice(fd_);
    }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    [[nodiscard]] int fd() const noexcept { return fd_; }
    // The settings to put back when the device is let go.
    void keepSettings(const termios2& settings) { saved_ = std::make_unique<termios2>(settings); }

    bool hasLines = false;
    bool hasCounters = false;

private:
    SerialOs& os_;
    int fd_;
    std::unique_ptr<termios2> saved_;
};

SerialPort::SerialPort(QObject* parent) : SerialPort(systemSerialOs(), parent) {}

SerialPort::SerialPort(std::shared_ptr<SerialOs> os, QObject* parent)
    : QObject(parent), os_(std::move(os)) {}

SerialPort::~SerialPort() {
    if (isOpen()) {
        stopWatching();
        release();
    }
    delete ownerNotifier_; // before its descriptor closes
}

void SerialPort::setDeviceName(const QString& name) {
    if (isOpen()) {
        throw SerialPortError(QStringLiteral("Can't perform this operation while port is open"));
    }
    deviceName_ = name;
}

void SerialPort::setPortNum(int port) {
    if (isOpen()) {
        throw SerialPortError(QStringLiteral("Can't perform this operation while port is open"));
    }
    portNum_ = port;
}

QString SerialPort::devicePath() const {
    QString path = deviceName_;
    return path.replace(QStringLiteral("%d"), QString::number(portNum_));
}

void SerialPort::open() {
    if (isOpen()) {
        throw SerialPortError(QStringLiteral("Can't perform this operation while port is open"));
    }
    claim(devicePath());
    if (onOpened) {
        auto handler = onOpened;
        guarded([&] { handler(); });
    }
}

void SerialPort::reopen(const QString& path) {
    if (!lost_) {
        throw InvalidOpError(QStringLiteral("The device is not lost"));
    }
    claim(path);
    lost_ = false;
    if (path != devicePath()) {
        deviceName_ = path;
    }
    for (const auto& handler : {onDeviceReopened, onOpened}) {
        if (handler) {
            guarded([&] { handler(); });
        }
    }
}

void SerialPort::claim(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = os_->openDevice(native.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd == -ENOENT) {
        throw SerialPortError(QStringLiteral("Specified device not found (%1).").arg(path));
    }
    const auto cannotOpen = [&](int error) {
        return SerialPortError(QStringLiteral("Can't open specified device %1 (Error %2, %3)")
                                   .arg(path, QString::number(error), systemErrorText(error)),
                               error);
    };
    if (fd < 0) {
        throw cannotOpen(-fd);
    }
    // Until the watcher runs, a failure lets the device go as it was.
    auto device = std::make_unique<Device>(*os_, fd);

    if (const int r = os_->lockExclusive(fd); r < 0) {
        throw cannotOpen(-r);
    }
    if (const int r = os_->setExclusive(fd, true); r < 0) {
        throw cannotOpen(-r);
    }

    termios2 old{};
    if (const int r = os_->getLineSettings(fd, old); r < 0) {
        throw systemError("Error writing dcb", -r);
    }
    if (const int r = os_->setLineSettings(fd, lineSettings(old)); r < 0) {
        throw systemError("Error writing dcb", -r);
    }
    device->keepSettings(old);
    int lines = 0;
    device->hasLines = true;
    if (const int r = os_->getModemLines(fd, lines); noSuchFeature(r)) {
        device->hasLines = false; // a pseudo-terminal: every line reads as off
        lines = 0;
    } else if (r < 0) {
        throw systemError("Error writing dcb", -r);
    } else {
        if (const int r2 = os_->raiseModemLines(fd, kLineDtr | kLineRts); r2 < 0) {
            throw systemError("Error writing dcb", -r2);
        }
        if (const int r2 = os_->getModemLines(fd, lines); r2 < 0) {
            throw systemError("Error writing dcb", -r2);
        }
    }

    // Start with empty queues: nothing received before Open is handed on.
    if (const int r = os_->flush(fd, TCIOFLUSH); r < 0) {
        throw systemError("Error initializing buffers", -r);
    }

    LineCounters counters;
    device->hasCounters = true;
    if (const int r = os_->getCounters(fd, counters); noSuchFeature(r)) {
        device->hasCounters = false;
    } else if (r < 0) {
        throw systemError(" Error setting EventMask", -r);
    }
    makeWakeDescriptors();
    drain(watcherWake_.get());
    drain(ownerWake_.get());

    {
        std::lock_guard lock(mutex_);
        stop_ = false;
        gone_ = false;
        txPending_ = false;
        batchPosted_ = false;
        pendingEvents_ = 0;
        postedEvents_ = 0;
        errors_ = 0;
        rxQueue_.clear();
    }
    try {
        watcher_ = std::thread(
            &SerialPort::watch, this,
            Watch{fd, watcherWake_.get(), device->hasLines, device->hasCounters, lines, counters});
    } catch (const std::system_error& e) {
        throw systemError(" Error setting EventMask", e.code().value());
    }

    device_ = std::move(device);
    ++generation_;
}

void SerialPort::makeWakeDescriptors() {
    for (UniqueFd* wake : {&watcherWake_, &ownerWake_}) {
        if (!wake->valid()) {
            const int fd = os_->createWakeFd();
            if (fd < 0) {
                throw systemError(" Error setting EventMask", -fd);
            }
            wake->reset(fd);
        }
    }
    if (ownerNotifier_ == nullptr) {
        // Made here, on the owning thread with its event loop, and kept for
        // the component's life: a handler may close the port from inside it.
        ownerNotifier_ = new QSocketNotifier(ownerWake_.get(), QSocketNotifier::Read, this);
        connect(ownerNotifier_, &QSocketNotifier::activated, this, [this] { runPendingBatch(); });
    }
}

void SerialPort::close() {
    if (!isOpen()) {
        return;
    }
    stopWatching();
    release();
    lost_ = false;
    if (onClosed) {
        auto handler = onClosed;
        guarded([&] { handler(); });
    }
    std::this_thread::sleep_for(closePause_);
}

void SerialPort::stopWatching() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    batchRan_.notify_all();
    wakeWatcher();
    if (watcher_.joinable()) {
        watcher_.join();
    }
    std::lock_guard lock(mutex_);
    batchPosted_ = false;
    pendingEvents_ = 0;
    postedEvents_ = 0;
    errors_ = 0;
    txPending_ = false;
    rxQueue_.clear();
}

void SerialPort::release() {
    device_.reset();
}

void SerialPort::wakeWatcher() {
    if (watcherWake_.valid()) {
        signal(watcherWake_.get());
    }
}

void SerialPort::pokeWatcher() {
    wakeWatcher();
}

bool SerialPort::hasVanished() {
    if (lost_) {
        return true;
    }
    std::lock_guard lock(mutex_);
    return device_ != nullptr && gone_;
}

bool SerialPort::hasBatchWaiting() {
    std::lock_guard lock(mutex_);
    return batchPosted_;
}

bool SerialPort::writeText(const QByteArray& text) {
    if (device_ == nullptr) {
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        if (gone_) {
            return false;
        }
    }
    const int fd = device_->fd();
    const bool hasLines = device_->hasLines;
    const auto deadline = Clock::now() + kWriteTimeout;
    const char* data = text.constData();
    qsizetype left = text.size();
    const auto gone = [&] {
        {
            std::lock_guard lock(mutex_);
            markGoneLocked();
        }
        wakeWatcher();
        return false;
    };
    const auto timedOut = [&] {
        // Drop what did not go out, so that stale requests never pile up.
        os_->flush(fd, TCOFLUSH);
        return false;
    };

    while (left > 0) {
        if (hasLines) {
            int lines = 0;
            if (const int r = os_->getModemLines(fd, lines); r < 0) {
                if (deviceGone(r)) {
                    return gone();
                }
                throw systemError("Write error", -r);
            }
            if ((lines & kLineCts) == 0 || (lines & kLineDsr) == 0) {
                if (Clock::now() >= deadline) {
                    return timedOut();
                }
                os_->pollDevices(nullptr, 0, std::min(kWriteRetryMs, millisecondsUntil(deadline)));
                continue;
            }
        }
        const ssize_t n = os_->writeDevice(fd, data, static_cast<size_t>(left));
        if (n > 0) {
            data += n;
            left -= n;
            continue;
        }
        if (n == -EAGAIN || n == -EINTR || n == 0) {
            if (Clock::now() >= deadline) {
                return timedOut();
            }
            pollfd p{fd, POLLOUT, 0};
            os_->pollDevices(&p, 1, std::min(kWriteRetryMs, millisecondsUntil(deadline)));
            continue;
        }
        if (deviceGone(n)) {
            return gone();
        }
        throw systemError("Write error", static_cast<int>(-n));
    }

    // Wait until the line has sent every byte.
    for (;;) {
        int queued = 0;
        if (os_->outputQueued(fd, queued) < 0 || queued <= 0) {
            break;
        }
        if (Clock::now() >= deadline) {
            return timedOut();
        }
        os_->pollDevices(nullptr, 0, std::min(kWriteRetryMs, millisecondsUntil(deadline)));
    }
    if (!text.isEmpty()) {
        {
            std::lock_guard lock(mutex_);
            txPending_ = true;
        }
        wakeWatcher();
    }
    return true;
}

QByteArray SerialPort::readText() {
    QByteArray text;
    bool wasFull = false;
    {
        std::lock_guard lock(mutex_);
        wasFull = rxQueue_.size() >= kReadSize;
        text.swap(rxQueue_);
    }
    if (wasFull) {
        wakeWatcher(); // it stopped reading while the queue was full
    }
    return text;
}

bool SerialPort::lineState(int line) {
    if (device_ == nullptr || !device_->hasLines) {
        return false;
    }
    int lines = 0;
    if (const int r = os_->getModemLines(device_->fd(), lines); r < 0) {
        throw systemError("Error reading modem state", -r);
    }
    return (lines & line) != 0;
}

bool SerialPort::cts() {
    return lineState(kLineCts);
}
bool SerialPort::dsr() {
    return lineState(kLineDsr);
}
bool SerialPort::ring() {
    return lineState(kLineRing);
}
bool SerialPort::rlsd() {
    return lineState(kLineCd);
}

void SerialPort::markGoneLocked() {
    if (!gone_) {
        gone_ = true;
        errors_ |= kIoError;
        pendingEvents_ |= EvError | EvLost;
    }
}

// ---- the watcher thread ----

void SerialPort::watch(Watch w) {
    std::array<char, 4096> buffer;
    for (;;) {
        int room = 0;
        bool txPending = false;
        {
            std::unique_lock lock(mutex_);
            if (stop_) {
                return;
            }
            if (pendingEvents_ != 0 && !handOver(lock)) {
                return;
            }
            if (gone_) {
                return; // the owning thread has been told and lets the device go
            }
            // Everything found so far has been handled: a new round begins.
            watcherRounds_.fetch_add(1, std::memory_order_release);
            room = kReadSize - static_cast<int>(rxQueue_.size());
            txPending = txPending_;
        }

        std::array<pollfd, 2> fds{{{w.wake, POLLIN, 0}, {room <= 0 ? -1 : w.fd, POLLIN, 0}}};
        int timeout = -1;
        if (w.hasLines || w.hasCounters) {
            timeout = kLinePollMs;
        }
        if (txPending) {
            timeout = kWriteRetryMs;
        }
        const int polled = os_->pollDevices(fds.data(), fds.size(), timeout);
        if (fds[0].revents != 0) {
            drain(w.wake);
        }

        unsigned events = 0;
        int errors = 0;
        bool nowGone = polled < 0 && polled != -EINTR;

        if (!nowGone && w.hasLines) {
            int lines = 0;
            if (const int r = os_->getModemLines(w.fd, lines); r < 0) {
                nowGone = true;
            } else {
                const int changed = lines ^ w.lines;
                events |= (changed & kLineCts) ? EvCts : 0u;
                events |= (changed & kLineDsr) ? EvDsr : 0u;
                events |= (changed & kLineRing) ? EvRing : 0u;
                events |= (changed & kLineCd) ? EvRlsd : 0u;
                w.lines = lines;
            }
        }
        if (!nowGone && w.hasCounters) {
            LineCounters c;
            if (os_->getCounters(w.fd, c) < 0) {
                nowGone = true;
            } else {
                const LineCounters& o = w.counters;
                // A pulse too short to be seen as a state still counts as a change.
                events |= c.cts != o.cts ? EvCts : 0u;
                events |= c.dsr != o.dsr ? EvDsr : 0u;
                events |= c.rng != o.rng ? EvRing : 0u;
                events |= c.dcd != o.dcd ? EvRlsd : 0u;
                errors |= c.frame != o.frame ? kFramingError : 0;
                errors |= c.overrun != o.overrun ? kOverrunError : 0;
                errors |= c.parity != o.parity ? kParityError : 0;
                errors |= c.bufOverrun != o.bufOverrun ? kRxOverflowError : 0;
                if (c.brk != o.brk) {
                    errors |= kBreakError;
                    events |= EvBreak;
                }
                w.counters = c;
            }
        }

        const short revents = fds[1].revents;
        if (!nowGone && fds[1].fd >= 0 && revents != 0) {
            // Bytes that arrive while DSR is off are discarded, as the line asks.
            const bool discard = w.hasLines && (w.lines & kLineDsr) == 0;
            int toRead = room;
            bool appended = false;
            bool crossed80 = false;
            while (toRead > 0) {
                const auto asked = static_cast<size_t>(std::min<int>(toRead, buffer.size()));
                const ssize_t n = os_->readDevice(w.fd, buffer.data(), asked);
                if (n > 0) {
                    toRead -= static_cast<int>(n);
                    // A read that did not fill the buffer took all there was: the next
                    // poll tells of more bytes, or of a hang-up.
                    const bool drained = static_cast<size_t>(n) < asked;
                    if (discard) {
                        if (drained) {
                            break;
                        }
                        continue;
                    }
                    // NUL bytes are stripped; their arrival is the event character.
                    char* begin = buffer.data();
                    char* end = begin + n;
                    if (std::find(begin, end, '\0') != end) {
                        events |= EvRxFlag;
                        end = std::remove(begin, end, '\0');
                    }
                    std::lock_guard lock(mutex_);
                    const auto before = rxQueue_.size();
                    rxQueue_.append(begin, end - begin);
                    appended = appended || rxQueue_.size() > before;
                    crossed80 = crossed80 || (before < kRx80Full && rxQueue_.size() >= kRx80Full);
                    if (drained) {
                        break;
                    }
                    continue;
                }
                // With VMIN and VTIME 0 a read of nothing returns 0, as does a
                // read after a hang-up; only the poll's flags tell them apart.
                const bool hungUp = (revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
                if (deviceGone(n) || (hungUp && n != -EINTR)) {
                    nowGone = true; // unplugged, hung up, or the other side closed
                }
                break;
            }
            events |= appended ? EvRxChar : 0u;
            events |= crossed80 ? EvRx80Full : 0u;
        }

        {
            std::lock_guard lock(mutex_);
            txPending = txPending_; // a write may have woken this poll
        }
        if (!nowGone && txPending) {
            int queued = 0;
            if (os_->outputQueued(w.fd, queued) < 0 || queued <= 0) {
                events |= EvTxEmpty;
            }
        }

        std::lock_guard lock(mutex_);
        if ((events & EvTxEmpty) != 0) {
            txPending_ = false;
        }
        if (errors != 0) {
            errors_ |= errors;
            events |= EvError;
        }
        pendingEvents_ |= events;
        if (nowGone) {
            markGoneLocked();
        }
    }
}

bool SerialPort::handOver(std::unique_lock<std::mutex>& lock) {
    postedEvents_ = pendingEvents_;
    pendingEvents_ = 0;
    batchPosted_ = true;
    signal(ownerWake_.get());
    batchRan_.wait(lock, [this] { return !batchPosted_ || stop_; });
    return !stop_;
}

// ---- the owning thread ----

template <typename F> bool SerialPort::guarded(F&& call) {
    try {
        call();
        return true;
    } catch (...) {
        if (errorSink) {
            auto sink = errorSink;
            try {
                sink(std::current_exception());
            } catch (...) {
                // the sink is the last stop; nothing may leave for Qt
            }
        }
        return false;
    }
}

void SerialPort::runPendingBatch() {
    drain(ownerWake_.get());
    unsigned events = 0;
    {
        std::lock_guard lock(mutex_);
        if (!batchPosted_ || stop_ || postedEvents_ == 0) {
            return;
        }
        events = std::exchange(postedEvents_, 0u);
    }
    const std::uint64_t generation = generation_;
    runBatch(events);
    if (generation == generation_) {
        {
            std::lock_guard lock(mutex_);
            batchPosted_ = false;
        }
        batchRan_.notify_all();
        // Unless a handler closed the port meanwhile.
        if ((events & EvLost) != 0 && device_ != nullptr) {
            loseDevice();
        }
    }
}

void SerialPort::loseDevice() {
    stopWatching();
    release();
    lost_ = true;
    if (onDeviceLost) {
        auto handler = onDeviceLost;
        guarded([&] { handler(); });
    }
}

void SerialPort::runBatch(unsigned events) {
    const std::uint64_t generation = generation_;
    if ((events & EvRxChar) != 0 && onReceived) {
        int count = 0;
        {
            std::lock_guard lock(mutex_);
            count = static_cast<int>(rxQueue_.size());
        }
        if (count > 0) {
            auto handler = onReceived; // the handler may replace itself
            const bool ok = guarded([&] { handler(count); });
            if (!ok || !current(generation)) {
                return;
            }
        }
    }

    int errors = 0;
    {
        std::lock_guard lock(mutex_);
        errors = std::exchange(errors_, 0);
    }
    if (errors != 0 && onLineError) {
        auto handler = onLineError;
        guarded([&] { handler(errors); }); // the batch goes on after a failure here
        if (!current(generation)) {
            return;
        }
    }

    using Handler = std::function<void()> SerialPort::*;
    static constexpr std::array<std::pair<unsigned, Handler>, 9> rest{{
        {EvRxFlag, &SerialPort::onRxFlag},
        {EvCts, &SerialPort::onCtsChanged},
        {EvDsr, &SerialPort::onDsrChanged},
        {EvRing, &SerialPort::onRingChanged},
        {EvRlsd, &SerialPort::onRlsdChanged},
        {EvTxEmpty, &SerialPort::onTxEmpty},
        {EvBreak, &SerialPort::onBreak},
        {EvPErr, &SerialPort::onPrinterError},
        {EvRx80Full, &SerialPort::onReceiveAlmostFull},
    }};
    for (const auto& [event, member] : rest) {
        if ((events & event) == 0 || !(this->*member)) {
            continue;
        }
        auto handler = this->*member;
        const bool ok = guarded([&] { handler(); });
        if (!ok || !current(generation)) {
            return;
        }
    }
}

} // namespace orv
