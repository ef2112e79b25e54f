// The serial component with modem lines, error counters and failures driven
// through its system seam; data still runs over a pseudo-terminal.

#include "serial/vacomm.h"
#include "serial_support.h"

#include <QElapsedTimer>
#include <asm/termbits.h>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/ioctl.h>

namespace orv::test {
namespace {

// Tests VaComm with a FakeOs behind it for modem lines, line-error counters and per-call failures,
// while the bytes themselves still pass through a real Pty. SetUp wires every handler to append
// its name, with a count or error mask where it has one, to events, so each test compares one
// ordered list. maybeThrow lets a test make one chosen handler throw, and exceptionSink records
// what reaches it as "sink <message>". The FakeOs is shared between the fixture and the component,
// so the test can change lines and counters while the component's watcher runs.
class VaCommFake : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApp();
        comm.setDeviceName(pty.path());
        // A zero pause keeps each Close from sleeping; with VaComm::kClosePause a Close takes at
        // least 300 ms.
        comm.setClosePause(std::chrono::milliseconds(0));
        comm.OnOpen = [this] { events.push_back("open"); };
        comm.OnRxChar = [this](int count) {
            events.push_back("rx " + std::to_string(count));
            // The read comes before maybeThrow, so a throwing receive handler has still taken the
            // bytes; the batch tests rely on this and expect "abc" in every case.
            received += comm.ReadText();
            maybeThrow("rx");
        };
        comm.OnError = [this](int errors) {
            events.push_back("error " + std::to_string(errors));
            maybeThrow("error");
        };
        // handler is taken by reference, so the assignment replaces comm's own member; name points
        // at a string literal, so the captured pointer stays valid.
        const auto simple = [this](std::function<void()>& handler, const char* name) {
            handler = [this, name] {
                events.push_back(name);
                maybeThrow(name);
            };
        };
        simple(comm.OnRxFlag, "rxflag");
        simple(comm.OnCts, "cts");
        simple(comm.OnDsr, "dsr");
        simple(comm.OnRing, "ring");
        simple(comm.OnRlsd, "rlsd");
        simple(comm.OnTxEmpty, "txempty");
        simple(comm.OnBreak, "break");
        simple(comm.OnRx80Full, "rx80full");
        // Only std::exception-derived errors are recorded; the batch tests expect "sink fault", so
        // the message given to EVaCommError comes back from what().
        comm.exceptionSink = [this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                events.push_back(std::string("sink ") + x.what());
            }
        };
    }

    void maybeThrow(const std::string& name) {
        // throwIn starts empty and no handler passes an empty name, so by default nothing throws.
        if (name == throwIn) {
            throw EVaCommError(QStringLiteral("fault"));
        }
    }

    int waitingInput() {
        // Bytes still unread on the device; n stays 0 if the ioctl fails.
        int n = 0;
        ::ioctl(os->deviceFd(), FIONREAD, &n);
        return n;
    }

    void openWithLines(int lines) {
        // Lines and zeroed counters are set before Open so that the open's first read takes them
        // as the starting state and raises no change events for them; clearing afterwards drops
        // "open".
        os->setLines(lines);
        os->setCounters({});
        comm.Open();
        events.clear();
    }

    Pty pty;
    std::shared_ptr<FakeOs> os = std::make_shared<FakeOs>();
    // comm is declared after pty and os, so it is destroyed before either of them.
    VaComm comm{os};
    std::vector<std::string> events;
    QByteArray received;
    std::string throwIn;
};

TEST_F(VaCommFake, OpenRaisesDtrAndRtsAndReadsTheLines) {
    openWithLines(kLineCts | kLineCd);
    EXPECT_TRUE(comm.CTS());
    EXPECT_FALSE(comm.DSR());
    EXPECT_FALSE(comm.RING());
    EXPECT_TRUE(comm.RLSD());
    int lines = 0;
    os->getModemLines(os->deviceFd(), lines);
    EXPECT_EQ(lines & (kLineDtr | kLineRts), kLineDtr | kLineRts);
    // The next line query fails; the message carries the errno (5) and its system text.
    os->setLinesError(-EIO);
    EXPECT_EQ(messageOf([&] { (void)comm.DSR(); }),
              "Error reading modem state (5), Input/output error");
    comm.Close();
    EXPECT_FALSE(comm.CTS()); // closed: off without asking the system
}

struct OpenFailure {
    // call names the FakeOs step to fail; error is the negative errno it returns.
    const char* call;
    int error;
    const char* message; // %s stands for the device path
};

