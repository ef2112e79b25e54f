#include "report/figures.h"

#include "base/errors.h"
#include "telemetry/numbers.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace orv::report {

const std::array<Column, kColumnCount> kColumns = {{
    {"spool", "Spool"},
    {"start_mm", "Start (mm)"},
    {"end_mm", "End (mm)"},
    {"length_mm", "Length (mm)"},
    {"replies", "Replies"},
    {"mean_mm", "Mean (mm)"},
    {"sd_mm", "SD (mm)"},
    {"min_mm", "Min (mm)"},
    {"max_mm", "Max (mm)"},
    {"cp", "Cp"},
    {"cpk", "Cpk"},
    {"out_of_tolerance_mm", "Out of tolerance (mm)"},
}};

namespace {

double widthArgument(const QString& text, const char* what, bool zeroAllowed) {
    double value = 0.0;
    bool ok = true;
    try {
        value = textToReal(text);
    } catch (const Error&) {
        ok = false;
    }
    if (!ok || value < 0.0 || (value == 0.0 && !zeroAllowed)) {
        throw ArgumentError(
            QStringLiteral("the %1 must be a number of millimetres %2, not \"%3\"")
                .arg(QLatin1String(what),
                     zeroAllowed ? QStringLiteral("0 or above") : QStringLiteral("above 0"), text));
    }
    return value;
}

} // namespace

double nominalArgument(const QString& text) {
    return widthArgument(text, "nominal width", false);
}

double toleranceArgument(const QString& text) {
    return widthArgument(text, "tolerance", true);
}

SpoolFigures figuresOf(const Spool& spool, const Tolerance& tolerance) {
    const std::vector<SpoolRow>& rows = spool.rows;
    SpoolFigures f;
    f.spool = spool.number;
    f.replies = rows.size();
    if (rows.empty()) {
        return f;
    }
    f.start = rows.front().length;
    f.end = rows.back().length;
    f.length = f.end - f.start;

    // Sums in extended precision: a long spool has hundreds of thousands of rows.
    long double sum = 0.0L;
    f.minimum = rows.front().current;
    f.maximum = rows.front().current;
    for (const SpoolRow& r : rows) {
        sum += r.current;
        f.minimum = std::min(f.minimum, r.current);
        f.maximum = std::max(f.maximum, r.current);
    }
    const auto n = static_cast<long double>(rows.size());
    const long double mean = sum / n;
    f.mean = static_cast<double>(mean);
    if (rows.size() >= 2) {
        long double squares = 0.0L;
        for (const SpoolRow& r : rows) {
            const long double d = r.current - mean;
            squares += d * d;
        }
        f.sd = static_cast<double>(std::sqrt(squares / (n - 1.0L)));
    }
    if (f.sd && *f.sd != 0.0) {
        const double sd = *f.sd;
        f.cp = (2.0 * tolerance.tolerance) / (6.0 * sd);
        f.cpk = std::min(tolerance.upper() - f.mean, f.mean - tolerance.lower()) / (3.0 * sd);
    }

    // Runs of rows out of tolerance: [first, i] with `first` the run's first row.
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!tolerance.outside(rows[i].current)) {
            first.reset();
            continue;
        }
        if (i > 0) {
            f.outOfTolerance += rows[i].length - rows[i - 1].length;
        }
        if (!first) {
            first = i;
        }
        const Stretch run{rows[*first > 0 ? *first - 1 : 0].length, rows[i].length};
        if (!f.longestOut || run.length() > f.longestOut->length()) {
            f.longestOut = run;
        }
    }
    return f;
}

QStringList columnKeys() {
    QStringList keys;
    for (const Column& c : kColumns) {
        keys.append(QString::fromLatin1(c.key));
    }
    return keys;
}

QStringList columnHeadings() {
    QStringList headings;
    for (const Column& c : kColumns) {
        headings.append(QString::fromLatin1(c.heading));
    }
    return headings;
}

QStringList tableCells(const SpoolFigures& f) {
    const auto text = [](const std::optional<double>& v) {
        return v ? shortestText(*v) : QString();
    };
    return {QString::number(f.spool),
            shortestText(f.start),
            shortestText(f.end),
            shortestText(f.length),
            QString::number(f.replies),
            shortestText(f.mean),
            text(f.sd),
            shortestText(f.minimum),
            shortestText(f.maximum),
            text(f.cp),
            text(f.cpk),
            shortestText(f.outOfTolerance)};
}

QualityReport makeReport(QString source, const Tolerance& tolerance, int spoolsTaken,
                         std::vector<Spool> spools) {
    QualityReport report;
    report.source = std::move(source);
    report.tolerance = tolerance;
    report.spoolsTaken = spoolsTaken;
    report.spools = std::move(spools);
    for (const Spool& s : report.spools) {
        report.figures.push_back(figuresOf(s, tolerance));
    }
    return report;
}

} // namespace orv::report
