/*
 * Turns a SerialPort's signals into lines in the communications log, texts in the four modem-line
 * panels, and received text for either the raw view or the log's decoder. bind connects each slot
 * through guarded and makes a Reconnector owned by the port. Reopening runs from reopenDevice
 * through that Reconnector, and back through deviceReopened to onDeviceReopened. Every method that
 * reads port_ needs bind to have run first.
 */
#include "app/linkconsole.h"

#include "base/guard.h"
#include "serial/reconnector.h"
#include "serial/serialport.h"
#include "telemetry/cp1252.h"
#include "telemetry/telemetry.h"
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
    {kParallelNotSelectedError, "Windows 95 only: A parallel device is not selected."},
    {kFramingError, "The hardware detected a framing error."},
    {kIoError, "An I/O error occurred during communications with the device."},
    {kModeError, "The requested mode is not supported."},
    {kParallelFaultError, "Windows 95 only: A parallel device signaled that it is out of paper."},
    {kOverrunError, "A character-buffer overrun has occurred. The next character is lost."},
    {kParallelTimeoutError, "Windows 95 only: A time-out occurred on a parallel device."},
    {kInputOverflowError, "An input buffer overflow has occurred."},
    {kParityError, "The hardware detected a parity error."},
    {kOutputFullError, "Transmit buffer overflow."},
};

} // namespace

// The panels are kept as given, in CTS, DSR, RING, RLSD order; the console does not own them.
LinkConsole::LinkConsole(LineView& commLog, LineView& rawView, std::array<QLabel*, 4> panels)
    : commLog_(commLog), rawView_(rawView), panels_(panels) {}

void LinkConsole::bind(SerialPort& port) {
    port_ = &port;
    // The port is each connection's context object, so the connections end with the port.
    const auto on = [&port](auto signal, auto slot) {
        QObject::connect(&port, signal, &port, guarded(std::move(slot)));
    };
    // Makes a slot that writes one fixed line; line points at a string literal, so it outlives the
    // slot.
    const auto logs = [this](const char* line) {
        return [this, line] { commLog_.appendLine(QString::fromLatin1(line)); };
    };
    on(&SerialPort::opened, [this] { onPortOpened(); });
    on(&SerialPort::closed, [this] { onPortClosed(); });
    on(&SerialPort::received, [this](int count) { onReceived(count); });
    on(&SerialPort::lineErrors, [this](int errors) { onLineErrors(errors); });
    on(&SerialPort::eventCharReceived, logs("RxFlag character received."));
    on(&SerialPort::ctsChanged, [this] { showCts(); });
    on(&SerialPort::dsrChanged, [this] { showDsr(); });
    on(&SerialPort::ringChanged, [this] { showRing(); });
    on(&SerialPort::carrierDetectChanged, [this] { showCarrierDetect(); });
    on(&SerialPort::outputEmpty, logs("TxEmpty signal detected..."));
    on(&SerialPort::breakReceived, logs("Break signal detected..."));
    on(&SerialPort::inputAlmostFull, logs("Receiver buffer is 80% full."));
    on(&SerialPort::deviceReopened, [this] { onDeviceReopened(); });
    // On a second bind, the old reconnector goes first; QPointer is null if its port already
    // deleted it. The new one is a child of the port.
    delete reconnector_;
    reconnector_ = new Reconnector(port, systemPortEntries, &port);
}

void LinkConsole::reopenDevice() {
    // Starts only when all three hold: a reconnector exists, the device is lost, and no attempts
    // are running. Repeated calls during attempts do nothing.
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

void LinkConsole::showCarrierDetect() {
    panels_[3]->setText(port_->carrierDetect() ? QStringLiteral("RLSD") : QString());
}

void LinkConsole::logLine(const QString& line) {
    commLog_.appendLine(line);
}

void LinkConsole::onPortOpened() {
    commLog_.appendLine(QStringLiteral("Port open"));
    // While the device is there to ask: an adapter that comes back under
    // another name is known again by it.
    if (reconnector_ != nullptr) {
        // Reconnector reads the device's identity at this point.
        reconnector_->rememberDevice();
    }
}

void LinkConsole::onPortClosed() {
    // Closing ends any reopen attempts before the close is logged.
    if (reconnector_ != nullptr) {
        reconnector_->stop();
    }
    commLog_.appendLine(QStringLiteral("Port closed"));
}

void LinkConsole::onDeviceReopened() {
    if (reconnector_ != nullptr) {
        reconnector_->stop(); // the attempts are over before anyone is told
    }
    commLog_.appendLine(QStringLiteral("Device reopened: ") + port_->devicePath());
}

void LinkConsole::onOpenFailed(const SerialPortError& error) {
    // Only EACCES adds a line; any other error adds nothing here.
    if (error.systemError() == EACCES) {
        commLog_.appendLine(QStringLiteral("Permission denied: add your user to the dialout group "
                                           "(sudo usermod -aG dialout $USER) and log in again"));
    }
}

void LinkConsole::onReceived(int count) {
    // While a decoder is set, the bytes go to the telemetry path and no "Reading" line is written.
    if (decoder_ != nullptr) {
        decoder_->receive(port_->readText());
        return;
    }
    // Bytes are decoded as CP1252 into the raw view; the line reports the count the signal gave.
    rawView_.appendText(fromCp1252(port_->readText()));
    commLog_.appendLine(QStringLiteral("Reading %1 bytes").arg(count));
}

void LinkConsole::onLineErrors(int errors) {
    // Each set flag writes its line, in table order. For example, errors holding the framing and
    // parity flags give the framing line, then the parity line.
    for (const ErrorLine& e : kErrorLines) {
        if ((errors & e.flag) != 0) {
            commLog_.appendLine(QString::fromLatin1(e.line));
        }
    }
}

void LinkConsole::transmit(const QString& command) {
    // The count is in encoded bytes, CR LF included: "AB" becomes 4 bytes and logs "Writing 4
    // characters".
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
