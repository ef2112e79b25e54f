/*
 * Keeps a vector of doubles and calls every listener after each append and clear, with clear also
 * incrementing generation_. MeasurementSet::clearAll clears each of its series in turn.
 */
#include "telemetry/series.h"

#include "base/errors.h"

#include <algorithm>

namespace orv {

MeasurementSeries::MeasurementSeries() {
    values_.reserve(128);
}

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
    // Ids come from a counter that only grows, so an id is never reused.
    const int id = nextListenerId_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void MeasurementSeries::removeListener(int id) {
    // Removes the entry with that id; an unknown id changes nothing.
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void MeasurementSeries::notify() {
    // Listeners are called in the order they were added.
    for (const auto& entry : listeners_) {
        entry.second();
    }
}

void MeasurementSet::clearAll() {
    length.clear();
    averageWidth.clear();
    minimumWidth.clear();
    maximumWidth.clear();
    currentWidth.clear();
    pullerSpeed.clear();
    extruderSpeed.clear();
    minimumPercent.clear();
    maximumPercent.clear();
}

} // namespace orv
