/*
 * Starts and stops a log over the host, the log view, the series and the audit file, and tells the
 * record watch how each audit write went. The file exists before anything else changes, every
 * write needs an open file, and the file is released last.
 */
#include "logging/logcontrol.h"

#include "base/errors.h"
#include "telemetry/loglines.h"
#include "telemetry/series.h"

namespace orv {

LogControl::LogControl(Parts parts) : parts_(std::move(parts)) {}

LogControl::~LogControl() = default;

void LogControl::click() {
    if (isLogging()) {
        stopLog();
    } else {
        startLog();
    }
}

void LogControl::startLog() {
    // Created first and only kept once it exists: a failure leaves everything as it was.
    audit_ = std::make_unique<AuditFile>(parts_.folder, parts_.clock());
    if (parts_.resetTelemetry) {
        parts_.resetTelemetry();
    }
    parts_.lines.clear();
    parts_.host.beginLogViewUpdate();
    parts_.series.clearAll();
    parts_.host.startPollTimer();
    logging_ = true;
    watch_.start(parts_.recordClock());
    parts_.host.setStartCaption(QStringLiteral("Stop Log"));
    parts_.host.useLogReceiveHandler();
}

void LogControl::stopLog() {
    parts_.host.useRawReceiveHandler();
    // If saveLog or close throws, audit_ stays set and logging_ stays true, so the next click runs
    // stopLog again from its first step.
    saveLog();
    if (audit_) {
        audit_->close();
    }
    parts_.host.endLogViewUpdate();
    parts_.host.stopPollTimer();
    logging_ = false;
    watch_.end();
    parts_.host.setStartCaption(QStringLiteral("Start Log"));
    audit_.reset();
}

void LogControl::saveLog() {
    if (!audit_) {
        // With no file, an empty view has nothing to save; lines still waiting are an error.
        if (parts_.lines.lineCount() == 0) {
            return;
        }
        throw InOutError(QStringLiteral("File not open"));
    }
    watchedWrite([this] { audit_->saveLog(parts_.lines); });
}

template <class Write> void LogControl::watchedWrite(Write&& write) {
    try {
        write();
    } catch (const Error& e) {
        watch_.writeFailed(parts_.recordClock(), e.message());
        throw;
    }
    watch_.writeSucceeded();
}

void LogControl::replyHandled(bool decoded) {
    if (!audit_) {
        return;
    }
    watch_.replyHandled(parts_.recordClock());
    watchedWrite([this] { audit_->writeCompleteLines(parts_.lines); });
    // Only a reply decoded in full triggers the batch: 2501 lines are saved and the view emptied,
    // while 2500 stay in the view.
    if (decoded && parts_.lines.lineCount() > kFlushLines) {
        saveLog();
    }
}

void LogControl::deviceLost() {
    if (logging_) {
        watch_.deviceLost(parts_.recordClock());
    }
}

void LogControl::deviceBack() {
    if (logging_) {
        watch_.deviceBack(parts_.recordClock());
    }
}

std::optional<RecordWatch::Stop> LogControl::recordStopped() const {
    return watch_.stopped(parts_.recordClock());
}

void LogControl::finishOnExit() {
    if (isLogging()) {
        stopLog();
    }
}

} // namespace orv
