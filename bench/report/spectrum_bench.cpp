// A day's spool (260000 rows, 10 mm apart, a 0.01 mm screw wave under 0.004 mm gauge
// noise): its spectrum and components alone, and all of its figures.

#include "report/figures.h"
#include "report/spectrum.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <numbers>
#include <random>

namespace {

// Seeding the generator with 3 gives every run the same rows; row i stands at i × 10 mm, so the
// spool runs from 10 mm to 2,600,000 mm with the wave repeating every 72 mm.
orv::report::Spool daySpool() {
    std::mt19937_64 rng(3);
    std::normal_distribution<double> noise(0.0, 0.004);
    orv::report::Spool spool;
    spool.number = 1;
    spool.speeds = {25.0, 30.0, 6.0};
    for (int i = 1; i <= 260000; ++i) {
        const double length = i * 10.0;
        const double width =
            1.75 + 0.01 * std::sin(2.0 * std::numbers::pi * length / 72.0) + noise(rng);
        // Widths are rounded to thousandths: 1.7534 becomes round(1753.4) = 1753, then 1.753; the
        // two last fields stay empty.
        spool.rows.push_back({length, std::round(width * 1000.0) / 1000.0, {}, {}});
    }
    return spool;
}

void BM_DaySpoolSpectrum(benchmark::State& state) {
    // Built once before the loop, so only the spectrum is timed.
    const orv::report::Spool spool = daySpool();
    for (auto _ : state) {
        const orv::report::Spectrum s = orv::report::spectrumOf(spool.rows, spool.speeds);
        benchmark::DoNotOptimize(s.waves.data());
    }
}
BENCHMARK(BM_DaySpoolSpectrum)->Unit(benchmark::kMillisecond);

void BM_DaySpoolFigures(benchmark::State& state) {
    const orv::report::Spool spool = daySpool();
    for (auto _ : state) {
        const orv::report::SpoolFigures f = orv::report::figuresOf(spool, {});
        // Passing the result's data pointer to DoNotOptimize keeps the figures from being dropped
        // as unused.
        benchmark::DoNotOptimize(f.spectrum.waves.data());
    }
}
BENCHMARK(BM_DaySpoolFigures)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
