#include "serial/portidentity.h"

#include <array>

// clang-format off
#include <windows.h>
#include <initguid.h>
#include <devguid.h>
#include <cfgmgr32.h>
#include <setupapi.h>
// clang-format on

namespace orv {
namespace {

// A device's instance id ("USB\VID_0403&PID_6001\A12345").
QString instanceIdOf(DEVINST device) {
    std::array<wchar_t, MAX_DEVICE_ID_LEN + 1> id{};
    if (CM_Get_Device_IDW(device, id.data(), static_cast<ULONG>(id.size()), 0) != CR_SUCCESS) {
        return {};
    }
    return QString::fromWCharArray(id.data());
}

// The USB identity of a port: its own device's, or the first one's up the tree
// (an adapter's port hangs below its USB device, a composite one's below an
// interface) that carries a serial number.
PortIdentity usbIdentityOf(DEVINST device) {
    PortIdentity found;
    for (int level = 0; level < 4; ++level) {
        const PortIdentity identity = identityFromInstanceId(instanceIdOf(device));
        if (identity.vendorId && !found.vendorId) {
            found = identity;
        }
        if (identity.isUnique()) {
            return identity;
        }
        DEVINST parent = 0;
        if (CM_Get_Parent(&parent, device, 0) != CR_SUCCESS) {
            break;
        }
        device = parent;
    }
    return found;
}

// The port's name ("COM7") from the device's own registry key.
QString portNameOf(HDEVINFO set, SP_DEVINFO_DATA& info) {
    const HKEY key = SetupDiOpenDevRegKey(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::array<wchar_t, 256> name{};
    auto bytes = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    DWORD type = 0;
    QString port;
    if (RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name.data()),
                         &bytes) == ERROR_SUCCESS &&
        type == REG_SZ) {
        port = QString::fromWCharArray(name.data(), bytes / sizeof(wchar_t));
        const qsizetype end = port.indexOf(QChar(u'\0'));
        port = end < 0 ? port : port.left(end);
    }
    RegCloseKey(key);
    return port;
}

} // namespace

QList<PortEntry> systemPortEntries() {
    QList<PortEntry> entries;
    const HDEVINFO set =
        SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) {
        return entries;
    }
    for (DWORD index = 0;; ++index) {
        SP_DEVINFO_DATA info{};
        info.cbSize = sizeof info;
        if (!SetupDiEnumDeviceInfo(set, index, &info)) {
            break;
        }
        const QString port = portNameOf(set, info);
        if (port.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)) {
            entries.append({port, usbIdentityOf(info.DevInst)});
        }
    }
    SetupDiDestroyDeviceInfoList(set);
    return entries;
}

} // namespace orv
