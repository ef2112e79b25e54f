// The serial component over real pseudo-terminals: the test plays the controller
// on the master side.

#include "base/guard.h"
#include "serial/serialport.h"
#include "serial_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <asm/termbits.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace orv::test {
namespace {

using ::testing::MatchesRegex;

// A real pseudo-terminal with the port's default backend. on() connects guarded slots with the
// port as context. `receiving` keeps the receive connection so a test can swap that slot.
class SerialPortPty : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApp();
        comm.setDeviceName(pty.path());
        comm.setClosePause(std::chrono::milliseconds(0));
        on(&SerialPort::opened, [this] { log.push_back("open"); });
        on(&SerialPort::closed, [this] { log.push_back("close"); });
        on(&SerialPort::deviceLost, [this] { log.push_back("lost"); });
        on(&SerialPort::deviceReopened, [this] { log.push_back("reopened"); });
        on(&SerialPort::lineErrors,
           [this](int errors) { log.push_back("error " + std::to_string(errors)); });
        receiving = on(&SerialPort::received, [this](int count) {
            counts.push_back(count);
            received += comm.readText();
        });
    }

    template <class Signal, class Slot> QMetaObject::Connection on(Signal signal, Slot slot) {
        return QObject::connect(&comm, signal, &comm, guarded(std::move(slot)));
    }

    // Reads the slave side's settings through the pseudo-terminal's own descriptor, which shows
    // the line as the port left it.
    termios2 slaveSettings() {
        termios2 t{};
        EXPECT_EQ(::ioctl(pty.fd(), TCGETS2, &t), 0);
        return t;
    }

    Pty pty;
    SerialPort comm;
    std::vector<std::string> log;
    SinkRecorder sink{log};
    std::vector<int> counts;
    QByteArray received;
    QMetaObject::Connection receiving;
};

TEST_F(SerialPortPty, OpenSetsARawEightBitLineAndCloseRestoresTheDevice) {
    comm.open();
    ASSERT_TRUE(comm.isOpen());
    EXPECT_EQ(log, std::vector<std::string>{"open"});
    const termios2 t = slaveSettings();
    // Open makes the line raw: no canonical mode, echo, signals or input/output translation, eight
    // data bits, no parity, one stop bit, no hardware flow control, at 256000 baud.
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | IXON | IXOFF | ISTRIP | INLCR | IGNCR), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_ospeed, 256000u);
    // A pseudo-terminal has no modem lines: every one reads as off.
    EXPECT_FALSE(comm.cts());
    EXPECT_FALSE(comm.dsr());
    EXPECT_FALSE(comm.ring());
    EXPECT_FALSE(comm.carrierDetect());

    comm.close();
    EXPECT_FALSE(comm.isOpen());
    // Canonical mode is back after close, so the device's earlier settings were restored.
    EXPECT_NE(slaveSettings().c_lflag & ICANON, 0u);
    EXPECT_EQ(log, (std::vector<std::string>{"open", "close"}));
    comm.close(); // closing while closed does nothing
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(SerialPortPty, ASecondOpenOfAHeldDeviceIsRefusedWithTheSystemsReason) {
    comm.open();
    SerialPort other;
    other.setDeviceName(pty.path());
    bool opened = false;
    QObject::connect(&other, &SerialPort::opened, [&] { opened = true; });
    // Busy (held exclusively) for users, would block on the lock for root.
    EXPECT_THAT(messageOf([&] { other.open(); }).toStdString(),
                MatchesRegex("Can't open specified device " + pty.path().toStdString() +
                             " \\(Error (16, Device or resource busy|11, Resource temporarily "
                             "unavailable)\\)"));
    EXPECT_FALSE(other.isOpen());
    EXPECT_FALSE(opened);

    comm.close();
    // Once the first port lets go, the second can open the same device.
    other.setClosePause(std::chrono::milliseconds(0));
    other.open();
    EXPECT_TRUE(other.isOpen());
}

TEST_F(SerialPortPty, RefusesToOpenTwiceAndToChangeTheDeviceWhileOpen) {
    comm.open();
    EXPECT_EQ(messageOf([&] { comm.open(); }), "Can't perform this operation while port is open");
    EXPECT_EQ(messageOf([&] { comm.setDeviceName("/dev/null"); }),
              "Can't perform this operation while port is open");
    EXPECT_EQ(comm.deviceName(), pty.path());
    EXPECT_EQ(log, std::vector<std::string>{"open"});
}

