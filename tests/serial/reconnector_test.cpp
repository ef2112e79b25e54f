// Bringing a vanished device back: the component behind a link in a scratch
// folder (as the simulated controller offers it), its system calls through the
// fake seam, the system's port list faked.

#include "base/guard.h"
#include "serial/reconnector.h"
#include "serial/serialport.h"
#include "serial_support.h"
#include "tests/support/scratch.h"

#include <QElapsedTimer>
#include <QFile>
#include <cerrno>
#include <gtest/gtest.h>
#include <memory>

namespace orv::test {
namespace {

// An identity that has a serial number. The identity cases use it both as the remembered device
// and as listed entries, so those entries match it exactly.
const PortIdentity kAdapter{0x0403, 0x6001, QStringLiteral("A10K3QZ1")};

// The port opens a pseudo-terminal through a symbolic link in a fresh folder. Its system calls go
// through FakeCalls, so opens can be made to fail. The reconnector reads the system's port list
// from `listed` and counts each read in `listings`.
class Reconnect : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApp();
        // The port is named by the link, not by the pseudo-terminal path. A test can then bring
        // "the same device" back by pointing a new link of that name at the second
        // pseudo-terminal.
        ASSERT_TRUE(QFile::link(first->path(), link));
        comm.setDeviceName(link);
        // No pause on close, so closing during a test does not wait.
        comm.setClosePause(std::chrono::milliseconds(0));
        // Each noted signal appends its name to `events`. guarded wraps the slot as the program's
        // own slots are wrapped.
        const auto note = [this](const char* name) {
            return guarded([this, name] { events.push_back(name); });
        };
        QObject::connect(&comm, &SerialPort::opened, &comm, note("open"));
        QObject::connect(&comm, &SerialPort::deviceLost, &comm, note("lost"));
        QObject::connect(&comm, &SerialPort::deviceReopened, &comm, note("reopened"));
        QObject::connect(&comm, &SerialPort::received, &comm,
                         guarded([this] { received += comm.readText(); }));
        // The reconnector's own report carries the device it used, so "reported <path>" shows
        // which name the port was reopened under.
        QObject::connect(&reconnector, &Reconnector::reopened, &reconnector,
                         [this](const QString& device) {
                             events.push_back("reported " + device.toStdString());
                         });
        comm.open();
        // Remembers the device the port now has open, which attempt() later looks for.
        reconnector.rememberDevice();
    }

    // The device vanishes together with its link.
    void vanish() {
        // The first pseudo-terminal hangs up and its link disappears. The wait ends only once the
        // port itself reports the loss. Clearing `events` leaves only what reconnection adds.
        first->hangUp();
        QFile::remove(link);
        ASSERT_TRUE(pumpUntil([&] { return comm.isDeviceLost(); }));
        events.clear();
    }

    QString folder = freshFolder();
    QString link = folder + QStringLiteral("line");
    std::unique_ptr<Pty> first = std::make_unique<Pty>();
    // The pseudo-terminal that a link is pointed at when the device comes back.
    Pty second;
    // Shared with the backend, so failures set by the test apply to the very object the port calls
    // through.
    std::shared_ptr<FakeCalls> os = std::make_shared<FakeCalls>();
    SerialPort comm{std::make_unique<PosixBackend>(os)};
    QList<PortEntry> listed;
    int listings = 0;
    // The reconnector's port lister hands back whatever the test put in `listed` and counts every
    // call, so a test can tell whether the list was read.
    Reconnector reconnector{comm, [this] {
                                ++listings;
                                return listed;
                            }};
    std::vector<std::string> events;
    // An exception escaping a guarded slot would show up as "sink ..." in `events`. The exact
    // event lists below therefore also show that no slot failed.
    SinkRecorder sink{events};
    QByteArray received;
};

