#pragma once
// The serial ports offered to the operator.

#include <QChar>
#include <QString>
#include <QStringList>

namespace orv {

// What separates the port names in ORVANTA_PORTS: ":" on POSIX systems, ";" on
// Windows (where ":" is part of a path).
[[nodiscard]] QChar portListSeparator();

// Port names from `extra` (separated by portListSeparator(), empty entries
// skipped), in that order, then `system`, in its order; neither sorted nor
// de-duplicated.
[[nodiscard]] QStringList listSerialPorts(const QString& extra, const QStringList& system);

// The ports the system reports, in its order: QSerialPortInfo's system locations
// on POSIX systems; on Windows the values of the registry key
// HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM.
[[nodiscard]] QStringList systemSerialPorts();

// The same with the environment variable ORVANTA_PORTS and the system's ports.
[[nodiscard]] QStringList listSerialPorts();

// Whether the device at `path` is there: a file on POSIX systems; on Windows a DOS
// device name such as "COM7" (with or without "\\.\" before it) or a file.
[[nodiscard]] bool deviceExists(const QString& path);

} // namespace orv
