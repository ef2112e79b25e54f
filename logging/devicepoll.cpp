/*
 * Drives the status poll: the timer set up here calls tick through the guard, and each tick sends
 * the request through the hooks and logs one line about how the write went.
 */
#include "logging/devicepoll.h"

#include "base/guard.h"

namespace orv {

const QByteArray DevicePoll::kStatusRequest = QByteArrayLiteral("M700\r\n");

DevicePoll::DevicePoll(Hooks hooks, QObject* parent)
    : QObject(parent), hooks_(std::move(hooks)), timer_(new QTimer(this)) {
    timer_->setObjectName(QStringLiteral("TimerLog"));
    timer_->setInterval(kIntervalMs);
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setSingleShot(false);
    connect(timer_, &QTimer::timeout, this, guarded([this] { tick(); }));
}

void DevicePoll::start() {
    timer_->start();
}

void DevicePoll::stop() {
    timer_->stop();
}

void DevicePoll::tick() {
    const auto gone = [this] { return hooks_.deviceGone && hooks_.deviceGone(); };
    if (gone()) {
        return;
    }
    if (hooks_.write(kStatusRequest)) {
        hooks_.logLine(QStringLiteral("Writing %1 characters").arg(kStatusRequest.size()));
    } else if (!gone()) {
        hooks_.logLine(QStringLiteral("Error writing to: ") + hooks_.deviceName());
    }
}

} // namespace orv
