/*
 * Lists the system's ports from QSerialPortInfo with their USB identity. An id the port does not
 * report stays empty, which makes the identity not unique and keeps portToReopen from choosing
 * that port by identity.
 */
#include "serial/portidentity.h"

#include <QSerialPortInfo>

namespace orv {

QList<PortEntry> systemPortEntries() {
    QList<PortEntry> entries;
    const auto infos = QSerialPortInfo::availablePorts();
    entries.reserve(infos.size());
    for (const QSerialPortInfo& info : infos) {
        PortIdentity identity;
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

} // namespace orv
