#include "logging/devicepoll.h"

namespace orv {

const QByteArray DevicePoll::kStatusRequest = QByteArrayLiteral("M700\r\n");

DevicePoll::DevicePoll(Hooks hooks, QObject* parent) : QObject(parent), hooks_(std::move(hooks)) {
    TimerLog.setInterval(kIntervalMs);
    TimerLog.setTimerType(Qt::PreciseTimer);
    TimerLog.setSingleShot(false);
    connect(&TimerLog, &QTimer::timeout, this, [this] {
        // Nothing may leave a timer tick into Qt: hand it on instead.
        try {
            tick();
        } catch (...) {
            if (hooks_.onException) {
                hooks_.onException(std::current_exception());
            }
        }
    });
}

void DevicePoll::start() {
    TimerLog.start();
}

void DevicePoll::stop() {
    TimerLog.stop();
}

void DevicePoll::tick() {
    if (hooks_.write(kStatusRequest)) {
        hooks_.logLine(QStringLiteral("Writing %1 characters").arg(kStatusRequest.size()));
    } else {
        hooks_.logLine(QStringLiteral("Error writing to: ") + hooks_.deviceName());
    }
}

} // namespace orv
