#include "app/logsession.h"

#include "app/linkconsole.h"
#include "app/noticelabel.h"
#include "base/guard.h"
#include "logging/termination.h"
#include "mqtt/publisher.h"
#include "serial/serialport.h"
#include "textview/lineview.h"

#include <QDir>
#include <QPushButton>
#include <QTimer>

namespace orv {

namespace {

// How often the record notice looks again while a log runs.
constexpr int kNoticeIntervalMs = 1000;

} // namespace

LogSession::LogSession(Widgets widgets, ReadingFields& readings, const QString& auditFolder)
    : widgets_(widgets), telemetry_(series_, readings, lines_),
      poll_(new DevicePoll(
          DevicePoll::Hooks{
              .write =
                  [this](const QByteArray& request) {
                      return port_ != nullptr && port_->writeText(request);
                  },
              .deviceName = [this] { return port_ != nullptr ? port_->devicePath() : QString(); },
              .logLine = [this](const QString& line) { widgets_.commLog.appendLine(line); },
              .deviceGone = [this] { return port_ != nullptr && port_->hasVanished(); },
          },
          &widgets.window)),
      noticeTimer_(new QTimer(&widgets.window)) {
    makeControl(auditFolder);
    telemetry_.afterReply = [this](bool decoded) {
        if (publisher_ != nullptr && control_->isLogging() && telemetry_.lastStatus()) {
            publisher_->publishStatus(*telemetry_.lastStatus(), QDateTime::currentDateTimeUtc());
        }
        try {
            control_->replyHandled(decoded);
        } catch (...) {
            showRecordState();
            throw;
        }
        if (!recordStop_.isEmpty()) {
            showRecordState(); // the reply may have ended the stop
        }
    };
    noticeTimer_->setInterval(kNoticeIntervalMs);
    QObject::connect(noticeTimer_, &QTimer::timeout, noticeTimer_,
                     guarded([this] { showRecordState(); }));
    lines_.onChanged = [this] {
        if (!viewHeld_) {
            showLines();
        }
    };
}

LogSession::~LogSession() = default;

void LogSession::makeControl(const QString& folder) {
    control_ = std::make_unique<LogControl>(LogControl::Parts{
        .host = *this,
        .lines = lines_,
        .series = series_,
        .resetTelemetry = [this] { telemetry_.startLog(); },
        .folder = folder,
        .clock = localClock,
    });
    auditFolder_ = folder;
}

void LogSession::bind(SerialPort& port, LinkConsole& link) {
    port_ = &port;
    link_ = &link;
    // Bound after the link: its slots have run (the reopened device's line is in
    // the communications log) when these run.
    QObject::connect(&port, &SerialPort::deviceLost, &port, guarded([this] { onDeviceLost(); }));
    QObject::connect(&port, &SerialPort::deviceReopened, &port,
                     guarded([this] { onDeviceReopened(); }));
}

std::optional<QDateTime> LogSession::deviceGoneSince() const {
    if (!control_->isLogging() || port_ == nullptr || !port_->isDeviceLost()) {
        return std::nullopt;
    }
    return goneAt_;
}

void LogSession::onDeviceLost() {
    goneAt_ = QDateTime::currentDateTime();
    if (control_->isLogging()) {
        carryOnWithoutDevice();
    }
}

void LogSession::carryOnWithoutDevice() {
    widgets_.commLog.appendLine(
        QStringLiteral("Device lost: %1; reopening while the log runs").arg(port_->devicePath()));
    poll_->stop();
    link_->reopenDevice();
    control_->deviceLost();
    showRecordState();
    if (onLogStateChanged) {
        onLogStateChanged();
    }
}

void LogSession::onDeviceReopened() {
    control_->deviceBack();
    showRecordState();
    if (control_->isLogging()) {
        poll_->start();
    }
    if (onLogStateChanged) {
        onLogStateChanged();
    }
}

void LogSession::click() {
    if (!control_->isLogging()) {
        // The folder is made when the first log needs it; a folder that cannot be
        // made fails as the audit file's creation.
        QDir().mkpath(auditFolder_);
    }
    control_->click();
}

void LogSession::setAuditFolder(const QString& folder) {
    if (control_->isLogging()) {
        throw InvalidOpError(QStringLiteral("The audit folder cannot change while a log runs"));
    }
    makeControl(folder);
}

QString LogSession::auditFilePath() const {
    const AuditFile* file = control_->auditFile();
    return file != nullptr ? file->path() : QString();
}

void LogSession::finishOnExit() noexcept {
    guarded([this] { control_->finishOnExit(); })();
}

std::unique_ptr<QObject> LogSession::finishOnTermination() {
    return installTerminationHandler([this] { finishOnExit(); });
}

// The caption changes exactly when a log starts or stops.
void LogSession::setStartCaption(const QString& caption) {
    widgets_.logButton.setText(caption);
    // A log started after its device went: the record watch, which started
    // after the poll, learns it now.
    if (control_->isLogging() && port_ != nullptr && port_->isDeviceLost()) {
        control_->deviceLost();
    }
    // The watch has started or ended by now: a stopped log shows no stopped record.
    showRecordState();
    if (onLogStateChanged) {
        onLogStateChanged();
    }
}

void LogSession::useLogReceiveHandler() {
    if (link_ != nullptr) {
        link_->decodeReceivedWith(&telemetry_);
    }
}

void LogSession::useRawReceiveHandler() {
    if (link_ != nullptr) {
        link_->decodeReceivedWith(nullptr);
    }
}

void LogSession::beginLogViewUpdate() {
    viewHeld_ = true;
}

void LogSession::endLogViewUpdate() {
    viewHeld_ = false;
    showLines();
}

void LogSession::showLines() {
    // Line by line into the view, without the lines joined into one text first.
    LineView& view = widgets_.logView;
    view.clear();
    const QStringList& lines = lines_.lines();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            view.appendText(u"\n");
        }
        view.appendText(lines[i]);
    }
    if (!lines.isEmpty() && !lines_.lastLineOpen()) {
        view.appendText(u"\n");
    }
}

void LogSession::startPollTimer() {
    poll_->start();
    noticeTimer_->start();
    if (port_ == nullptr || !port_->isOpen()) {
        return;
    }
    if (port_->isDeviceLost()) {
        carryOnWithoutDevice(); // a log started after the device went
    }
}

void LogSession::stopPollTimer() {
    poll_->stop();
    noticeTimer_->stop();
    // The link's attempts to reopen a vanished device go on: they end when it
    // is back or at Disconnect.
    showRecordState();
}

void LogSession::showRecordState() {
    const auto stop = control_->recordStopped();
    const QString text = stop ? RecordWatch::text(*stop) : QString();
    if (text == recordStop_) {
        return;
    }
    if (stop) {
        widgets_.commLog.appendLine(text);
    } else if (control_->isLogging()) {
        widgets_.commLog.appendLine(RecordWatch::resumedText(QDateTime::currentDateTimeUtc()));
    }
    recordStop_ = text;
    widgets_.recordNotice.setNotice(text);
}

} // namespace orv
