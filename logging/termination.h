#pragma once
// The system asking the program to end takes the orderly way: the request only
// wakes the event loop; the callback then runs on the UI thread, where it may
// finish a running log, and the application quits afterwards.
//
// The requests, one file per platform: SIGTERM, SIGINT and SIGHUP on POSIX systems
// (the signal writes to a pipe the event loop watches); on Windows Ctrl+C,
// Ctrl+Break, the console closing, log-off and shutdown as console control events,
// and log-off and shutdown as WM_QUERYENDSESSION/WM_ENDSESSION to the windows.

#include <QObject>
#include <functional>
#include <memory>

namespace orv {

class TerminationHandler;

// Installs the handler; needs a QCoreApplication. The callback runs once, on the
// thread of the application object; whatever it raises goes to the
// application-wide error sink, and the application quits after it. What was
// installed before comes back when the returned object is destroyed. One at a time.
[[nodiscard]] std::unique_ptr<TerminationHandler>
installTerminationHandler(std::function<void()> onTerminate);

class TerminationHandler : public QObject {
    Q_OBJECT
public:
    ~TerminationHandler() override;
    // What woke the handler, 0 before anything did: the signal number on POSIX
    // systems; on Windows the console control event plus one (CTRL_C_EVENT + 1, ...)
    // or the window message (WM_QUERYENDSESSION, WM_ENDSESSION).
    [[nodiscard]] int receivedSignal() const noexcept { return received_; }

    // Where the platform's side hands a request, on the UI thread.
    void terminate(int received);

private:
    friend std::unique_ptr<TerminationHandler> installTerminationHandler(std::function<void()>);
    explicit TerminationHandler(std::function<void()> onTerminate);
    // The platform's side (termination_posix.cpp, termination_win.cpp).
    void install();
    void uninstall() noexcept;

    std::function<void()> onTerminate_;
    // What the platform's side watches with, owned here.
    std::unique_ptr<QObject> watcher_;
    int received_ = 0;
    bool ran_ = false;
};

} // namespace orv