TEST_F(VaCommFake, EachOpenStepFailsWithItsMessageAndReleasesTheDevice) {
    const OpenFailure cases[] = {
        {"open", -EACCES, "Can't open specified device %s (Error 13, Permission denied)"},
        {"lock", -EWOULDBLOCK,
         "Can't open specified device %s (Error 11, Resource temporarily unavailable)"},
        {"exclusive", -EBUSY, "Can't open specified device %s (Error 16, Device or resource busy)"},
        {"getSettings", -EIO, "Error writing dcb (5), Input/output error"},
        {"setSettings", -EINVAL, "Error writing dcb (22), Invalid argument"},
        {"flush", -EIO, "Error initializing buffers (5), Input/output error"},
        {"counters", -EIO, " Error setting EventMask (5), Input/output error"},
    };
    // Snapshot of the slave's settings before any case runs; after every case c_lflag must match
    // it, so a step that failed after the settings were changed has to put them back.
    termios2 before{};
    ASSERT_EQ(::ioctl(pty.master(), TCGETS2, &before), 0);
    for (const auto& c : cases) {
        // A fresh fake and component per case, so one failure cannot carry into the next.
        auto failing = std::make_shared<FakeOs>();
        failing->setLines(kLineCts | kLineDsr);
        failing->failCall(c.call, c.error);
        VaComm comm2(failing);
        comm2.setDeviceName(pty.path());
        bool opened = false;
        comm2.OnOpen = [&] { opened = true; };
        // The "counters" message really starts with a space, and the comparison is exact.
        const QString expected = QString::fromLatin1(c.message).replace("%s", pty.path());
        EXPECT_EQ(messageOf([&] { comm2.Open(); }), expected) << c.call;
        EXPECT_FALSE(comm2.isOpen()) << c.call;
        EXPECT_FALSE(opened) << c.call;
        EXPECT_EQ(failing->openDevices(), 0) << c.call;
        termios2 after{};
        ASSERT_EQ(::ioctl(pty.master(), TCGETS2, &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag) << c.call;
    }
}

TEST_F(VaCommFake, EveryLineChangeIsReportedOnce) {
    openWithLines(0);
    os->setLines(kLineCts);
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 1; }));
    os->setLines(kLineCts | kLineRing);
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 2; }));
    // A quiet 100 ms after the second event shows that neither change is reported again.
    pumpFor(100);
    EXPECT_EQ(events, (std::vector<std::string>{"cts", "ring"}));
    EXPECT_TRUE(comm.RING());
}

TEST_F(VaCommFake, LineErrorsAndABreakBecomeTheirFlags) {
    openWithLines(kLineCts | kLineDsr);
    LineCounters c;
    c.brk = 1;
    // A break count going from 0 to 1 gives an error event carrying CE_BREAK and then the break
    // handler, in that order.
    os->setCounters(c);
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events, (std::vector<std::string>{"error " + std::to_string(CE_BREAK), "break"}));
    events.clear();
    c.frame = 2;
    c.parity = 1;
    c.overrun = 4;
    c.bufOverrun = 1;
    // Frame 0→2, parity 0→1, overrun 0→4 and bufOverrun 0→1 each only have to rise; together they
    // make one error event with all four flags ORed. brk stays 1, so no second break is raised.
    os->setCounters(c);
    ASSERT_TRUE(pumpUntil([&] { return !events.empty(); }));
    pumpFor(100);
    EXPECT_EQ(events, std::vector<std::string>{"error " + std::to_string(CE_FRAME | CE_RXPARITY |
                                                                         CE_OVERRUN | CE_RXOVER)});
}

TEST_F(VaCommFake, BytesReceivedWhileDsrIsOffAreDiscardedSilently) {
    openWithLines(kLineCts);
    pty.send("lost");
    // With DSR off the bytes are taken off the device (nothing waits) but no handler runs.
    ASSERT_TRUE(pumpUntil([&] { return waitingInput() == 0; }));
    pumpFor(100);
    EXPECT_EQ(events, std::vector<std::string>{});
    os->setLines(kLineCts | kLineDsr);
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 1; }));
    pty.send("kept");
    ASSERT_TRUE(pumpUntil([&] { return received == "kept"; }));
    EXPECT_EQ(events, (std::vector<std::string>{"dsr", "rx 4"}));
}

TEST_F(VaCommFake, AWriteHeldByCtsOrDsrFailsAfterOneSecondAndIsDropped) {
    // Each pass leaves out one of DSR or CTS; the write waits at least a second, fails, and sends
    // nothing.
    for (const int lines : {kLineDsr, kLineCts}) {
        openWithLines(lines);
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(comm.WriteText("M700\r\n"));
        EXPECT_GE(timer.elapsed(), 1000);
        EXPECT_EQ(pty.receiveAll(100), "");
        os->setLines(kLineCts | kLineDsr);
        // With both lines up only the new six bytes arrive, so the held request was dropped, not
        // queued. Close lets the next pass open again.
        EXPECT_TRUE(comm.WriteText("M700\r\n"));
        EXPECT_EQ(pty.receive(6), "M700\r\n");
        comm.Close();
    }
}

