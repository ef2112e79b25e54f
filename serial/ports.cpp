/*
 * Offers ports to the operator. Paths from ORVANTA_PORTS, split at ":" with empty entries dropped,
 * come first, followed by the system locations that QSerialPortInfo reports.
 */
#include "serial/ports.h"

#include <QSerialPortInfo>
#include <QtGlobal>

namespace orv {

QStringList listSerialPorts(const QString& extra, const QStringList& system) {
    QStringList ports = extra.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    ports += system;
    return ports;
}

QStringList listSerialPorts() {
    QStringList system;
    const auto infos = QSerialPortInfo::availablePorts();
    system.reserve(infos.size());
    for (const auto& info : infos) {
        system.append(info.systemLocation());
    }
    return listSerialPorts(qEnvironmentVariable("ORVANTA_PORTS"), system);
}

} // namespace orv
