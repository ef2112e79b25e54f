// Cost of one audit-file batch through the main window: the reply that brings
// the log view past 2500 lines, decoded and then written out by SaveLog. The
// audit file goes into $ORVANTA_BENCH_DIR (default: the current folder), so the
// figure includes the flush to that file system's disk.

#include "app/mainwindow.h"
#include "telemetry/loglines.h"
#include "telemetry/telemetry.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

constexpr int kBatchLines = 2501;

QString reply(int i) {
    return QStringLiteral("ok D:600000/900000 L:%1.5 Fil:1.752 Avg:1.750 Mn:1.701 Mx:1.799 "
                          "E:12.3 P:45.6 W:7.8 T0:215.0/220.0\r\n")
        .arg(i * 3);
}

QString benchFolder() {
    const char* dir = std::getenv("ORVANTA_BENCH_DIR");
    return QDir(dir != nullptr ? QString::fromLocal8Bit(dir) : QDir::currentPath()).absolutePath() +
           u'/';
}

// A window with a log running into the bench folder; each log is removed at its stop.
class Running {
public:
    Running() : window({}) {
        window.initialize();
        window.setAuditFolder(benchFolder());
        start();
    }
    ~Running() { stop(); }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    void start() {
        window.onLogButtonClicked();
        path_ = window.auditFilePath();
    }
    void stop() {
        window.onLogButtonClicked();
        QFile::remove(path_);
    }
    // A new file once this one has grown past 64 MiB.
    void keepSmall() {
        if (QFileInfo(path_).size() > (64 << 20)) {
            stop();
            start();
        }
    }

    orv::MainWindow window;

private:
    QString path_;
};

// The 2501st reply: appended, decoded, and the batch of 2501 lines written and flushed.
void BM_ReplyThatWritesABatch(benchmark::State& state) {
    Running log;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        log.keepSmall();
        for (int i = 1; i < kBatchLines; ++i) {
            log.window.telemetry().receiveReply(reply(++n));
        }
        const QString last = reply(++n);
        state.ResumeTiming();
        log.window.telemetry().receiveReply(last);
        if (log.window.logLines().lineCount() != 0) {
            state.SkipWithError("the batch was not written");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatchLines);
}
BENCHMARK(BM_ReplyThatWritesABatch)->Unit(benchmark::kMillisecond)->UseRealTime();

// Writing the batch alone through the window, with 2501 lines in the log view.
void BM_WindowSaveLog2501Lines(benchmark::State& state) {
    Running log;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        log.keepSmall();
        for (int i = 0; i < kBatchLines; ++i) {
            log.window.logLines().appendText(reply(++n));
        }
        state.ResumeTiming();
        log.window.telemetry().afterReply(true); // the flush rule: more than 2500 lines
    }
    state.SetItemsProcessed(state.iterations() * kBatchLines);
}
BENCHMARK(BM_WindowSaveLog2501Lines)->Unit(benchmark::kMillisecond)->UseRealTime();

// One ordinary reply while the log view is held: what every 333 ms costs.
void BM_ReplyWhileHeld(benchmark::State& state) {
    Running log;
    int n = 0;
    for (auto _ : state) {
        log.window.telemetry().receiveReply(reply(++n));
    }
}
BENCHMARK(BM_ReplyWhileHeld)->Unit(benchmark::kMicrosecond);

} // namespace
