#include "serial/portidentity.h"

#include <QFileInfo>
#include <algorithm>

namespace orv {

PortIdentity identityFromInstanceId(const QString& id) {
    PortIdentity identity;
    const QStringList parts = id.split(u'\\');
    if (parts.size() < 2 || parts[0].compare(QLatin1String("USB"), Qt::CaseInsensitive) != 0) {
        return identity;
    }
    for (const QString& field : parts[1].split(u'&')) {
        bool ok = false;
        const QString name = field.left(4).toUpper();
        const auto number = static_cast<quint16>(
            field.sliced(std::min<qsizetype>(4, field.size())).toUInt(&ok, 16));
        if (ok && field.size() == 8 && name == u"VID_") {
            identity.vendorId = number;
        } else if (ok && field.size() == 8 && name == u"PID_") {
            identity.productId = number;
        }
    }
    if (parts.size() >= 3 && !parts[2].isEmpty() && !parts[2].contains(u'&')) {
        identity.serialNumber = parts[2];
    }
    return identity;
}

PortIdentity identityOf(const QString& path, const QList<PortEntry>& ports) {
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
    if (!identity.isUnique()) {
        return std::nullopt;
    }
    std::optional<QString> found;
    for (const PortEntry& port : ports) {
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
