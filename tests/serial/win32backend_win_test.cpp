// The Windows backend behind a port, its calls on the device played by the test:
// the DCB and the other settings an open gives the device, the messages of failed
// opens, events through WaitCommEvent and through looking at the line where the
// driver cannot wait for them, writes held past their deadline, and a device that
// vanishes. What wine cannot show on a pseudo-terminal (modem lines, WaitCommEvent,
// 256000 baud read back) is shown here.

#include "base/systemerror.h"
#include "serial/lineflags.h"
#include "serial/serialport.h"
#include "serial/win32backend.h"
#include "serial_support.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>

namespace orv::test {
namespace {

// Tests Win32Backend behind a SerialPort with FakeWin32Calls acting as the driver. The fake keeps
// all its state under one mutex, so the test thread and the backend's threads can call in at once;
// it records what an open sets (DCBs, escapes, purges, queue sizes, timeouts, event mask) and the
// bytes written. Reads and writes that go through at once are kept in done_ until finish; event
// waits and stalled writes sit in pending_ until an event, a vanish or a cancel sets their
// OVERLAPPED's hEvent. setLines, feed and raiseErrors raise events that pass the mask. kDevice is
// the handle openDevice hands out and closeDevice checks for.
HANDLE const kDevice = reinterpret_cast<HANDLE>(0x5e41);

// A serial device whose driver the test plays. Waits and stalled writes stay
// pending until the test has something happen, or the backend cancels them.
class FakeWin32Calls final : public Win32Calls {
public:
    // The test's side.
    void failCall(const std::string& call, DWORD error) {
        const std::lock_guard lock(mutex_);
        // A later failCall for the same call replaces the earlier error; failureLocked checks this
        // map before goneError_.
        failures_[call] = error;
    }
    // Modem lines as MS_* bits; a change raises the line's event.
    void setLines(DWORD status) {
        const std::lock_guard lock(mutex_);
        // XOR keeps the bits that changed: going from CTS|DSR to DSR|RLSD gives CTS|RLSD, so
        // EV_CTS and EV_RLSD are raised.
        const DWORD changed = status ^ status_;
        status_ = status;
        raiseLocked(((changed & MS_CTS_ON) != 0 ? EV_CTS : 0) |
                    ((changed & MS_DSR_ON) != 0 ? EV_DSR : 0) |
                    ((changed & MS_RING_ON) != 0 ? EV_RING : 0) |
                    ((changed & MS_RLSD_ON) != 0 ? EV_RLSD : 0));
    }
    void feed(const QByteArray& bytes) {
        const std::lock_guard lock(mutex_);
        input_ += bytes;
        // Bytes containing a NUL also raise EV_RXFLAG, NUL being the backend's event character.
        raiseLocked(EV_RXCHAR | (bytes.contains('\0') ? EV_RXFLAG : 0));
    }
    // CE_* flags; a break comes with CE_BREAK.
    void raiseErrors(DWORD errors) {
        const std::lock_guard lock(mutex_);
        // Errors add up until clearErrors takes them.
        errors_ |= errors;
        raiseLocked(EV_ERR | ((errors & CE_BREAK) != 0 ? EV_BREAK : 0));
    }
    void stallWrites(bool stalled) {
        const std::lock_guard lock(mutex_);
        stalled_ = stalled;
    }
    // The device goes: every call fails with `error` from now on.
    void vanish(DWORD error) {
        const std::lock_guard lock(mutex_);
        goneError_ = error;
        // Every pending operation, wait or write, ends with the error; finish then returns it.
        for (auto& [overlapped, op] : pending_) {
            op.error = error;
            SetEvent(overlapped->hEvent);
        }
    }
    // WaitCommEvent fails as wine's does on a pseudo-terminal.
    void refuseEventWaits() {
        const std::lock_guard lock(mutex_);
        eventWaits_ = false;
    }