// A default port's name holds "%d", which setPortNum fills in. The missing-device message shows
// the formatted path, "ttyQ12".
TEST(SerialPortOpen, NamesAMissingDeviceByItsFormattedPath) {
    ensureApp();
    SerialPort comm;
    EXPECT_EQ(comm.deviceName(), "COM%d");
    EXPECT_EQ(comm.portNumber(), 3);
    comm.setDeviceName("/nonexistent/ttyQ%d");
    comm.setPortNum(12);
    bool opened = false;
    QObject::connect(&comm, &SerialPort::opened, [&] { opened = true; });
    EXPECT_EQ(messageOf([&] { comm.open(); }), "Specified device not found (/nonexistent/ttyQ12).");
    EXPECT_FALSE(comm.isOpen());
    EXPECT_FALSE(opened);
}

TEST(SerialPortOpen, AFileThatIsNoTerminalIsReleasedWithItsReason) {
    ensureApp();
    SerialPort comm;
    comm.setDeviceName("/dev/null");
    // /dev/null opens but is not a terminal. The terminal call's errno is reported and the port
    // stays closed.
    EXPECT_EQ(messageOf([&] { comm.open(); }),
              "Can't open specified device /dev/null (Error 25, Inappropriate ioctl for device)");
    EXPECT_FALSE(comm.isOpen());
}

// Lowers the soft limit on descriptors for its lifetime so that exactly `spare`
// more can be opened.
class DescriptorLimit {
public:
    // Finds the lowest free descriptor by opening and closing /dev/null, then sets the soft limit
    // to it plus `spare`. For example, with 7 free and spare 1, the limit of 8 allows descriptor 7
    // and nothing after it. The previous limits are kept for the destructor.
    explicit DescriptorLimit(int spare) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::close(lowestFree);
        rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(lowestFree + spare);
        EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

private:
    rlimit saved_{};
};

TEST_F(SerialPortPty, RunningOutOfDescriptorsNamesTheCallThatFailedWithItsReason) {
    // None to spare: the device itself cannot be opened. One: the device opens,
    // the watcher's wake-up descriptor cannot be made, and the device is let go.
    const QString expected[] = {
        QStringLiteral("Can't open specified device ") + pty.path() +
            QStringLiteral(" (Error 24, Too many open files)"),
        QStringLiteral(" Error setting EventMask (24), Too many open files"),
    };
#ifdef __SANITIZE_ADDRESS__
    // The undefined-behaviour checks that come with it probe memory through
    // descriptors of their own, and fail without one.
    GTEST_SKIP() << "needs descriptors the sanitizer runtime takes";
#endif
    // `spare` also indexes `expected`. With none, the device fails to open; with one, the device
    // opens but the wake-up descriptor cannot be made.
    for (const int spare : {0, 1}) {
        SerialPort fresh;
        fresh.setDeviceName(pty.path());
        QString message;
        {
            const DescriptorLimit limit(spare);
            // The limit is lifted when this block ends, before the checks run.
            message = messageOf([&] { fresh.open(); });
        }
        EXPECT_EQ(message, expected[spare]);
        EXPECT_FALSE(fresh.isOpen());
    }
    // This second port opens the same pseudo-terminal, so the failed opens let the device go.
    comm.open(); // nothing was left holding the device
    EXPECT_TRUE(comm.isOpen());
}

TEST_F(SerialPortPty, ReceivedBytesArriveInBatchesWithTheirCountsAndNulBytesDropped) {
    bool flagged = false;
    on(&SerialPort::eventCharReceived, [&] { flagged = true; });
    comm.open();
    pty.send("ok D:1");
    ASSERT_TRUE(pumpUntil([&] { return received.size() == 6; }));
    // 6 bytes plus 10 sent, one of them NUL, so 15 arrive. The NUL sets eventCharReceived and is
    // neither delivered nor counted.
    pty.send(std::string_view("2 L:\0"
                              "5\x80\xff\r\n",
                              10));
    const QByteArray expected("ok D:12 L:5\x80\xff\r\n");
    ASSERT_TRUE(pumpUntil([&] { return received.size() == expected.size(); }));
    EXPECT_EQ(received, expected);
    EXPECT_TRUE(flagged);
    int total = 0;
    for (const int c : counts) {
        EXPECT_GT(c, 0); // no receive event without bytes waiting
        total += c;
    }
    EXPECT_EQ(total, expected.size());
}

TEST_F(SerialPortPty, ABurstAtFullRateArrivesWholeAndInOrder) {
    comm.open();
    QByteArray burst;
    for (int i = 0; i < 200000; ++i) {
        // (i*7)%255 lies in 0..254, so each byte is 1..255. With no NUL to drop, the burst can be
        // compared whole.
        burst.append(static_cast<char>(1 + (i * 7) % 255)); // every byte but NUL
    }
    // Sent from another thread, so the pseudo-terminal's writes can block while the port drains
    // them on this one.
    std::thread controller([&] { pty.send(burst.toStdString()); });
    const bool all = pumpUntil([&] { return received.size() >= burst.size(); }, 30000);
    controller.join();
    ASSERT_TRUE(all);
    EXPECT_EQ(received, burst);
}

