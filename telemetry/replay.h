#pragma once
// Replaying an audit file through the telemetry core, as a log that starts
// fresh: every line of the file is handed on as one received text ending in
// CR LF. Lines are Windows-1252 and may end in CR LF, LF or CR.

#include "telemetry/readings.h"
#include "telemetry/series.h"

#include <QByteArray>
#include <QIODevice>
#include <functional>

namespace orv {

class Telemetry;

// Reads `in` to its end and hands each line to `onLine`, without its line
// end. A last line without a line end is a line too; nothing follows a final
// line end. Throws InOutError when reading fails.
void forEachAuditLine(QIODevice& in, const std::function<void(const QByteArray&)>& onLine);

struct ReplayResult {
    qint64 lines = 0;
    // Replies whose decoding failed part-way (a value that is not a number, a
    // floating-point fault); the program skips the rest of such a reply.
    qint64 failedReplies = 0;
};

// Replays `in` into `series` and `readings`, starting with all series empty.
// A reply whose decoding fails ends there and the replay goes on with the
// next line, as the program does. Throws InOutError when reading fails.
// `beforeLengthReset` runs at each length drop while the series still hold the
// spool that ended (see Telemetry::beforeLengthReset). `afterLine` runs after
// each line was handled, decoded in full or not, with the decoding core as it
// then stands.
ReplayResult replayAudit(QIODevice& in, MeasurementSet& series, ReadingFields& readings,
                         const std::function<void()>& beforeLengthReset = {},
                         const std::function<void(const Telemetry& core)>& afterLine = {});

} // namespace orv
