#include "telemetry/series.h"

#include "telemetry/errors.h"

#include <algorithm>

namespace orv {

MeasurementSeries::MeasurementSeries() { values_.reserve(128); }

void MeasurementSeries::append(double value) {
    values_.push_back(value);
    notify();
}

void MeasurementSeries::clear() {
    values_.clear();
    ++generation_;
    notify();
}

double MeasurementSeries::at(std::size_t index) const {
    if (index >= values_.size()) {
        throw RangeError(QStringLiteral("List index out of bounds (%1)").arg(index));
    }
    return values_[index];
}

int MeasurementSeries::addListener(Listener listener) {
    const int id = nextListenerId_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void MeasurementSeries::removeListener(int id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void MeasurementSeries::notify() {
    for (const auto& entry : listeners_) {
        entry.second();
    }
}

void MeasurementSet::clearAll() {
    RtLength.clear();
    RtAvg.clear();
    RtMin.clear();
    RtMax.clear();
    RtCurF.clear();
    rtPuller.clear();
    rtExtruder.clear();
    rtMinPerc.clear();
    rtMaxPerc.clear();
}

} // namespace orv
