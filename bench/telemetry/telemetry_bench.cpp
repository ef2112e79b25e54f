// The telemetry core on the normal status reply: replies per second through
// the whole path (log view, splitting, decoding), and the cost of one append
// to the log view when it is empty and when it holds 2500 lines.

#include "telemetry/cp1252.h"
#include "telemetry/fields.h"
#include "telemetry/loglines.h"
#include "telemetry/numbers.h"
#include "telemetry/readings.h"
#include "telemetry/series.h"
#include "telemetry/telemetry.h"

#include <benchmark/benchmark.h>

namespace {

const QString kReply = QStringLiteral("ok D:600000/900000 L:1234.5 Fil:1.75 Avg:1.74 Mn:1.70 "
                                      "Mx:1.80 E:25.0 P:30.5 W:12 T0:215/220\r\n");

struct Core {
    orv::MeasurementSet set;
    orv::MemoryReadings readings;
    orv::LogLines log;
    orv::Telemetry core{set, readings, log};
    Core() {
        core.afterReply = [this](bool) { log.clear(); };
    }
};

// From the received bytes to the readings and series; the series grow without
// bound as they do in a run.
void BM_StatusReplyFromBytes(benchmark::State& state) {
    Core c;
    const QByteArray bytes = orv::toCp1252(kReply);
    for (auto _ : state) {
        c.core.receive(bytes);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StatusReplyFromBytes);

// receiveReply alone: append to the log view, split, decode.
void BM_StatusReplyReceiveReply(benchmark::State& state) {
    Core c;
    for (auto _ : state) {
        c.core.receiveReply(kReply);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StatusReplyReceiveReply);

void BM_SplitFields(benchmark::State& state) {
    int n = 0;
    for (auto _ : state) {
        orv::forEachField(kReply, [&n](QStringView f) { n += static_cast<int>(f.size()); });
    }
    benchmark::DoNotOptimize(n);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SplitFields);

void BM_TextToReal(benchmark::State& state) {
    double sum = 0;
    for (auto _ : state) {
        sum += orv::textToReal(u"1234.5");
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextToReal);

// One reply appended to a log view that holds range(0) lines. The view is
// brought back to that size outside the timing every 500 appends.
void BM_LogAppend(benchmark::State& state) {
    const auto held = static_cast<int>(state.range(0));
    orv::LogLines log;
    auto refill = [&] {
        log.clear();
        for (int i = 0; i < held; ++i) {
            log.appendText(kReply);
        }
    };
    refill();
    int sinceRefill = 0;
    for (auto _ : state) {
        log.appendText(kReply);
        if (++sinceRefill == 500) {
            state.PauseTiming();
            refill();
            sinceRefill = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogAppend)->Arg(0)->Arg(2500);

} // namespace

BENCHMARK_MAIN();
