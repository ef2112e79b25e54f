#pragma once
// Brings a vanished device back: once started, about once a second it tries to
// reopen the port with the same line settings, at the same path or where the
// same USB adapter came back, until an attempt succeeds, the port is closed or
// stop(). Failed attempts are silent; anything else an attempt raises goes to
// the application-wide error sink and the attempts go on. Runs on the thread
// that owns the port.

#include "serial/portidentity.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QTimer;

namespace orv {

class SerialPort;

class Reconnector : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 1000;

    // `ports` lists the system's ports with their identities (systemPortEntries).
    Reconnector(SerialPort& port, PortLister ports, QObject* parent = nullptr);

    // Notes the identity of the port's device while it is there, so that an
    // adapter that comes back under another name is known again.
    void rememberDevice();
    [[nodiscard]] const PortIdentity& rememberedIdentity() const noexcept { return identity_; }

    // Attempts from one interval after now until one succeeds or stop().
    void start();
    void stop();
    [[nodiscard]] bool isActive() const;
    [[nodiscard]] const QTimer& timer() const { return *timer_; }

    // One attempt; true when the port is open again. A port that is no longer
    // lost (closed, reopened by someone else, deleted) ends the attempts.
    bool attempt();

signals:
    // After a successful attempt, with the device path now in use.
    void reopened(const QString& device);

private:
    QPointer<SerialPort> port_; // may be deleted before this
    PortLister ports_;
    PortIdentity identity_;
    QTimer* timer_;
};

} // namespace orv
