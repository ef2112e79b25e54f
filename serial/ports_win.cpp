/*
 * On Windows, port lists are separated by ";". The system's ports are read from the registry's
 * SERIALCOMM values, and a bare port name is checked as a DOS device name rather than as a file.
 */
#include "serial/ports.h"

#include <QFileInfo>
#include <array>

#include <windows.h>

namespace orv {

QChar portListSeparator() {
    return u';';
}

QStringList systemSerialPorts() {
    QStringList ports;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE,
                      &key) != ERROR_SUCCESS) {
        return ports;
    }
    for (DWORD index = 0;; ++index) {
        std::array<wchar_t, 256> name{};
        std::array<wchar_t, 256> data{};
        auto nameLength = static_cast<DWORD>(name.size());
        // RegEnumValueW takes the name length in characters but the data size in bytes. Both are
        // reset each round because the call overwrites them.
        auto dataBytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
        DWORD type = 0;
        const LONG result = RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &type,
                                          reinterpret_cast<BYTE*>(data.data()), &dataBytes);
        if (result == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (result != ERROR_SUCCESS || type != REG_SZ) {
            // The index still advances past a skipped value, so the enumeration goes on with the
            // next one.
            continue; // a value too long for a port name, or no text
        }
        // The byte count may or may not include a terminating NUL, and cutting at the first NUL
        // removes it. For "COM3\0", 10 bytes give 5 characters, and the cut leaves "COM3".
        QString port = QString::fromWCharArray(data.data(), dataBytes / sizeof(wchar_t));
        const qsizetype end = port.indexOf(QChar(u'\0'));
        ports.append(end < 0 ? port : port.left(end));
    }
    RegCloseKey(key);
    return ports;
}

bool deviceExists(const QString& path) {
    QString name = path;
    // The device-namespace prefix is stripped, so that "\\.\COM7" is checked as "COM7".
    if (name.startsWith(QLatin1String("\\\\.\\"))) {
        name = name.sliced(4);
    }
    if (!name.contains(u'\\') && !name.contains(u'/')) {
        std::array<wchar_t, 1024> target{};
        const std::wstring device = name.toStdWString();
        // A name without any separator is looked up as a DOS device. A nonzero result means it
        // maps to a device.
        return QueryDosDeviceW(device.c_str(), target.data(), static_cast<DWORD>(target.size())) !=
               0;
    }
    return QFileInfo::exists(path);
}

} // namespace orv
