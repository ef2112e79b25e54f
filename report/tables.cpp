/*
 * Builds the report's table text in two shapes from the same figures: CSV lines of tableCells
 * under the column keys, and aligned text that splits the columns into the parts tableParts gives
 * and sizes each column to its widest cell.
 */
#include "report/tables.h"

#include <algorithm>
#include <vector>

namespace orv::report {

QString csvTable(const QualityReport& report) {
    QString text = columnKeys().join(u',') + u'\n';
    for (const SpoolFigures& f : report.figures) {
        text += tableCells(f).join(u',') + u'\n';
    }
    return text;
}

QString alignedTable(const QualityReport& report) {
    std::vector<QStringList> rows;
    for (const SpoolFigures& f : report.figures) {
        rows.push_back(displayCells(f));
    }
    QString text;
    // A blank line goes between parts, never before the first one.
    for (const std::vector<std::size_t>& part : tableParts()) {
        if (!text.isEmpty()) {
            text += u'\n';
        }
        // The header is the first line, so its keys count towards the widths and are right-aligned
        // like the cells.
        std::vector<QStringList> lines{partOf(columnKeys(), part)};
        for (const QStringList& row : rows) {
            lines.push_back(partOf(row, part));
        }
        // A column's width is its longest cell across all lines; a key of 4 characters with cells
        // "1.752" and "1.7" gives width 5, so "1.7" becomes "  1.7".
        std::vector<qsizetype> widths(part.size(), 0);
        for (const QStringList& line : lines) {
            for (qsizetype c = 0; c < line.size(); ++c) {
                widths[static_cast<std::size_t>(c)] =
                    std::max(widths[static_cast<std::size_t>(c)], line[c].size());
            }
        }
        for (const QStringList& line : lines) {
            QString out;
            for (qsizetype c = 0; c < line.size(); ++c) {
                if (c > 0) {
                    out += QLatin1String("  ");
                }
                out += line[c].rightJustified(widths[static_cast<std::size_t>(c)]);
            }
            // Blank cells at the end of a line leave no trailing blanks.
            while (out.endsWith(u' ')) {
                out.chop(1);
            }
            text += out + u'\n';
        }
    }
    return text;
}

} // namespace orv::report
