/*
 * Keeps the moments of the last reply, of the device's loss and of the first failed write, and
 * derives from them whether the record has stopped and the operator's text for it. start and end
 * reset every field, so nothing carries over from one log to the next.
 */
#include "logging/recordwatch.h"

namespace orv {

void RecordWatch::start(const QDateTime& now) {
    *this = RecordWatch{};
    watching_ = true;
    lastReply_ = now;
}

void RecordWatch::end() {
    *this = RecordWatch{};
}

void RecordWatch::replyHandled(const QDateTime& now) {
    lastReply_ = now;
}

void RecordWatch::writeFailed(const QDateTime& now, const QString& detail) {
    // Only the first failure in a run sets the time; later ones replace just the message, so the
    // stop shows since when writes have been failing.
    if (!writeFailedSince_) {
        writeFailedSince_ = now;
    }
    writeError_ = detail;
}

void RecordWatch::writeSucceeded() {
    writeFailedSince_.reset();
    writeError_.clear();
}

void RecordWatch::deviceLost(const QDateTime& now) {
    if (!deviceGoneSince_) {
        deviceGoneSince_ = now;
    }
}

void RecordWatch::deviceBack(const QDateTime& now) {
    deviceGoneSince_.reset();
    // The silence is counted from the device's return, not from before it went.
    lastReply_ = now;
}

std::optional<RecordWatch::Stop> RecordWatch::stopped(const QDateTime& now) const {
    if (!watching_) {
        return std::nullopt;
    }
    if (writeFailedSince_) {
        return Stop{Reason::WriteFailed, *writeFailedSince_, writeError_};
    }
    if (deviceGoneSince_) {
        return Stop{Reason::DeviceGone, *deviceGoneSince_, {}};
    }
    // With the last reply at 14:03:07.000, a check at 14:03:12.000 is 5000 ms and counts as
    // stopped; a check at 14:03:11.999 does not.
    if (lastReply_.msecsTo(now) >= std::chrono::milliseconds(kReplyTimeout).count()) {
        return Stop{Reason::NoReply, lastReply_, {}};
    }
    return std::nullopt;
}

namespace {

QString clockText(const QDateTime& at) {
    return at.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

QString RecordWatch::resumedText(const QDateTime& at) {
    return QStringLiteral("Record runs again since %1").arg(clockText(at));
}

QString RecordWatch::text(const Stop& stop) {
    const QString since = clockText(stop.since);
    switch (stop.reason) {
    case Reason::WriteFailed:
        return QStringLiteral("Record stopped since %1: the audit file cannot be written (%2)")
            .arg(since, stop.detail);
    case Reason::DeviceGone:
        return QStringLiteral("Record stopped since %1: the device is gone; reopening it")
            .arg(since);
    case Reason::NoReply:
        return QStringLiteral("Record stopped since %1: no reply from the controller").arg(since);
    }
    // Reached only for a reason value outside the three cases.
    return {};
}

} // namespace orv
