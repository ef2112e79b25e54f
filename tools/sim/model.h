#pragma once
// A small physical model of a filament extrusion line: an extruder pushes melt
// through the die, a puller draws it down to width, a gauge measures the width
// and a winder takes the filament up until the spool is full.

#include <cstdint>

namespace orv::sim {

struct ModelParams {
    double nominalWidthMm = 1.75;
    double nominalPullerMmS = 30.0;
    double nominalExtruderRpm = 25.0;
    double cutoffMm = 50000.0; // a spool is full at this length
    double setpointC = 220.0;
    double startTempC = 180.0;
    // The width at the gauge pulses once per turn of the extruder screw by this much
    // either side (mm): a surging screw. 0: it does not.
    double screwPulsationMm = 0.0;
};

// One reading of the line, as the controller reports it.
struct Status {
    std::int64_t elapsedMs = 0;   // since the current spool started
    std::int64_t remainingMs = 0; // until the cut-off length, at the current puller speed
    double lengthMm = 0.0;        // produced on the current spool
    double widthMm = 0.0;         // the gauge's latest reading
    double avgMm = 0.0;           // running figures over the current spool
    double minMm = 0.0;
    double maxMm = 0.0;
    double extruderRpm = 0.0;
    double pullerMmS = 0.0;
    int winderRpm = 0;
    double tempC = 0.0;
    double setpointC = 0.0;
    int spool = 1; // counts from 1; grows at every cut-off
};

// Deterministic for a given seed and sequence of advance() calls.
class Model {
public:
    explicit Model(std::uint64_t seed, ModelParams params = {});

    // Runs the line for `seconds` of model time (in fixed internal steps).
    void advance(double seconds);
    [[nodiscard]] Status status() const;
    [[nodiscard]] const ModelParams& params() const noexcept { return params_; }

    static constexpr double kStepS = 0.05;

private:
    void step();
    void sample();
    void startSpool();
    double gaussian();
    std::uint64_t nextRandom();

    ModelParams params_;
    std::uint64_t rng_;
    double pendingS_ = 0.0;

    double extruderRpm_;
    double pullerMmS_;
    double drift_ = 0.0;      // relative deviation of the melt output, wanders slowly
    double dieWidth_;         // width leaving the die, before the gauge's lag
    double gaugeWidth_;       // smoothed width at the gauge
    double measured_;         // latest gauge reading, with noise
    double screwTurns_ = 0.0; // turns of the screw; its fraction is the pulsation's phase
    double tempC_;
    double lengthMm_ = 0.0;
    double spoolS_ = 0.0;
    int spool_ = 1;

    double sum_ = 0.0;
    std::int64_t samples_ = 0;
    double min_ = 0.0;
    double max_ = 0.0;
};

} // namespace orv::sim
