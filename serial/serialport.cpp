/*
 * Drives one serial port from its owning thread. open() and reopen() claim the device through the
 * backend and start a LineWatcher, whose batches come back as queued runPendingBatch() calls on
 * the port's thread, where runBatch() turns them into signals in a fixed order. A generation
 * counter, raised on each successful claim, lets a batch notice that a slot closed or reopened the
 * port meanwhile. When a batch reports the device gone, the backend is closed and the port marked
 * lost, so reopen() can claim it again, possibly at another path.
 */
#include "serial/serialport.h"

#include "base/guard.h"
#include "serial/linewatcher.h"
#include "serial/serialbackend.h"

#include <QMetaMethod>
#include <QScopeGuard>
#include <optional>
#include <system_error>
#include <thread>

namespace orv {
namespace {

// "<what> (<code>), <text>"
SerialPortError systemError(const SerialBackend& backend, const char* what, int error) {
    // With error 5 this reads "Write error (5), " followed by the backend's text for 5.
    return SerialPortError(
        QStringLiteral("%1 (%2), %3")
            .arg(QLatin1String(what), QString::number(error), backend.errorText(error)),
        error);
}

SerialPortError openError(const SerialBackend& backend, const QString& path,
                          const OpenFailure& failure) {
    // Each failed step gets its own wording; Find carries no code because nothing was opened.
    switch (failure.step) {
    case OpenStep::Find:
        return SerialPortError(QStringLiteral("Specified device not found (%1).").arg(path));
    case OpenStep::Claim:
        return SerialPortError(
            QStringLiteral("Can't open specified device %1 (Error %2, %3)")
                .arg(path, QString::number(failure.error), backend.errorText(failure.error)),
            failure.error);
    case OpenStep::Settings:
        return systemError(backend, "Error writing dcb", failure.error);
    case OpenStep::Queues:
        return systemError(backend, "Error initializing buffers", failure.error);
    case OpenStep::Timeouts:
        return systemError(backend, "Error setting timeouts", failure.error);
    case OpenStep::Events:
        break;
    }
    // Events, and any step value outside the enum, end up here.
    return systemError(backend, " Error setting EventMask", failure.error);
}

SerialPortError refusedWhileOpen() {
    return SerialPortError(QStringLiteral("Can't perform this operation while port is open"));
}

// The batch's signals after received and lineErrors, in the order they are emitted.
struct BatchSignal {
    unsigned event;
    void (SerialPort::*signal)();
};
// runBatch() walks this table in order and stops at the first slot that fails, so later entries of
// that batch are skipped.
constexpr BatchSignal kLaterSignals[] = {
    {kEventCharEvent, &SerialPort::eventCharReceived},
    {kCtsEvent, &SerialPort::ctsChanged},
    {kDsrEvent, &SerialPort::dsrChanged},
    {kRingEvent, &SerialPort::ringChanged},
    {kCarrierDetectEvent, &SerialPort::carrierDetectChanged},
    {kOutputEmptyEvent, &SerialPort::outputEmpty},
    {kBreakEvent, &SerialPort::breakReceived},
    {kAlmostFullEvent, &SerialPort::inputAlmostFull},
};

// Posts runPendingBatch() to the port's thread. Through the meta-object, so that
// nothing of ours crosses threads inside Qt's event queue.
void postBatchRun(SerialPort* port) {
    // Looked up once by signature; the queued invoke runs runPendingBatch() from the event loop of
    // the port's thread.
    static const QMetaMethod run = SerialPort::staticMetaObject.method(
        SerialPort::staticMetaObject.indexOfMethod("runPendingBatch()"));
    run.invoke(port, Qt::QueuedConnection);
}

} // namespace

SerialPort::SerialPort(QObject* parent) : SerialPort(makeSystemBackend(), parent) {}

SerialPort::SerialPort(std::unique_ptr<SerialBackend> backend, QObject* parent)
    : QObject(parent), backend_(std::move(backend)) {}

// The watcher is stopped before the backend closes, because the watcher thread calls into the
// backend; destruction emits no closed().
SerialPort::~SerialPort() {
    if (isOpen()) {
        stopWatching();
        backend_->close();
    }
}

void SerialPort::setDeviceName(const QString& name) {
    if (isOpen()) {
        throw refusedWhileOpen();
    }
    deviceName_ = name;
}

void SerialPort::setPortNum(int port) {
    if (isOpen()) {
        throw refusedWhileOpen();
    }
    portNum_ = port;
}

QString SerialPort::devicePath() const {
    // Every "%d" in the name becomes the port number: "/dev/ttyS%d" with port 2 gives
    // "/dev/ttyS2"; a name without "%d" is used as it stands.
    QString path = deviceName_;
    return path.replace(QStringLiteral("%d"), QString::number(portNum_));
}

void SerialPort::open() {
    if (isOpen()) {
        throw refusedWhileOpen();
    }
    claim(devicePath());
    emit opened();
}

void SerialPort::reopen(const QString& path) {
    // lost_ stays true when claim() throws, so reconnect attempts can repeat.
    if (!lost_) {
        throw InvalidOpError(QStringLiteral("The device is not lost"));
    }
    claim(path);
    lost_ = false;
    // A new path replaces the whole name, template included, so devicePath() returns it from now
    // on.
    if (path != devicePath()) {
        deviceName_ = path;
    }
    emit deviceReopened();
    emit opened();
}

void SerialPort::claim(const QString& path) {
    if (const std::optional<OpenFailure> failure = backend_->open(path, settings_)) {
        throw openError(*backend_, path, *failure);
    }
    auto watcher = std::make_unique<LineWatcher>(*backend_, settings_.inputQueueSize,
                                                 watcherRounds_, [this] { postBatchRun(this); });
    // If the watcher cannot start, the device is let go again, so a failed claim leaves nothing
    // held.
    try {
        watcher->start();
    } catch (const std::system_error& e) {
        backend_->close();
        throw systemError(*backend_, " Error setting EventMask", e.code().value());
    }
    watcher_ = std::move(watcher);
    // Each claim gets a new value, so work begun under an earlier claim can tell it is stale.
    ++generation_;
}

void SerialPort::close() {
    if (!isOpen()) {
        return;
    }
    stopWatching();
    backend_->close();
    // Closing also ends the lost state, after which reopen() refuses.
    lost_ = false;
    emit closed();
    std::this_thread::sleep_for(closePause_);
}

void SerialPort::stopWatching() {
    if (watcher_ != nullptr) {
        watcher_->stop();
        watcher_.reset();
    }
}

void SerialPort::pokeWatcher() {
    if (watcher_ != nullptr) {
        watcher_->poke();
    }
}

bool SerialPort::hasVanished() {
    return lost_ || (watcher_ != nullptr && watcher_->isGone());
}

bool SerialPort::hasBatchWaiting() {
    return watcher_ != nullptr && watcher_->hasBatchWaiting();
}

bool SerialPort::writeText(const QByteArray& text) {
    // A closed or lost port returns false instead of throwing.
    if (watcher_ == nullptr || watcher_->isGone()) {
        return false;
    }
    const auto deadline = SerialBackend::Clock::now() + settings_.writeTimeout;
    IoResult result =
        backend_->write(text.constData(), static_cast<std::size_t>(text.size()), deadline);
    // Drain uses the same deadline, so writeTimeout bounds the write and the drain together.
    if (result.done()) {
        result = backend_->drain(deadline);
    }
    switch (result.status) {
    case IoStatus::Done:
        // An empty text counts as success but does not notify the watcher.
        if (!text.isEmpty()) {
            watcher_->written();
        }
        return true;
    case IoStatus::TimedOut:
        // Drop what did not go out, so that stale requests never pile up.
        backend_->purgeOutput();
        return false;
    case IoStatus::Gone:
        // After this, hasVanished() is true and later writes return false at once.
        watcher_->markGone();
        return false;
    case IoStatus::Failed:
        break;
    }
    throw systemError(*backend_, "Write error", result.error);
}

QByteArray SerialPort::readText() {
    return watcher_ != nullptr ? watcher_->takeInput() : QByteArray();
}

bool SerialPort::lineState(int line) {
    if (watcher_ == nullptr) {
        return false; // closed, or the device is lost
    }
    int lines = 0;
    // Any result other than Done throws, Gone and TimedOut included.
    if (const IoResult result = backend_->modemLines(lines); !result.done()) {
        throw systemError(*backend_, "Error reading modem state", result.error);
    }
    return (lines & line) != 0;
}

bool SerialPort::cts() {
    return lineState(kCtsLine);
}
bool SerialPort::dsr() {
    return lineState(kDsrLine);
}
bool SerialPort::ring() {
    return lineState(kRingLine);
}
bool SerialPort::carrierDetect() {
    return lineState(kCarrierDetectLine);
}

void SerialPort::runPendingBatch() {
    guarded([this] {
        if (watcher_ == nullptr) {
            return;
        }
        // With no batch there is nothing to finish, so finishBatch() is not called.
        const std::optional<WatchBatch> batch = watcher_->takeBatch();
        if (!batch) {
            return;
        }
        const std::uint64_t generation = generation_;
        const auto stillWatching = [&] { return watcher_ != nullptr && generation == generation_; };
        {
            // The watcher goes on however the batch ends, unless a slot closed the port.
            const auto finished = qScopeGuard([&] {
                // If a slot closed or reclaimed the port, the generation differs and the new
                // watcher is left alone.
                if (stillWatching()) {
                    watcher_->finishBatch();
                }
            });
            runBatch(*batch);
        }
        // Loss is handled after every other signal and after finishBatch(), and only when no slot
        // has already closed or reopened the port.
        if ((batch->events & kGoneEvent) != 0 && stillWatching()) {
            loseDevice();
        }
    })();
}

void SerialPort::runBatch(const WatchBatch& batch) {
    const std::uint64_t generation = generation_;
    // True when every slot ran through and the port still watches the same device.
    const auto emitted = [&](auto&& emitSignal) {
        // A slot that throws is handled and counted rather than propagated, so a higher count
        // means one failed and the batch stops.
        const std::uint64_t failures = handledExceptionCount();
        emitSignal();
        return handledExceptionCount() == failures && current(generation);
    };
    if ((batch.events & kReceivedEvent) != 0) {
        // The count is the watcher's whole queued input, not this batch's bytes; zero emits
        // nothing.
        const int count = watcher_->inputSize();
        if (count > 0 && !emitted([&] { emit received(count); })) {
            return;
        }
    }
    if (batch.errors != 0) {
        emit lineErrors(batch.errors); // the batch goes on after a failure here
        if (!current(generation)) {
            return;
        }
    }
    for (const auto& [event, signal] : kLaterSignals) {
        // The member pointer emits the table's signal on this port.
        if ((batch.events & event) != 0 && !emitted([&] { emit(this->*signal)(); })) {
            return;
        }
    }
}

void SerialPort::loseDevice() {
    // Same order as close(), but lost_ is set, no closed() is emitted and there is no pause.
    stopWatching();
    backend_->close();
    lost_ = true;
    emit deviceLost();
}

} // namespace orv