    std::wstring openedPath() {
        const std::lock_guard lock(mutex_);
        return path_;
    }
    // Copies are returned under the lock so the test can read while the backend's threads call in.
    std::vector<DCB> statesSet() {
        const std::lock_guard lock(mutex_);
        return states_;
    }
    std::vector<DWORD> escapes() {
        const std::lock_guard lock(mutex_);
        return escapes_;
    }
    std::vector<DWORD> purges() {
        const std::lock_guard lock(mutex_);
        return purges_;
    }
    std::pair<DWORD, DWORD> queues() {
        const std::lock_guard lock(mutex_);
        return queues_;
    }
    COMMTIMEOUTS timeouts() {
        const std::lock_guard lock(mutex_);
        return timeouts_;
    }
    DWORD eventMask() {
        const std::lock_guard lock(mutex_);
        return mask_;
    }
    QByteArray written() {
        const std::lock_guard lock(mutex_);
        return written_;
    }
    int cancels() {
        const std::lock_guard lock(mutex_);
        return cancels_;
    }
    bool isOpen() {
        const std::lock_guard lock(mutex_);
        return open_;
    }

    // The backend's side.
    DWORD openDevice(const std::wstring& path, HANDLE& device) override {
        const std::lock_guard lock(mutex_);
        // The path is kept even when the open fails, so openedPath shows what was tried.
        path_ = path;
        if (const DWORD e = failureLocked("open"); e != 0) {
            return e;
        }
        open_ = true;
        device = kDevice;
        return 0;
    }
    void closeDevice(HANDLE device) override {
        const std::lock_guard lock(mutex_);
        EXPECT_EQ(device, kDevice);
        // The backend has to cancel and finish every running operation before it closes the
        // device.
        EXPECT_TRUE(pending_.empty()) << "closed with an operation still running";
        open_ = false;
    }
    DWORD getState(HANDLE, DCB& dcb) override {
        const std::lock_guard lock(mutex_);
        // dcb is filled even when the call fails.
        dcb = state_;
        return failureLocked("getState");
    }
    DWORD setState(HANDLE, const DCB& dcb) override {
        const std::lock_guard lock(mutex_);
        if (const DWORD e = failureLocked("setState"); e != 0) {
            return e;
        }
        // Only successful calls are kept, so a normal open then close leaves two entries: the
        // open's settings and the restored ones.
        states_.push_back(dcb);
        state_ = dcb;
        return 0;
    }
    DWORD setQueues(HANDLE, DWORD inputSize, DWORD outputSize) override {
        const std::lock_guard lock(mutex_);
        queues_ = {inputSize, outputSize};
        return failureLocked("setQueues");
    }
    DWORD purge(HANDLE, DWORD flags) override {
        const std::lock_guard lock(mutex_);
        purges_.push_back(flags);
        return failureLocked("purge");
    }
    DWORD setTimeouts(HANDLE, const COMMTIMEOUTS& timeouts) override {
        const std::lock_guard lock(mutex_);
        timeouts_ = timeouts;
        return failureLocked("setTimeouts");
    }
    DWORD setEventMask(HANDLE, DWORD mask) override {
        const std::lock_guard lock(mutex_);
        mask_ = mask;
        return failureLocked("setEventMask");
    }
    DWORD modemStatus(HANDLE, DWORD& status) override {
        const std::lock_guard lock(mutex_);
        status = status_;
        return failureLocked("modemStatus");
    }
    DWORD escape(HANDLE, DWORD function) override {
        const std::lock_guard lock(mutex_);
        escapes_.push_back(function);
        return failureLocked("escape");
    }
    DWORD clearErrors(HANDLE, DWORD& errors, COMSTAT& status) override {
        const std::lock_guard lock(mutex_);
        // Errors are handed over and reset; cbInQue tells the backend how many bytes are waiting,
        // and cbOutQue stays at 1 while writes are stalled. After vanish this call fails.
        errors = std::exchange(errors_, 0);
        status = COMSTAT{};
        status.cbInQue = static_cast<DWORD>(input_.size());
        status.cbOutQue = stalled_ ? 1 : 0;
        return goneError_;
    }
    DWORD startEventWait(HANDLE, DWORD& events, OVERLAPPED& overlapped) override {
        const std::lock_guard lock(mutex_);
        if (goneError_ != 0) {
            return goneError_;
        }
        if (!eventWaits_) {
            return ERROR_NOT_SUPPORTED;
        }
        // Events raised while no wait was running complete the next wait at once.
        if (raised_ != 0) {
            events = std::exchange(raised_, 0);
            return 0;
        }
        // The pointer to the caller's mask lets finish fill it when the wait ends.
        pending_[&overlapped] = Op{&events, 0, 0};
        return ERROR_IO_PENDING;
    }
    DWORD startRead(HANDLE, char* buffer, DWORD size, OVERLAPPED& overlapped) override {
        const std::lock_guard lock(mutex_);
        if (goneError_ != 0) {
            return goneError_;
        }
        // A read takes at most size bytes of what is there and completes at once, as with a read
        // interval of MAXDWORD.
        const auto n = std::min<qsizetype>(size, input_.size());
        std::copy_n(input_.constData(), n, buffer);
        input_.remove(0, n);
        done_[&overlapped] = static_cast<DWORD>(n);
        return 0;
    }
    DWORD startWrite(HANDLE, const char* data, DWORD size, OVERLAPPED& overlapped) override {
        const std::lock_guard lock(mutex_);
        if (goneError_ != 0) {
            return goneError_;
        }
        if (stalled_) {
            // A stalled write has no mask; only cancel or vanish sets its event.
            pending_[&overlapped] = Op{nullptr, 0, 0};
            return ERROR_IO_PENDING;
        }
        written_.append(data, size);
        done_[&overlapped] = size;
        return 0;
    }
    DWORD finish(HANDLE, OVERLAPPED& overlapped, DWORD& transferred, bool) override {
        const std::lock_guard lock(mutex_);
        transferred = 0;
        // Operations that completed at once are looked up first; a wait's mask is filled only when
        // it ended without an error.
        if (const auto done = done_.find(&overlapped); done != done_.end()) {
            transferred = done->second;
            done_.erase(done);
            return 0;
        }
        const auto op = pending_.find(&overlapped);
        if (op == pending_.end()) {
            ADD_FAILURE() << "finish() of an operation that never started";
            return ERROR_INVALID_PARAMETER;
        }
        const DWORD error = op->second.error;
        if (error == 0 && op->second.events != nullptr) {
            *op->second.events = op->second.raised;
        }
        pending_.erase(op);
        return error;
    }
    void cancel(HANDLE, OVERLAPPED& overlapped) override {
        const std::lock_guard lock(mutex_);
        // Every call is counted, even one that finds nothing pending.
        ++cancels_;
        if (const auto op = pending_.find(&overlapped); op != pending_.end()) {
            // A wait that already has events or an error keeps that result; only one still running
            // is aborted.
            if (op->second.error == 0 && op->second.raised == 0) {
                op->second.error = ERROR_OPERATION_ABORTED;
            }
            SetEvent(overlapped.hEvent);
        }
    }

private:
    struct Op {
        DWORD* events; // the event wait's mask; none for a write
        DWORD raised;  // the events that ended the wait
        DWORD error;   // why it ended, 0 when it was done
    };

