#include "tools/sim/model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orv::sim {

namespace {
constexpr double kDriftTimeS = 90.0;  // how slowly the melt output wanders
constexpr double kDriftSpread = 0.03; // its typical relative size
constexpr double kGaugeLagS = 1.5;    // die to gauge
constexpr double kGaugeNoiseMm = 0.004;
constexpr double kPullerGain = 0.2;    // 1/s, per relative width error
constexpr double kExtruderGain = 0.01; // 1/s, per relative puller error
constexpr double kHeatTimeS = 60.0;
constexpr double kCoreDiameterMm = 80.0;
} // namespace

Model::Model(std::uint64_t seed, ModelParams params)
    : params_(params), rng_(seed), extruderRpm_(params.nominalExtruderRpm),
      pullerMmS_(params.nominalPullerMmS), dieWidth_(params.nominalWidthMm),
      gaugeWidth_(params.nominalWidthMm), measured_(params.nominalWidthMm),
      tempC_(params.startTempC) {
    startSpool();
}

std::uint64_t Model::nextRandom() {
    // splitmix64: small, fast and the same on every platform
    std::uint64_t z = (rng_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

double Model::gaussian() {
    // Box-Muller; both uniforms in (0, 1]
    const double u1 = (static_cast<double>(nextRandom() >> 11) + 1.0) * 0x1.0p-53;
    const double u2 = (static_cast<double>(nextRandom() >> 11) + 1.0) * 0x1.0p-53;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

void Model::startSpool() {
    lengthMm_ = 0.0;
    spoolS_ = 0.0;
    sum_ = 0.0;
    samples_ = 0;
    sample();
}

void Model::sample() {
    sum_ += measured_;
    ++samples_;
    if (samples_ == 1) {
        min_ = max_ = measured_;
    } else {
        min_ = std::min(min_, measured_);
        max_ = std::max(max_, measured_);
    }
}

void Model::advance(double seconds) {
    if (!(seconds > 0.0)) {
        return;
    }
    pendingS_ += seconds;
    while (pendingS_ >= kStepS) {
        pendingS_ -= kStepS;
        step();
    }
}

void Model::step() {
    const double h = kStepS;
    const double w0 = params_.nominalWidthMm;

    drift_ +=
        -drift_ * h / kDriftTimeS + kDriftSpread * std::sqrt(2.0 * h / kDriftTimeS) * gaussian();

    // Melt output follows the extruder; the puller draws it down to width.
    const double outputPerRpm =
        std::numbers::pi / 4.0 * w0 * w0 * params_.nominalPullerMmS / params_.nominalExtruderRpm;
    const double output = outputPerRpm * extruderRpm_ * (1.0 + drift_);
    dieWidth_ = std::sqrt(4.0 * output / (std::numbers::pi * pullerMmS_));
    gaugeWidth_ += (dieWidth_ - gaugeWidth_) * (h / kGaugeLagS);
    // A surging screw: one wave per turn, so one per 60 P / E mm of filament.
    screwTurns_ = std::fmod(screwTurns_ + extruderRpm_ / 60.0 * h, 1.0);
    measured_ = gaugeWidth_ +
                params_.screwPulsationMm * std::sin(2.0 * std::numbers::pi * screwTurns_) +
                kGaugeNoiseMm * gaussian();

    // The puller corrects the width quickly; the extruder slowly brings the puller
    // back to its nominal speed.
    pullerMmS_ *= 1.0 + kPullerGain * h * (measured_ - w0) / w0;
    pullerMmS_ = std::clamp(pullerMmS_, 5.0, 100.0);
    extruderRpm_ *= 1.0 + kExtruderGain * h * (params_.nominalPullerMmS - pullerMmS_) /
                              params_.nominalPullerMmS;
    extruderRpm_ = std::clamp(extruderRpm_, 5.0, 60.0);

    tempC_ += (params_.setpointC - tempC_) * (1.0 - std::exp(-h / kHeatTimeS));

    lengthMm_ += pullerMmS_ * h;
    spoolS_ += h;
    if (lengthMm_ >= params_.cutoffMm) {
        ++spool_;
        startSpool();
        return;
    }
    sample();
}

Status Model::status() const {
    Status s;
    s.elapsedMs = std::llround(spoolS_ * 1000.0);
    s.remainingMs = std::llround(std::max(0.0, params_.cutoffMm - lengthMm_) / pullerMmS_ * 1000.0);
    s.lengthMm = lengthMm_;
    s.widthMm = measured_;
    // the running mean can differ from a constant series in its last bit
    s.avgMm = std::clamp(sum_ / static_cast<double>(samples_), min_, max_);
    s.minMm = min_;
    s.maxMm = max_;
    s.extruderRpm = extruderRpm_;
    s.pullerMmS = pullerMmS_;
    const double diameter = kCoreDiameterMm + kCoreDiameterMm * lengthMm_ / params_.cutoffMm;
    s.winderRpm = static_cast<int>(std::lround(pullerMmS_ * 60.0 / (std::numbers::pi * diameter)));
    s.tempC = tempC_;
    s.setpointC = params_.setpointC;
    s.spool = spool_;
    return s;
}

} // namespace orv::sim
