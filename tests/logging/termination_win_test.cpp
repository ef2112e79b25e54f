#include "logging/termination.h"

#include "base/errors.h"
#include "logging/logcontrol.h"
#include "telemetry/loglines.h"
#include "telemetry/series.h"
#include "test_support.h"

#include <QTimer>

#include <functional>
#include <gtest/gtest.h>

#include <windows.h>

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
};

bool underWine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// What a console does to deliver an event: the system's handler routine on a thread
// of its own, which calls the installed handlers. wine sends no Ctrl+Break with
// GenerateConsoleCtrlEvent, and no console closes in a test; on Windows, where the
// routine ends the process after a close, only Ctrl+Break goes this way.
bool runConsoleRoutine(DWORD event) {
    const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
    if (routine == nullptr) {
        return event == CTRL_BREAK_EVENT && GenerateConsoleCtrlEvent(event, 0) != FALSE;
    }
    const HANDLE thread = CreateThread(
        nullptr, 0, routine, reinterpret_cast<void*>(static_cast<DWORD_PTR>(event)), 0, nullptr);
    if (thread == nullptr) {
        return false;
    }
    CloseHandle(thread);
    return true;
}

struct Request {
    const char* what;
    std::function<bool()> send; // false when the system refused to send it
    int received;
    bool onlyUnderWine = false;
};

// Ctrl+C and Ctrl+Break reach the handler as console control events; log-off and
// shutdown as the messages the windows get (posted to the thread here: the tests
// run offscreen, where Qt makes no native windows, and the same filter sees both).
TEST(TerminationHandler, EachRequestFinishesTheRunningLogOnTheUiThreadThenQuits) {
    auto& app = orv::test::app();
    // A console of the test's own: the console events go to every process of a
    // console, and the one the test may have inherited is shared (or, under wine,
    // none that takes events).
    FreeConsole();
    ASSERT_TRUE(AllocConsole()) << GetLastError();
    const auto post = [](UINT message, WPARAM wParam) {
        return [message, wParam] {
            return PostThreadMessageW(GetCurrentThreadId(), message, wParam, ENDSESSION_LOGOFF) !=
                   FALSE;
        };
    };
    const Request requests[] = {
        {"Ctrl+C", [] { return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != FALSE; },
         CTRL_C_EVENT + 1},
        {"Ctrl+Break", [] { return runConsoleRoutine(CTRL_BREAK_EVENT); }, CTRL_BREAK_EVENT + 1},
        // The routine waits until the log is finished before it lets the process end.
        {"console closed", [] { return runConsoleRoutine(CTRL_CLOSE_EVENT); }, CTRL_CLOSE_EVENT + 1,
         true},
        {"log-off asked", post(WM_QUERYENDSESSION, 0), int{WM_QUERYENDSESSION}},
        {"log-off", post(WM_ENDSESSION, TRUE), int{WM_ENDSESSION}},
    };
    for (const Request& request : requests) {
        SCOPED_TRACE(request.what);
        if (request.onlyUnderWine && !underWine()) {
            continue;
        }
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
            EXPECT_THROW((void)orv::installTerminationHandler([] {}), orv::ArgumentError);
            bool sent = false;
            DWORD sendError = 0;
            QTimer::singleShot(0, [&] {
                sent = request.send();
                sendError = GetLastError();
            });
            bool timedOut = false;
            QTimer guard;
            guard.setSingleShot(true);
            QObject::connect(&guard, &QTimer::timeout, [&] {
                timedOut = true;
                QCoreApplication::quit();
            });
            guard.start(10000);
            app.exec();
            ASSERT_TRUE(sent) << "the system refused to send it: " << sendError;
            ASSERT_FALSE(timedOut) << "it did not end the event loop";
            EXPECT_EQ(handler->receivedSignal(), request.received);
        }
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(control.isLogging());
        EXPECT_EQ(orv::test::readFile(path), "ok L:1.0\r\nok L:2.0\r\n");
    }
    // With the handler gone, a new one may be installed.
    EXPECT_NO_THROW((void)orv::installTerminationHandler([] {}));
}

} // namespace
