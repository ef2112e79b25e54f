#pragma once
// The thread that watches one open device: it waits on the backend for input
// and line events, keeps the received bytes until the owning thread reads them,
// and hands the owning thread one batch of events at a time, waiting until that
// thread has run it. stop() never waits for the owning thread, so the port can
// close while a batch is pending.

#include <QByteArray>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace orv {

class SerialBackend;

// The events of one batch, as bits.
enum WatchEvent : unsigned {
    kReceivedEvent = 1u << 0,  // bytes are waiting to be read
    kLineErrorEvent = 1u << 1, // the batch's errors are not 0
    kEventCharEvent = 1u << 2, // the event character arrived
    kCtsEvent = 1u << 3,       // a modem line changed
    kDsrEvent = 1u << 4,
    kRingEvent = 1u << 5,
    kCarrierDetectEvent = 1u << 6,
    kOutputEmptyEvent = 1u << 7, // the line has sent everything written
    kBreakEvent = 1u << 8,
    kAlmostFullEvent = 1u << 9, // the input queue reached 80 %
    kGoneEvent = 1u << 10,      // the device vanished; the watcher has ended
};

struct WatchBatch {
    unsigned events = 0;
    int errors = 0; // LineError flags
};

class LineWatcher {
public:
    // `handOver` runs on the watcher thread whenever a batch waits for the owning
    // thread; it only wakes that thread, which then calls takeBatch(). `rounds`
    // counts the watcher's looks at the line (see SerialPort::watcherRounds()).
    LineWatcher(SerialBackend& backend, int inputCapacity, std::atomic<std::uint64_t>& rounds,
                std::function<void()> handOver);
    ~LineWatcher();
    LineWatcher(const LineWatcher&) = delete;
    LineWatcher& operator=(const LineWatcher&) = delete;

    // Starts the thread; raises std::system_error.
    void start();
    // Ends the thread and waits for it to end; a batch handed over and not yet run
    // is dropped.
    void stop();

    // The owning thread's side.
    // The batch handed over, once; empty when none waits.
    [[nodiscard]] std::optional<WatchBatch> takeBatch();
    // The taken batch has run: the watcher goes on.
    void finishBatch();
    [[nodiscard]] bool hasBatchWaiting();
    // Everything received and not yet taken.
    [[nodiscard]] QByteArray takeInput();
    [[nodiscard]] int inputSize();
    // A write completed: the next batch tells when the line has sent it.
    void written();
    // The owning thread found the device gone: the watcher reports the I/O error
    // and the loss in its next batch, once.
    void markGone();
    // True once the device is known to be gone.
    [[nodiscard]] bool isGone();
    // Makes the watcher look at the line once more now.
    void poke();

private:
    void run();
    // Hands the pending events over and waits until they ran or watching stops.
    // False when watching stops.
    bool handOverLocked(std::unique_lock<std::mutex>& lock);
    void markGoneLocked();

    SerialBackend& backend_;
    const int capacity_;
    const int almostFull_;
    std::atomic<std::uint64_t>& rounds_;
    std::function<void()> handOver_;
    std::thread thread_;

    std::mutex mutex_;
    std::condition_variable batchRan_;
    bool stop_ = false;
    bool gone_ = false;
    bool outputPending_ = false;
    bool batchPosted_ = false;
    bool batchTaken_ = false;
    WatchBatch pending_;
    WatchBatch posted_;
    QByteArray input_;
};

} // namespace orv
