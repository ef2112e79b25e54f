// The POSIX backend behind a port, with modem lines, error counters and failures
// driven through its system calls; data still runs over a pseudo-terminal.

#include "serial/posixbackend.h"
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

// A SerialPort over a PosixBackend whose system calls go to FakeCalls, while its data still runs
// through the pseudo-terminal at pty.path(). Signals are recorded into events and received bytes
// into received.
class PosixBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApp();
        comm.setDeviceName(pty.path());
        comm.setClosePause(std::chrono::milliseconds(0));
        recordSignals(comm, events, &received);
    }

    // FIONREAD counts the bytes still waiting on the device; 0 means the port has taken everything
    // that was sent.
    int waitingInput() {
        int n = 0;
        ::ioctl(os->deviceFd(), FIONREAD, &n);
        return n;
    }

    // Lines and zeroed counters are set before open, so open reads them as the starting state.
    // events is cleared so that open's own signals are not counted.
    void openWithLines(int lines) {
        os->setLines(lines);
        os->setCounters({});
        comm.open();
        events.clear();
    }

    // Members are built in declaration order: os exists before comm takes it, and events exists
    // before sink is built from it.
    Pty pty;
    std::shared_ptr<FakeCalls> os = std::make_shared<FakeCalls>();
    SerialPort comm{std::make_unique<PosixBackend>(os)};
    std::vector<std::string> events;
    SinkRecorder sink{events};
    QByteArray received;
};

TEST_F(PosixBackendTest, OpenRaisesDtrAndRtsAndReadsTheLines) {
    openWithLines(kLineCts | kLineCd);
    EXPECT_TRUE(comm.cts());
    EXPECT_FALSE(comm.dsr());
    EXPECT_FALSE(comm.ring());
    EXPECT_TRUE(comm.carrierDetect());
    int lines = 0;
    os->getModemLines(os->deviceFd(), lines);
    // The mask checks only DTR and RTS, which open must have raised.
    EXPECT_EQ(lines & (kLineDtr | kLineRts), kLineDtr | kLineRts);
    // Once reading the lines fails, asking for dsr throws with errno 5 and its text.
    os->setLinesError(-EIO);
    EXPECT_EQ(messageOf([&] { (void)comm.dsr(); }),
              "Error reading modem state (5), Input/output error");
    comm.close();
    EXPECT_FALSE(comm.cts()); // closed: off without asking the system
}

struct OpenFailureCase {
    const char* call;
    int error;
    const char* message; // %s stands for the device path
};

// For each open step, a failing call must give its own message. The port must stay closed without
// emitting opened, and FakeCalls must hold no open device. The pty's local flags must match the
// snapshot, so a failed open leaves no settings behind. The counters and wake messages start with
// a space, and the comparison is exact.
TEST_F(PosixBackendTest, EachOpenStepFailsWithItsMessageAndReleasesTheDevice) {
    const OpenFailureCase cases[] = {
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
    // The snapshot is taken once, before any case, so each case is compared with the untouched
    // terminal.
    termios2 before{};
    ASSERT_EQ(::ioctl(pty.fd(), TCGETS2, &before), 0);
    for (const auto& c : cases) {
        auto failing = std::make_shared<FakeCalls>();
        failing->setLines(kLineCts | kLineDsr);
        failing->failCall(c.call, c.error);
        SerialPort comm2(std::make_unique<PosixBackend>(failing));
        comm2.setDeviceName(pty.path());
        bool opened = false;
        QObject::connect(&comm2, &SerialPort::opened, [&] { opened = true; });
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

TEST_F(PosixBackendTest, EveryLineChangeIsReportedOnce) {
    openWithLines(0);
    os->setLines(kLineCts);
    // Each change is awaited before the next is made, so two changes give exactly two events,
    // "cts" then "ring".
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 1; }));
    os->setLines(kLineCts | kLineRing);
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 2; }));
    ASSERT_TRUE(settle(comm));
    EXPECT_EQ(events, (std::vector<std::string>{"cts", "ring"}));
    EXPECT_TRUE(comm.ring());
}

TEST_F(PosixBackendTest, LineErrorsAndABreakBecomeTheirFlags) {
    openWithLines(kLineCts | kLineDsr);
    LineCounters c;
    // A break counter alone gives an error carrying kBreakError, followed by a "break" event.
    c.brk = 1;
    os->setCounters(c);
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events, (std::vector<std::string>{"error " + std::to_string(kBreakError), "break"}));
    events.clear();
    // The counters are cumulative, and brk stays at 1 while the others rise. Only the rises become
    // flags, so the second report has no break and merges the four errors into one event.
    c.frame = 2;
    c.parity = 1;
    c.overrun = 4;
    c.bufOverrun = 1;
    os->setCounters(c);
    ASSERT_TRUE(pumpUntil([&] { return !events.empty(); }));
    ASSERT_TRUE(settle(comm));
    EXPECT_EQ(events, std::vector<std::string>{
                          "error " + std::to_string(kFramingError | kParityError | kOverrunError |
                                                    kInputOverflowError)});
}

