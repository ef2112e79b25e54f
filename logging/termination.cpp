#include "logging/termination.h"

#include "base/guard.h"

#include <QCoreApplication>

namespace orv {

std::unique_ptr<TerminationHandler> installTerminationHandler(std::function<void()> onTerminate) {
    std::unique_ptr<TerminationHandler> handler(new TerminationHandler(std::move(onTerminate)));
    handler->install();
    return handler;
}

TerminationHandler::TerminationHandler(std::function<void()> onTerminate)
    : onTerminate_(std::move(onTerminate)) {}

TerminationHandler::~TerminationHandler() {
    uninstall();
}

void TerminationHandler::terminate(int received) {
    if (received != 0) {
        received_ = received;
    }
    // The callback runs through the guard of its own, so that the application quits
    // whatever it raises.
    if (!ran_) {
        ran_ = true;
        if (onTerminate_) {
            guarded(onTerminate_)();
        }
    }
    QCoreApplication::quit();
}

} // namespace orv
