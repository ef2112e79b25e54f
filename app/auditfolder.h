#pragma once
// Where audit files go. A program installed under /usr writes them to the
// user's documents folder, in "Orvanta"; a program run from its build folder
// writes them beside itself, as it always has; "--audit-dir DIR" (or
// "--audit-dir=DIR") chooses any folder for either.

#include <QString>
#include <QStringList>
#include <optional>

namespace orv {

// What the command line says about the audit folder.
struct AuditDirArgument {
    // The folder given, made absolute against the working folder; empty when
    // the switch was not given.
    std::optional<QString> folder;
    // Why the switch cannot be used (no value, an empty one, given twice);
    // empty when it can. The program prints it and exits with status 2.
    QString error;
};

// `arguments` without the program's own name.
[[nodiscard]] AuditDirArgument readAuditDirArgument(const QStringList& arguments);

// The audit folder of a program whose executable lies in `executableDir`:
// `chosen` when given; `documentsDir`/Orvanta when the executable is installed
// under /usr; `executableDir` otherwise.
[[nodiscard]] QString auditFolderFor(const QString& executableDir, const QString& documentsDir,
                                     const std::optional<QString>& chosen);

} // namespace orv
