#pragma once
// The serial component: opens one device with the line's fixed settings, watches
// it on a thread of its own and runs the event handlers on the thread that owns
// it (the user-interface thread), one batch of line events at a time.

#include "base/errors.h"
#include "base/uniquefd.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

class QSocketNotifier;
struct termios2;

namespace orv {

class SerialOs;

// Failures of the serial component; message boxes show their message.
class SerialPortError : public Error {
public:
    // `systemError`: the errno of the system call that failed, 0 when none did.
    explicit SerialPortError(QString message, int systemError = 0)
        : Error(std::move(message)), systemError_(systemError) {}
    [[nodiscard]] const char* className() const noexcept override { return "EVaCommError"; }
    [[nodiscard]] int systemError() const noexcept { return systemError_; }

private:
    int systemError_ = 0;
};

// Communication-error flags handed to onLineError.
inline constexpr int kRxOverflowError = 0x0001;
inline constexpr int kOverrunError = 0x0002;
inline constexpr int kParityError = 0x0004;
inline constexpr int kFramingError = 0x0008;
inline constexpr int kBreakError = 0x0010;
inline constexpr int kTxFullError = 0x0100;
inline constexpr int kParallelTimeoutError = 0x0200;
inline constexpr int kIoError = 0x0400;
inline constexpr int kDeviceNotSelectedError = 0x0800;
inline constexpr int kOutOfPaperError = 0x1000;
inline constexpr int kModeError = 0x8000;

class SerialPort : public QObject {
    Q_OBJECT
public:
    // Input queue size; 80 % of it raises onReceiveAlmostFull.
    static constexpr int kReadSize = 8096;
    static constexpr std::chrono::milliseconds kWriteTimeout{1000};
    static constexpr std::chrono::milliseconds kClosePause{300};

    explicit SerialPort(QObject* parent = nullptr);
    // `os` carries every system call; tests pass a fake.
    explicit SerialPort(std::shared_ptr<SerialOs> os, QObject* parent = nullptr);
    // Closes an open port without running onClosed.
    ~SerialPort() override;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the device with the line settings, starts watching it and runs
    // onOpened. Raises SerialPortError; a failure leaves the port closed.
    void open();
    // Stops watching, releases the device, runs onClosed and pauses. Does
    // nothing while closed. Safe to call from inside an event handler.
    void close();
    // Open from open() until close(), also while the device is lost.
    [[nodiscard]] bool isOpen() const noexcept { return device_ != nullptr || lost_; }

    // The device vanished (unplugged, hung up): the component has reported the
    // I/O error, let the device go and run onDeviceLost. It stays open, holding
    // nothing: writes fail, every modem line reads as off, close() works as usual.
    [[nodiscard]] bool isDeviceLost() const noexcept { return lost_; }
    // True from the moment the component notices that the device vanished (its
    // I/O-error event may not have run yet) until reopen() or close().
    [[nodiscard]] bool hasVanished();
    // While the device is lost: opens `path` (the same device path, or where the
    // same adapter came back) as open() does, then runs onDeviceReopened and
    // onOpened. `path` becomes the device name when it differs from the device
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

    // Sends every byte and waits until the line has sent them, at most
    // kWriteTimeout. False when closed, when the device has gone, or when the
    // time ran out (held by CTS/DSR, a stalled driver); the unsent bytes are
    // then dropped. Raises SerialPortError "Write error" when the system refuses.
    [[nodiscard]] bool writeText(const QByteArray& text);
    // Everything received and not yet read; empty while closed.
    [[nodiscard]] QByteArray readText();

    // Current modem input lines; false while closed and on a device without
    // modem lines. Raises SerialPortError when the state cannot be read.
    [[nodiscard]] bool cts();
    [[nodiscard]] bool dsr();
    [[nodiscard]] bool ring();
    [[nodiscard]] bool rlsd();

