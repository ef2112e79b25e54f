#pragma once
// SIGTERM, SIGINT and SIGHUP end the program the orderly way: the signal only
// wakes the event loop (through a pipe); the callback then runs on the UI thread,
// where it may finish a running log, and the application quits afterwards.

#include "base/uniquefd.h"

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace orv {

class TerminationHandler;

// Installs the handler for the three signals; needs a QCoreApplication. The
// callback runs once, on the thread of the application object; whatever it
// raises goes to the application-wide error sink, and the application quits
// after it. The previous dispositions come back when the returned object is
// destroyed. One at a time.
[[nodiscard]] std::unique_ptr<TerminationHandler>
installTerminationHandler(std::function<void()> onTerminate);

class TerminationHandler : public QObject {
    Q_OBJECT
public:
    ~TerminationHandler() override;
    // The signal that woke the handler, or 0 before any.
    [[nodiscard]] int receivedSignal() const noexcept { return received_; }

private:
    friend std::unique_ptr<TerminationHandler> installTerminationHandler(std::function<void()>);
    explicit TerminationHandler(std::function<void()> onTerminate);
    void onReadable();

    std::function<void()> onTerminate_;
    // The pipe the signal handler wakes the event loop through.
    UniqueFd readEnd_;
    UniqueFd writeEnd_;
    std::unique_ptr<QSocketNotifier> notifier_;
    int received_ = 0;
    bool ran_ = false;
};

} // namespace orv
