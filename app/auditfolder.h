#pragma once
// Where audit files go. A program installed under /usr writes them to the
// user's documents folder, in "Orvanta"; a program run from its build folder
// writes them beside itself, as it always has; "--audit-dir DIR" chooses any
// folder for either.

#include <QString>
#include <optional>

namespace orv {

// The audit folder of a program whose executable lies in `executableDir`:
// `chosen` when given; `documentsDir`/Orvanta when the executable is installed
// under /usr; `executableDir` otherwise.
[[nodiscard]] QString auditFolderFor(const QString& executableDir, const QString& documentsDir,
                                     const std::optional<QString>& chosen);

} // namespace orv
