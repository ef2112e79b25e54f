// What a day of traffic costs the communications log and the raw receive view:
// heap in use and resident memory after a day's worth of appends (also per hour,
// and per megabyte received for the raw receive view), and the time of one append
// at the start and at the end of the day.
//
// A day of logging at three polls a second adds two lines per poll to the
// communications log ("Writing 6 characters", "TxEmpty signal detected...");
// a day of replies at the same rate, received while no log runs, goes to the
// raw receive view, one batch per reply.

#include "bench/app/measure.h"
#include "textview/lineview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

constexpr int kPollsPerDay = 3 * 60 * 60 * 24;

// Heap in use, the chunks the allocator maps on its own included.
// A status reply as the controller sends it, CR LF included (about 105 bytes).
QString reply(int i) {
    return QStringLiteral("ok D:%1 /%2 L:%3.4 Fil:1.75 Avg:1.75 Mn:1.72 Mx:1.78 E:35.20 "
                          "P:12.50 W:30 T0:210.0 /210.0\r\n")
        .arg(i * 333)
        .arg(86400000 - i * 333)
        .arg(i * 7);
}

template <class Append> void day(benchmark::State& state, int appends, Append append) {
    for (auto _ : state) {
        orv::LineView memo;
        // Both views wrap at their width, as the window builds them.
        memo.setLineWrap(true);
        memo.resize(1000, 300);
        memo.show();
        QApplication::processEvents();
        const double heapBefore = orv::bench::heapMiB();
        const double rssBefore = orv::bench::residentMiB();
        QElapsedTimer clock;
        constexpr int kSample = 1000;
        clock.start();
        for (int i = 0; i < kSample; ++i) {
            append(memo, i);
        }
        const double firstUs = static_cast<double>(clock.nsecsElapsed()) / 1000.0 / kSample;
        for (int i = kSample; i < appends - kSample; ++i) {
            append(memo, i);
        }
        QApplication::processEvents();
        clock.restart();
        for (int i = appends - kSample; i < appends; ++i) {
            append(memo, i);
        }
        const double lastUs = static_cast<double>(clock.nsecsElapsed()) / 1000.0 / kSample;
        QApplication::processEvents();
        // Each append caught up at once and followed by the event loop, which
        // paints the view (the program catches up at most every 25 ms).
        constexpr int kPaintSample = 200;
        clock.restart();
        for (int i = appends; i < appends + kPaintSample; ++i) {
            append(memo, i);
            memo.catchUp();
            QApplication::processEvents();
        }
        const double paintedUs = static_cast<double>(clock.nsecsElapsed()) / 1000.0 / kPaintSample;
        const double heapMiB = orv::bench::heapMiB() - heapBefore;
        state.counters["heap_MiB"] = heapMiB;
        state.counters["heap_MiB_per_hour"] = heapMiB / 24;
        state.counters["rss_MiB"] = orv::bench::residentMiB() - rssBefore;
        const orv::LineStore& lines = memo.lines();
        qsizetype characters = lines.lineCount() - 1;
        for (qsizetype i = 0; i < lines.lineCount(); ++i) {
            characters += lines.lineLength(i);
        }
        state.counters["chars_M"] = static_cast<double>(characters) / 1e6;
        state.counters["heap_MiB_per_MB_shown"] = heapMiB / (static_cast<double>(characters) / 1e6);
        state.counters["first_append_us"] = firstUs;
        state.counters["last_append_us"] = lastUs;
        state.counters["append_and_paint_us"] = paintedUs;
    }
}

void BM_CommLogDayOfPolls(benchmark::State& state) {
    day(state, kPollsPerDay, [](orv::LineView& memo, int) {
        memo.appendLine(QStringLiteral("Writing 6 characters"));
        memo.appendLine(QStringLiteral("TxEmpty signal detected..."));
    });
}
BENCHMARK(BM_CommLogDayOfPolls)->Iterations(1)->Unit(benchmark::kSecond);

void BM_RawViewDayOfReplies(benchmark::State& state) {
    day(state, kPollsPerDay, [](orv::LineView& memo, int i) { memo.appendText(reply(i)); });
}
BENCHMARK(BM_RawViewDayOfReplies)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
