#include "report/figures.h"

#include "base/errors.h"
#include "report/decimals.h"
#include "telemetry/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

namespace orv::report {

const std::array<Column, kColumnCount> kColumns = {{
    {"spool", "Spool", Figure::Count},
    {"start_mm", "Start (mm)", Figure::Length},
    {"end_mm", "End (mm)", Figure::Length},
    {"length_mm", "Length (mm)", Figure::Length},
    {"replies", "Replies", Figure::Count},
    {"mean_mm", "Mean (mm)", Figure::Width},
    {"sd_mm", "SD (mm)", Figure::Width},
    {"min_mm", "Min (mm)", Figure::Width},
    {"max_mm", "Max (mm)", Figure::Width},
    {"cp", "Cp", Figure::Index},
    {"cpk", "Cpk", Figure::Index},
    {"out_of_tolerance_mm", "Out of tolerance (mm)", Figure::Length},
}};

double Tolerance::lower() const noexcept {
    return decimalSum(nominal, -tolerance);
}

double Tolerance::upper() const noexcept {
    return decimalSum(nominal, tolerance);
}

int displayDecimals(Figure figure) noexcept {
    switch (figure) {
    case Figure::Count:
        return 0;
    case Figure::Length:
        return 1;
    case Figure::Width:
        return 4;
    case Figure::Index:
        return 2;
    }
    return 0;
}

QString displayText(double value, Figure figure) {
    std::array<char, 400> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value,
                                   std::chars_format::fixed, displayDecimals(figure));
    QString text = QString::fromLatin1(buf.data(), res.ptr - buf.data());
    // A small negative value rounded to nothing reads as nothing, without a sign.
    if (text.startsWith(u'-') && std::all_of(text.cbegin() + 1, text.cend(),
                                             [](QChar c) { return c == u'0' || c == u'.'; })) {
        text.remove(0, 1);
    }
    return text;
}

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
    DecimalUnits lengthUnits;
    for (const SpoolRow& r : rows) {
        lengthUnits.cover(r.length);
    }
    f.length = lengthUnits.difference(f.end, f.start);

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
    // Lengths are added up in whole units of their last decimal, so 0.1 mm steps
    // add up to tenths and not to 69.50000000000034.
    std::optional<std::size_t> first;
    std::int64_t outUnits = 0;
    double outSum = 0.0; // the same where lengths have more decimals than units hold
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!tolerance.outside(rows[i].current)) {
            first.reset();
            continue;
        }
        if (i > 0) {
            outUnits += lengthUnits.units(rows[i].length) - lengthUnits.units(rows[i - 1].length);
            outSum += rows[i].length - rows[i - 1].length;
        }
        if (!first) {
            first = i;
        }
        const double from = rows[*first > 0 ? *first - 1 : 0].length;
        const Stretch run{from, rows[i].length, lengthUnits.difference(rows[i].length, from)};
        if (!f.longestOut || run.length > f.longestOut->length) {
            f.longestOut = run;
        }
    }
    f.outOfTolerance = lengthUnits.exact() ? lengthUnits.value(outUnits) : outSum;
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

namespace {

// A row's figures in the order of kColumns; none where a figure has no value.
std::array<std::optional<double>, kColumnCount> rowFigures(const SpoolFigures& f) {
    return {static_cast<double>(f.spool),
            f.start,
            f.end,
            f.length,
            static_cast<double>(f.replies),
            f.mean,
            f.sd,
            f.minimum,
            f.maximum,
            f.cp,
            f.cpk,
            f.outOfTolerance};
}

} // namespace

QStringList tableCells(const SpoolFigures& f) {
    QStringList cells;
    for (const std::optional<double>& v : rowFigures(f)) {
        cells.append(v ? shortestText(*v) : QString());
    }
    return cells;
}

QStringList displayCells(const SpoolFigures& f) {
    QStringList cells;
    const auto figures = rowFigures(f);
    for (std::size_t c = 0; c < kColumnCount; ++c) {
        cells.append(figures[c] ? displayText(*figures[c], kColumns[c].figure) : QString());
    }
    return cells;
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
