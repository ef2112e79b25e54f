#pragma once
// The report's table as text: CSV for a spreadsheet, or aligned columns for a
// terminal. Both carry the same figures, the CSV at full precision.

#include "report/figures.h"

#include <QString>

namespace orv::report {

// The header of column keys, then one line per spool; every line ends in "\n".
// Numbers at full precision, for a machine.
[[nodiscard]] QString csvTable(const QualityReport& report);

// The same keys and a person's cells (figures rounded as they are read) in
// columns two spaces apart, each cell right-aligned, in the table's two parts
// with an empty line between them; no line ends in blanks.
[[nodiscard]] QString alignedTable(const QualityReport& report);

} // namespace orv::report