TEST_F(SerialPortPty, AFullInputQueueHoldsFurtherBytesUntilRead) {
    int fullEvents = 0;
    int rxEvents = 0;
    on(&SerialPort::inputAlmostFull, [&] { ++fullEvents; });
    // The new receive slot reads nothing, so bytes pile up until the almost-full signal. The test
    // then reads by itself, and no single read returns more than the input queue holds.
    QObject::disconnect(receiving);
    on(&SerialPort::received, [&](int) { ++rxEvents; }); // reads nothing
    comm.open();
    QByteArray burst(20000, 'x');
    std::thread controller([&] { pty.send(burst.toStdString()); });
    ASSERT_TRUE(pumpUntil([&] { return fullEvents == 1; }));
    QByteArray got;
    qsizetype largest = 0;
    pumpUntil([&] {
        const QByteArray part = comm.readText();
        largest = std::max(largest, part.size());
        got += part;
        return got.size() >= burst.size();
    });
    controller.join();
    EXPECT_EQ(got.size(), burst.size());
    EXPECT_LE(largest, comm.lineSettings().inputQueueSize);
    EXPECT_GE(fullEvents, 1);
    EXPECT_GT(rxEvents, 0);
}

TEST_F(SerialPortPty, WrittenBytesReachTheControllerUnchangedAndTheLineReportsEmpty) {
    int txEmpty = 0;
    on(&SerialPort::outputEmpty, [&] { ++txEmpty; });
    EXPECT_FALSE(comm.writeText("M700\r\n")); // closed
    comm.open();
    EXPECT_TRUE(comm.writeText("M700\r\n"));
    EXPECT_EQ(pty.readCount(6), "M700\r\n");
    ASSERT_TRUE(pumpUntil([&] { return txEmpty == 1; }));
    EXPECT_TRUE(comm.writeText("\x80\xff\n"));
    EXPECT_EQ(pty.readCount(3), "\x80\xff\n");
}

TEST_F(SerialPortPty, AWriteTheControllerDoesNotTakeFailsAfterTheTimeOut) {
    comm.open();
    QElapsedTimer timer;
    timer.start();
    // A megabyte that the unread pseudo-terminal cannot take: the write returns false after at
    // least one second.
    EXPECT_FALSE(comm.writeText(QByteArray(1 << 20, 'w')));
    EXPECT_GE(timer.elapsed(), 1000);
    // The controller catches up; the dropped request is not sent later.
    std::string taken = pty.readAll(200, 50);
    // Less than the whole request ever arrives, and the next write still reaches the end of the
    // stream, so the dropped part was not queued to go out later.
    EXPECT_LT(taken.size(), 1u << 20);
    EXPECT_TRUE(comm.writeText("M700\r\n"));
    taken = pty.readAll(1000, 50);
    EXPECT_TRUE(taken.ends_with("M700\r\n"));
    EXPECT_LT(taken.size(), 1u << 20);
}

TEST_F(SerialPortPty, TheControllerGoingAwayIsOneInputOutputErrorThenTheDeviceIsLetGo) {
    comm.open();
    pty.send("partial");
    ASSERT_TRUE(pumpUntil([&] { return received == "partial"; }));
    pty.hangUp();
    ASSERT_TRUE(pumpUntil([&] { return comm.isDeviceLost(); }));
    ASSERT_TRUE(settle(comm));
    // The hang-up gives exactly one line error and then the loss. After it the port still counts
    // as open, writes fail, lines read off, reads are empty and the name cannot change. Only
    // close() ends the lost state.
    EXPECT_EQ(log, (std::vector<std::string>{"open", "error 1024", "lost"}));
    EXPECT_TRUE(comm.isOpen());
    EXPECT_FALSE(comm.writeText("M700\r\n"));
    EXPECT_FALSE(comm.cts());
    EXPECT_TRUE(comm.readText().isEmpty());
    EXPECT_EQ(messageOf([&] { comm.setDeviceName("/dev/null"); }),
              "Can't perform this operation while port is open");
    comm.close();
    EXPECT_EQ(log.back(), "close");
    EXPECT_FALSE(comm.isDeviceLost());
}

