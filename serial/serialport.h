#pragma once
// The serial port the window talks to: opens one device with the line's fixed
// settings through an operating-system backend, watches it on a thread of its
// own and emits the line's events as signals on the thread that owns it (the
// user-interface thread), one batch at a time.

#include "base/errors.h"
#include "serial/lineflags.h"
#include "serial/linesettings.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>

namespace orv {

class LineWatcher;
class SerialBackend;
struct WatchBatch;

// Failures of the serial port; message boxes show their message.
class SerialPortError : public Error {
public:
    // `systemError`: the system's code of the call that failed, 0 when none did.
    explicit SerialPortError(QString message, int systemError = 0)
        : Error(std::move(message)), systemError_(systemError) {}
    [[nodiscard]] const char* className() const noexcept override { return "EVaCommError"; }
    [[nodiscard]] int systemError() const noexcept { return systemError_; }

private:
    int systemError_ = 0;
};

// Signals. Within one batch of line events they are emitted in this order:
// received (only while bytes are waiting; the count is theirs), lineErrors (only
// with flags set), eventCharReceived, ctsChanged, dsrChanged, ringChanged,
// carrierDetectChanged, outputEmpty, breakReceived, inputAlmostFull. Slots are
// connected through guarded() (base/guard.h): a slot that fails ends its batch,
// except after lineErrors, and so does a slot that closes the port. The watcher
// waits until the batch has run.
class SerialPort : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kClosePause{300};

    // The platform's backend.
    explicit SerialPort(QObject* parent = nullptr);
    // `backend` makes every call to the system; tests pass a fake.
    explicit SerialPort(std::unique_ptr<SerialBackend> backend, QObject* parent = nullptr);
    // Closes an open port without emitting closed().
    ~SerialPort() override;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    [[nodiscard]] const LineSettings& lineSettings() const noexcept { return settings_; }

    // Opens the device with the line settings, starts watching it and emits
    // opened(). Raises SerialPortError; a failure leaves the port closed.
    void open();
    // Stops watching, releases the device, emits closed() and pauses. Does
    // nothing while closed. Safe to call from inside a slot.
    void close();
    // Open from open() until close(), also while the device is lost.
    [[nodiscard]] bool isOpen() const noexcept { return watcher_ != nullptr || lost_; }

    // The device vanished (unplugged, hung up): the port has reported the I/O
    // error, let the device go and emitted deviceLost(). It stays open, holding
    // nothing: writes fail, every modem line reads as off, close() works as usual.
    [[nodiscard]] bool isDeviceLost() const noexcept { return lost_; }
    // True from the moment the port notices that the device vanished (its I/O
    // error may not have been emitted yet) until reopen() or close().
    [[nodiscard]] bool hasVanished();
    // While the device is lost: opens `path` (the same device path, or where the
    // same adapter came back) as open() does, then emits deviceReopened() and
    // opened(). `path` becomes the device name when it differs from the device
    // path. Raises SerialPortError as open() does and stays lost then; raises
    // InvalidOpError when the device is not lost.
    void reopen(const QString& path);

    // The device path is DeviceName with every "%d" replaced by PortNum.
    // Both refuse a change while the port is open.
    [[nodiscard]] QString deviceName() const { return deviceName_; }
    void setDeviceName(const QString& name);
    [[nodiscard]] int portNumber() const noexcept { return portNum_; }
    void setPortNum(int port);
    [[nodiscard]] QString devicePath() const;

    // Sends every byte and waits until the line has sent them, at most the
    // settings' write time-out. False when closed, when the device has gone, or
    // when the time ran out (held by CTS/DSR, a stalled driver); the unsent bytes
    // are then dropped. Raises SerialPortError "Write error" when the system refuses.
    [[nodiscard]] bool writeText(const QByteArray& text);
    // Everything received and not yet read; empty while closed.
    [[nodiscard]] QByteArray readText();

    // Current modem input lines; false while closed and on a device without
    // modem lines. Raises SerialPortError when the state cannot be read.
    [[nodiscard]] bool cts();
    [[nodiscard]] bool dsr();
    [[nodiscard]] bool ring();
    [[nodiscard]] bool carrierDetect();

    // The pause at the end of close() (tests shorten it).
    void setClosePause(std::chrono::milliseconds pause) { closePause_ = pause; }

    // How many times the watcher has looked at the line with everything it found
    // before already handled by the owning thread. Two more rounds after an input
    // mean that the watcher has seen it and its signals have been emitted: tests
    // settle on this instead of sleeping.
    [[nodiscard]] std::uint64_t watcherRounds() const noexcept {
        return watcherRounds_.load(std::memory_order_acquire);
    }
    // Makes the watcher look at the line once more now (an idle line is otherwise
    // only looked at when something arrives).
    void pokeWatcher();
    // True while a batch of events waits for the owning thread to run it.
    [[nodiscard]] bool hasBatchWaiting();

signals:
    // Emitted inside open() and a successful reopen(), and inside close().
    void opened();
    void closed();
    // The batch's line events.
    void received(int count);
    void lineErrors(int errors); // LineError flags
    void eventCharReceived();
    void ctsChanged();
    void dsrChanged();
    void ringChanged();
    void carrierDetectChanged();
    void outputEmpty();
    void breakReceived();
    void inputAlmostFull();
    // Once when the device vanished, after the batch that reports its I/O error
    // (also when a slot of that batch failed).
    void deviceLost();
    // Inside a successful reopen(), before opened().
    void deviceReopened();

private:
    // Run on the owning thread when the watcher hands a batch over.
    Q_INVOKABLE void runPendingBatch();
    void runBatch(const WatchBatch& batch);
    bool lineState(int line);
    // Opens `path` with the line settings and starts watching it; raises SerialPortError.
    void claim(const QString& path);
    void stopWatching();
    // Lets the vanished device go and tells the owner.
    void loseDevice();
    [[nodiscard]] bool current(std::uint64_t generation) const {
        return isOpen() && generation == generation_;
    }

    std::unique_ptr<SerialBackend> backend_;
    LineSettings settings_;
    QString deviceName_ = QStringLiteral("COM%d");
    int portNum_ = 3;
    std::chrono::milliseconds closePause_ = kClosePause;
    // From open() until close(), or until the device is let go when it vanished.
    std::unique_ptr<LineWatcher> watcher_;
    bool lost_ = false;
    std::atomic<std::uint64_t> watcherRounds_{0};
    // One per open; only the owning thread touches it.
    std::uint64_t generation_ = 0;
};

} // namespace orv
