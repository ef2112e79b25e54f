// The port over a backend the test plays: the batch order of its signals, failed
// slots, line errors, breaks and modem lines, stalled and refused writes, the
// device vanishing, and the messages of failed opens.

#include "fake_backend.h"
#include "serial/serialport.h"
#include "serial_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cerrno>
#include <gtest/gtest.h>

namespace orv::test {
namespace {

// The port runs over a FakeBackend the test drives through `line`. Every signal is recorded, and
// the first slot whose recorded name starts with `throwIn` throws "fault". The emptiness check
// matters because every name starts with the empty string.
class SerialPortFake : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApp();
        comm.setDeviceName(QStringLiteral("/dev/fake0"));
        comm.setClosePause(std::chrono::milliseconds(0));
        recordSignals(comm, events, &received, [this](const std::string& name) {
            if (name.starts_with(throwIn) && !throwIn.empty()) {
                throw SerialPortError(QStringLiteral("fault"));
            }
        });
    }

    void openWithLines(int lines) {
        line->setLines(lines);
        comm.open();
        // Events are cleared, so the open signal is left out of every expectation.
        events.clear();
    }

    // Everything done in `happen` reaches the port as one batch.
    void inOneBatch(const std::function<void()>& happen) {
        // The watcher is parked inside its poll while happen() runs, so its next round sees
        // everything at once.
        line->hold();
        line->waitParked();
        happen();
        line->release();
    }

    // Declared before `comm` so the backend exists when it is moved into the port. `line` keeps a
    // plain pointer to it, taken before the move.
    std::unique_ptr<FakeBackend> owned = std::make_unique<FakeBackend>();
    FakeBackend* line = owned.get();
    SerialPort comm{std::move(owned)};
    std::vector<std::string> events;
    SinkRecorder sink{events};
    QByteArray received;
    std::string throwIn;
};

// Each parameter is the slot to throw in and how many of the ten recorded signals come before the
// sink reports the fault.
class SerialPortBatch : public SerialPortFake,
                        public ::testing::WithParamInterface<std::pair<const char*, int>> {};

TEST_P(SerialPortBatch, SignalsComeInTheirOrderAndAFailedSlotEndsTheBatchButNotAfterLineErrors) {
    const auto [thrower, expectedCount] = GetParam();
    throwIn = thrower;
    openWithLines(0);
    // Enough bytes to reach 80 % of the input queue besides the one NUL among them.
    QByteArray bytes(comm.lineSettings().inputQueueSize * 8 / 10 + 2, 'x');
    // The NUL raises eventchar and is dropped from both the received bytes and the rx count.
    bytes[1] = '\0';
    inOneBatch([&] {
        line->setLines(kCtsLine | kDsrLine | kRingLine | kCarrierDetectLine);
        line->raiseErrors(kFramingError | kBreakError);
        line->feed(bytes);
        // The write puts outputempty into the same batch.
        ASSERT_TRUE(comm.writeText("M700\r\n"));
    });
    // The order of one batch. Throwing in "rx" stops after the first signal and throwing in "cts"
    // after the fourth, while "almostfull" is last, so all ten come. Each case then gets one "sink
    // fault".
    const std::vector<std::string> all = {"rx " + std::to_string(bytes.size() - 1),
                                          "error " + std::to_string(kFramingError | kBreakError),
                                          "eventchar",
                                          "cts",
                                          "dsr",
                                          "ring",
                                          "carrier",
                                          "outputempty",
                                          "break",
                                          "almostfull"};
    std::vector<std::string> expected(all.begin(), all.begin() + expectedCount);
    if (!throwIn.empty()) {
        expected.push_back("sink fault");
    }
    ASSERT_TRUE(pumpUntil([&] { return events.size() >= expected.size(); }));
    // Waits until the port has nothing more to deliver, so a late signal would show in the
    // comparison.
    ASSERT_TRUE(settle(comm));
    EXPECT_EQ(events, expected);
    EXPECT_EQ(received.size(), bytes.size() - 1);

    // The watcher goes on after a failure.
    line->feed("d");
    ASSERT_TRUE(pumpUntil([&] { return received.endsWith('d'); }));
}