TEST_F(VaCommFake, AWriteTheLineDoesNotSendInTimeIsFlushed) {
    openWithLines(kLineCts | kLineDsr);
    // The fake keeps reporting six bytes still queued, so the output never drains; after the
    // timeout the output is flushed exactly once and no txempty is raised.
    os->setOutputQueued(6);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(comm.WriteText("M700\r\n"));
    EXPECT_GE(timer.elapsed(), 1000);
    EXPECT_EQ(os->flushes(TCOFLUSH), 1);
    pumpFor(100);
    EXPECT_TRUE(std::find(events.begin(), events.end(), "txempty") == events.end());
}

TEST_F(VaCommFake, AWriteTheSystemRefusesRaisesWriteError) {
    openWithLines(kLineCts | kLineDsr);
    // A failing line query during a write comes back as a write error with errno 1.
    os->setLinesError(-EPERM);
    EXPECT_EQ(messageOf([&] { (void)comm.WriteText("M700\r\n"); }),
              "Write error (1), Operation not permitted");
}

// Parks the watcher, lets everything happen at once, and releases it: one batch.
class VaCommBatch : public VaCommFake,
                    public ::testing::WithParamInterface<std::pair<const char*, int>> {};

TEST_P(VaCommBatch, HandlersRunInTheirOrderAndAFailureSkipsTheRestButNotAfterOnError) {
    // thrower names the handler that throws; expectedCount is how many entries of the full ordered
    // list run before the sink gets the failure.
    const auto [thrower, expectedCount] = GetParam();
    throwIn = thrower;
    openWithLines(0);
    os->hold();
    // hold parks the watcher and waitParked blocks until it is parked, so every change below is
    // seen together in one batch.
    os->waitParked();
    os->setLines(kLineCts | kLineDsr | kLineRing | kLineCd);
    LineCounters c;
    c.frame = 1;
    c.brk = 1;
    os->setCounters(c);
    // Four bytes with a NUL: the NUL raises rxflag and is dropped, giving "rx 3" and "abc".
    pty.send(QByteArray("ab\0c", 4));
    // All four bytes must be waiting before release, or they could be split over two batches.
    ASSERT_TRUE(pumpUntil([&] { return waitingInput() == 4; }));
    // A write made while the watcher is parked puts txempty into the same batch.
    ASSERT_TRUE(comm.WriteText("M700\r\n"));
    os->release();
    const std::vector<std::string> all = {"rx 3",   "error " + std::to_string(CE_FRAME | CE_BREAK),
                                          "rxflag", "cts",
                                          "dsr",    "ring",
                                          "rlsd",   "txempty",
                                          "break"};
    std::vector<std::string> expected(all.begin(), all.begin() + expectedCount);
    if (!throwIn.empty()) {
        expected.push_back("sink fault");
    }
    ASSERT_TRUE(pumpUntil([&] { return events.size() >= expected.size(); }));
    pumpFor(100);
    EXPECT_EQ(events, expected);
    EXPECT_EQ(received, "abc");

    // The watcher goes on after a failure.
    pty.send("d");
    ASSERT_TRUE(pumpUntil([&] { return received == "abcd"; }));
}

// "" runs all nine with no sink entry; "rx" stops after the first; "cts" after rx, error, rxflag
// and cts; "break" is last, so all nine run and the sink entry follows.
INSTANTIATE_TEST_SUITE_P(Throwing, VaCommBatch,
                         ::testing::Values(std::pair<const char*, int>{"", 9},
                                           std::pair<const char*, int>{"rx", 1},
                                           std::pair<const char*, int>{"cts", 4},
                                           std::pair<const char*, int>{"break", 9}));

// Unlike the other handlers, a throw in OnError goes to the sink and the batch continues with
// "break".
TEST_F(VaCommFake, AFailureInOnErrorLetsTheBatchGoOn) {
    throwIn = "error";
    openWithLines(kLineCts | kLineDsr);
    os->hold();
    os->waitParked();
    LineCounters c;
    c.brk = 1;
    os->setCounters(c);
    os->release();
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 3; }));
    EXPECT_EQ(events, (std::vector<std::string>{"error " + std::to_string(CE_BREAK), "sink fault",
                                                "break"}));
}

TEST_F(VaCommFake, AGoneDeviceIsReportedOnceAndTheWatcherSleeps) {
    openWithLines(kLineCts | kLineDsr);
    pty.hangUp();
    os->setLinesError(-EIO);
    ASSERT_TRUE(pumpUntil([&] { return !events.empty(); }));
    // The poll count is taken once the error is seen; at most two more polls in 500 ms show the
    // watcher no longer polls the lines after the device is gone.
    const int polls = os->watcherPolls();
    pumpFor(500);
    EXPECT_EQ(events, std::vector<std::string>{"error " + std::to_string(CE_IOE)});
    EXPECT_LE(os->watcherPolls() - polls, 2); // no busy loop, no line polling
    EXPECT_FALSE(comm.WriteText("M700\r\n"));
    comm.Close();
    // Close still releases the device even though it was already lost.
    EXPECT_EQ(os->openDevices(), 0);
}

} // namespace
} // namespace orv::test
