#include "app/auditfolder.h"

#include <QDir>
#include <QFileInfo>

namespace orv {

namespace {

const QString kSwitch = QStringLiteral("--audit-dir");

// Whether `dir` is /usr or lies below it (/usr/bin, /usr/local/bin, ...).
bool isUnderUsr(const QString& dir) {
    const QString clean = QDir::cleanPath(dir);
    return clean == u"/usr" || clean.startsWith(QStringLiteral("/usr/"));
}

} // namespace

AuditDirArgument readAuditDirArgument(const QStringList& arguments) {
    AuditDirArgument result;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        QString value;
        if (argument == kSwitch) {
            if (i + 1 == arguments.size()) {
                return {{}, QStringLiteral("--audit-dir needs a folder: --audit-dir DIR")};
            }
            value = arguments[++i];
        } else if (argument.startsWith(kSwitch + u'=')) {
            value = argument.sliced(kSwitch.size() + 1);
        } else {
            continue;
        }
        if (result.folder) {
            return {{}, QStringLiteral("--audit-dir is given more than once")};
        }
        if (value.isEmpty()) {
            return {{}, QStringLiteral("--audit-dir needs a folder, not an empty name")};
        }
        result.folder = QFileInfo(value).absoluteFilePath();
    }
    return result;
}

QString auditFolderFor(const QString& executableDir, const QString& documentsDir,
                       const std::optional<QString>& chosen) {
    if (chosen) {
        return *chosen;
    }
    if (isUnderUsr(executableDir)) {
        return documentsDir + QStringLiteral("/Orvanta");
    }
    return executableDir;
}

} // namespace orv
