#pragma once
// The serial link's events as the operator sees them: one line per event in the
// communications log, received text in the raw receive view while no log runs,
// and the four modem-line panels of the status bar.

#include <QString>
#include <array>

class QLabel;

namespace orv {

class LineView;
class SerialPort;

class LinkConsole {
public:
    // The panels show CTS, DSR, RING and RLSD, in this order. The widgets belong to the window.
    LinkConsole(LineView& commLog, LineView& rawView, std::array<QLabel*, 4> panels);

    // Makes this console the handler of every event of `port` (the log
    // session takes over the receive handler while a log runs).
    void bind(SerialPort& port);

    // Adds one line to the communications log.
    void logLine(const QString& line);

    // Sends `command` followed by CR LF and logs the outcome.
    void transmit(const QString& command);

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
};

} // namespace orv
