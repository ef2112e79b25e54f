// The serial component over real pseudo-terminals: the test plays the controller
// on the master side.

#include "serial/vacomm.h"
#include "serial_support.h"

#include <QElapsedTimer>
#include <asm/termbits.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <thread>

namespace orv::test {
namespace {

using ::testing::MatchesRegex;

// Tests VaComm with its default system access over a real Pty, the test acting as the controller
// on the master side. SetUp records open, close, error and sink calls in log, each receive count
// in counts and the bytes read in received, so tests compare what happened in order. slaveSettings
// reads the terminal settings through the master, which is how the tests see what Open applied and
// Close restored. The tests cover the line settings, refused and failed opens, receive batching
// and NUL removal, a full input queue, writes and their timeout, a hang-up, and closing or
// replacing handlers while a batch is running.
class VaCommPty : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApp();
        comm.setDeviceName(pty.path());
        comm.setClosePause(std::chrono::milliseconds(0));
        comm.OnOpen = [this] { log.push_back("open"); };
        comm.OnClose = [this] { log.push_back("close"); };
        comm.OnError = [this](int errors) { log.push_back("error " + std::to_string(errors)); };
        comm.OnRxChar = [this](int count) {
            counts.push_back(count);
            received += comm.ReadText();
        };
        // The exception itself is ignored; only the fact that one arrived is logged.
        comm.exceptionSink = [this](std::exception_ptr) { log.push_back("exception"); };
    }

    // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    termios2 slaveSettings() {
        termios2 t{};
        EXPECT_EQ(::ioctl(pty.master(), TCGETS2, &t), 0);
        return t;
    }

    Pty pty;
    // Built with its default system access, not with a fake.
    VaComm comm;
    std::vector<std::string> log;
    std::vector<int> counts;
    QByteArray received;
};

TEST_F(VaCommPty, OpenSetsARawEightBitLineAndCloseRestoresTheDevice) {
    comm.Open();
    ASSERT_TRUE(comm.isOpen());
    EXPECT_EQ(log, std::vector<std::string>{"open"});
    const termios2 t = slaveSettings();
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | IXON | IXOFF | ISTRIP | INLCR | IGNCR), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), static_cast<tcflag_t>(CS8));
    // termios2 reads the output speed back as a plain number, so 256000 can be compared directly.
    EXPECT_EQ(t.c_ospeed, 256000u);
    // A pseudo-terminal has no modem lines: every one reads as off.
    EXPECT_FALSE(comm.CTS());
    EXPECT_FALSE(comm.DSR());
    EXPECT_FALSE(comm.RING());
    EXPECT_FALSE(comm.RLSD());

    comm.Close();
    EXPECT_FALSE(comm.isOpen());
    // ICANON is back after Close, so the device's earlier settings were restored.
    EXPECT_NE(slaveSettings().c_lflag & ICANON, 0u);
    EXPECT_EQ(log, (std::vector<std::string>{"open", "close"}));
    comm.Close(); // closing while closed does nothing
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(VaCommPty, ASecondOpenOfAHeldDeviceIsRefusedWithTheSystemsReason) {
    comm.Open();
    VaComm other;
    other.setDeviceName(pty.path());
    bool opened = false;
    other.OnOpen = [&] { opened = true; };
    // Busy (held exclusively) for users, would block on the lock for root.
    EXPECT_THAT(messageOf([&] { other.Open(); }).toStdString(),
                MatchesRegex("Can't open specified device " + pty.path().toStdString() +
                             " \\(Error (16, Device or resource busy|11, Resource temporarily "
                             "unavailable)\\)"));
    EXPECT_FALSE(other.isOpen());
    EXPECT_FALSE(opened);

    comm.Close();
    // other is still open when the test ends; a zero pause keeps its close on destruction from
    // sleeping.
    other.setClosePause(std::chrono::milliseconds(0));
    other.Open();
    EXPECT_TRUE(other.isOpen());
}

TEST_F(VaCommPty, RefusesToOpenTwiceAndToChangeTheDeviceWhileOpen) {
    comm.Open();
    // Open while open and a device change while open fail with the same message, and neither
    // touches the port.
    EXPECT_EQ(messageOf([&] { comm.Open(); }), "Can't perform this operation while port is open");
    EXPECT_EQ(messageOf([&] { comm.setDeviceName("/dev/null"); }),
              "Can't perform this operation while port is open");
    EXPECT_EQ(comm.DeviceName(), pty.path());
    EXPECT_EQ(log, std::vector<std::string>{"open"});
}

