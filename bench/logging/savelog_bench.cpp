// Cost of writing one batch of status replies to the audit file.
// The file goes into $ORVANTA_BENCH_DIR (default: the current folder), so the
// figure is that of the file system underneath, flush to the disk included.

#include "logging/auditfile.h"
#include "telemetry/cp1252.h"
#include "telemetry/loglines.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kBatchLines = 2501;

QString reply(int i) {
    return QStringLiteral("ok D:00:%1:%2 L:%3.5 Fil:1.752 Avg:1.750 Mn:1.701 Mx:1.799 E:12.3 "
                          "P:45.6 W:7.8 T0:215.0")
        .arg(i / 60 % 60, 2, 10, QChar(u'0'))
        .arg(i % 60, 2, 10, QChar(u'0'))
        .arg(i * 3);
}

void fill(orv::LogLines& view, int first) {
    for (int i = 0; i < kBatchLines; ++i) {
        view.appendText(reply(first + i) + QStringLiteral("\r\n"));
    }
}

QString benchFolder() {
    const char* dir = std::getenv("ORVANTA_BENCH_DIR");
    return QDir(dir != nullptr ? QString::fromLocal8Bit(dir) : QDir::currentPath()).absolutePath();
}

// Encode, one write, fdatasync, empty the view: what a log pays every 2501 replies.
void BM_SaveLog2501Lines(benchmark::State& state) {
    const QString folder = benchFolder();
    std::unique_ptr<orv::AuditFile> file;
    orv::LogLines view;
    int batch = 0;
    int64_t written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!file || file->size() > (64 << 20)) {
            if (file) {
                file->close();
                QFile::remove(file->path());
            }
            file = std::make_unique<orv::AuditFile>(folder, orv::localClock());
        }
        fill(view, batch++ * kBatchLines);
        const qint64 before = file->size();
        state.ResumeTiming();
        file->saveLog(view);
        written += file->size() - before;
    }
    state.SetBytesProcessed(written);
    file->close();
    QFile::remove(file->path());
}
BENCHMARK(BM_SaveLog2501Lines)->Unit(benchmark::kMillisecond);

// The encoding alone, for comparison with the whole batch.
void BM_Encode2501Lines(benchmark::State& state) {
    orv::LogLines view;
    fill(view, 0);
    for (auto _ : state) {
        QByteArray out;
        for (qsizetype i = 0; i < view.lineCount(); ++i) {
            orv::appendCp1252(view.line(i), out);
            out.append("\r\n", 2);
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Encode2501Lines)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
