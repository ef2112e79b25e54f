/*
 * Tests on POSIX that each of SIGTERM, SIGINT and SIGHUP, sent to the process from inside the
 * event loop, makes the installed termination handler call its callback exactly once, which
 * finishes the running log, and then ends the loop. After the handler is destroyed, the signal's
 * disposition must be the default again.
 */
#include "logging/termination.h"

#include "logging/logcontrol.h"
#include "telemetry/loglines.h"
#include "telemetry/series.h"
#include "test_support.h"

#include <QTimer>

#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

class IdleWindow : public orv::LogHost {
public:
    void setStartCaption(const QString&) override {}
    void useLogReceiveHandler() override {}
    void useRawReceiveHandler() override {}
    void beginLogViewUpdate() override {}
    void endLogViewUpdate() override {}
    void startPollTimer() override {}
    void stopPollTimer() override {}
    int flag = 0;
};

bool handlerIs(int signal, void (*handler)(int)) {
    struct sigaction current {};
    ::sigaction(signal, nullptr, &current);
    return current.sa_handler == handler;
}

} // namespace

TEST(TerminationHandler, EachSignalFinishesTheRunningLogOnTheUiThreadThenQuits) {
    auto& app = orv::test::app();
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        IdleWindow window;
        orv::LogLines view;
        orv::MeasurementSet series;
        const QString folder = orv::test::freshFolder();
        orv::LogControl control({window, view, series, {}, folder, orv::localClock});
        control.click();
        view.appendText(QStringLiteral("ok L:1.0\r\nok L:2.0\r\n"));
        const QString path = control.auditFile()->path();

        int calls = 0;
        {
            auto handler = orv::installTerminationHandler([&] {
                ++calls;
                control.finishOnExit();
            });
            bool timedOut = false;
            // Sent from the first loop pass, so the signal arrives while app.exec() is running.
            QTimer::singleShot(0, [signal] { ::kill(::getpid(), signal); });
            QTimer guard;
            guard.setSingleShot(true);
            // A ten-second guard quits the loop if the signal never does, so a failing case ends
            // instead of hanging.
            QObject::connect(&guard, &QTimer::timeout, [&] {
                timedOut = true;
                QCoreApplication::quit();
            });
            guard.start(10000);
            app.exec();
            ASSERT_FALSE(timedOut) << "signal " << signal << " did not end the event loop";
            EXPECT_EQ(handler->receivedSignal(), signal);
        }
        // The handler was destroyed with its block, which the disposition check below relies on.
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(control.isLogging());
        // Both lines appended after the start are in the file, so the finish wrote them before the
        // loop quit.
        EXPECT_EQ(orv::test::readFile(path), "ok L:1.0\r\nok L:2.0\r\n");
        EXPECT_TRUE(handlerIs(signal, SIG_DFL)) << "disposition of " << signal << " not restored";
    }
}
