#pragma once
// A saved run, read for review: its spools as the chart drew them and, for each
// reply, the ten readings the window showed after it.
//
// The file is replayed through the program's own decoding. The spools are those
// of the quality report, numbered alike: what the series held just before each
// length drop and at the end of the file, a spool without a row keeping its
// number. A spool keeps all nine series, so the chart draws it as the window
// drew it then; the length that dropped belongs to no spool (the drop cleared it).
//
// Each reply belongs to the spool that was running when it had been handled (the
// reply that dropped the length starts the next spool) and stands at the
// program's last length after it. Of the replies at one length only the last is
// kept: its readings are what the window showed while that length stood.

#include "report/spools.h"
#include "review/textpool.h"
#include "telemetry/readings.h"
#include "telemetry/series.h"

#include <QIODevice>
#include <QString>
#include <array>
#include <cstddef>
#include <optional>
#include <vector>

namespace orv::review {

inline constexpr std::size_t kSeriesCount = 9;

// The length a spool's chart covers, from its first to its last length.
struct LengthSpan {
    double lo = 0.0;
    double hi = 0.0;
    [[nodiscard]] double span() const noexcept { return hi - lo; }
    bool operator==(const LengthSpan&) const = default;
};

struct ReviewSpool {
    int number = 0; // as the quality report numbers it
    LengthSpan lengths;
    // The nine series in the order of MeasurementSet's members.
    std::array<std::vector<double>, kSeriesCount> series;
    // The spool's replies: indices firstReply to endReply - 1 of the run's replies.
    std::size_t firstReply = 0;
    std::size_t endReply = 0;
    // The line's median speeds over the spool, as the quality report takes them.
    report::LineSpeeds speeds;
};

class ReviewRun {
public:
    // Replays `in`. Throws InOutError when reading fails.
    [[nodiscard]] static ReviewRun read(QIODevice& in);
    // Replays the file at `path`. Throws InOutError saying why it cannot be read
    // ("cannot open PATH: No such file or directory").
    [[nodiscard]] static ReviewRun readFile(const QString& path);

    // Spools numbered, those without a row included.
    [[nodiscard]] int spoolsTaken() const noexcept { return spoolsTaken_; }
    // The spools with rows, in file order.
    [[nodiscard]] const std::vector<ReviewSpool>& spools() const noexcept { return spools_; }

    // Empties `into` and fills it with the series of spool `index` (of spools()).
    void fillSeries(std::size_t index, MeasurementSet& into) const;
    // Spool `index` as the quality report takes it: its rows and speeds.
    [[nodiscard]] report::Spool reportSpool(std::size_t index) const;

    // The reply of spool `index` at `length`: of the replies at the first of its
    // lengths that is not below `length`, the last. A row of a spool stands for the
    // length produced since the row before it, so this is the reply that was on
    // show while that length was produced. Beyond the spool's last length it is
    // the last reply. None when the spool holds no reply.
    [[nodiscard]] std::optional<std::size_t> replyAt(std::size_t index, double length) const;
    [[nodiscard]] std::size_t replyCount() const noexcept { return replyLengths_.size(); }
    [[nodiscard]] double replyLength(std::size_t reply) const { return replyLengths_.at(reply); }
    [[nodiscard]] QString reading(std::size_t reply, Reading field) const;

    // Bytes the run holds for its series, replies and texts, as a measure of its cost.
    [[nodiscard]] std::size_t bytes() const noexcept;

private:
    int spoolsTaken_ = 0;
    std::vector<ReviewSpool> spools_;
    std::vector<double> replyLengths_;
    std::vector<ReadingIds> replyReadings_;
    TextPool texts_;
};

} // namespace orv::review
