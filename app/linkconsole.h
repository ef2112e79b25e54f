#pragma once
// The serial link's events as the operator sees them: one line per event in the
// communications log, received text in the raw receive view while no log runs,
// and the four modem-line panels of the status bar. The link also brings back a
// device that vanished: once asked to, it tries to reopen it until the device is
// back or the port is closed, whether a log runs or not.

#include <QPointer>
#include <QString>
#include <array>
#include <functional>

class QLabel;

namespace orv {

class LineView;
class Reconnector;
class SerialPort;
class SerialPortError;

class LinkConsole {
public:
    // The panels show CTS, DSR, RING and RLSD, in this order. The widgets belong to the window.
    LinkConsole(LineView& commLog, LineView& rawView, std::array<QLabel*, 4> panels);

    // Makes this console the handler of every event of `port` (the log
    // session takes over the receive handler while a log runs), with a
    // reconnector of its own for the port.
    void bind(SerialPort& port);

    // While the port's device is lost: tries to reopen it about once a second
    // until it is back ("Device reopened: <device>") or the port is closed.
    // Nothing while the device is there or attempts already run.
    void reopenDevice();
    [[nodiscard]] bool isReopening() const;

    // Told when the port's device vanished, and after it was reopened (its
    // line is in the communications log by then, "Port open" follows).
    std::function<void()> deviceLost;
    std::function<void()> deviceReopened;

    // Adds one line to the communications log.
    void logLine(const QString& line);

    // Sends `command` followed by CR LF and logs the outcome.
    void transmit(const QString& command);

    // Connect failed with `error` (its message box follows): a device the user
    // may not open gets a line saying how to get the right.
    void onOpenFailed(const SerialPortError& error);

    // The port's event handlers.
    void onPortOpened();
    void onPortClosed();
    void onRawReceived(int count);
    void onLineErrors(int errors);
    void onRxFlag();
    void onTxEmpty();
    void onBreak();
    void onPrinterError();
    void onReceiveAlmostFull();
    // Each modem-line panel shows its line's current state.
    void showCts();
    void showDsr();
    void showRing();
    void showRlsd();

private:
    LineView& commLog_;
    LineView& rawView_;
    std::array<QLabel*, 4> panels_;
    SerialPort* port_ = nullptr;
    QPointer<Reconnector> reconnector_; // a child of the port
};

} // namespace orv
