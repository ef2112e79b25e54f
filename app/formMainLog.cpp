// Logging: Start Log and Stop Log, the device poll, the telemetry path for
// received replies, and the audit file.

#include "app/formMain.h"

#include "app/guard.h"
#include "app/memo.h"
#include "logging/devicepoll.h"
#include "logging/logcontrol.h"
#include "logging/termination.h"
#include "serial/vacomm.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace orv {

// What the window does for a log, as LogControl asks for it.
class TfrmMainLogWindow final : public LogWindow {
public:
    // The window holds LogControl's state and widgets; this object reads and writes them through
    // window_.
    explicit TfrmMainLogWindow(TfrmMain& window) : window_(window) {}

    // The flag is stored in btnStartTag. BtnCloseClick reads it to stop a running log before the
    // port closes.
    [[nodiscard]] int logFlag() const override { return window_.btnStartTag; }
    void setLogFlag(int flag) override { window_.btnStartTag = flag; }
    void setStartCaption(const QString& caption) override { window_.btnStart->setText(caption); }

    // Points the port's OnRxChar at VaCommRxLog, so received bytes go to the telemetry path
    // instead of the raw view. With no port, nothing is swapped and the flag stays false.
    void useLogReceiveHandler() override {
        VaComm* comm = window_.logComm();
        if (comm == nullptr) {
            return;
        }
        // The raw receive view's handler comes back at Stop Log, whoever installed it.
        rawHandler_ = comm->OnRxChar;
        comm->OnRxChar = [this](int count) { window_.VaCommRxLog(count); };
        logHandlerInstalled_ = true;
    }
    void useRawReceiveHandler() override {
        // Restores only after an install, so a second call, or a call when no port was there at
        // start, leaves OnRxChar as it is.
        if (!logHandlerInstalled_) {
            return;
        }
        if (VaComm* comm = window_.logComm()) {
            comm->OnRxChar = rawHandler_;
        }
        logHandlerInstalled_ = false;
    }

    // While held, logView changes do not redraw MemoLog (see setupLog's onChanged); ending the
    // hold redraws once.
    void beginLogViewUpdate() override { held_ = true; }
    void endLogViewUpdate() override {
        held_ = false;
        showLogView();
    }
    [[nodiscard]] bool logViewHeld() const { return held_; }

    // MemoLog shows the log view's lines as they stand.
    void showLogView() {
        // Clears MemoLog and refills it with the whole log view, so with zero lines it is left
        // empty.
        QPlainTextEdit& memo = *window_.MemoLog;
        clearMemo(memo);
        if (window_.logView.lineCount() > 0) {
            appendText(memo, window_.logView.text());
        }
    }

    // TimerLog's timeout calls TimerLogTimer, which ticks the poll.
    void startPollTimer() override { window_.TimerLog->start(); }
    void stopPollTimer() override { window_.TimerLog->stop(); }

private:
    TfrmMain& window_;
    // Whatever OnRxChar held when the log started; attachVaComm sets it to VaCommRxChar.
    std::function<void(int)> rawHandler_;
    bool logHandlerInstalled_ = false;
    bool held_ = false;
};

struct TfrmMain::Logging {
    // Members are built in declaration order. The poll's hooks capture the window and look up the
    // port on each call, so they use the port attachVaComm last set. With no port, a write reports
    // failure and the device name is empty.
    explicit Logging(TfrmMain& window)
        : logWindow(window), telemetry(window.series, window.readings(), window.logView),
          poll(DevicePoll::Hooks{
              .write =
                  [&window](const QByteArray& request) {
                      ::orv::VaComm* comm = window.logComm();
                      return comm != nullptr && comm->WriteText(request);
                  },
              .deviceName =
                  [&window] {
                      const ::orv::VaComm* comm = window.logComm();
                      return comm != nullptr ? comm->devicePath() : QString();
                  },
              .logLine = [&window](const QString& line) { appendLine(*window.Memo1, line); },
              .onException = {},
          }) {}

    // Replaces any earlier LogControl. setAuditFolder calls this only while no log runs.
    void makeControl(TfrmMain& window, const QString& folder) {
        control = std::make_unique<LogControl>(LogControl::Parts{
            .window = logWindow,
            .logView = window.logView,
            .series = window.series,
            .resetTelemetry = [this] { telemetry.startLog(); },
            .folder = folder,
            .clock = localClock,
        });
        auditFolder = folder;
    }

    TfrmMainLogWindow logWindow;
    Telemetry telemetry;
    // The poll's request and its line; the window's TimerLog drives it.
    DevicePoll poll;
    QString auditFolder;
    std::unique_ptr<LogControl> control;
};

// Defined here, where Logging is a complete type, so delete runs its destructor.
void TfrmMain::LoggingDeleter::operator()(Logging* logging) const noexcept {
    delete logging;
}

// Must run before the handlers below, which all dereference logging_ and its control. flushHook
// makes the telemetry save through LogControl.
void TfrmMain::setupLog() {
    logging_.reset(new Logging(*this));
    logging_->makeControl(*this, QCoreApplication::applicationDirPath());
    logging_->telemetry.flushHook = [this] { SaveLog(); };
    logView.onChanged = [this] {
        if (!logging_->logWindow.logViewHeld()) {
            logging_->logWindow.showLogView();
        }
    };
}

::orv::VaComm* TfrmMain::logComm() {
    return VaComm;
}

void TfrmMain::btnStartClick() {
    logging_->control->click();
}

void TfrmMain::TimerLogTimer() {
    logging_->poll.tick();
}

// The count is not used: the telemetry gets whatever text the port returns.
void TfrmMain::VaCommRxLog(int /*count*/) {
    if (::orv::VaComm* comm = logComm()) {
        logging_->telemetry.receive(comm->ReadText());
    }
}

void TfrmMain::ProcDump(const QString& val) {
    logging_->telemetry.ProcDump(val);
}

void TfrmMain::Procvalue(QStringView val) {
    logging_->telemetry.Procvalue(val);
}

void TfrmMain::SaveLog() {
    logging_->control->saveLog();
}

Telemetry& TfrmMain::telemetry() {
    return logging_->telemetry;
}

// While a log runs this throws and nothing changes; otherwise a new LogControl takes the folder.
void TfrmMain::setAuditFolder(const QString& folder) {
    if (logging_->control->isLogging()) {
        throw InvalidOpError(QStringLiteral("The audit folder cannot change while a log runs"));
    }
    logging_->makeControl(*this, folder);
}

QString TfrmMain::auditFolder() const {
    return logging_->auditFolder;
}

QString TfrmMain::auditFilePath() const {
    const AuditFile* file = logging_->control->auditFile();
    return file != nullptr ? file->path() : QString();
}

// noexcept: a failing finish goes to handleException, so closing the window and termination never
// see the exception.
void TfrmMain::finishLogOnExit() noexcept {
    try {
        logging_->control->finishOnExit();
    } catch (...) {
        handleException(std::current_exception());
    }
}

// The installed handler calls finishLogOnExit, which reports its own failures.
std::unique_ptr<QObject> TfrmMain::finishLogOnTermination() {
    return installTerminationHandler([this] { finishLogOnExit(); });
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // The window goes whatever the stop meets: a full disk must not keep it open.
    finishLogOnExit();
    QMainWindow::closeEvent(event);
}

} // namespace orv
