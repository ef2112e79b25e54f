#pragma once
// Starting and stopping a log, without widgets: the program's side of the log
// implements LogHost, and the Start Log button's click calls LogControl::click().
//
// Start: create the audit file (a failure ends the start and changes nothing
// else), empty the receive buffer and set the last length to 0, empty the log
// view, hold the view without repainting, clear the nine series, start the poll,
// mark the log running, caption "Stop Log", receive into the telemetry path.
// Stop: receive into the raw view again, write the view's lines out, close the
// file, repaint the view, stop the poll, mark the log idle, caption "Start Log". A stop that
// fails while writing or closing leaves the later steps undone; the next click
// (or finishOnExit) runs it again from its first step.

#include "logging/auditfile.h"
#include "logging/recordwatch.h"

#include <QString>
#include <functional>
#include <memory>

namespace orv {

class LogLines;
struct MeasurementSet;

// What the program around the log does for it (an interface: the caption, the
// receive path, the log view's repainting, the poll); calls come in the order of
// the steps.
class LogHost {
public:
    virtual ~LogHost() = default;
    // The Start Log button's caption, which shows whether a log runs.
    virtual void setStartCaption(const QString& caption) = 0;
    // Received characters go to the telemetry path (onLogReceived).
    virtual void useLogReceiveHandler() = 0;
    // Received characters go to the raw receive view (onRawReceived).
    virtual void useRawReceiveHandler() = 0;
    virtual void beginLogViewUpdate() = 0;
    virtual void endLogViewUpdate() = 0;
    virtual void startPollTimer() = 0;
    virtual void stopPollTimer() = 0;
};

class LogControl {
public:
    // A log view holding more lines than this after a reply is written out.
    static constexpr qsizetype kFlushLines = 2500;

    struct Parts {
        LogHost& host;
        LogLines& lines; // the log view's lines not yet in the audit file
        MeasurementSet& series;
        // Empties the receive buffer and sets the last length to 0.
        std::function<void()> resetTelemetry;
        // The folder the audit files go to (the executable's folder).
        QString folder;
        Clock clock = localClock;
        // The moments the record watch is told of (shown in local time).
        Clock recordClock = utcClock;
    };

    explicit LogControl(Parts parts);
    ~LogControl();
    LogControl(const LogControl&) = delete;
    LogControl& operator=(const LogControl&) = delete;

    [[nodiscard]] bool isLogging() const noexcept { return logging_; }

    // The Start Log button's click: stops a running log, else starts one.
    void click();
    void startLog();
    void stopLog();

    // Writes the view's lines to the audit file and empties it (throws InOutError).
    void saveLog();
    // Called after each reply was handled: writes its complete lines to the audit
    // file at once and, for a reply decoded in full, the whole view (emptying it)
    // once it holds more than kFlushLines lines. Raises what the writing raises.
    void replyHandled(bool decoded = true);

    // The device vanished or came back while the log runs.
    void deviceLost();
    void deviceBack();
    // Whether the record has stopped, and why, as of now; none while idle.
    [[nodiscard]] std::optional<RecordWatch::Stop> recordStopped() const;

    // Finishes a running log as Stop Log does (window closed, termination
    // signal); does nothing while idle. Raises what the stop raises.
    void finishOnExit();

    // The open audit file, or null while idle.
    [[nodiscard]] const AuditFile* auditFile() const noexcept { return audit_.get(); }

private:
    // Runs a write of the audit file, telling the record watch how it went.
    template <class Write> void watchedWrite(Write&& write);

    Parts parts_;
    std::unique_ptr<AuditFile> audit_;
    bool logging_ = false;
    RecordWatch watch_;
};

} // namespace orv
