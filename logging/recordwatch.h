#pragma once
// Whether the record of a running log has stopped, and since when: no reply for
// five seconds, the device gone, or the last write to the audit file failed.
// Pure bookkeeping over the moments it is told of; the window asks it what to show.

#include <QDateTime>
#include <QString>
#include <chrono>
#include <optional>

namespace orv {

class RecordWatch {
public:
    static constexpr std::chrono::seconds kReplyTimeout{5};

    enum class Reason { WriteFailed, DeviceGone, NoReply };
    struct Stop {
        Reason reason;
        QDateTime since;
        QString detail; // the system's reason for a failed write
        bool operator==(const Stop&) const = default;
    };

    // A log starts at `now`: the wait for the first reply starts too.
    void start(const QDateTime& now);
    // The log ended: nothing is watched any more.
    void end();
    [[nodiscard]] bool watching() const noexcept { return watching_; }

    void replyHandled(const QDateTime& now);
    void writeFailed(const QDateTime& now, const QString& detail);
    void writeSucceeded();
    void deviceLost(const QDateTime& now);
    void deviceBack(const QDateTime& now);

    // The stop to show at `now`, if any; a failed write comes first, then the
    // device, then the silence.
    [[nodiscard]] std::optional<Stop> stopped(const QDateTime& now) const;

    // "Record stopped since 14:03:12: …" in the operator's words.
    [[nodiscard]] static QString text(const Stop& stop);
    // "Record runs again since 14:03:20": the stop ended at `at`.
    [[nodiscard]] static QString resumedText(const QDateTime& at);

private:
    bool watching_ = false;
    QDateTime lastReply_;
    std::optional<QDateTime> deviceGoneSince_;
    std::optional<QDateTime> writeFailedSince_;
    QString writeError_;
};

} // namespace orv
