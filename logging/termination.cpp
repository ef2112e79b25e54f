#include "logging/termination.h"

#include "base/errors.h"
#include "base/systemerror.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace orv {
namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

// Shared with the signal handler, which may only write to the pipe.
int gPipe[2] = {-1, -1};
std::array<struct sigaction, kSignals.size()> gPrevious{};

void onSignal(int signal) {
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a wake-up; losing this byte loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(gPipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

std::unique_ptr<TerminationHandler> installTerminationHandler(std::function<void()> onTerminate) {
    return std::unique_ptr<TerminationHandler>(new TerminationHandler(std::move(onTerminate)));
}

TerminationHandler::TerminationHandler(std::function<void()> onTerminate)
    : onTerminate_(std::move(onTerminate)) {
    if (gPipe[0] >= 0) {
        throw ArgumentError(QStringLiteral("A termination handler is already installed"));
    }
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        const int error = errno;
        gPipe[0] = gPipe[1] = -1;
        throw InOutError(QStringLiteral("Cannot create the termination pipe: ") +
                         systemErrorText(error));
    }
    notifier_ = std::make_unique<QSocketNotifier>(gPipe[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { onReadable(); });

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        ::sigaction(kSignals[i], &action, &gPrevious[i]);
    }
}

TerminationHandler::~TerminationHandler() {
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        ::sigaction(kSignals[i], &gPrevious[i], nullptr);
    }
    notifier_.reset();
    ::close(gPipe[0]);
    ::close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
}

void TerminationHandler::onReadable() {
    unsigned char byte = 0;
    while (::read(gPipe[0], &byte, 1) == 1) {
        received_ = byte;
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
