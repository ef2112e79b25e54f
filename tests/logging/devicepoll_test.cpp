/*
 * Tests the periodic status request through injected hooks, so no device is needed. Recorder's
 * hooks collect the written bytes and log lines, and can fake a failed write, a thrown write or a
 * vanished device. tick() makes one request, and start() runs it on the poll's timer. Errors
 * thrown there go to the application's error sink rather than stopping the poll.
 */
#include "logging/devicepoll.h"

#include "base/errors.h"
#include "base/guard.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct Recorder {
    bool writeSucceeds = true;
    bool writeThrows = false;
    bool gone = false;
    // Makes the device vanish as a side effect of the next write, as when the write itself is what
    // finds it missing.
    bool goneAfterWrite = false;
    QList<QByteArray> written;
    QStringList lines;

    // The hooks are given by position (write, device name, log line, gone check), so their order
    // must match DevicePoll::Hooks.
    orv::DevicePoll::Hooks hooks() {
        return {[this](const QByteArray& bytes) {
                    if (writeThrows) {
                        throw orv::InOutError(
                            QStringLiteral("Write error (5), Input/output error"));
                    }
                    written.append(bytes);
                    gone = gone || goneAfterWrite;
                    return writeSucceeds;
                },
                [] { return QStringLiteral("/dev/pts/7"); },
                [this](const QString& line) { lines.append(line); }, [this] { return gone; }};
    }
};

} // namespace

TEST(DevicePoll, EachTickSendsTheStatusRequestAndLogsTheOutcome) {
    Recorder rec;
    orv::DevicePoll poll(rec.hooks());
    poll.tick();
    rec.writeSucceeds = false;
    poll.tick();
    EXPECT_EQ(rec.written, (QList<QByteArray>{"M700\r\n", "M700\r\n"}));
    // The six bytes of M700 and CRLF give "Writing 6 characters", and a failed write names the
    // device taken from the name hook.
    EXPECT_EQ(rec.lines, (QStringList{QStringLiteral("Writing 6 characters"),
                                      QStringLiteral("Error writing to: /dev/pts/7")}));
}

TEST(DevicePoll, WhileTheDeviceIsGoneATickSendsAndLogsNothing) {
    Recorder rec;
    orv::DevicePoll poll(rec.hooks());
    rec.gone = true;
    poll.tick();
    EXPECT_TRUE(rec.written.isEmpty());
    // The write is what found it gone: no failure line either.
    rec.gone = false;
    rec.goneAfterWrite = true;
    rec.writeSucceeds = false;
    poll.tick();
    EXPECT_EQ(rec.written.size(), 1);
    EXPECT_TRUE(rec.lines.isEmpty()) << rec.lines.join(u'|').toStdString();
}

TEST(DevicePoll, FirstRequestComesOneIntervalAfterTheStartNotAtIt) {
    orv::test::app();
    Recorder rec;
    orv::DevicePoll poll(rec.hooks());
    EXPECT_EQ(poll.timer().interval(), 333);
    EXPECT_EQ(poll.timer().timerType(), Qt::PreciseTimer);
    EXPECT_FALSE(poll.isActive());

    QElapsedTimer clock;
    clock.start();
    poll.start();
    // Letting queued events run right after start shows that no request is sent at the start
    // itself.
    QCoreApplication::processEvents();
    EXPECT_TRUE(rec.written.isEmpty());

    QEventLoop loop;
    qint64 firstAt = -1;
    QObject::connect(&poll.timer(), &QTimer::timeout, &loop, [&] {
        if (firstAt < 0) {
            firstAt = clock.elapsed();
        }
        if (rec.written.size() >= 2) {
            loop.quit();
        }
    });
    // Ends the loop after ten seconds if the timer never fires twice, so the test cannot hang.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    poll.stop();
    ASSERT_EQ(rec.written.size(), 2);
    // Timers never fire early; a loaded machine may make them late.
    EXPECT_GE(firstAt, 330);
    EXPECT_FALSE(poll.isActive());
}

TEST(DevicePoll, AWriteThatRaisesIsHandedOnAndThePollGoesOn) {
    orv::test::app();
    int exceptions = 0;
    // The previous sink is returned and put back at the end, so later tests keep theirs.
    const orv::ErrorSink previous =
        orv::setApplicationErrorSink([&](const std::exception_ptr&) { ++exceptions; });
    Recorder rec;
    rec.writeThrows = true;
    orv::DevicePoll poll(rec.hooks());
    poll.start();
    QEventLoop loop;
    QObject::connect(&poll.timer(), &QTimer::timeout, &loop, [&] {
        if (exceptions >= 2) {
            loop.quit();
        }
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    orv::setApplicationErrorSink(previous);
    EXPECT_EQ(exceptions, 2);
    EXPECT_TRUE(poll.isActive());
    // A throwing write logs neither the attempt nor a failure.
    EXPECT_TRUE(rec.lines.isEmpty());
}
