#pragma once
// The poll that runs while a log runs: every 333 ms the status request "M700"
// CR LF goes to the controller and one line goes to the communications log.
// The poll never waits for or checks a reply; replies come in through the
// receive handler.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <exception>
#include <functional>

namespace orv {

class DevicePoll : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 333;
    static const QByteArray kStatusRequest; // "M700\r\n"

    struct Hooks {
        // Sends the bytes; true only when all of them went out (the port's WriteText).
        std::function<bool(const QByteArray&)> write;
        // The device in use, named in the failure line.
        std::function<QString()> deviceName;
        // Appends one line to the communications log.
        std::function<void(const QString&)> logLine;
        // Receives what a tick raised (a write the system refused); the timer goes on.
        std::function<void(std::exception_ptr)> onException;
    };

    explicit DevicePoll(Hooks hooks, QObject* parent = nullptr);

    // Starts polling; the first request goes out one interval later, not now.
    void start();
    void stop();
    [[nodiscard]] bool isActive() const { return TimerLog.isActive(); }

    // One request and its line; raises what the write raises.
    void tick();

    // The poll's timer: 333 ms, precise, disabled until start().
    QTimer TimerLog;

private:
    Hooks hooks_;
};

} // namespace orv
