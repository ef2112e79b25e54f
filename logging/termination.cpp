#include "logging/termination.h"

#include "base/errors.h"
#include "base/guard.h"
#include "base/systemerror.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace orv {
namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

// The pipe's write end, the one thing the signal handler touches; -1 while no
// handler is installed.
volatile std::sig_atomic_t gWakeFd = -1;
std::array<struct sigaction, kSignals.size()> gPrevious{};

void onSignal(int signal) {
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a wake-up; losing this byte loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(gWakeFd, &byte, 1);
    errno = savedErrno;
}

} // namespace

std::unique_ptr<TerminationHandler> installTerminationHandler(std::function<void()> onTerminate) {
    return std::unique_ptr<TerminationHandler>(new TerminationHandler(std::move(onTerminate)));
}

TerminationHandler::TerminationHandler(std::function<void()> onTerminate)
    : onTerminate_(std::move(onTerminate)) {
    if (gWakeFd >= 0) {
        throw ArgumentError(QStringLiteral("A termination handler is already installed"));
    }
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw InOutError(QStringLiteral("Cannot create the termination pipe: ") +
                         systemErrorText(errno));
    }
    readEnd_.reset(ends[0]);
    writeEnd_.reset(ends[1]);
    notifier_ = std::make_unique<QSocketNotifier>(readEnd_.get(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, guarded([this] { onReadable(); }));

    gWakeFd = writeEnd_.get();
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
    gWakeFd = -1;
    notifier_.reset(); // before the pipe it watches closes
}

// The callback runs through the guard of its own, so that the application quits
// whatever it raises.
void TerminationHandler::onReadable() {
    unsigned char byte = 0;
    while (::read(readEnd_.get(), &byte, 1) == 1) {
        received_ = byte;
    }
    if (!ran_) {
        ran_ = true;
        if (onTerminate_) {
            guarded(onTerminate_)();
        }
    }
    QCoreApplication::quit();
}

} // namespace orv
