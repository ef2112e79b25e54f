/*
 * Lists the system's ports from QSerialPortInfo, each with its USB vendor id, product id and
 * serial number. It finds the identity of a path in such a list, and chooses which path to reopen
 * after a device vanished, going by path first and by identity second.
 */
#include "serial/portidentity.h"

#include <QFileInfo>
#include <QSerialPortInfo>

namespace orv {

QList<PortEntry> systemPortEntries() {
    QList<PortEntry> entries;
    const auto infos = QSerialPortInfo::availablePorts();
    entries.reserve(infos.size());
    for (const QSerialPortInfo& info : infos) {
        PortIdentity identity;
        // Ids the port does not report stay empty, and then isUnique() is false for the port.
        if (info.hasVendorIdentifier()) {
            identity.vendorId = info.vendorIdentifier();
        }
        if (info.hasProductIdentifier()) {
            identity.productId = info.productIdentifier();
        }
        identity.serialNumber = info.serialNumber();
        entries.append({info.systemLocation(), identity});
    }
    return entries;
}

PortIdentity identityOf(const QString& path, const QList<PortEntry>& ports) {
    // A path that does not exist gives an empty canonical path. Such a path can then match only by
    // its exact name, never through two empty strings.
    const QString target = QFileInfo(path).canonicalFilePath();
    for (const PortEntry& port : ports) {
        if (port.path == path ||
            (!target.isEmpty() && QFileInfo(port.path).canonicalFilePath() == target)) {
            return port.identity;
        }
    }
    return {};
}

std::optional<QString> portToReopen(const QString& path, bool pathExists,
                                    const PortIdentity& identity, const QList<PortEntry>& ports) {
    if (pathExists) {
        return path;
    }
    // Without all three parts of the identity no search is made, so a port that is not a USB
    // adapter is reopened only at its own path.
    if (!identity.isUnique()) {
        return std::nullopt;
    }
    std::optional<QString> found;
    for (const PortEntry& port : ports) {
        // The comparison takes in all three fields, and the empty optionals as well.
        if (port.identity == identity) {
            if (found) {
                return std::nullopt; // two adapters claim to be the one
            }
            found = port.path;
        }
    }
    return found;
}

} // namespace orv