INSTANTIATE_TEST_SUITE_P(Throwing, SerialPortBatch,
                         ::testing::Values(std::pair<const char*, int>{"", 10},
                                           std::pair<const char*, int>{"rx", 1},
                                           std::pair<const char*, int>{"cts", 4},
                                           std::pair<const char*, int>{"almostfull", 10}));

// A throwing line-errors slot does not end the batch: the break that follows in the same batch is
// still told after the sink entry.
TEST_F(SerialPortFake, AFailedLineErrorsSlotLetsTheBatchGoOn) {
    throwIn = "error";
    openWithLines(kCtsLine | kDsrLine);
    inOneBatch([&] { line->raiseErrors(kBreakError); });
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 3; }));
    EXPECT_EQ(events, (std::vector<std::string>{"error " + std::to_string(kBreakError),
                                                "sink fault", "break"}));
}

TEST_F(SerialPortFake, ModemLinesAreTheDevicesWhileOpenAndOffOtherwise) {
    openWithLines(kCtsLine | kCarrierDetectLine);
    EXPECT_TRUE(comm.cts());
    EXPECT_FALSE(comm.dsr());
    EXPECT_FALSE(comm.ring());
    EXPECT_TRUE(comm.carrierDetect());
    // A failed read of the modem lines raises an error whose message carries the errno and its
    // text.
    line->failModemLines({IoStatus::Failed, EIO});
    EXPECT_EQ(messageOf([&] { (void)comm.dsr(); }),
              "Error reading modem state (5), Input/output error");
    comm.close();
    EXPECT_FALSE(comm.cts()); // closed: off without asking the system
}

TEST_F(SerialPortFake, EachOpenStepFailsWithItsMessageAndLeavesThePortClosed) {
    struct Case {
        OpenFailure failure;
        const char* message;
    };
    // Each case fails one step of opening. Each must leave the port closed, start no watcher and
    // emit no open signal.
    const Case cases[] = {
        {{OpenStep::Find}, "Specified device not found (/dev/fake0)."},
        {{OpenStep::Claim, EBUSY},
         "Can't open specified device /dev/fake0 (Error 16, Device or resource busy)"},
        {{OpenStep::Settings, EINVAL}, "Error writing dcb (22), Invalid argument"},
        {{OpenStep::Queues, ENOMEM}, "Error initializing buffers (12), Cannot allocate memory"},
        {{OpenStep::Timeouts, EIO}, "Error setting timeouts (5), Input/output error"},
        {{OpenStep::Events, EIO}, " Error setting EventMask (5), Input/output error"},
    };
    for (const Case& c : cases) {
        line->failOpen(c.failure);
        EXPECT_EQ(messageOf([&] { comm.open(); }), c.message);
        EXPECT_FALSE(comm.isOpen());
        EXPECT_EQ(comm.watcherRounds(), 0u); // no watcher started
    }
    EXPECT_EQ(events, std::vector<std::string>{}); // and no open signal
    line->failOpen(std::nullopt);
    comm.open();
    // Once opening succeeds, the backend was handed the default line settings.
    EXPECT_EQ(line->settings(), LineSettings{});
    EXPECT_EQ(events, std::vector<std::string>{"open"});
}

