// day_bench: what a day of traffic costs the window's memory.
//
//     day_bench [--hours H] [--raw-mib M] [--folder DIR]
//
// 1. A log at the poll rate for H simulated hours (default 24), on the real window
//    (Graph page, offscreen unless QT_QPA_PLATFORM says otherwise) connected to a
//    pseudo-terminal: per poll the window's own poll sends its request (the
//    communications log gets "Writing 6 characters" and the port's TxEmpty line)
//    and the controller's status reply comes back through the line (the log view
//    fills and is written out past 2500 lines, the series grow, the chart follows).
//    The replies come from the simulated controller's model, 333 ms apart, on one
//    spool the whole day (no length drop empties the series: the worst case). To
//    run a day in minutes, 30 polls go out before the window's event loop runs; the
//    port's TxEmpty event, which one batch then brings once, is handled once per
//    request as at the poll rate. A row per simulated hour shows the heap in use
//    (mallinfo2: small blocks and mapped ones) and the resident size; the growth
//    per hour is taken from the end of the first hour to the end.
// 2. Then, with the log stopped, M MiB (default 16) of replies arrive in 4 KiB
//    reads and fill the raw receive view: heap growth per MiB received.

#include "bench/app/window_run.h"
#include "logging/devicepoll.h"
#include "serial/serialport.h"
#include "tools/sim/model.h"
#include "tools/sim/protocol.h"

#include <QApplication>
#include <QDir>
#include <cerrno>

namespace {

using orv::bench::heapMiB;
using orv::bench::residentMiB;
using orv::bench::steadySeconds;

constexpr int kPollsPerHour = 3 * 3600;
constexpr int kPollsPerPump = 30;

// Bytes on their way to the window through the controlling side, written as the line takes them.
class Outbox {
public:
    explicit Outbox(const orv::bench::Pty& pty) : pty_(pty) {
        ::fcntl(pty.fd(), F_SETFL, ::fcntl(pty.fd(), F_GETFL) | O_NONBLOCK);
    }
    void add(const std::string& bytes) { pending_ += bytes; }
    void flush() {
        while (!pending_.empty()) {
            const ssize_t n = ::write(pty_.fd(), pending_.data(), pending_.size());
            if (n <= 0) {
                break; // full: the window reads first
            }
            pending_.erase(0, static_cast<std::size_t>(n));
        }
        pty_.drain();
    }
    [[nodiscard]] bool empty() const noexcept { return pending_.empty(); }

private:
    const orv::bench::Pty& pty_;
    std::string pending_;
};

} // namespace