TEST(VaCommOpen, NamesAMissingDeviceByItsFormattedPath) {
    ensureApp();
    VaComm comm;
    // The default name holds %d and the default port number is 3.
    EXPECT_EQ(comm.DeviceName(), "COM%d");
    EXPECT_EQ(comm.PortNum(), 3);
    comm.setDeviceName("/nonexistent/ttyQ%d");
    comm.setPortNum(12);
    bool opened = false;
    comm.OnOpen = [&] { opened = true; };
    // %d is replaced by the port number: "/nonexistent/ttyQ%d" with 12 gives
    // "/nonexistent/ttyQ12".
    EXPECT_EQ(messageOf([&] { comm.Open(); }), "Specified device not found (/nonexistent/ttyQ12).");
    EXPECT_FALSE(comm.isOpen());
    EXPECT_FALSE(opened);
}

TEST(VaCommOpen, AFileThatIsNoTerminalIsReleasedWithItsReason) {
    ensureApp();
    VaComm comm;
    // /dev/null opens but is no terminal, so the open fails with errno 25 and is undone.
    comm.setDeviceName("/dev/null");
    EXPECT_EQ(messageOf([&] { comm.Open(); }),
              "Can't open specified device /dev/null (Error 25, Inappropriate ioctl for device)");
    EXPECT_FALSE(comm.isOpen());
}

