#pragma once
// The log as the window runs it: Start Log and Stop Log through LogControl, the
// poll, the telemetry path for received replies, the measurement series the
// chart draws, and the log view's lines on the Log page.

#include "logging/devicepoll.h"
#include "logging/logcontrol.h"
#include "telemetry/loglines.h"
#include "telemetry/series.h"
#include "telemetry/telemetry.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QObject;
class QTimer;
class QPushButton;

namespace orv {

class LineView;
class LinkConsole;
class MqttPublisher;
class NoticeLabel;
class SerialPort;

class LogSession final : private LogHost {
public:
    struct Widgets {
        QObject& window; // parent of the poll
        QPushButton& logButton;
        LineView& logView;
        LineView& commLog;
        NoticeLabel& recordNotice; // says when the record of a running log has stopped
    };

    LogSession(Widgets widgets, ReadingFields& readings, const QString& auditFolder);
    ~LogSession() override;
    LogSession(const LogSession&) = delete;
    LogSession& operator=(const LogSession&) = delete;

    // The serial port the log talks through, and the link that brings its
    // device back and hands its received bytes to the log while one runs. When
    // the device vanishes while a log runs, the log goes on: the poll pauses, the
    // link reopens the device as soon as it is back, then the poll resumes. A log
    // started while the device is gone waits for it the same way. Stop Log leaves
    // the link's attempts running. Bind the link to the port first.
    void bind(SerialPort& port, LinkConsole& link);

    // While a log runs and its device is gone: since when. Empty otherwise.
    [[nodiscard]] std::optional<QDateTime> deviceGoneSince() const;

    // The Start Log button's click; Start Log makes the audit folder when it is missing.
    void click();
    [[nodiscard]] bool isLogging() const noexcept { return control_->isLogging(); }

    [[nodiscard]] MeasurementSet& series() noexcept { return series_; }
    [[nodiscard]] LogLines& lines() noexcept { return lines_; }
    [[nodiscard]] Telemetry& telemetry() noexcept { return telemetry_; }

    // Only while idle: InvalidOpError while a log runs.
    void setAuditFolder(const QString& folder);
    [[nodiscard]] const QString& auditFolder() const noexcept { return auditFolder_; }
    [[nodiscard]] QString auditFilePath() const;

    // Every status reply handled while a log runs goes to `publisher` (may be null).
    void setPublisher(MqttPublisher* publisher) { publisher_ = publisher; }
    // Told when a log starts or stops.
    std::function<void()> onLogStateChanged;

    // Finishes a running log as Stop Log does; a failure goes to the
    // application-wide error sink. Does nothing while idle.
    void finishOnExit() noexcept;
    [[nodiscard]] std::unique_ptr<QObject> finishOnTermination();

private:
    // What LogControl asks of the window.
    void setStartCaption(const QString& caption) override;
    void useLogReceiveHandler() override;
    void useRawReceiveHandler() override;
    void beginLogViewUpdate() override;
    void endLogViewUpdate() override;
    void startPollTimer() override;
    void stopPollTimer() override;

    void makeControl(const QString& folder);
    void onDeviceLost();
    void onDeviceReopened();
    // The log goes on without the device: one line, the poll paused, the link reopening it.
    void carryOnWithoutDevice();
    // The log view widget shows the lines as they stand.
    void showLines();
    // The record notice shows whether the record has stopped, and why; the
    // communications log gets a line each time the record stops and runs again.
    void showRecordState();

    Widgets widgets_;
    MeasurementSet series_;
    LogLines lines_;
    Telemetry telemetry_;
    DevicePoll* poll_;
    QTimer* noticeTimer_;
    SerialPort* port_ = nullptr;
    LinkConsole* link_ = nullptr;
    MqttPublisher* publisher_ = nullptr;
    QDateTime goneAt_;
    QString recordStop_; // what the record notice says
    QString auditFolder_;
    std::unique_ptr<LogControl> control_;
    bool viewHeld_ = false;
};

} // namespace orv