int main(int argc, char** argv) {
    double hours = 24.0;
    double rawMiB = 16.0;
    QString folder;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--hours") {
            hours = std::atof(argv[i + 1]);
        } else if (arg == "--raw-mib") {
            rawMiB = std::atof(argv[i + 1]);
        } else if (arg == "--folder") {
            folder = QString::fromLocal8Bit(argv[i + 1]);
        } else {
            std::fprintf(stderr, "usage: day_bench [--hours H] [--raw-mib M] [--folder DIR]\n");
            return 2;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    if (folder.isEmpty()) {
        folder = QDir::temp().absoluteFilePath(QStringLiteral("day_bench_%1").arg(::getpid()));
    }
    QDir().mkpath(folder);

    orv::bench::Pty pty;
    Outbox outbox(pty);
    orv::bench::ConnectedWindow connected(pty.path(), folder);
    orv::MainWindow& window = connected.window();
    orv::SerialPort& port = *window.serialPort();
    long long txEmpty = 0;
    QObject::connect(&port, &orv::SerialPort::outputEmpty, &port, [&txEmpty] { ++txEmpty; });

    connected.clickLogButton();
    auto* poll = window.findChild<orv::DevicePoll*>();
    if (poll == nullptr || !window.isLogging()) {
        std::fprintf(stderr, "day_bench: the log did not start\n");
        return 1;
    }
    poll->stop(); // the benchmark runs the poll's ticks itself
    orv::MainWindow::waitDispatching(500);

    // A spool of 10 km: no length drop during the run, and the remaining time
    // still fits the duration reading.
    orv::sim::Model model(7, orv::sim::ModelParams{.cutoffMm = 1e7});
    const auto polls = static_cast<long long>(hours * kPollsPerHour);
    long long sent = 0;
    long long requests = 0;
    // Runs the event loop until the window has handled every reply sent.
    const auto pump = [&] {
        const double until = steadySeconds() + 30.0;
        while ((connected.handled() < sent || !outbox.empty()) && steadySeconds() < until) {
            outbox.flush();
            orv::MainWindow::waitDispatching(1);
        }
        outbox.flush();
        while (txEmpty < requests) {
            emit port.outputEmpty();
        }
    };

    std::printf("%6s %10s %10s %8s\n", "hour", "heap MiB", "RSS MiB", "wall s");
    const double heapStart = heapMiB();
    const double rssStart = residentMiB();
    const double wallStart = steadySeconds();
    std::printf("%6d %10.1f %10.1f %8.0f\n", 0, heapStart, rssStart, 0.0);
    double heapFirstHour = heapStart;
    double rssFirstHour = rssStart;
    for (long long i = 1; i <= polls; ++i) {
        poll->tick();
        ++requests;
        model.advance(0.333);
        outbox.add(orv::sim::formatStatus(model.status()) + '\n');
        ++sent;
        if (i % kPollsPerPump == 0 || i == polls) {
            pump();
        }
        if (i % kPollsPerHour == 0) {
            const double heap = heapMiB();
            const double rss = residentMiB();
            std::printf("%6lld %10.1f %10.1f %8.0f\n", i / kPollsPerHour, heap, rss,
                        steadySeconds() - wallStart);
            std::fflush(stdout);
            if (i == kPollsPerHour) {
                heapFirstHour = heap;
                rssFirstHour = rss;
            }
        }
    }
    const double heapEnd = heapMiB();
    const double rssEnd = residentMiB();
    const double laterHours = hours - 1.0;
    std::printf("log of %.0f h: %lld replies handled of %lld sent; heap %+.2f MB an hour, RSS "
                "%+.2f MB an hour (from hour 1 on)\n",
                hours, connected.handled(), sent,
                laterHours > 0 ? (heapEnd - heapFirstHour) * 1.048576 / laterHours : 0.0,
                laterHours > 0 ? (rssEnd - rssFirstHour) * 1.048576 / laterHours : 0.0);

    // The raw receive view, with no log running.
    connected.clickLogButton();
    orv::MainWindow::waitDispatching(200);
    long long batches = 0;
    double lastReceived = steadySeconds();
    QObject::connect(&port, &orv::SerialPort::received, &port, [&](int) {
        ++batches;
        lastReceived = steadySeconds();
    });
    const double heapBefore = heapMiB();
    const double rssBefore = residentMiB();
    const auto rawBytes = static_cast<long long>(rawMiB * 1024 * 1024);
    long long fed = 0;
    std::string chunk;
    while (fed < rawBytes) {
        chunk.clear();
        while (chunk.size() < 4096 - 128) {
            model.advance(0.333);
            chunk += orv::sim::formatStatus(model.status()) + "\r\n";
        }
        outbox.add(chunk);
        fed += static_cast<long long>(chunk.size());
        while (!outbox.empty()) {
            outbox.flush();
            orv::MainWindow::waitDispatching(1);
        }
    }
    while (steadySeconds() - lastReceived < 0.5) {
        orv::MainWindow::waitDispatching(10);
    }
    const double fedMiB = static_cast<double>(fed) / (1024.0 * 1024.0);
    std::printf("raw receive view: %.1f MiB received in %lld batches; heap %+.2f MiB per MiB, "
                "RSS %+.2f MiB per MiB\n",
                fedMiB, batches, (heapMiB() - heapBefore) / fedMiB,
                (residentMiB() - rssBefore) / fedMiB);
    QDir(folder).removeRecursively();
    return 0;
}
