#include "serial/ports.h"

#include <QtGlobal>

namespace orv {

QStringList listSerialPorts(const QString& extra, const QStringList& system) {
    QStringList ports = extra.split(portListSeparator(), Qt::SkipEmptyParts);
    ports += system;
    return ports;
}

QStringList listSerialPorts() {
    return listSerialPorts(qEnvironmentVariable("ORVANTA_PORTS"), systemSerialPorts());
}

} // namespace orv
