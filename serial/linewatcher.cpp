/*
 * Runs a thread that watches one backend. Each round it first hands any pending events to the
 * owning thread through handOver_ and blocks until finishBatch() or stop(). It then waits on the
 * backend, reads input up to the room left, and merges the events and errors it found into
 * pending_. The owning thread takes a batch with takeBatch(), acknowledges it with finishBatch(),
 * and drains bytes with takeInput(). written(), markGone() and poke() change state and end the
 * backend's wait through interrupt(). mutex_ guards all shared state.
 */
#include "serial/linewatcher.h"

#include "serial/lineflags.h"
#include "serial/serialbackend.h"

#include <algorithm>
#include <array>
#include <utility>

namespace orv {
namespace {

// How often the line is asked whether it has sent what was written.
constexpr std::chrono::milliseconds kOutputCheck{5};

// Maps each changed modem line bit to its event bit, one for one.
unsigned lineEvents(int lineChanges) {
    return ((lineChanges & kCtsLine) != 0 ? kCtsEvent : 0u) |
           ((lineChanges & kDsrLine) != 0 ? kDsrEvent : 0u) |
           ((lineChanges & kRingLine) != 0 ? kRingEvent : 0u) |
           ((lineChanges & kCarrierDetectLine) != 0 ? kCarrierDetectEvent : 0u);
}

} // namespace

LineWatcher::LineWatcher(SerialBackend& backend, int inputCapacity,
                         std::atomic<std::uint64_t>& rounds, std::function<void()> handOver)
    : backend_(backend), capacity_(inputCapacity), almostFull_((inputCapacity * 8 + 9) / 10),
      rounds_(rounds), handOver_(std::move(handOver)) {}

LineWatcher::~LineWatcher() {
    stop();
}

void LineWatcher::start() {
    thread_ = std::thread(&LineWatcher::run, this);
}

void LineWatcher::stop() {
    {
        std::lock_guard lock(mutex_);
        // stop_ is set under the mutex before notifying, so the wait in handOverLocked cannot miss
        // it. interrupt() then ends a backend wait that is under way, and only then is the thread
        // joined.
        stop_ = true;
    }
    batchRan_.notify_all();
    backend_.interrupt();
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::optional<WatchBatch> LineWatcher::takeBatch() {
    std::lock_guard lock(mutex_);
    // A batch can be taken only once per hand-over, and none can be taken after stop().
    if (!batchPosted_ || batchTaken_ || stop_) {
        return std::nullopt;
    }
    batchTaken_ = true;
    return posted_;
}

void LineWatcher::finishBatch() {
    {
        std::lock_guard lock(mutex_);
        batchPosted_ = false;
    }
    batchRan_.notify_all();
}

bool LineWatcher::hasBatchWaiting() {
    std::lock_guard lock(mutex_);
    return batchPosted_;
}

QByteArray LineWatcher::takeInput() {
    QByteArray text;
    bool wasFull = false;
    {
        std::lock_guard lock(mutex_);
        // With a full queue the watcher waits without asking for input. The interrupt makes it
        // look again now that there is room.
        wasFull = input_.size() >= capacity_;
        text.swap(input_);
    }
    if (wasFull) {
        backend_.interrupt(); // it stopped reading while the queue was full
    }
    return text;
}

int LineWatcher::inputSize() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(input_.size());
}

void LineWatcher::written() {
    {
        std::lock_guard lock(mutex_);
        outputPending_ = true;
    }
    backend_.interrupt();
}

void LineWatcher::markGone() {
    {
        std::lock_guard lock(mutex_);
        markGoneLocked();
    }
    backend_.interrupt();
}

bool LineWatcher::isGone() {
    std::lock_guard lock(mutex_);
    return gone_;
}

void LineWatcher::poke() {
    backend_.interrupt();
}

void LineWatcher::markGoneLocked() {
    if (!gone_) {
        gone_ = true;
        pending_.errors |= kIoError;
        // Setting an event bit makes run() hand this over in the next round. After that batch
        // runs, run() sees gone_ and ends.
        pending_.events |= kLineErrorEvent | kGoneEvent;
    }
}

bool LineWatcher::handOverLocked(std::unique_lock<std::mutex>& lock) {
    // pending_ is reset here, so events found while the owning thread runs this batch go into the
    // next one.
    posted_ = std::exchange(pending_, WatchBatch{});
    batchPosted_ = true;
    batchTaken_ = false;
    // The mutex is released around the callback so that handOver_ and the owning thread can take
    // it.
    lock.unlock();
    handOver_();
    lock.lock();
    batchRan_.wait(lock, [this] { return !batchPosted_ || stop_; });
    return !stop_;
}

void LineWatcher::run() {
    std::array<char, 4096> buffer;
    for (;;) {
        int room = 0;
        bool outputPending = false;
        {
            std::unique_lock lock(mutex_);
            if (stop_) {
                return;
            }
            // A hand-over happens only when some event bit is set. Errors never arrive alone,
            // because each one also sets kLineErrorEvent.
            if (pending_.events != 0 && !handOverLocked(lock)) {
                return;
            }
            if (gone_) {
                return; // the owning thread has been told and lets the device go
            }
            // Everything found so far has been handled: a new round begins.
            rounds_.fetch_add(1, std::memory_order_release);
            // The room caps how much one round reads, so input_ never grows past capacity_. At
            // zero room the backend is told not to wait for input.
            room = capacity_ - static_cast<int>(input_.size());
            outputPending = outputPending_;
        }

        // A timeout is used only while a write is unsent, so the line is asked about its output
        // every 5 ms. Otherwise the wait has no timeout of its own.
        const LineActivity found = backend_.waitForActivity(
            outputPending ? std::optional(kOutputCheck) : std::nullopt, room > 0);
        unsigned events = lineEvents(found.lineChanges) | (found.brk ? kBreakEvent : 0u);
        bool gone = found.gone;

        if (!gone && found.input && room > 0) {
            int toRead = room;
            while (toRead > 0) {
                const auto asked =
                    std::min<std::size_t>(static_cast<std::size_t>(toRead), buffer.size());
                const ReadResult got = backend_.read(buffer.data(), asked);
                if (got.gone) {
                    gone = true; // unplugged, hung up, or the other side closed
                    break;
                }
                if (got.taken == 0) {
                    break;
                }
                toRead -= static_cast<int>(got.taken);
                // taken counts bytes consumed even when the backend drops them, so dropped bytes
                // still use up this round's room.
                events |= got.eventChar ? kEventCharEvent : 0u;
                if (got.kept > 0) {
                    std::lock_guard lock(mutex_);
                    const auto before = input_.size();
                    input_.append(buffer.data(), static_cast<qsizetype>(got.kept));
                    events |= kReceivedEvent;
                    // Only the crossing is reported. With almostFull_ at 6477, an append from 6000
                    // to 7000 sets the event; a later one from 7000 to 7500 does not.
                    if (before < almostFull_ && input_.size() >= almostFull_) {
                        events |= kAlmostFullEvent;
                    }
                }
                // A read that did not fill the buffer took all there was: the next
                // wait tells of more bytes, or of a hang-up.
                if (got.taken < asked) {
                    break;
                }
            }
        }

        {
            std::lock_guard lock(mutex_);
            outputPending = outputPending_; // a write may have ended this wait
        }
        // The line is asked only while a write waits to be sent, and never once the device is
        // gone.
        if (!gone && outputPending && backend_.outputSent()) {
            events |= kOutputEmptyEvent;
        }

        std::lock_guard lock(mutex_);
        if ((events & kOutputEmptyEvent) != 0) {
            // Clearing the flag reports the empty output once for each written() call.
            outputPending_ = false;
        }
        if (found.errors != 0) {
            pending_.errors |= found.errors;
            events |= kLineErrorEvent;
        }
        pending_.events |= events;
        if (gone) {
            // A device lost during this round is recorded together with this round's other events,
            // and the loop ends after that batch.
            markGoneLocked();
        }
    }
}

} // namespace orv
