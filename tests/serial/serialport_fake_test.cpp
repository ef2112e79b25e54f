// The serial component with modem lines, error counters and failures driven
// through its system seam; data still runs over a pseudo-terminal.

#include "serial/serialport.h"
#include "serial_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <asm/termbits.h>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/ioctl.h>

namespace orv::test {
namespace {

class SerialPortFake : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApp();
        comm.setDeviceName(pty.path());
        comm.setClosePause(std::chrono::milliseconds(0));
        comm.onOpened = [this] { events.push_back("open"); };
        comm.onReceived = [this](int count) {
            events.push_back("rx " + std::to_string(count));
            received += comm.readText();
            maybeThrow("rx");
        };
        comm.onLineError = [this](int errors) {
            events.push_back("error " + std::to_string(errors));
            maybeThrow("error");
        };
        const auto simple = [this](std::function<void()>& handler, const char* name) {
            handler = [this, name] {
                events.push_back(name);
                maybeThrow(name);
            };
        };
        simple(comm.onRxFlag, "rxflag");
        simple(comm.onCtsChanged, "cts");
        simple(comm.onDsrChanged, "dsr");
        simple(comm.onRingChanged, "ring");
        simple(comm.onRlsdChanged, "rlsd");
        simple(comm.onTxEmpty, "txempty");
        simple(comm.onBreak, "break");
        simple(comm.onReceiveAlmostFull, "rx80full");
        comm.errorSink = [this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                events.push_back(std::string("sink ") + x.what());
            }
        };
    }

    void maybeThrow(const std::string& name) {
        if (name == throwIn) {
            throw SerialPortError(QStringLiteral("fault"));
        }
    }

    int waitingInput() {
        int n = 0;
        ::ioctl(os->deviceFd(), FIONREAD, &n);
        return n;
    }

    void openWithLines(int lines) {
        os->setLines(lines);
        os->setCounters({});
        comm.open();
        events.clear();
    }

    Pty pty;
    std::shared_ptr<FakeOs> os = std::make_shared<FakeOs>();
    SerialPort comm{os};
    std::vector<std::string> events;
    QByteArray received;
    std::string throwIn;
};

TEST_F(SerialPortFake, OpenRaisesDtrAndRtsAndReadsTheLines) {
    openWithLines(kLineCts | kLineCd);
    EXPECT_TRUE(comm.cts());
    EXPECT_FALSE(comm.dsr());
    EXPECT_FALSE(comm.ring());
    EXPECT_TRUE(comm.rlsd());
    int lines = 0;
    os->getModemLines(os->deviceFd(), lines);
    EXPECT_EQ(lines & (kLineDtr | kLineRts), kLineDtr | kLineRts);
    os->setLinesError(-EIO);
    EXPECT_EQ(messageOf([&] { (void)comm.dsr(); }),
              "Error reading modem state (5), Input/output error");
    comm.close();
    EXPECT_FALSE(comm.cts()); // closed: off without asking the system
}

struct OpenFailure {
    const char* call;
    int error;
    const char* message; // %s stands for the device path
};

TEST_F(SerialPortFake, EachOpenStepFailsWithItsMessageAndReleasesTheDevice) {
    const OpenFailure cases[] = {
        {"open", -EACCES, "Can't open specified device %s (Error 13, Permission denied)"},
        {"lock", -EWOULDBLOCK,
         "Can't open specified device %s (Error 11, Resource temporarily unavailable)"},
        {"exclusive", -EBUSY, "Can't open specified device %s (Error 16, Device or resource busy)"},
        {"getSettings", -EIO, "Error writing dcb (5), Input/output error"},
        {"setSettings", -EINVAL, "Error writing dcb (22), Invalid argument"},
        {"flush", -EIO, "Error initializing buffers (5), Input/output error"},
        {"counters", -EIO, " Error setting EventMask (5), Input/output error"},
        {"wake", -ENOMEM, " Error setting EventMask (12), Cannot allocate memory"},
    };
    termios2 before{};
    ASSERT_EQ(::ioctl(pty.fd(), TCGETS2, &before), 0);
    for (const auto& c : cases) {
        auto failing = std::make_shared<FakeOs>();
        failing->setLines(kLineCts | kLineDsr);
        failing->failCall(c.call, c.error);
        SerialPort comm2(failing);
        comm2.setDeviceName(pty.path());
        bool opened = false;
        comm2.onOpened = [&] { opened = true; };
        const QString expected = QString::fromLatin1(c.message).replace("%s", pty.path());
        EXPECT_EQ(messageOf([&] { comm2.open(); }), expected) << c.call;
        EXPECT_FALSE(comm2.isOpen()) << c.call;
        EXPECT_FALSE(opened) << c.call;
        EXPECT_EQ(failing->openDevices(), 0) << c.call;
        termios2 after{};
        ASSERT_EQ(::ioctl(pty.fd(), TCGETS2, &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag) << c.call;
    }
}

TEST_F(SerialPortFake, EveryLineChangeIsReportedOnce) {
    openWithLines(0);
    os->setLines(kLineCts);
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 1; }));
    os->setLines(kLineCts | kLineRing);
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 2; }));
    ASSERT_TRUE(settle(comm));
    EXPECT_EQ(events, (std::vector<std::string>{"cts", "ring"}));
    EXPECT_TRUE(comm.ring());
}

