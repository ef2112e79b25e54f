#include "app/logsession.h"

#include "app/noticelabel.h"
#include "base/guard.h"
#include "logging/termination.h"
#include "mqtt/publisher.h"
#include "serial/portidentity.h"
#include "serial/reconnector.h"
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

void LogSession::bind(SerialPort& port) {
    port_ = &port;
    logHandlerInstalled_ = false;
    delete reconnector_;
    reconnector_ = new Reconnector(port, systemPortEntries, &widgets_.window);
    reconnector_->errorSink = [](const std::exception_ptr& error) { handleException(error); };
    port.onDeviceLost = [this] { onDeviceLost(); };
    port.onDeviceReopened = [this] { onDeviceReopened(); };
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
    reconnector_->start();
    control_->deviceLost();
    showRecordState();
    if (onLogStateChanged) {
        onLogStateChanged();
    }
}

void LogSession::onDeviceReopened() {
    widgets_.commLog.appendLine(QStringLiteral("Device reopened: ") + port_->devicePath());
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
    if (port_ == nullptr) {
        return;
    }
    // The raw receive view's handler comes back at Stop Log, whoever installed it.
    rawHandler_ = port_->onReceived;
    port_->onReceived = [this](int) { onLogReceived(); };
    logHandlerInstalled_ = true;
}

void LogSession::useRawReceiveHandler() {
    if (!logHandlerInstalled_) {
        return;
    }
    if (port_ != nullptr) {
        port_->onReceived = rawHandler_;
    }
    logHandlerInstalled_ = false;
}

void LogSession::onLogReceived() {
    if (port_ != nullptr) {
        telemetry_.receive(port_->readText());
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
    } else {
        reconnector_->rememberDevice(); // while it is there to ask
    }
}

void LogSession::stopPollTimer() {
    poll_->stop();
    noticeTimer_->stop();
    showRecordState();
    if (reconnector_ != nullptr) {
        reconnector_->stop();
    }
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
