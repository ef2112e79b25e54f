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
    std::vector<QStringList> lines{columnKeys()};
    for (const SpoolFigures& f : report.figures) {
        lines.push_back(displayCells(f));
    }
    std::vector<qsizetype> widths(kColumnCount, 0);
    for (const QStringList& line : lines) {
        for (qsizetype c = 0; c < line.size(); ++c) {
            widths[static_cast<std::size_t>(c)] =
                std::max(widths[static_cast<std::size_t>(c)], line[c].size());
        }
    }
    QString text;
    for (const QStringList& line : lines) {
        for (qsizetype c = 0; c < line.size(); ++c) {
            if (c > 0) {
                text += QLatin1String("  ");
            }
            text += line[c].rightJustified(widths[static_cast<std::size_t>(c)]);
        }
        text += u'\n';
    }
    return text;
}

} // namespace orv::report
