// Cost of the serial component's paths over a pseudo-terminal: bytes from the
// controller to the receive handler, the delay of one batch, and one request write.

#include "serial/serialport.h"

#include <QCoreApplication>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace {

// A pseudo-terminal whose slave path the port opens as its device, so bytes written to the master
// reach the port as if from the controller. Failing to open, grant, unlock or name it throws
// before any benchmark uses it.
struct Pty {
    Pty() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128];
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
            ::ptsname_r(master, name, sizeof name) != 0) {
            throw std::runtime_error("no pseudo-terminal");
        }
        path = QString::fromLocal8Bit(name);
    }
    ~Pty() { ::close(master); }
    // Writes until every byte is out: a short write advances past what was taken, EINTR retries,
    // and a zero or failed write throws.
    void send(const char* p, size_t n) const {
        while (n > 0) {
            const ssize_t w = ::write(master, p, n);
            if (w < 0 && errno == EINTR) {
                continue;
            }
            if (w <= 0) {
                throw std::runtime_error("write failed");
            }
            p += w;
            n -= static_cast<size_t>(w);
        }
    }
    int master = -1;
    QString path;
};

void pump() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void BM_ReceiveThroughput(benchmark::State& state) {
    Pty pty;
    orv::SerialPort comm;
    comm.setClosePause(std::chrono::milliseconds(0));
    comm.setDeviceName(pty.path);
    qint64 got = 0;
    qint64 batches = 0;
    // Counts the characters read and the handler calls; the handler's int argument is not used.
    QObject::connect(&comm, &orv::SerialPort::received, &comm, [&](int) {
        got += comm.readText().size();
        ++batches;
    });
    comm.open();
    const QByteArray chunk(static_cast<qsizetype>(state.range(0)), 'x');
    for (auto _ : state) {
        got = 0;
        // A writer thread keeps the main thread free to pump events, so a write larger than the
        // terminal holds at once cannot block the thread that must read it.
        std::thread writer([&] { pty.send(chunk.constData(), static_cast<size_t>(chunk.size())); });
        // Loops until this iteration's whole chunk has come through the handler; got was reset
        // above.
        while (got < chunk.size()) {
            pump();
        }
        writer.join();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    // Mean bytes per handler call: 10 iterations of 65536 bytes taken in 640 calls give 1024.
    state.counters["bytes_per_batch"] =
        static_cast<double>(state.iterations() * state.range(0)) / static_cast<double>(batches);
}
BENCHMARK(BM_ReceiveThroughput)->Arg(64 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OneByteBatchDelay(benchmark::State& state) {
    Pty pty;
    orv::SerialPort comm;
    comm.setClosePause(std::chrono::milliseconds(0));
    comm.setDeviceName(pty.path);
    bool ran = false;
    QObject::connect(&comm, &orv::SerialPort::received, &comm, [&](int) {
        (void)comm.readText();
        ran = true;
    });
    comm.open();
    for (auto _ : state) {
        ran = false;
        // The timing covers one byte from the master until the handler has run.
        pty.send("k", 1);
        while (!ran) {
            pump();
        }
    }
}
BENCHMARK(BM_OneByteBatchDelay)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_WriteRequest(benchmark::State& state) {
    Pty pty;
    orv::SerialPort comm;
    comm.setClosePause(std::chrono::milliseconds(0));
    comm.setDeviceName(pty.path);
    comm.open();
    std::atomic<bool> stop{false};
    // Drains the master so repeated requests cannot fill the terminal; the 10 ms poll lets it see
    // stop, and a read of zero or an error ends it.
    std::thread controller([&] {
        char buffer[4096];
        while (!stop) {
            pollfd p{pty.master, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0 && ::read(pty.master, buffer, sizeof buffer) <= 0) {
                break;
            }
        }
    });
    const QByteArray request("M700\r\n");
    for (auto _ : state) {
        if (!comm.writeText(request)) {
            // A failed write marks the run as failed and ends the loop instead of timing nothing.
            state.SkipWithError("write failed");
            break;
        }
        pump();
    }
    // Stop is set before the join, since the reader only leaves its loop once it sees it.
    stop = true;
    controller.join();
}
BENCHMARK(BM_WriteRequest)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // Created before any port, since pump processes this application's events.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
