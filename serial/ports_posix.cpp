/*
 * On POSIX, port lists are separated by ":", the system's ports are QSerialPortInfo system
 * locations, and a device exists when its path exists in the file system.
 */
#include "serial/ports.h"

#include <QFileInfo>
#include <QSerialPortInfo>

namespace orv {

QChar portListSeparator() {
    return u':';
}

QStringList systemSerialPorts() {
    QStringList system;
    const auto infos = QSerialPortInfo::availablePorts();
    system.reserve(infos.size());
    for (const auto& info : infos) {
        system.append(info.systemLocation());
    }
    return system;
}

bool deviceExists(const QString& path) {
    return QFileInfo::exists(path);
}

} // namespace orv