    DWORD failureLocked(const std::string& call) {
        const auto found = failures_.find(call);
        return found != failures_.end() ? found->second : goneError_;
    }
    // Events of the mask end a running wait, or wait for the next one.
    void raiseLocked(DWORD events) {
        // Events outside the mask are dropped; the first running wait takes all of them, write
        // operations being skipped by their null mask. With no such wait they are kept in raised_
        // for the next one.
        events &= mask_;
        if (events == 0) {
            return;
        }
        for (auto& [overlapped, op] : pending_) {
            if (op.events != nullptr && op.raised == 0 && op.error == 0) {
                op.raised = events;
                SetEvent(overlapped->hEvent);
                return;
            }
        }
        raised_ |= events;
    }

    std::mutex mutex_;
    std::map<std::string, DWORD> failures_;
    // Keyed by the OVERLAPPED's address, so the backend must pass the same object to start, finish
    // and cancel.
    std::map<OVERLAPPED*, Op> pending_;
    std::map<OVERLAPPED*, DWORD> done_;
    std::wstring path_;
    // 9600 differs from the 256000 an open sets, so a restore shows in the last DCB.
    DCB state_ = [] {
        DCB earlier{};
        earlier.DCBlength = sizeof earlier;
        earlier.BaudRate = 9600; // the device's settings before the open
        return earlier;
    }();
    std::vector<DCB> states_;
    std::vector<DWORD> escapes_;
    std::vector<DWORD> purges_;
    std::pair<DWORD, DWORD> queues_;
    COMMTIMEOUTS timeouts_{};
    DWORD mask_ = 0;
    DWORD status_ = 0;
    DWORD raised_ = 0;
    DWORD errors_ = 0;
    DWORD goneError_ = 0;
    QByteArray input_;
    QByteArray written_;
    bool stalled_ = false;
    bool eventWaits_ = true;
    bool open_ = false;
    int cancels_ = 0;
};

class Win32BackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApp();
        // "COM%d" with port 7 becomes the device path \\.\COM7.
        comm.setDeviceName(QStringLiteral("COM%d"));
        comm.setPortNum(7);
        comm.setClosePause(std::chrono::milliseconds(0));
        // Signals are recorded into events, and the sink member records exceptions into the same
        // list.
        recordSignals(comm, events, &received);
    }

