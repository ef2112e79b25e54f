#pragma once
// The spools of a run. A length that drops clears the series (a new spool has
// started), so each spool is what the series held just before such a clear, or
// at the end of the file for the last one. Spools are numbered from 1 in file
// order.
//
// A spool's rows pair the series by index, as `orvanta-audit csv` prints them:
// row i holds the i-th length, the i-th current width and, where those series
// reach that far, the i-th minimum and maximum width. A row without a length or
// a current width is left out. The reply that dropped the length therefore gives
// the new spool its first current width, paired with the next length that comes.

#include "telemetry/series.h"
#include "telemetry/statusreading.h"

#include <QIODevice>
#include <cstdint>
#include <optional>
#include <vector>

namespace orv::report {

struct SpoolRow {
    double length = 0.0;  // mm
    double current = 0.0; // current filament width, mm
    std::optional<double> minimum;
    std::optional<double> maximum;
    bool operator==(const SpoolRow&) const = default;
};

// The line's speeds over a spool: the median of each over the spool's replies that
// carried it (a reply belongs to the spool running after it was handled), none
// where no reply did.
struct LineSpeeds {
    std::optional<double> extruderRpm; // "E"
    std::optional<double> pullerMmS;   // "P"
    std::optional<double> winderRpm;   // "W", where its text is a number
    bool operator==(const LineSpeeds&) const = default;
};

struct Spool {
    int number = 0;
    std::vector<SpoolRow> rows; // never empty
    LineSpeeds speeds;
};

// The rows of the series as they stand, from at most the first `lengths` lengths.
[[nodiscard]] std::vector<SpoolRow> pairedRows(const MeasurementSet& series,
                                               std::size_t lengths = SIZE_MAX);

// Collects spools from successive takes of the series. A take whose series give
// no row is counted but keeps no spool, so the numbering shows a gap there.
class SpoolTaker {
public:
    // Notes the speeds of a reply handled while the spool to be taken next runs.
    void note(const StatusReading& reply);
    // `atLengthDrop`: taken just before a length-drop reset, whose dropped length
    // the take leaves out. The speeds noted so far go with it.
    void take(const MeasurementSet& series, bool atLengthDrop);
    [[nodiscard]] int taken() const noexcept { return taken_; }
    [[nodiscard]] const std::vector<Spool>& spools() const noexcept { return spools_; }
    [[nodiscard]] std::vector<Spool> release() { return std::move(spools_); }

private:
    int taken_ = 0;
    std::vector<Spool> spools_;
    std::vector<double> extruder_;
    std::vector<double> puller_;
    std::vector<double> winder_;
};

struct SpoolRun {
    int taken = 0;             // spools numbered, empty ones included
    std::vector<Spool> spools; // the spools with rows, in file order
};

// Replays an audit file as `orvanta-audit csv` does and takes the spools. Throws
// InOutError when reading fails.
[[nodiscard]] SpoolRun readSpools(QIODevice& in);

} // namespace orv::report
