// Cost of one redraw of the chart after a status reply, with a short and a long run
// behind it. The redraw takes in only the new values and draws only the window, so
// the two should cost about the same.

#include "graph/auditchart.h"
#include "simrun.h"

#include <QApplication>

#include <algorithm>

#include <benchmark/benchmark.h>

namespace {

constexpr std::size_t kRepliesPerMinute = 3 * 60;

// Args: minutes of run behind the redraw, tenths of a millimetre per reply.
void RedrawAfterReply(benchmark::State& state) {
    const auto replies = static_cast<std::size_t>(state.range(0)) * kRepliesPerMinute;
    const double mmPerReply = static_cast<double>(state.range(1)) / 10.0;
    orv::MeasurementSet set;
    orv::bench::SimulatedRun run(mmPerReply);
    for (std::size_t i = 0; i < replies; ++i) {
        run.reply(set, i);
    }
    orv::AuditChart chart(set); // all eight lines and five axes shown
    chart.resize(orv::AuditChart::kDesignedWidth, orv::AuditChart::kDesignedHeight);
    chart.show();
    chart.redrawNow();
    QCoreApplication::processEvents();
    std::size_t next = replies;
    for (auto _ : state) {
        run.reply(set, next++);
        chart.redrawNow();
    }
    state.counters["points_per_line"] = static_cast<double>(set.length.count());
    const auto window = chart.axisScale(orv::AuditChart::Axis::Length).range;
    const double drawn =
        (std::min(window.hi, static_cast<double>(next) * mmPerReply) - std::max(window.lo, 0.0)) /
        mmPerReply;
    state.counters["points_in_window"] = drawn;
}

// 15 mm a reply fills the 2500 mm window within the first minute, so both runs draw
// the same number of points. 0.8 mm a reply (2.4 mm/s) is a slow line: its window
// fills only after 17 minutes, so it is compared between one hour and a day.
BENCHMARK(RedrawAfterReply)
    ->Args({1, 150})
    ->Args({24 * 60, 150})
    ->Args({1, 8})
    ->Args({60, 8})
    ->Args({24 * 60, 8})
    ->Unit(benchmark::kMicrosecond);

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
