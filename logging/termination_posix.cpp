#include "logging/termination.h"

#include "base/errors.h"
#include "base/systemerror.h"
#include "base/uniquefd.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace orv {
namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

// The pipe the signal handler wakes the event loop through; its write end is the
// one thing the handler touches, -1 while no handler is installed.
UniqueFd gReadEnd;
UniqueFd gWriteEnd;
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

void TerminationHandler::install() {
    if (gWakeFd >= 0) {
        throw ArgumentError(QStringLiteral("A termination handler is already installed"));
    }
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw InOutError(QStringLiteral("Cannot create the termination pipe: ") +
                         systemErrorText(errno));
    }
    gReadEnd.reset(ends[0]);
    gWriteEnd.reset(ends[1]);
    auto notifier = std::make_unique<QSocketNotifier>(gReadEnd.get(), QSocketNotifier::Read);
    connect(notifier.get(), &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        int received = 0;
        while (::read(gReadEnd.get(), &byte, 1) == 1) {
            received = byte;
        }
        terminate(received);
    });
    watcher_ = std::move(notifier);

    gWakeFd = gWriteEnd.get();
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        ::sigaction(kSignals[i], &action, &gPrevious[i]);
    }
}

void TerminationHandler::uninstall() noexcept {
    if (!watcher_) {
        return; // install() refused: what is installed belongs to another handler
    }
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        ::sigaction(kSignals[i], &gPrevious[i], nullptr);
    }
    gWakeFd = -1;
    watcher_.reset(); // before the pipe it watches closes
    gReadEnd.reset();
    gWriteEnd.reset();
}

} // namespace orv
