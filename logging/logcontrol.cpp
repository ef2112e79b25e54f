#include "logging/logcontrol.h"

#include "base/errors.h"
#include "telemetry/logview.h"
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
    parts_.logView.clear();
    parts_.window.beginLogViewUpdate();
    parts_.series.clearAll();
    parts_.window.startPollTimer();
    logging_ = true;
    parts_.window.setStartCaption(QStringLiteral("Stop Log"));
    parts_.window.useLogReceiveHandler();
}

void LogControl::stopLog() {
    parts_.window.useRawReceiveHandler();
    saveLog();
    if (audit_) {
        audit_->close();
    }
    parts_.window.endLogViewUpdate();
    parts_.window.stopPollTimer();
    logging_ = false;
    parts_.window.setStartCaption(QStringLiteral("Start Log"));
    audit_.reset();
}

void LogControl::saveLog() {
    if (!audit_) {
        if (parts_.logView.lineCount() == 0) {
            return;
        }
        throw InOutError(QStringLiteral("File not open"));
    }
    audit_->saveLog(parts_.logView);
}

void LogControl::replyHandled() {
    if (parts_.logView.lineCount() > kFlushLines) {
        saveLog();
    }
}

void LogControl::finishOnExit() {
    if (isLogging()) {
        stopLog();
    }
}

} // namespace orv
