#include "logging/termination.h"

#include "base/errors.h"
#include "base/systemerror.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <windows.h>

namespace orv {
namespace {

// How long a console that closes (or a session that ends) waits for the log to be
// finished; Windows itself gives a closing console about five seconds.
constexpr std::chrono::seconds kMostWaitForFinish{20};

// Shared with the console control routine, which runs on a thread of its own.
std::mutex gMutex;
std::condition_variable gFinishedChanged;
TerminationHandler* gHandler = nullptr;
bool gFinished = false;

void finished() {
    {
        const std::lock_guard lock(gMutex);
        gFinished = true;
    }
    gFinishedChanged.notify_all();
}

// Ctrl+C, Ctrl+Break, the console closing, log-off and shutdown. The process ends
// as soon as this returns from the last three: it waits until the UI thread has
// finished the log.
BOOL WINAPI onConsoleEvent(DWORD event) {
    std::unique_lock lock(gMutex);
    TerminationHandler* handler = gHandler;
    if (handler == nullptr) {
        return FALSE;
    }
    const int received = static_cast<int>(event) + 1;
    // Dropped by Qt when the handler is gone before the UI thread gets to it.
    QMetaObject::invokeMethod(
        handler,
        [handler, received] {
            handler->terminate(received);
            finished();
        },
        Qt::QueuedConnection);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        gFinishedChanged.wait_for(lock, kMostWaitForFinish,
                                  [handler] { return gFinished || gHandler != handler; });
    }
    return TRUE;
}

// Log-off and shutdown as the windows learn of them. WM_QUERYENDSESSION asks whether
// the session may end: the log is finished first and the answer is yes.
// WM_ENDSESSION says it ends (or not, after all); the program ends either way.
class SessionEndFilter final : public QObject, public QAbstractNativeEventFilter {
public:
    explicit SessionEndFilter(TerminationHandler& handler) : handler_(handler) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~SessionEndFilter() override {
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->removeNativeEventFilter(this);
        }
    }
    SessionEndFilter(const SessionEndFilter&) = delete;
    SessionEndFilter& operator=(const SessionEndFilter&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override {
        if (type != "windows_generic_MSG" || message == nullptr) {
            return false;
        }
        const auto* msg = static_cast<const MSG*>(message);
        if (msg->message != WM_QUERYENDSESSION && msg->message != WM_ENDSESSION) {
            return false;
        }
        handler_.terminate(static_cast<int>(msg->message));
        if (result != nullptr) {
            *result = msg->message == WM_QUERYENDSESSION ? TRUE : 0;
        }
        return true;
    }

private:
    TerminationHandler& handler_;
};

} // namespace

void TerminationHandler::install() {
    {
        const std::lock_guard lock(gMutex);
        if (gHandler != nullptr) {
            throw ArgumentError(QStringLiteral("A termination handler is already installed"));
        }
        gHandler = this;
        gFinished = false;
    }
    if (!SetConsoleCtrlHandler(onConsoleEvent, TRUE)) {
        const int error = static_cast<int>(GetLastError());
        const std::lock_guard lock(gMutex);
        gHandler = nullptr;
        throw InOutError(QStringLiteral("Cannot watch the console: ") + systemErrorText(error));
    }
    watcher_ = std::make_unique<SessionEndFilter>(*this);
}

void TerminationHandler::uninstall() noexcept {
    if (!watcher_) {
        return; // install() refused: what is installed belongs to another handler
    }
    watcher_.reset();
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    {
        const std::lock_guard lock(gMutex);
        gHandler = nullptr;
    }
    gFinishedChanged.notify_all();
}

} // namespace orv