    void openWithLines(DWORD status) {
        // Lines set before the open are its starting state; clearing drops what the open itself
        // reported.
        device->setLines(status);
        comm.open();
        events.clear();
    }

    bool sawEvent(const std::string& name) {
        // Passes once the name shows up anywhere in the list, whatever comes before or after it.
        return pumpUntil(
            [&] { return std::find(events.begin(), events.end(), name) != events.end(); });
    }

    // comm is declared after device and so is destroyed first.
    std::shared_ptr<FakeWin32Calls> device = std::make_shared<FakeWin32Calls>();
    SerialPort comm{std::make_unique<Win32Backend>(device)};
    std::vector<std::string> events;
    SinkRecorder sink{events};
    QByteArray received;
};

TEST(Win32BackendName, APlainPortNameGetsTheDevicePrefixAnythingElseStaysAsItIs) {
    const std::pair<const char*, const wchar_t*> cases[] = {
        {"COM3", L"\\\\.\\COM3"},
        {"COM12", L"\\\\.\\COM12"},
        {"\\\\.\\COM12", L"\\\\.\\COM12"},
        {"C:/lines/port", L"C:/lines/port"},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(Win32Backend::deviceName(QString::fromLatin1(path)), expected) << path;
    }
}

TEST_F(Win32BackendTest, OpenGivesTheDeviceEveryLineSettingAndCloseGivesItsOwnBack) {
    openWithLines(MS_CTS_ON | MS_DSR_ON);
    EXPECT_EQ(device->openedPath(), L"\\\\.\\COM7");
    const std::vector<DCB> states = device->statesSet();
    ASSERT_EQ(states.size(), 1u);
    const DCB& dcb = states[0];
    EXPECT_EQ(dcb.BaudRate, 256000u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
    EXPECT_TRUE(dcb.fBinary);
    EXPECT_TRUE(dcb.fParity);
    EXPECT_TRUE(dcb.fOutxCtsFlow);
    EXPECT_TRUE(dcb.fOutxDsrFlow);
    EXPECT_TRUE(dcb.fDsrSensitivity); // the driver drops what comes while DSR is off
    EXPECT_TRUE(dcb.fNull);           // and the NUL bytes
    EXPECT_EQ(dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_ENABLE));
    EXPECT_EQ(dcb.fRtsControl, static_cast<DWORD>(RTS_CONTROL_ENABLE));
    EXPECT_FALSE(dcb.fOutX);
    EXPECT_FALSE(dcb.fInX);
    EXPECT_FALSE(dcb.fErrorChar);
    EXPECT_FALSE(dcb.fAbortOnError);
    EXPECT_EQ(dcb.EvtChar, 0);
    // Both lines are raised by escape, in this order.
    EXPECT_EQ(device->escapes(), (std::vector<DWORD>{SETDTR, SETRTS}));
    EXPECT_EQ(device->queues(), (std::pair<DWORD, DWORD>{8096, 2048}));
    EXPECT_EQ(device->purges(),
              std::vector<DWORD>{PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR});
    const COMMTIMEOUTS t = device->timeouts();
    // Together with the two zero values, a read returns at once with what is waiting.
    EXPECT_EQ(t.ReadIntervalTimeout, MAXDWORD); // a read takes what is there and returns
    EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(t.ReadTotalTimeoutConstant, 0u);
    EXPECT_EQ(device->eventMask(), DWORD{EV_RXCHAR | EV_RXFLAG | EV_CTS | EV_DSR | EV_RING |
                                         EV_RLSD | EV_ERR | EV_BREAK});
    EXPECT_TRUE(comm.cts());
    EXPECT_TRUE(comm.dsr());
    EXPECT_FALSE(comm.ring());

    comm.close();
    EXPECT_FALSE(device->isOpen());
    ASSERT_EQ(device->statesSet().size(), 2u);
    // The close's setState puts back the 9600 the device had before.
    EXPECT_EQ(device->statesSet().back().BaudRate, 9600u) << "the device's own settings back";
}

