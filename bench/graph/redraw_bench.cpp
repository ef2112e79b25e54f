// Cost of one redraw of the chart at its designed size with all eight lines shown, after
// a status reply, with a minute and with a day of run behind it. The redraw takes in
// only the new values and draws only what the window shows, so the two should cost
// about the same. RedrawAfterWindowMove is the redraw after the reply that moves the
// length window on (every 500 mm), which lays out and draws everything afresh.
//
// Timings on a shared machine are noisy: redraw_callgrind.sh counts the instructions
// of the measured step instead.

#include "graph/auditchart.h"
#include "simrun.h"

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include <benchmark/benchmark.h>

namespace {

using orv::AuditChart;
using orv::bench::SimulatedRun;

constexpr std::size_t kRepliesPerMinute = 3 * 60;

// The measured steps, out of line so that callgrind can count them alone.
[[gnu::noinline]] void replyAndRedraw(AuditChart& chart, orv::MeasurementSet& set,
                                      SimulatedRun& run, std::size_t reply) {
    run.reply(set, reply);
    chart.redrawNow();
}


// A chart at its designed size, shown, over `minutes` of run at `mmPerReply`.
struct Run {
    Run(std::int64_t minutes, double mmPerReply_)
        : mmPerReply(mmPerReply_), sim(mmPerReply_),
          next(static_cast<std::size_t>(minutes) * kRepliesPerMinute) {
        for (std::size_t i = 0; i < next; ++i) {
            sim.reply(set, i);
        }
        chart = std::make_unique<AuditChart>(set); // all eight lines and five axes shown
        chart->resize(AuditChart::kDesignedWidth, AuditChart::kDesignedHeight);
        chart->show();
        chart->redrawNow();
        QCoreApplication::processEvents();
    }

    void count(benchmark::State& state) const {
        state.counters["points_per_line"] = static_cast<double>(set.length.count());
        const auto window = chart->axisScale(AuditChart::Axis::Length).range;
        const double last = static_cast<double>(next - 1) * mmPerReply;
        state.counters["points_in_window"] =
            std::floor((last - std::max(window.lo, 0.0)) / mmPerReply) + 1;
    }

    double mmPerReply;
    SimulatedRun sim;
    std::size_t next;
    orv::MeasurementSet set;
    std::unique_ptr<AuditChart> chart;
};

// Args: minutes of run behind the redraw, tenths of a millimetre per reply.
void RedrawAfterReply(benchmark::State& state) {
    Run run(state.range(0), static_cast<double>(state.range(1)) / 10.0);
    for (auto _ : state) {
        replyAndRedraw(*run.chart, run.set, run.sim, run.next++);
    }
    run.count(state);
}

void RedrawAfterWindowMove(benchmark::State& state) {
    Run run(state.range(0), static_cast<double>(state.range(1)) / 10.0);
    for (auto _ : state) {
        // The replies up to the window's end, unmeasured; the next one moves it on.
        state.PauseTiming();
        const double stop = run.chart->axisScale(AuditChart::Axis::Length).range.hi;
        while (static_cast<double>(run.next) * run.mmPerReply <= stop) {
            run.sim.reply(run.set, run.next++);
        }
        state.ResumeTiming();
        replyAndRedraw(*run.chart, run.set, run.sim, run.next++);
    }
    run.count(state);
}

// 15 mm a reply fills the 2500 mm window within the first minute, so both runs draw
// the same number of points. 0.8 mm a reply (2.4 mm/s) is a slow line: its window
// fills only after 17 minutes, and after that holds about 3100 points.
void runs(benchmark::internal::Benchmark* b) {
    b->Args({1, 150})->Args({24 * 60, 150})->Args({1, 8})->Args({60, 8})->Args({24 * 60, 8});
    b->Unit(benchmark::kMicrosecond);
}
BENCHMARK(RedrawAfterReply)->Apply(runs);
BENCHMARK(RedrawAfterWindowMove)->Apply(runs);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
