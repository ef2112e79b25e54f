#include "app/auditfolder.h"

#include <QDir>

namespace orv {

namespace {

// Whether `dir` is /usr or lies below it (/usr/bin, /usr/local/bin, ...).
bool isUnderUsr(const QString& dir) {
    const QString clean = QDir::cleanPath(dir);
    return clean == u"/usr" || clean.startsWith(QStringLiteral("/usr/"));
}

} // namespace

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