    // Event handlers, run on the owning thread. Within a batch they run in
    // this order: onReceived (only while bytes are waiting; the count is theirs),
    // onLineError (only with flags set), onRxFlag, onCtsChanged, onDsrChanged, onRingChanged,
    // onRlsdChanged, onTxEmpty, onBreak, onPrinterError, onReceiveAlmostFull. A handler may be
    // replaced at any time, also from inside a handler. An exception leaving a handler goes to
    // errorSink and ends the batch, except after onLineError.
    std::function<void()> onOpened;
    std::function<void()> onClosed;
    std::function<void(int count)> onReceived;
    std::function<void(int errors)> onLineError;
    std::function<void()> onRxFlag;
    std::function<void()> onCtsChanged;
    std::function<void()> onDsrChanged;
    std::function<void()> onRingChanged;
    std::function<void()> onRlsdChanged;
    std::function<void()> onTxEmpty;
    std::function<void()> onBreak;
    std::function<void()> onPrinterError;
    std::function<void()> onReceiveAlmostFull;
    // Runs once when the device vanished, after the batch that reports its I/O
    // error (also when a handler of that batch failed).
    std::function<void()> onDeviceLost;
    // Runs inside a successful reopen(), before onOpened.
    std::function<void()> onDeviceReopened;
    ErrorSink errorSink;

    // The pause at the end of Close (tests shorten it).
    void setClosePause(std::chrono::milliseconds pause) { closePause_ = pause; }

    // How many times the watcher has looked at the line with everything it found
    // before already handled by the owning thread. Two more rounds after an input
    // mean that the watcher has seen it and its handlers have run: tests settle on
    // this instead of sleeping.
    [[nodiscard]] std::uint64_t watcherRounds() const noexcept {
        return watcherRounds_.load(std::memory_order_acquire);
    }
    // Makes the watcher look at the line once more now (an idle line is otherwise
    // only looked at when something arrives).
    void pokeWatcher();
    // True while a batch of events waits for the owning thread to run it.
    [[nodiscard]] bool hasBatchWaiting();

private:
    struct Watch;
    class Device;
    enum Event : unsigned {
        EvRxChar = 1u << 0,
        EvError = 1u << 1,
        EvRxFlag = 1u << 2,
        EvCts = 1u << 3,
        EvDsr = 1u << 4,
        EvRing = 1u << 5,
        EvRlsd = 1u << 6,
        EvTxEmpty = 1u << 7,
        EvBreak = 1u << 8,
        EvPErr = 1u << 9,
        EvRx80Full = 1u << 10,
        EvLost = 1u << 11,
    };

    bool lineState(int line);
    // Opens `path` with the line settings and starts watching it; raises SerialPortError.
    void claim(const QString& path);
    // The wake descriptors, made once; raises SerialPortError with the failed call's errno.
    void makeWakeDescriptors();
    void release();
    // Lets the vanished device go and tells the owner.
    void loseDevice();
    void stopWatching();
    void watch(Watch w);
    // Watcher side: hands `events` to the owning thread and waits until they ran
    // or watching stops. False when watching stops.
    bool handOver(std::unique_lock<std::mutex>& lock);
    void markGoneLocked();
    void wakeWatcher();
    // Owning-thread side.
    void runPendingBatch();
    void runBatch(unsigned events);
    template <typename F> bool guarded(F&& call);
    [[nodiscard]] bool current(std::uint64_t generation) const {
        return isOpen() && generation == generation_;
    }

    std::shared_ptr<SerialOs> os_;
    QString deviceName_ = QStringLiteral("COM%d");
    int portNum_ = 3;
    std::chrono::milliseconds closePause_ = kClosePause;

    // Set by Open before the watcher starts, released by Close after it ended.
    std::unique_ptr<Device> device_;
    bool lost_ = false;

    // Wake the watcher (from ReadText, WriteText, Close) and the owning thread.
    UniqueFd watcherWake_;
    UniqueFd ownerWake_;
    QSocketNotifier* ownerNotifier_ = nullptr;
    std::thread watcher_;
    std::atomic<std::uint64_t> watcherRounds_{0};
    // One per Open; only the owning thread touches it.
    std::uint64_t generation_ = 0;

    // Shared with the watcher, under mutex_.
    std::mutex mutex_;
    std::condition_variable batchRan_;
    bool stop_ = false;
    bool gone_ = false;
    bool txPending_ = false;
    bool batchPosted_ = false;
    unsigned pendingEvents_ = 0;
    unsigned postedEvents_ = 0;
    int errors_ = 0;
    QByteArray rxQueue_;
};

} // namespace orv