TEST_F(PosixBackendTest, BytesReceivedWhileDsrIsOffAreDiscardedSilently) {
    openWithLines(kLineCts);
    // With DSR off, these five bytes, a NUL among them, are drained from the device with no event
    // at all.
    pty.send(std::string_view("lo\0st", 5));
    ASSERT_TRUE(pumpUntil([&] { return waitingInput() == 0; }));
    ASSERT_TRUE(settle(comm));
    EXPECT_EQ(events, std::vector<std::string>{});
    os->setLines(kLineCts | kLineDsr);
    // The DSR rise is one event. The bytes sent after it are delivered as one "rx 4".
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 1; }));
    pty.send("kept");
    ASSERT_TRUE(pumpUntil([&] { return received == "kept"; }));
    EXPECT_EQ(events, (std::vector<std::string>{"dsr", "rx 4"}));
}

TEST_F(PosixBackendTest, AWriteHeldByCtsOrDsrFailsAfterOneSecondAndIsDropped) {
    // With only DSR or only CTS up, a write fails after at least one second and nothing reaches
    // the pty. Once both lines are up, the same text goes through whole.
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

TEST_F(PosixBackendTest, AWriteTheLineDoesNotSendInTimeIsFlushed) {
    openWithLines(kLineCts | kLineDsr);
    // Six bytes reported as queued keep the output from draining. The write fails after a second,
    // output is flushed exactly once with TCOFLUSH, and no "outputempty" follows.
    os->setOutputQueued(6);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(comm.writeText("M700\r\n"));
    EXPECT_GE(timer.elapsed(), 1000);
    EXPECT_EQ(os->flushes(TCOFLUSH), 1);
    ASSERT_TRUE(settle(comm));
    EXPECT_TRUE(std::find(events.begin(), events.end(), "outputempty") == events.end());
}

TEST_F(PosixBackendTest, AWriteTheSystemRefusesRaisesWriteError) {
    openWithLines(kLineCts | kLineDsr);
    // A modem-line read failing during a write is reported as a write error with errno 1.
    os->setLinesError(-EPERM);
    EXPECT_EQ(messageOf([&] { (void)comm.writeText("M700\r\n"); }),
              "Write error (1), Operation not permitted");
}

TEST_F(PosixBackendTest, FailuresThatMeanTheDeviceWentEndInItsLossOnce) {
    // Modem lines that cannot be read any more, looked at by the watcher.
    openWithLines(kLineCts | kLineDsr);
    // EIO on the lines, seen by the watcher, gives one kIoError error and then "lost".
    os->setLinesError(-EIO);
    ASSERT_TRUE(pumpUntil([&] { return comm.isDeviceLost(); }));
    EXPECT_EQ(events, (std::vector<std::string>{"error " + std::to_string(kIoError), "lost"}));
    EXPECT_EQ(os->openDevices(), 0); // let go at once, so an adapter can come back under its name
    // The poll count is unchanged after a poke, which shows the watcher has stopped.
    const int polls = os->watcherPolls();
    comm.pokeWatcher();
    QCoreApplication::processEvents();
    EXPECT_EQ(os->watcherPolls(), polls); // no watcher left to poll
    comm.close();

    // A write that finds the device gone, before the watcher could notice.
    os->setLinesError(0);
    openWithLines(kLineCts | kLineDsr);
    // With the watcher parked, both writes meet ENXIO before it can notice. After release the loss
    // is still reported only once, with the same two events.
    os->hold();
    os->waitParked();
    os->failCall("write", -ENXIO);
    EXPECT_FALSE(comm.writeText("M700\r\n"));
    EXPECT_FALSE(comm.writeText("M700\r\n"));
    os->release();
    ASSERT_TRUE(pumpUntil([&] { return comm.isDeviceLost(); }));
    EXPECT_EQ(events, (std::vector<std::string>{"error " + std::to_string(kIoError), "lost"}));
}

// A pseudo-terminal keeps 8 data bits and no parity whatever it is given: the
// settings are looked at on their way to the device.
TEST(PosixBackendSettings, TheLineSettingsBecomeTheTerminalsFlags) {
    Pty pty;
    struct Case {
        LineSettings settings;
        tcflag_t cflag; // of CSIZE | PARENB | PARODD | CSTOPB
        tcflag_t iflag; // of INPCK | IXON | IXOFF
        speed_t speed;
    };
    // Defaults give CS8, INPCK and 256000. Clearing checkParity drops INPCK. Output XON/XOFF sets
    // IXON but not IXOFF.
    const Case cases[] = {
        {LineSettings{}, CS8, INPCK, 256000},
        {LineSettings{.baudRate = 9600,
                      .dataBits = 7,
                      .parity = Parity::Even,
                      .stopBits = StopBits::Two,
                      .checkParity = false},
         CS7 | PARENB | CSTOPB, 0, 9600},
        {LineSettings{.dataBits = 5, .parity = Parity::Odd, .xonXoffOutput = true},
         CS5 | PARENB | PARODD, INPCK | IXON, 256000},
    };
    for (const Case& c : cases) {
        const auto calls = std::make_shared<FakeCalls>();
        PosixBackend backend(calls);
        // open returns no failure on success, so ASSERT_FALSE means it opened.
        ASSERT_FALSE(backend.open(pty.path(), c.settings));
        // The flags are read from what was handed to FakeCalls, not from the pty.
        const termios2 t = calls->lineSettingsSet();
        EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB), c.cflag);
        EXPECT_EQ(t.c_iflag & (INPCK | IXON | IXOFF), c.iflag);
        EXPECT_EQ(t.c_ospeed, c.speed);
        // VSTART and VSTOP hold 17 and 19 in every case, whatever the settings.
        EXPECT_EQ(t.c_cc[VSTART], 17);
        EXPECT_EQ(t.c_cc[VSTOP], 19);
        backend.close();
    }
}

} // namespace
} // namespace orv::test