TEST_F(Reconnect, TheSamePathIsReopenedOnceItIsBackAndFailedAttemptsAreSilent) {
    vanish();
    EXPECT_FALSE(reconnector.attempt()); // the link is gone
    ASSERT_TRUE(QFile::link(second.path(), link));
    // The fake open returns this negated errno without touching the device, so the attempt fails
    // although the link is back.
    os->failCall("open", -EBUSY); // there, but not usable yet
    EXPECT_FALSE(reconnector.attempt());
    EXPECT_TRUE(comm.isDeviceLost());
    // Failed attempts emit no signal from either the port or the reconnector.
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(listings, 0); // a pseudo-terminal has no identity: the list is never read

    // A failure value of 0 counts as no failure, so this lets opens through again.
    os->failCall("open", 0);
    ASSERT_TRUE(reconnector.attempt());
    // The port's own signals come first (reopened, then open), and the reconnector's report
    // follows with the path it used.
    EXPECT_EQ(events,
              (std::vector<std::string>{"reopened", "open", "reported " + link.toStdString()}));
    EXPECT_EQ(comm.deviceName(), link);
    EXPECT_TRUE(comm.writeText("M700\r\n"));
    EXPECT_EQ(second.readCount(6), "M700\r\n");
    second.send("ok\r\n");
    EXPECT_TRUE(pumpUntil([&] { return received == "ok\r\n"; }));
}

TEST_F(Reconnect, AnAdapterBackUnderAnotherNameIsKnownByItsIdentityOnly) {
    // A second name for the second pseudo-terminal: the adapter "comes back" under a different
    // path than the link it was opened on.
    const QString moved = folder + QStringLiteral("moved");
    ASSERT_TRUE(QFile::link(second.path(), moved));
    struct Case {
        const char* name;
        PortIdentity remembered;
        QList<PortEntry> listedAfter;
        bool reopened;
    };
    // The cases run in order on the same lost port. The first two must fail and leave it lost so
    // the third can reopen it. Identical numbers without a serial, or two entries with the same
    // identity, do not identify one device.
    const Case cases[] = {
        {"no serial number",
         {0x0403, 0x6001, QString()},
         {{moved, {0x0403, 0x6001, QString()}}},
         false},
        {"two matches",
         kAdapter,
         {{moved, kAdapter}, {folder + QStringLiteral("x"), kAdapter}},
         false},
        {"one match", kAdapter, {{moved, kAdapter}}, true},
    };
    vanish();
    for (const Case& c : cases) {
        // What the system said of the device while it was there.
        listed = {{link, c.remembered}};
        reconnector.rememberDevice();
        EXPECT_EQ(reconnector.rememberedIdentity(), c.remembered) << c.name;
        listed = c.listedAfter;
        EXPECT_EQ(reconnector.attempt(), c.reopened) << c.name;
        EXPECT_EQ(comm.isDeviceLost(), !c.reopened) << c.name;
    }
    // Only the last case reopened, so the port now carries the moved name, and the events hold
    // that one reopening.
    EXPECT_EQ(comm.deviceName(), moved);
    EXPECT_EQ(events,
              (std::vector<std::string>{"reopened", "open", "reported " + moved.toStdString()}));
    EXPECT_TRUE(comm.writeText("M700\r\n"));
    EXPECT_EQ(second.readCount(6), "M700\r\n");
}

TEST_F(Reconnect, AttemptsComeAboutOnceASecondUntilOneSucceedsOrTheyAreStopped) {
    vanish();
    // Starting and stopping before the link exists checks that the timer runs at a one-second
    // interval, and that stopping it prevents any attempt.
    reconnector.start();
    EXPECT_TRUE(reconnector.isActive());
    EXPECT_EQ(reconnector.timer().interval(), 1000);
    reconnector.stop();
    ASSERT_TRUE(QFile::link(second.path(), link));
    QElapsedTimer clock;
    clock.start();
    // The link is back, but with the attempts stopped the port stays lost through the 1.5 s wait.
    EXPECT_FALSE(pumpUntil([&] { return !comm.isDeviceLost(); }, 1500)); // stopped: none
    reconnector.start();
    clock.restart();
    ASSERT_TRUE(pumpUntil([&] { return !comm.isDeviceLost(); }, 5000));
    // The first timed attempt comes no sooner than about one interval; the 900 ms bound leaves
    // room for timer slack.
    EXPECT_GE(clock.elapsed(), 900);
    // A successful attempt stops the timer by itself.
    EXPECT_FALSE(reconnector.isActive());
    EXPECT_EQ(events.back(), "reported " + link.toStdString());
}

TEST_F(Reconnect, APortThatIsNoLongerLostEndsTheAttempts) {
    vanish();
    reconnector.start();
    // Closing ends the lost state, so the next attempt returns false and stops the timer. This
    // fixture does not connect the close signal, so `events` stays empty.
    comm.close();
    EXPECT_FALSE(reconnector.attempt());
    EXPECT_FALSE(reconnector.isActive());
    EXPECT_EQ(events, std::vector<std::string>{});
}

} // namespace
} // namespace orv::test