TEST_F(SerialPortPty, ALostDeviceReopensWhereItCameBackWithTheSameLineSettings) {
    // reopen is refused with InvalidOpError unless the port is open and lost.
    EXPECT_THROW(comm.reopen(pty.path()), InvalidOpError); // closed
    comm.open();
    EXPECT_THROW(comm.reopen(pty.path()), InvalidOpError); // open and well
    pty.hangUp();
    ASSERT_TRUE(pumpUntil([&] { return comm.isDeviceLost(); }));
    log.clear();

    // Not there (yet): refused as open() refuses, still lost, nothing told.
    EXPECT_EQ(messageOf([&] { comm.reopen("/nonexistent/ttyQ0"); }),
              "Specified device not found (/nonexistent/ttyQ0).");
    EXPECT_TRUE(comm.isDeviceLost());
    EXPECT_TRUE(log.empty());

    Pty back;
    // Reopening on a new path replaces the name, tells reopened before open, and applies the same
    // raw 256000-baud settings to the new device.
    comm.reopen(back.path());
    EXPECT_FALSE(comm.isDeviceLost());
    EXPECT_EQ(log, (std::vector<std::string>{"reopened", "open"}));
    EXPECT_EQ(comm.deviceName(), back.path());
    termios2 t{};
    ASSERT_EQ(::ioctl(back.fd(), TCGETS2, &t), 0);
    EXPECT_EQ(t.c_lflag & ICANON, 0u);
    EXPECT_EQ(t.c_ospeed, 256000u);
    EXPECT_TRUE(comm.writeText("M700\r\n"));
    EXPECT_EQ(back.readCount(6), "M700\r\n");
    back.send("ok\r\n");
    ASSERT_TRUE(pumpUntil([&] { return received == "ok\r\n"; }));

    // Lost again, the second loss is told too.
    back.hangUp();
    ASSERT_TRUE(pumpUntil([&] { return comm.isDeviceLost(); }));
    EXPECT_EQ(log.back(), "lost");
}

TEST_F(SerialPortPty, CloseReleasesTheDeviceAndPausesAfterTheCloseEvent) {
    // With the real close pause, close() takes at least 300 ms, and the device is free for another
    // port afterwards.
    comm.setClosePause(SerialPort::kClosePause);
    comm.open();
    QElapsedTimer timer;
    timer.start();
    comm.close();
    EXPECT_GE(timer.elapsed(), 300);
    SerialPort other;
    other.setDeviceName(pty.path());
    other.open();
    EXPECT_TRUE(other.isOpen());
}

TEST_F(SerialPortPty, DestroyingAnOpenComponentReleasesTheDeviceWithoutTheCloseEvent) {
    bool closed = false;
    {
        SerialPort doomed;
        doomed.setDeviceName(pty.path());
        QObject::connect(&doomed, &SerialPort::closed, [&] { closed = true; });
        doomed.open();
        pty.send("pending"); // a batch waits for this thread
        // A batch is waiting for this thread when the port is destroyed. No closed signal is
        // emitted, and the device is still released for `comm`.
        ASSERT_TRUE(waitUntil([&] { return doomed.hasBatchWaiting(); }));
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(closed);
    comm.open();
    EXPECT_TRUE(comm.isOpen());
}

TEST_F(SerialPortPty, CloseWhileABatchWaitsForThisThreadDoesNotDeadlockAndTheBatchDoesNothing) {
    comm.open();
    pty.send("abc");
    // The watcher reads and hands over the batch without this thread running it.
    ASSERT_TRUE(waitUntil([&] { return comm.hasBatchWaiting(); }));
    comm.close();
    QCoreApplication::processEvents(); // the wake-up of the batch runs nothing
    EXPECT_TRUE(counts.empty());
    EXPECT_EQ(log, (std::vector<std::string>{"open", "close"}));
}

TEST_F(SerialPortPty, CloseFromInsideASlotEndsTheBatch) {
    bool flagged = false;
    on(&SerialPort::eventCharReceived, [&] { flagged = true; });
    QObject::disconnect(receiving);
    // Closing from the receive slot ends the batch, so the eventchar signal from the NUL that
    // follows in it never comes.
    receiving = on(&SerialPort::received, [&](int) { comm.close(); });
    comm.open();
    pty.send(std::string_view("a\0b", 3));
    ASSERT_TRUE(pumpUntil([&] { return !comm.isOpen(); }));
    QCoreApplication::processEvents(); // nothing of the ended batch comes late
    EXPECT_FALSE(flagged);
    EXPECT_EQ(log, (std::vector<std::string>{"open", "close"}));
    QObject::disconnect(receiving);
    on(&SerialPort::received, [&](int) { received += comm.readText(); });
    comm.open(); // and the port opens again
    pty.send("z");
    ASSERT_TRUE(pumpUntil([&] { return received == "z"; }));
}

TEST_F(SerialPortPty, AFailingOpenSlotGoesToTheSinkAndThePortStaysOpen) {
    // Connected after the fixture's logging slot, so "open" is logged first. The thrown error goes
    // to the sink, and the port stays open.
    on(&SerialPort::opened, [] { throw SerialPortError(QStringLiteral("slot")); });
    comm.open();
    EXPECT_TRUE(comm.isOpen());
    EXPECT_EQ(log, (std::vector<std::string>{"open", "sink slot"}));
}

} // namespace
} // namespace orv::test