TEST_F(SerialPortFake, AWriteTheLineDoesNotTakeInTimeFailsAndIsDropped) {
    openWithLines(kCtsLine | kDsrLine);
    // Stalled writes never complete, so a write gives up after at least one second and purges the
    // pending output once.
    line->stallWrites(true);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(comm.writeText("M700\r\n"));
    EXPECT_GE(timer.elapsed(), 1000);
    EXPECT_EQ(line->purges(), 1);
    line->stallWrites(false);
    EXPECT_TRUE(comm.writeText("M700\r\n"));
    EXPECT_EQ(line->written(), "M700\r\n");
    ASSERT_TRUE(pumpUntil([&] { return !events.empty(); }));
    // outputempty comes only for the write that went out, not for the dropped one.
    EXPECT_EQ(events, std::vector<std::string>{"outputempty"}); // once, for the write that went
}

TEST_F(SerialPortFake, AWriteTheSystemRefusesRaisesWriteError) {
    // Writing to a closed port returns false and raises nothing. A refused write on an open port
    // raises with the errno message.
    EXPECT_FALSE(comm.writeText("M700\r\n")); // closed
    openWithLines(kCtsLine | kDsrLine);
    line->failWrites({IoStatus::Failed, EPERM});
    EXPECT_EQ(messageOf([&] { (void)comm.writeText("M700\r\n"); }),
              "Write error (1), Operation not permitted");
}

TEST_F(SerialPortFake, AVanishedDeviceIsReportedOnceThenLetGoAndTheWatcherEnds) {
    openWithLines(kCtsLine | kDsrLine);
    // The device disappears: one I/O line error and one loss, and the backend device is closed at
    // once.
    line->vanish();
    ASSERT_TRUE(pumpUntil([&] { return comm.isDeviceLost(); }));
    EXPECT_EQ(events, (std::vector<std::string>{"error " + std::to_string(kIoError), "lost"}));
    EXPECT_FALSE(line->isOpen()); // let go at once, so an adapter can come back under its name
    const int waits = line->waits();
    // Waking the watcher changes nothing, because no watcher is waiting any more. The port still
    // counts as open until close().
    comm.pokeWatcher();
    QCoreApplication::processEvents();
    EXPECT_EQ(line->waits(), waits); // no watcher left to wait
    EXPECT_TRUE(comm.isOpen());
    EXPECT_FALSE(comm.writeText("M700\r\n"));
    EXPECT_FALSE(comm.dsr()); // every line reads as off, without asking the system
    comm.close();
    EXPECT_FALSE(comm.isOpen());
}

TEST_F(SerialPortFake, AWriteThatFindsTheDeviceGoneFailsAndTheLossIsToldOnce) {
    openWithLines(kCtsLine | kDsrLine);
    inOneBatch([&] {
        // A write that finds the device gone fails, and the port marks itself vanished at once,
        // before the watcher has told anything. The second write fails without adding a second
        // loss.
        line->failWrites({IoStatus::Gone, ENXIO});
        EXPECT_FALSE(comm.writeText("M700\r\n"));
        EXPECT_TRUE(comm.hasVanished()); // before its error was told
        EXPECT_FALSE(comm.writeText("M700\r\n"));
    });
    ASSERT_TRUE(pumpUntil([&] { return comm.isDeviceLost(); }));
    ASSERT_TRUE(settle(comm));
    EXPECT_EQ(events, (std::vector<std::string>{"error " + std::to_string(kIoError), "lost"}));
}

TEST_F(SerialPortFake, TheLossIsToldEvenWhenASlotOfItsBatchFails) {
    throwIn = "rx";
    openWithLines(kCtsLine | kDsrLine);
    inOneBatch([&] {
        line->feed("ab");
        // The receive slot throws and ends the batch, yet the loss in that batch is still told
        // after the sink entry.
        line->failWrites({IoStatus::Gone, EIO});
        EXPECT_FALSE(comm.writeText("M700\r\n"));
    });
    // One batch: the bytes, then the I/O error; the failing receive slot ends it.
    ASSERT_TRUE(pumpUntil([&] { return comm.isDeviceLost(); }));
    EXPECT_EQ(events, (std::vector<std::string>{"rx 2", "sink fault", "lost"}));
}

} // namespace
} // namespace orv::test
