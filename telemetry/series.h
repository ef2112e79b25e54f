#pragma once
// The nine measurement series: growable sequences of doubles that tell the
// chart lines drawing them whenever they change.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace orv {

class MeasurementSeries {
public:
    using Listener = std::function<void()>;

    MeasurementSeries();

    void append(double value);
    // Empties the series; its storage stays allocated.
    void clear();
    [[nodiscard]] std::size_t count() const noexcept { return values_.size(); }
    // Throws RangeError for an index at or beyond count().
    [[nodiscard]] double at(std::size_t index) const;
    [[nodiscard]] const double* data() const noexcept { return values_.data(); }
    // Goes up by one at every clear, so a reader that remembers (generation, count)
    // can take in just the values appended since it last looked.
    [[nodiscard]] std::uint64_t generation() const noexcept { return generation_; }

    // Called after every append and every clear. Returns an id for removeListener.
    int addListener(Listener listener);
    void removeListener(int id);

private:
    void notify();

    std::vector<double> values_;
    std::uint64_t generation_ = 0;
    std::vector<std::pair<int, Listener>> listeners_;
    int nextListenerId_ = 1;
};

// The series of one run, named as the chart and the decoder know them.
struct MeasurementSet {
    MeasurementSeries length;         // length produced, mm: the x values of every line
    MeasurementSeries currentWidth;   // current filament width, mm
    MeasurementSeries averageWidth;   // average filament width, mm
    MeasurementSeries minimumWidth;   // minimum filament width, mm
    MeasurementSeries maximumWidth;   // maximum filament width, mm
    MeasurementSeries minimumPercent; // cross-section at the minimum width, % of the current
    MeasurementSeries maximumPercent; // cross-section at the maximum width, % of the current
    MeasurementSeries extruderSpeed;  // extruder speed, rpm
    MeasurementSeries pullerSpeed;    // puller speed, mm/s

    // Clears all nine, in the order Start Log uses.
    void clearAll();
};

} // namespace orv
