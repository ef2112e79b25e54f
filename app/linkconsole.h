#pragma once
// The serial link's events as the operator sees them: one line per event in the
// communications log, received text in the raw receive view while no log runs
// (the log's decoder takes it while one runs), and the four modem-line panels of
// the status bar. The link also brings back a device that vanished: once asked
// to, it tries to reopen it until the device is back or the port is closed,
// whether a log runs or not.

#include <QPointer>
#include <QString>
#include <array>

class QLabel;

namespace orv {

class LineView;
class Reconnector;
class SerialPort;
class SerialPortError;
class Telemetry;

class LinkConsole {
public:
    // The panels show CTS, DSR, RING and RLSD, in this order. The widgets belong to the window.
    LinkConsole(LineView& commLog, LineView& rawView, std::array<QLabel*, 4> panels);

    // Connects this console to every signal of `port`, with a reconnector of
    // its own for the port. Its slots run before those connected after it.
    void bind(SerialPort& port);

    // Where received bytes go: to `decoder`, the log's telemetry path, while a
    // log runs; to the raw receive view when it is null.
    void decodeReceivedWith(Telemetry* decoder) { decoder_ = decoder; }

    // While the port's device is lost: tries to reopen it about once a second
    // until it is back ("Device reopened: <device>") or the port is closed.
    // Nothing while the device is there or attempts already run.
    void reopenDevice();
    [[nodiscard]] bool isReopening() const;

    // Adds one line to the communications log.
    void logLine(const QString& line);

    // Sends `command` followed by CR LF and logs the outcome.
    void transmit(const QString& command);

    // Connect failed with `error` (its message box follows): a device the user
    // may not open gets a line saying how to get the right.
    void onOpenFailed(const SerialPortError& error);

    // Each modem-line panel shows its line's current state.
    void showCts();
    void showDsr();
    void showRing();
    void showCarrierDetect();

private:
    // The port's signals.
    void onPortOpened();
    void onPortClosed();
    void onDeviceReopened();
    void onReceived(int count);
    void onLineErrors(int errors);

    LineView& commLog_;
    LineView& rawView_;
    std::array<QLabel*, 4> panels_;
    SerialPort* port_ = nullptr;
    Telemetry* decoder_ = nullptr;
    QPointer<Reconnector> reconnector_; // a child of the port
};

} // namespace orv
