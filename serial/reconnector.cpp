#include "serial/reconnector.h"

#include "base/guard.h"
#include "serial/serialport.h"

#include <QFileInfo>
#include <QTimer>

namespace orv {

Reconnector::Reconnector(SerialPort& port, PortLister ports, QObject* parent)
    : QObject(parent), port_(&port), ports_(std::move(ports)), timer_(new QTimer(this)) {
    timer_->setInterval(kIntervalMs);
    connect(timer_, &QTimer::timeout, this, guarded([this] { attempt(); }));
}

void Reconnector::rememberDevice() {
    if (port_ == nullptr) {
        return;
    }
    const QString path = port_->devicePath();
    // A pseudo-terminal has no USB identity: the system's list is not read for it.
    if (QFileInfo(path).canonicalFilePath().startsWith(QLatin1String("/dev/pts/")) || !ports_) {
        identity_ = {};
        return;
    }
    identity_ = identityOf(path, ports_());
}

void Reconnector::start() {
    timer_->start();
}

void Reconnector::stop() {
    timer_->stop();
}

bool Reconnector::isActive() const {
    return timer_->isActive();
}

bool Reconnector::attempt() {
    if (port_ == nullptr || !port_->isDeviceLost()) {
        stop();
        return port_ != nullptr && port_->isOpen();
    }
    const QString path = port_->devicePath();
    const bool exists = QFileInfo::exists(path);
    // The system's list is read only when it can decide.
    const QList<PortEntry> ports =
        !exists && identity_.isUnique() && ports_ ? ports_() : QList<PortEntry>{};
    const std::optional<QString> chosen = portToReopen(path, exists, identity_, ports);
    if (!chosen) {
        return false;
    }
    try {
        port_->reopen(*chosen);
    } catch (const SerialPortError&) {
        return false; // not there yet, or not usable yet: the next attempt tries again
    }
    stop();
    emit reopened(port_->devicePath());
    return true;
}

} // namespace orv