TEST_F(Win32BackendTest, ADeviceWithoutModemLinesReadsThemAsOffAndIsNotAskedToRaiseThem) {
    // A device that cannot report modem lines still opens; its lines read as off, no escapes are
    // sent, and bytes are still received.
    device->failCall("modemStatus", ERROR_NOT_SUPPORTED);
    comm.open();
    EXPECT_TRUE(device->escapes().empty());
    EXPECT_FALSE(comm.cts());
    EXPECT_FALSE(comm.carrierDetect());
    device->feed("ok\r\n");
    EXPECT_TRUE(pumpUntil([&] { return received == "ok\r\n"; }));
}

TEST_F(Win32BackendTest, EachOpenStepFailsWithItsMessageAndLetsTheDeviceGo) {
    const auto text = [](DWORD code) { return systemErrorText(static_cast<int>(code)); };
    struct Case {
        const char* call;
        DWORD error;
        QString message;
    };
    const Case cases[] = {
        {"open", ERROR_FILE_NOT_FOUND, QStringLiteral("Specified device not found (COM7).")},
        {"open", ERROR_ACCESS_DENIED,
         QStringLiteral("Can't open specified device COM7 (Error 5, %1)").arg(text(5))},
        {"setState", ERROR_INVALID_PARAMETER,
         QStringLiteral("Error writing dcb (87), %1").arg(text(87))},
        {"setQueues", ERROR_NOT_ENOUGH_MEMORY,
         QStringLiteral("Error initializing buffers (8), %1").arg(text(8))},
        {"setTimeouts", ERROR_GEN_FAILURE,
         QStringLiteral("Error setting timeouts (31), %1").arg(text(31))},
        {"setEventMask", ERROR_INVALID_FUNCTION,
         QStringLiteral(" Error setting EventMask (1), %1").arg(text(1))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // A fresh fake and port per case, so one failure cannot carry into the next.
        auto calls = std::make_shared<FakeWin32Calls>();
        calls->failCall(c.call, c.error);
        SerialPort port(std::make_unique<Win32Backend>(calls));
        port.setDeviceName(QStringLiteral("COM7"));
        port.setClosePause(std::chrono::milliseconds(0));
        EXPECT_EQ(messageOf([&] { port.open(); }), c.message);
        EXPECT_FALSE(port.isOpen());
        EXPECT_FALSE(calls->isOpen());
        const std::vector<DCB> states = calls->statesSet();
        // Among these cases only the last three fail after setState has succeeded, so only they
        // have settings to put back: one DCB written and then the 9600 one restored.
        if (std::string(c.call) == "setQueues" || std::string(c.call) == "setTimeouts" ||
            std::string(c.call) == "setEventMask") {
            ASSERT_EQ(states.size(), 2u);
            EXPECT_EQ(states.back().BaudRate, 9600u) << "the settings it had back";
        }
    }
}

TEST_F(Win32BackendTest, EventsTheDriverWaitsForBecomeTheirSignals) {
    openWithLines(MS_CTS_ON | MS_DSR_ON);
    // CTS falls and RLSD rises; each gives its own signal.
    device->setLines(MS_DSR_ON | MS_RLSD_ON);
    EXPECT_TRUE(sawEvent("cts"));
    EXPECT_TRUE(sawEvent("carrier"));
    // CE_FRAME|CE_BREAK becomes kFramingError|kBreakError in one error signal, and the break also
    // gives its own signal.
    device->raiseErrors(CE_FRAME | CE_BREAK);
    EXPECT_TRUE(sawEvent("error " + std::to_string(kFramingError | kBreakError)));
    EXPECT_TRUE(sawEvent("break"));
    // NUL is the event character; what the driver did not strip is stripped here.
    device->feed(QByteArray("ok\0 L:5\r\n", 9));
    EXPECT_TRUE(pumpUntil([&] { return received == "ok L:5\r\n"; }));
    EXPECT_TRUE(sawEvent("eventchar"));
}

// With waits refused the backend has to look at the line itself; data, a RING change and an
// overrun are still found.
TEST_F(Win32BackendTest, ADriverThatCannotWaitForEventsHasTheLineLookedAt) {
    device->refuseEventWaits();
    openWithLines(MS_CTS_ON);
    device->feed("ok\r\n");
    EXPECT_TRUE(pumpUntil([&] { return received == "ok\r\n"; }));
    device->setLines(MS_CTS_ON | MS_RING_ON);
    EXPECT_TRUE(sawEvent("ring"));
    device->raiseErrors(CE_OVERRUN);
    EXPECT_TRUE(sawEvent("error " + std::to_string(kOverrunError)));
}

TEST_F(Win32BackendTest, AWriteHeldPastItsDeadlineIsCancelledAndItsRestDropped) {
    openWithLines(MS_CTS_ON | MS_DSR_ON);
    ASSERT_TRUE(comm.writeText("M105\r\n"));
    // The first write completes at once, so the fake holds the bytes and the output reports empty.
    EXPECT_EQ(device->written(), "M105\r\n");
    EXPECT_TRUE(sawEvent("outputempty"));

    device->stallWrites(true);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(comm.writeText("M700\r\n"));
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_GE(device->cancels(), 1);
    // After the stalled write is cancelled, the output is purged with abort and clear and what was
    // left of it is dropped.
    EXPECT_EQ(device->purges().back(), DWORD{PURGE_TXABORT | PURGE_TXCLEAR});
    device->stallWrites(false);
    // Once writes flow again, a new write goes through.
    EXPECT_TRUE(comm.writeText("M105\r\n"));
}

TEST(Win32BackendGone, AVanishedDeviceIsLostOnceWhetherTheWatcherOrAWriteFindsIt) {
    ensureApp();
    // Each pass finds the vanished device differently: through the watcher alone, or first through
    // a failing write.
    for (const bool byWrite : {false, true}) {
        SCOPED_TRACE(byWrite ? "found by a write" : "found by the watcher");
        auto device = std::make_shared<FakeWin32Calls>();
        SerialPort port(std::make_unique<Win32Backend>(device));
        port.setDeviceName(QStringLiteral("COM7"));
        port.setClosePause(std::chrono::milliseconds(0));
        std::vector<std::string> events;
        recordSignals(port, events);
        device->setLines(MS_CTS_ON | MS_DSR_ON);
        port.open();
        device->vanish(ERROR_BAD_COMMAND);
        if (byWrite) {
            EXPECT_FALSE(port.writeText("M105\r\n"));
        }
        EXPECT_TRUE(pumpUntil([&] { return port.isDeviceLost(); }));
        EXPECT_TRUE(settle(port));
        // Either way the device is reported lost exactly once and the fake's device is closed
        // before port.close() runs.
        EXPECT_EQ(std::count(events.begin(), events.end(), "lost"), 1);
        EXPECT_FALSE(device->isOpen());
        port.close();
    }
}

} // namespace
} // namespace orv::test