TEST_F(SerialPortFake, LineErrorsAndABreakBecomeTheirFlags) {
    openWithLines(kLineCts | kLineDsr);
    LineCounters c;
    c.brk = 1;
    os->setCounters(c);
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events, (std::vector<std::string>{"error " + std::to_string(kBreakError), "break"}));
    events.clear();
    c.frame = 2;
    c.parity = 1;
    c.overrun = 4;
    c.bufOverrun = 1;
    os->setCounters(c);
    ASSERT_TRUE(pumpUntil([&] { return !events.empty(); }));
    ASSERT_TRUE(settle(comm));
    EXPECT_EQ(events, std::vector<std::string>{"error " +
                                               std::to_string(kFramingError | kParityError |
                                                              kOverrunError | kRxOverflowError)});
}

TEST_F(SerialPortFake, BytesReceivedWhileDsrIsOffAreDiscardedSilently) {
    openWithLines(kLineCts);
    pty.send("lost");
    ASSERT_TRUE(pumpUntil([&] { return waitingInput() == 0; }));
    ASSERT_TRUE(settle(comm));
    EXPECT_EQ(events, std::vector<std::string>{});
    os->setLines(kLineCts | kLineDsr);
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 1; }));
    pty.send("kept");
    ASSERT_TRUE(pumpUntil([&] { return received == "kept"; }));
    EXPECT_EQ(events, (std::vector<std::string>{"dsr", "rx 4"}));
}

TEST_F(SerialPortFake, AWriteHeldByCtsOrDsrFailsAfterOneSecondAndIsDropped) {
    for (const int lines : {kLineDsr, kLineCts}) {
        openWithLines(lines);
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(comm.writeText("M700\r\n"));
        EXPECT_GE(timer.elapsed(), 1000);
        EXPECT_EQ(pty.readAll(100, 50), "");
        os->setLines(kLineCts | kLineDsr);
        EXPECT_TRUE(comm.writeText("M700\r\n"));
        EXPECT_EQ(pty.readCount(6), "M700\r\n");
        comm.close();
    }
}

TEST_F(SerialPortFake, AWriteTheLineDoesNotSendInTimeIsFlushed) {
    openWithLines(kLineCts | kLineDsr);
    os->setOutputQueued(6);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(comm.writeText("M700\r\n"));
    EXPECT_GE(timer.elapsed(), 1000);
    EXPECT_EQ(os->flushes(TCOFLUSH), 1);
    ASSERT_TRUE(settle(comm));
    EXPECT_TRUE(std::find(events.begin(), events.end(), "txempty") == events.end());
}

TEST_F(SerialPortFake, AWriteTheSystemRefusesRaisesWriteError) {
    openWithLines(kLineCts | kLineDsr);
    os->setLinesError(-EPERM);
    EXPECT_EQ(messageOf([&] { (void)comm.writeText("M700\r\n"); }),
              "Write error (1), Operation not permitted");
}

// Parks the watcher, lets everything happen at once, and releases it: one batch.
class SerialPortBatch : public SerialPortFake,
                        public ::testing::WithParamInterface<std::pair<const char*, int>> {};

