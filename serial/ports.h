#pragma once
// The serial ports offered to the operator.

#include <QString>
#include <QStringList>

namespace orv {

// Device paths from `extra` (separated by ":", empty entries skipped), in that
// order, then `system`, in its order; neither sorted nor de-duplicated.
[[nodiscard]] QStringList listSerialPorts(const QString& extra, const QStringList& system);

// The same with the environment variable ORVANTA_PORTS and the ports the system
// reports (QSerialPortInfo system locations).
[[nodiscard]] QStringList listSerialPorts();

} // namespace orv
