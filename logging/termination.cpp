#include "logging/termination.h"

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
    if (!ran_) {
        ran_ = true;
        try {
            if (onTerminate_) {
                onTerminate_();
            }
        } catch (...) {
            // The program ends either way; the callback reports its own failures.
        }
    }
    QCoreApplication::quit();
}

} // namespace orv
