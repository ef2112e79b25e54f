#pragma once
// Which port to reopen when the device in use vanished: the same path when it is
// there again, else the USB adapter that came back under another name, known by
// its vendor id, product id and serial number.

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace orv {

// What identifies a USB serial adapter. Ports that are no USB adapter have none.
struct PortIdentity {
    std::optional<quint16> vendorId;
    std::optional<quint16> productId;
    QString serialNumber;

    // An adapter can be told from any other only by all three, with a serial number.
    [[nodiscard]] bool isUnique() const noexcept {
        return vendorId && productId && !serialNumber.isEmpty();
    }
    bool operator==(const PortIdentity&) const = default;
};

// One port the system offers, with its identity.
struct PortEntry {
    QString path;
    PortIdentity identity;
};

// The ports the system offers now; tests pass a fake list.
using PortLister = std::function<QList<PortEntry>()>;

// The system's ports (QSerialPortInfo).
[[nodiscard]] QList<PortEntry> systemPortEntries();

// The identity of the port at `path` in `ports` (matched by path or by the file
// a link leads to); empty when it is not listed.
[[nodiscard]] PortIdentity identityOf(const QString& path, const QList<PortEntry>& ports);

// The port to reopen for the device that was at `path` with `identity`: `path`
// itself when it exists, else the one port in `ports` with the same vendor id,
// product id and non-empty serial number. Nothing when the identity has no
// serial number, when no port or more than one port matches.
[[nodiscard]] std::optional<QString> portToReopen(const QString& path, bool pathExists,
                                                  const PortIdentity& identity,
                                                  const QList<PortEntry>& ports);

} // namespace orv