TEST_P(SerialPortBatch, HandlersRunInTheirOrderAndAFailureSkipsTheRestButNotAfterOnError) {
    const auto [thrower, expectedCount] = GetParam();
    throwIn = thrower;
    openWithLines(0);
    os->hold();
    os->waitParked();
    os->setLines(kLineCts | kLineDsr | kLineRing | kLineCd);
    LineCounters c;
    c.frame = 1;
    c.brk = 1;
    os->setCounters(c);
    pty.send(std::string_view("ab\0c", 4));
    ASSERT_TRUE(pumpUntil([&] { return waitingInput() == 4; }));
    ASSERT_TRUE(comm.writeText("M700\r\n"));
    os->release();
    const std::vector<std::string> all = {
        "rx 3",   "error " + std::to_string(kFramingError | kBreakError),
        "rxflag", "cts",
        "dsr",    "ring",
        "rlsd",   "txempty",
        "break"};
    std::vector<std::string> expected(all.begin(), all.begin() + expectedCount);
    if (!throwIn.empty()) {
        expected.push_back("sink fault");
    }
    ASSERT_TRUE(pumpUntil([&] { return events.size() >= expected.size(); }));
    ASSERT_TRUE(settle(comm));
    EXPECT_EQ(events, expected);
    EXPECT_EQ(received, "abc");

    // The watcher goes on after a failure.
    pty.send("d");
    ASSERT_TRUE(pumpUntil([&] { return received == "abcd"; }));
}

INSTANTIATE_TEST_SUITE_P(Throwing, SerialPortBatch,
                         ::testing::Values(std::pair<const char*, int>{"", 9},
                                           std::pair<const char*, int>{"rx", 1},
                                           std::pair<const char*, int>{"cts", 4},
                                           std::pair<const char*, int>{"break", 9}));

TEST_F(SerialPortFake, AFailureInOnErrorLetsTheBatchGoOn) {
    throwIn = "error";
    openWithLines(kLineCts | kLineDsr);
    os->hold();
    os->waitParked();
    LineCounters c;
    c.brk = 1;
    os->setCounters(c);
    os->release();
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 3; }));
    EXPECT_EQ(events, (std::vector<std::string>{"error " + std::to_string(kBreakError),
                                                "sink fault", "break"}));
}

TEST_F(SerialPortFake, AGoneDeviceIsReportedOnceThenLetGoAndTheWatcherEnds) {
    comm.onDeviceLost = [this] { events.push_back("lost"); };
    openWithLines(kLineCts | kLineDsr);
    os->setLinesError(-EIO);
    ASSERT_TRUE(pumpUntil([&] { return comm.isDeviceLost(); }));
    EXPECT_EQ(events, (std::vector<std::string>{"error " + std::to_string(kIoError), "lost"}));
    EXPECT_EQ(os->openDevices(), 0); // let go at once, so an adapter can come back under its name
    const int polls = os->watcherPolls();
    comm.pokeWatcher();
    QCoreApplication::processEvents();
    EXPECT_EQ(os->watcherPolls(), polls); // no watcher left to poll
    EXPECT_FALSE(comm.writeText("M700\r\n"));
    EXPECT_FALSE(comm.dsr()); // every line reads as off, without asking the system
    comm.close();
    EXPECT_FALSE(comm.isOpen());
}

TEST_F(SerialPortFake, AWriteThatFindsTheDeviceGoneFailsAndTheLossIsToldOnce) {
    comm.onDeviceLost = [this] { events.push_back("lost"); };
    openWithLines(kLineCts | kLineDsr);
    os->hold();
    os->waitParked(); // the watcher cannot notice it first
    os->setLinesError(-ENXIO);
    EXPECT_FALSE(comm.writeText("M700\r\n"));
    EXPECT_FALSE(comm.writeText("M700\r\n"));
    os->release();
    ASSERT_TRUE(pumpUntil([&] { return comm.isDeviceLost(); }));
    EXPECT_EQ(events, (std::vector<std::string>{"error " + std::to_string(kIoError), "lost"}));
}

TEST_F(SerialPortFake, TheLossIsToldEvenWhenAHandlerOfItsBatchFails) {
    comm.onDeviceLost = [this] { events.push_back("lost"); };
    throwIn = "rx";
    openWithLines(kLineCts | kLineDsr);
    os->hold();
    os->waitParked();
    pty.send("ab");
    ASSERT_TRUE(pumpUntil([&] { return waitingInput() == 2; }));
    os->failCall("write", -EIO);
    EXPECT_FALSE(comm.writeText("M700\r\n"));
    os->release();
    // One batch: the bytes, then the I/O error; the failing receive handler ends it.
    ASSERT_TRUE(pumpUntil([&] { return comm.isDeviceLost(); }));
    EXPECT_EQ(events, (std::vector<std::string>{"rx 2", "sink fault", "lost"}));
}

} // namespace
} // namespace orv::test
