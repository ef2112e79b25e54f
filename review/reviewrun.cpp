/*
 * Replays an audit file once, driving a SpoolTaker for the report's numbering and speeds, copying
 * all nine series at each take that keeps a spool and recording the replies by the length after
 * each. Replies of all spools sit in two parallel run-wide vectors, each spool holding its range
 * of indices, with readings kept as ids into a shared text pool. Lookups by spool index then
 * rebuild series, report spools and replies from these.
 */
#include "review/reviewrun.h"

#include "base/errors.h"
#include "report/spools.h"
#include "telemetry/replay.h"
#include "telemetry/telemetry.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <iterator>

namespace orv::review {
namespace {

// In the order of MeasurementSet's members.
constexpr std::array<MeasurementSeries MeasurementSet::*, kSeriesCount> kSeries = {
    &MeasurementSet::length,         &MeasurementSet::currentWidth,
    &MeasurementSet::averageWidth,   &MeasurementSet::minimumWidth,
    &MeasurementSet::maximumWidth,   &MeasurementSet::minimumPercent,
    &MeasurementSet::maximumPercent, &MeasurementSet::extruderSpeed,
    &MeasurementSet::pullerSpeed,
};

} // namespace

ReviewRun ReviewRun::read(QIODevice& in) {
    ReviewRun run;
    MeasurementSet series;
    PooledReadings readings(run.texts_);
    report::SpoolTaker taker;
    // The replies of the spool that is running.
    std::vector<double> lengths;
    std::vector<ReadingIds> ids;

    // Runs at each length drop, before the reset clears the series, and once at the end of the
    // file.
    const auto takeSpool = [&](bool atLengthDrop) {
        taker.take(series, atLengthDrop);
        if (!taker.spools().empty()) {
            // A spool with rows: it has a length, the dropped one left out as the
            // taker leaves it out.
            ReviewSpool spool;
            spool.number = taker.spools().back().number;
            spool.speeds = taker.spools().back().speeds;
            (void)taker.release(); // only the numbering and the speeds are needed
            for (std::size_t i = 0; i < kSeriesCount; ++i) {
                const MeasurementSeries& s = series.*kSeries[i];
                spool.series[i].assign(s.data(), s.data() + s.count());
            }
            std::vector<double>& length = spool.series[0];
            if (atLengthDrop) {
                // Leaves out the dropped length as the taker does, so the span matches the rows.
                length.pop_back();
            }
            // Not empty: the taker kept a row, which needs a length left after the drop is
            // removed.
            const auto [lo, hi] = std::minmax_element(length.cbegin(), length.cend());
            spool.lengths = {*lo, *hi};
            // Appended after earlier spools' replies, so firstReply to endReply indexes both run
            // vectors; the range may be empty.
            spool.firstReply = run.replyLengths_.size();
            run.replyLengths_.insert(run.replyLengths_.end(), lengths.cbegin(), lengths.cend());
            run.replyReadings_.insert(run.replyReadings_.end(), ids.cbegin(), ids.cend());
            spool.endReply = run.replyLengths_.size();
            run.spools_.push_back(std::move(spool));
        }
        // Replies of a take that kept no spool are dropped and belong to no spool.
        lengths.clear();
        ids.clear();
    };
    const auto afterLine = [&](const Telemetry& core) {
        if (core.lastStatus()) {
            taker.note(*core.lastStatus());
        }
        const double length = core.lastLength();
        // Equal lengths merge: replies at 5, 5, 6 store two entries, the first with the second
        // reply's ids.
        if (!lengths.empty() && lengths.back() == length) {
            ids.back() = readings.ids();
        } else {
            lengths.push_back(length);
            ids.push_back(readings.ids());
        }
    };

    (void)replayAudit(
        in, series, readings, [&] { takeSpool(true); }, afterLine);
    // No drop cleared the last length, so it stays in.
    takeSpool(false);
    run.spoolsTaken_ = taker.taken();
    // Shrunk after the last append, so bytes() counts capacity close to size.
    run.replyLengths_.shrink_to_fit();
    run.replyReadings_.shrink_to_fit();
    run.texts_.finish();
    return run;
}

ReviewRun ReviewRun::readFile(const QString& path) {
    // A folder is refused before opening, with its own message.
    if (QFileInfo(path).isDir()) {
        throw InOutError(QStringLiteral("cannot read %1: it is a folder").arg(path));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw InOutError(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
    }
    try {
        return read(file);
    } catch (const InOutError& e) {
        throw InOutError(QStringLiteral("cannot read %1: %2").arg(path, e.message()));
    }
}

void ReviewRun::fillSeries(std::size_t index, MeasurementSet& into) const {
    const ReviewSpool& spool = spools_.at(index);
    // Cleared first, so the spool's values replace what into held.
    into.clearAll();
    for (std::size_t i = 0; i < kSeriesCount; ++i) {
        MeasurementSeries& target = into.*kSeries[i];
        for (const double v : spool.series[i]) {
            target.append(v);
        }
    }
}

report::Spool ReviewRun::reportSpool(std::size_t index) const {
    MeasurementSet series;
    fillSeries(index, series);
    const ReviewSpool& spool = spools_.at(index);
    // No limit is needed: the stored length series already lacks the dropped length.
    return {spool.number, report::pairedRows(series), spool.speeds};
}

std::optional<std::size_t> ReviewRun::replyAt(std::size_t index, double length) const {
    const ReviewSpool& spool = spools_.at(index);
    // An empty range leaves lower_bound nothing to return.
    if (spool.firstReply == spool.endReply) {
        return std::nullopt;
    }
    // A spool's replies stand at lengths that only grow (a smaller one starts the
    // next spool), one reply a length.
    const auto first = replyLengths_.cbegin() + static_cast<std::ptrdiff_t>(spool.firstReply);
    const auto end = replyLengths_.cbegin() + static_cast<std::ptrdiff_t>(spool.endReply);
    // With one entry per length, the first entry not below gives that length's last reply: lengths
    // 10, 12, 15 and length 11 give 12, length 20 gives end and so 15. The index is into the
    // run-wide vectors.
    const auto at = std::lower_bound(first, end, length);
    return static_cast<std::size_t>(
        std::distance(replyLengths_.cbegin(), at == end ? end - 1 : at));
}

QString ReviewRun::reading(std::size_t reply, Reading field) const {
    // The reply's ids hold one text id per Reading, indexed by the field's value.
    return texts_.text(replyReadings_.at(reply)[static_cast<std::size_t>(field)]).toString();
}

std::size_t ReviewRun::bytes() const noexcept {
    // Capacities, not sizes, as that is what the vectors hold.
    std::size_t total = texts_.bytes() + replyLengths_.capacity() * sizeof(double) +
                        replyReadings_.capacity() * sizeof(ReadingIds);
    for (const ReviewSpool& spool : spools_) {
        for (const auto& s : spool.series) {
            total += s.capacity() * sizeof(double);
        }
    }
    return total;
}

} // namespace orv::review
