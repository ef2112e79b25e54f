#include "app/linkconsole.h"

#include "base/guard.h"
#include "serial/reconnector.h"
#include "serial/serialport.h"
#include "telemetry/cp1252.h"
#include "textview/lineview.h"

#include <QLabel>
#include <cerrno>

namespace orv {

namespace {

struct ErrorLine {
    int flag;
    const char* line;
};

// The line-error flags in the order their lines are written.
constexpr ErrorLine kErrorLines[] = {
    {kBreakError, "The hardware detected a break condition."},
    {kDeviceNotSelectedError, "Windows 95 only: A parallel device is not selected."},
    {kFramingError, "The hardware detected a framing error."},
    {kIoError, "An I/O error occurred during communications with the device."},
    {kModeError, "The requested mode is not supported."},
    {kOutOfPaperError, "Windows 95 only: A parallel device signaled that it is out of paper."},
    {kOverrunError, "A character-buffer overrun has occurred. The next character is lost."},
    {kParallelTimeoutError, "Windows 95 only: A time-out occurred on a parallel device."},
    {kRxOverflowError, "An input buffer overflow has occurred."},
    {kParityError, "The hardware detected a parity error."},
    {kTxFullError, "Transmit buffer overflow."},
};

} // namespace

LinkConsole::LinkConsole(LineView& commLog, LineView& rawView, std::array<QLabel*, 4> panels)
    : commLog_(commLog), rawView_(rawView), panels_(panels) {}

void LinkConsole::bind(SerialPort& port) {
    port_ = &port;
    port.onOpened = [this] { onPortOpened(); };
    port.onClosed = [this] { onPortClosed(); };
    port.onReceived = [this](int count) { onRawReceived(count); };
    port.onLineError = [this](int errors) { onLineErrors(errors); };
    port.onRxFlag = [this] { onRxFlag(); };
    port.onCtsChanged = [this] { showCts(); };
    port.onDsrChanged = [this] { showDsr(); };
    port.onRingChanged = [this] { showRing(); };
    port.onRlsdChanged = [this] { showRlsd(); };
    port.onTxEmpty = [this] { onTxEmpty(); };
    port.onBreak = [this] { onBreak(); };
    port.onPrinterError = [this] { onPrinterError(); };
    port.onReceiveAlmostFull = [this] { onReceiveAlmostFull(); };
    port.onDeviceLost = [this] {
        if (deviceLost) {
            deviceLost();
        }
    };
    port.onDeviceReopened = [this] {
        if (reconnector_ != nullptr) {
            reconnector_->stop(); // the attempts are over before anyone is told
        }
        commLog_.appendLine(QStringLiteral("Device reopened: ") + port_->devicePath());
        if (deviceReopened) {
            deviceReopened();
        }
    };
    delete reconnector_;
    reconnector_ = new Reconnector(port, systemPortEntries, &port);
    reconnector_->errorSink = [](const std::exception_ptr& error) { handleException(error); };
}

void LinkConsole::reopenDevice() {
    if (reconnector_ != nullptr && port_->isDeviceLost() && !reconnector_->isActive()) {
        reconnector_->start();
    }
}

bool LinkConsole::isReopening() const {
    return reconnector_ != nullptr && reconnector_->isActive();
}

void LinkConsole::showCts() {
    panels_[0]->setText(port_->cts() ? QStringLiteral("CTS") : QString());
}

void LinkConsole::showDsr() {
    panels_[1]->setText(port_->dsr() ? QStringLiteral("DSR") : QString());
}

void LinkConsole::showRing() {
    panels_[2]->setText(port_->ring() ? QStringLiteral("RING") : QString());
}

void LinkConsole::showRlsd() {
    panels_[3]->setText(port_->rlsd() ? QStringLiteral("RLSD") : QString());
}

void LinkConsole::logLine(const QString& line) {
    commLog_.appendLine(line);
}

void LinkConsole::onPortOpened() {
    commLog_.appendLine(QStringLiteral("Port open"));
    // While the device is there to ask: an adapter that comes back under
    // another name is known again by it.
    if (reconnector_ != nullptr) {
        reconnector_->rememberDevice();
    }
}

void LinkConsole::onPortClosed() {
    if (reconnector_ != nullptr) {
        reconnector_->stop();
    }
    commLog_.appendLine(QStringLiteral("Port closed"));
}

void LinkConsole::onOpenFailed(const SerialPortError& error) {
    if (error.systemError() == EACCES) {
        commLog_.appendLine(QStringLiteral("Permission denied: add your user to the dialout group "
                                           "(sudo usermod -aG dialout $USER) and log in again"));
    }
}

void LinkConsole::onRawReceived(int count) {
    rawView_.appendText(fromCp1252(port_->readText()));
    commLog_.appendLine(QStringLiteral("Reading %1 bytes").arg(count));
}

void LinkConsole::onLineErrors(int errors) {
    for (const ErrorLine& e : kErrorLines) {
        if ((errors & e.flag) != 0) {
            commLog_.appendLine(QString::fromLatin1(e.line));
        }
    }
}

void LinkConsole::onRxFlag() {
    commLog_.appendLine(QStringLiteral("RxFlag character received."));
}

void LinkConsole::onTxEmpty() {
    commLog_.appendLine(QStringLiteral("TxEmpty signal detected..."));
}

void LinkConsole::onBreak() {
    commLog_.appendLine(QStringLiteral("Break signal detected..."));
}

void LinkConsole::onPrinterError() {
    commLog_.appendLine(QStringLiteral("Printer error detected."));
}

void LinkConsole::onReceiveAlmostFull() {
    commLog_.appendLine(QStringLiteral("Receiver buffer is 80% full."));
}

void LinkConsole::transmit(const QString& command) {
    QByteArray text = toCp1252(command);
    text.append("\r\n");
    if (port_->writeText(text)) {
        commLog_.appendLine(QStringLiteral("Writing %1 characters").arg(text.size()));
    } else {
        // Names the device in use: while the port is open its name cannot change.
        commLog_.appendLine(QStringLiteral("Error writing to: ") + port_->devicePath());
    }
}

} // namespace orv