TEST_F(VaCommPty, ReceivedBytesArriveInBatchesWithTheirCountsAndNulBytesDropped) {
    bool flagged = false;
    comm.OnRxFlag = [&] { flagged = true; };
    comm.Open();
    pty.send(QByteArray("ok D:1", 6));
    ASSERT_TRUE(pumpUntil([&] { return received.size() == 6; }));
    // The literal is split so that "\0" followed by "5" is not read as the single octal escape
    // "\05". Of these ten bytes the NUL is dropped: 6 + 9 = 15 bytes arrive in total.
    pty.send(QByteArray("2 L:\0"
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
    // The counts add up to the bytes that arrived, the dropped NUL not included.
    EXPECT_EQ(total, expected.size());
}

TEST_F(VaCommPty, ABurstAtFullRateArrivesWholeAndInOrder) {
    comm.Open();
    QByteArray burst;
    for (int i = 0; i < 200000; ++i) {
        burst.append(static_cast<char>(1 + (i * 7) % 255)); // every byte but NUL
    }
    // The controller sends on its own thread so this thread can keep pumping the events that read
    // the input; up to 30 s are allowed.
    std::thread controller([&] { pty.send(burst); });
    const bool all = pumpUntil([&] { return received.size() >= burst.size(); }, 30000);
    controller.join();
    ASSERT_TRUE(all);
    EXPECT_EQ(received, burst);
}

TEST_F(VaCommPty, AFullInputQueueHoldsFurtherBytesUntilRead) {
    int fullEvents = 0;
    int rxEvents = 0;
    comm.OnRx80Full = [&] { ++fullEvents; };
    // This handler reads nothing, so the input piles up until OnRx80Full fires.
    comm.OnRxChar = [&](int) { ++rxEvents; }; // reads nothing
    comm.Open();
    QByteArray burst(20000, 'x');
    std::thread controller([&] { pty.send(burst); });
    ASSERT_TRUE(pumpUntil([&] { return fullEvents == 1; }));
    QByteArray got;
    qsizetype largest = 0;
    pumpUntil([&] {
        const QByteArray part = comm.ReadText();
        // Each ReadText returns at most kReadSize bytes, however much is waiting.
        largest = std::max(largest, part.size());
        got += part;
        return got.size() >= burst.size();
    });
    controller.join();
    EXPECT_EQ(got.size(), burst.size());
    EXPECT_LE(largest, VaComm::kReadSize);
    EXPECT_GE(fullEvents, 1);
    EXPECT_GT(rxEvents, 0);
}

TEST_F(VaCommPty, WrittenBytesReachTheControllerUnchangedAndTheLineReportsEmpty) {
    int txEmpty = 0;
    comm.OnTxEmpty = [&] { ++txEmpty; };
    // A write on a closed port just returns false.
    EXPECT_FALSE(comm.WriteText("M700\r\n")); // closed
    comm.Open();
    EXPECT_TRUE(comm.WriteText("M700\r\n"));
    EXPECT_EQ(pty.receive(6), "M700\r\n");
    ASSERT_TRUE(pumpUntil([&] { return txEmpty == 1; }));
    // High bytes and a bare newline arrive unchanged.
    EXPECT_TRUE(comm.WriteText("\x80\xff\n"));
    EXPECT_EQ(pty.receive(3), "\x80\xff\n");
}

TEST_F(VaCommPty, AWriteTheControllerDoesNotTakeFailsAfterTheTimeOut) {
    comm.Open();
    QElapsedTimer timer;
    timer.start();
    // One MiB cannot be taken within the timeout, so the write fails after at least a second.
    EXPECT_FALSE(comm.WriteText(QByteArray(1 << 20, 'w')));
    EXPECT_GE(timer.elapsed(), 1000);
    // The controller catches up; the dropped request is not sent later.
    QByteArray taken = pty.receiveAll(200);
    EXPECT_LT(taken.size(), 1 << 20);
    EXPECT_TRUE(comm.WriteText("M700\r\n"));
    taken = pty.receiveAll(1000);
    EXPECT_TRUE(taken.endsWith("M700\r\n"));
    // Even after the later write the total stays below one MiB, so what was left of the failed
    // request never follows.
    EXPECT_LT(taken.size(), 1 << 20);
}

TEST_F(VaCommPty, TheControllerGoingAwayIsOneInputOutputErrorAndNoWriteError) {
    comm.Open();
    pty.send("partial");
    ASSERT_TRUE(pumpUntil([&] { return received == "partial"; }));
    pty.hangUp();
    ASSERT_TRUE(pumpUntil([&] { return !log.empty() && log.back() != "open"; }));
    pumpFor(300);
    // The hang-up gives exactly one error event and nothing else, even after 300 ms more.
    EXPECT_EQ(log, (std::vector<std::string>{"open", "error 1024"}));
    // A write after the hang-up fails without adding to the log.
    EXPECT_FALSE(comm.WriteText("M700\r\n"));
    comm.Close();
    EXPECT_EQ(log.back(), "close");
}

TEST_F(VaCommPty, CloseReleasesTheDeviceAndPausesAfterTheCloseEvent) {
    comm.setClosePause(VaComm::kClosePause);
    comm.Open();
    QElapsedTimer timer;
    timer.start();
    comm.Close();
    // kClosePause makes Close take at least 300 ms; another component can then open the device.
    EXPECT_GE(timer.elapsed(), 300);
    VaComm other;
    other.setDeviceName(pty.path());
    other.Open();
    EXPECT_TRUE(other.isOpen());
}

TEST_F(VaCommPty, DestroyingAnOpenComponentReleasesTheDeviceWithoutTheCloseEvent) {
    bool closed = false;
    {
        VaComm doomed;
        doomed.setDeviceName(pty.path());
        doomed.OnClose = [&] { closed = true; };
        doomed.Open();
        pty.send("pending"); // a batch may be waiting for this thread
        // The sleep gives the watcher time to read the bytes while the component is destroyed.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    pumpFor(50);
    // Destruction releases the device without calling OnClose; the fixture's comm can then open
    // it.
    EXPECT_FALSE(closed);
    comm.Open();
    EXPECT_TRUE(comm.isOpen());
}

TEST_F(VaCommPty, CloseWhileABatchWaitsForThisThreadDoesNotDeadlockAndTheBatchDoesNothing) {
    comm.Open();
    pty.send("abc");
    // Let the watcher read and hand over the batch without this thread running it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    comm.Close();
    pumpFor(100);
    // The batch handed over before Close runs nothing once the port is closed.
    EXPECT_TRUE(counts.empty());
    EXPECT_EQ(log, (std::vector<std::string>{"open", "close"}));
}

TEST_F(VaCommPty, CloseFromInsideAHandlerEndsTheBatch) {
    bool flagged = false;
    comm.OnRxFlag = [&] { flagged = true; };
    // "a\0b" would raise the receive handler and then rxflag; closing in the first handler ends
    // the batch, so flagged stays false.
    comm.OnRxChar = [&](int) { comm.Close(); };
    comm.Open();
    pty.send(QByteArray("a\0b", 3));
    ASSERT_TRUE(pumpUntil([&] { return !comm.isOpen(); }));
    pumpFor(100);
    EXPECT_FALSE(flagged);
    EXPECT_EQ(log, (std::vector<std::string>{"open", "close"}));
    comm.Open(); // and the component opens again
    pty.send("z");
    // The handler is replaced before any event is pumped, so the new one takes the "z".
    comm.OnRxChar = [&](int) { received += comm.ReadText(); };
    ASSERT_TRUE(pumpUntil([&] { return received == "z"; }));
}

TEST_F(VaCommPty, TheReceiveHandlerCanBeSwappedFromInsideItself) {
    QByteArray second;
    comm.OnRxChar = [&](int) {
        received += comm.ReadText();
        // The replacement takes effect for the next batch; "two" goes only to second.
        comm.OnRxChar = [&](int) { second += comm.ReadText(); };
    };
    comm.Open();
    pty.send("one");
    ASSERT_TRUE(pumpUntil([&] { return received == "one"; }));
    pty.send("two");
    ASSERT_TRUE(pumpUntil([&] { return second == "two"; }));
    EXPECT_EQ(received, "one");
}

TEST_F(VaCommPty, AFailingOpenHandlerGoesToTheSinkAndThePortStaysOpen) {
    // This replaces SetUp's OnOpen, so the log holds only the sink's entry.
    comm.OnOpen = [] { throw EVaCommError(QStringLiteral("handler")); };
    comm.Open();
    EXPECT_TRUE(comm.isOpen());
    EXPECT_EQ(log, std::vector<std::string>{"exception"});
}

} // namespace
} // namespace orv::test
