#pragma once
// The poll that runs while a log runs: every 333 ms the status request "M700"
// CR LF goes to the controller and one line goes to the communications log.
// The poll never waits for or checks a reply; replies come in through the
// receive handler.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace orv {

class DevicePoll : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 333;
    static const QByteArray kStatusRequest; // "M700\r\n"

    struct Hooks {
        // Sends the bytes; true only when all of them went out (the port's writeText).
        std::function<bool(const QByteArray&)> write;
        // The device in use, named in the failure line.
        std::function<QString()> deviceName;
        // Appends one line to the communications log.
        std::function<void(const QString&)> logLine;
        // True while the device has vanished (optional). A tick then sends
        // nothing and logs nothing, also when its write is what found the device
        // gone: the port reports the loss itself.
        std::function<bool()> deviceGone;
    };

    // The poll's timer is a child named "TimerLog": 333 ms, precise, stopped until
    // start(). What a tick raises (a write the system refused) goes to the
    // application-wide error sink, and the poll goes on.
    explicit DevicePoll(Hooks hooks, QObject* parent = nullptr);

    // Starts polling; the first request goes out one interval later, not now.
    void start();
    void stop();
    [[nodiscard]] bool isActive() const { return timer_->isActive(); }
    [[nodiscard]] const QTimer& timer() const { return *timer_; }

    // One request and its line; raises what the write raises.
    void tick();

private:
    Hooks hooks_;
    QTimer* timer_;
};

} // namespace orv
