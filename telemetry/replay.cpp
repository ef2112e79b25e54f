/*
 * Splits a byte stream into lines and replays them through a fresh Telemetry core as received
 * texts. forEachAuditLine reads 64 KiB chunks and carries both a partial line and a pending CR
 * across chunk borders, so a CR LF split between two chunks counts as one break. replayAudit wires
 * a throwaway LogLines, empties the series, starts the log, then counts lines and failed replies.
 */
#include "telemetry/replay.h"

#include "base/errors.h"
#include "telemetry/loglines.h"
#include "telemetry/telemetry.h"

namespace orv {

void forEachAuditLine(QIODevice& in, const std::function<void(const QByteArray&)>& onLine) {
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    QByteArray line;
    bool afterCr = false; // the last byte seen was a CR: an LF right after it is skipped
    bool open = false;    // bytes (or nothing) have started a line not yet ended
    for (;;) {
        // read returns -1 on error and 0 at the end of the stream.
        const qint64 got = in.read(chunk.data(), chunk.size());
        if (got < 0) {
            throw InOutError(QStringLiteral("Cannot read: %1").arg(in.errorString()));
        }
        if (got == 0) {
            break;
        }
        const char* p = chunk.constData();
        qint64 start = 0;
        for (qint64 i = 0; i < got; ++i) {
            const char c = p[i];
            // This also covers a CR at the end of one chunk with its LF at the start of the next.
            if (c == '\n' && afterCr) {
                afterCr = false;
                start = i + 1;
                continue;
            }
            afterCr = c == '\r';
            if (c == '\r' || c == '\n') {
                // line may already hold a tail carried over from earlier chunks; this piece
                // completes it.
                line.append(p + start, i - start);
                onLine(line);
                line.clear();
                open = false;
                start = i + 1;
            } else {
                open = true;
            }
        }
        // The bytes after the last break wait in line for the next chunk.
        line.append(p + start, got - start);
    }
    // Only a last line holding at least one byte without a break after it is reported, so nothing
    // follows a final break.
    if (open) {
        onLine(line);
    }
}

ReplayResult replayAudit(QIODevice& in, MeasurementSet& series, ReadingFields& readings,
                         const std::function<void()>& beforeLengthReset,
                         const std::function<void(const Telemetry& core)>& afterLine) {
    LogLines log;
    Telemetry core(series, readings, log);
    // The lines only pass through the log view here; nothing keeps them.
    core.afterReply = [&log](bool) { log.clear(); };
    core.beforeLengthReset = beforeLengthReset;
    // The series are emptied before startLog, so the replay begins with empty series.
    series.clearAll();
    core.startLog();

    ReplayResult result;
    QByteArray received;
    forEachAuditLine(in, [&](const QByteArray& line) {
        ++result.lines;
        // received is reused for every line; the CR LF makes each line arrive as a complete reply.
        received = line;
        received.append("\r\n", 2);
        try {
            core.receive(received);
        } catch (const Error&) {
            ++result.failedReplies;
        }
        if (afterLine) {
            afterLine(core);
        }
    });
    return result;
}

} // namespace orv
