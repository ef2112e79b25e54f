/*
 * Turns each spool's rows into the report's figures and lays them out as table rows. figuresOf
 * computes one spool's extent, mean, standard deviations, capability indices, expected ppm,
 * spectrum and out-of-tolerance lengths. makeReport runs it for every spool in order. kColumns
 * fixes each column's key, heading and display kind; rowCells fills cells in that same order.
 * tableCells renders them as shortest texts with cause keys, and displayCells as rounded texts
 * with cause names.
 */
#include "report/figures.h"

#include "base/errors.h"
#include "report/capability.h"
#include "report/decimals.h"
#include "telemetry/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

namespace orv::report {

// The order here must match rowCells: the 16 single figures first, then three cells per wave,
// since both sides are joined only by position.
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
    {"sd_within_mm", "SD within (mm)", Figure::Width},
    {"pp", "Pp", Figure::Index},
    {"ppk", "Ppk", Figure::Index},
    {"ppm_expected", "Expected ppm", Figure::Ppm},
    {"wave1_mm", "Wave 1 (mm)", Figure::Length},
    {"wave1_amp_mm", "Amplitude 1 (mm)", Figure::Width},
    {"wave1_cause", "Cause 1", Figure::Text},
    {"wave2_mm", "Wave 2 (mm)", Figure::Length},
    {"wave2_amp_mm", "Amplitude 2 (mm)", Figure::Width},
    {"wave2_cause", "Cause 2", Figure::Text},
    {"wave3_mm", "Wave 3 (mm)", Figure::Length},
    {"wave3_amp_mm", "Amplitude 3 (mm)", Figure::Width},
    {"wave3_cause", "Cause 3", Figure::Text},
}};

namespace {
// The first column of the periodic components.
constexpr std::size_t kFirstWaveColumn = 16;
} // namespace

const std::vector<std::vector<std::size_t>>& tableParts() {
    // Built once on first use. Column 0 also heads the waves part, so each table carries the spool
    // number; columns 0 to 15 go to figures and 16 onward to waves.
    static const std::vector<std::vector<std::size_t>> parts = [] {
        std::vector<std::size_t> figures;
        std::vector<std::size_t> waves{0};
        for (std::size_t c = 0; c < kColumnCount; ++c) {
            (c < kFirstWaveColumn ? figures : waves).push_back(c);
        }
        return std::vector<std::vector<std::size_t>>{figures, waves};
    }();
    return parts;
}

QStringList partOf(const QStringList& list, const std::vector<std::size_t>& indices) {
    QStringList part;
    for (const std::size_t i : indices) {
        // An index past the list gives an empty string, not an error.
        part.append(list.value(static_cast<qsizetype>(i)));
    }
    return part;
}

double Tolerance::lower() const noexcept {
    // Added in decimal units, so nominal 2.85 with tolerance 0.05 gives the double of 2.8 rather
    // than 2.8000000000000003.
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
    case Figure::Ppm:
        return 2;
    case Figure::Text:
        break;
    }
    return 0;
}

QString displayText(double value, Figure figure) {
    // 400 characters hold any finite double in fixed notation: the largest has 309 integer digits,
    // plus a sign, a point and at most 4 decimals.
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
        // Any Error from textToReal is turned into the same ArgumentError as a negative number, so
        // the user gets one message naming the argument.
        value = textToReal(text);
    } catch (const Error&) {
        ok = false;
    }
    // A tolerance of 0 is accepted, but a nominal width of 0 is rejected.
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
    // An empty spool keeps all its other figures at their defaults, with no sd, indices or
    // stretch.
    if (rows.empty()) {
        return f;
    }
    f.start = rows.front().length;
    f.end = rows.back().length;
    // All lengths are covered first, so every later units and difference call uses the one scale
    // of the most decimals.
    DecimalUnits lengthUnits;
    for (const SpoolRow& r : rows) {
        lengthUnits.cover(r.length);
    }
    // Start 10.1 and end 3167.3 give 31673 - 101 = 31572 units, which is exactly the double of
    // 3157.2.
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
    // A single row leaves sd as none, and through capability and expectedPpm also pp, ppk and the
    // ppm. withinSigma likewise needs two widths for cp and cpk.
    if (rows.size() >= 2) {
        long double squares = 0.0L;
        for (const SpoolRow& r : rows) {
            const long double d = r.current - mean;
            squares += d * d;
        }
        // The sample standard deviation, dividing by n - 1.
        f.sd = static_cast<double>(std::sqrt(squares / (n - 1.0L)));
    }
    std::vector<double> widths(rows.size());
    std::transform(rows.cbegin(), rows.cend(), widths.begin(),
                   [](const SpoolRow& r) { return r.current; });
    f.sdWithin = withinSigma(widths);
    const double lower = tolerance.lower();
    const double upper = tolerance.upper();
    // Cp and Cpk use the moving-range sigma; Pp, Ppk and the expected ppm below use the overall
    // sample SD.
    const CapabilityIndices within =
        capability(f.mean, f.sdWithin, tolerance.tolerance, lower, upper);
    f.cp = within.spread;
    f.cpk = within.centred;
    const CapabilityIndices overall = capability(f.mean, f.sd, tolerance.tolerance, lower, upper);
    f.pp = overall.spread;
    f.ppk = overall.centred;
    f.ppmExpected = expectedPpm(f.mean, f.sd, lower, upper);
    f.spectrum = spectrumOf(rows, spool.speeds);

    // Runs of rows out of tolerance: [first, i] with `first` the run's first row.
    // Lengths are added up in whole units of their last decimal, so 0.1 mm steps
    // add up to tenths and not to 69.50000000000034.
    std::optional<std::size_t> first;
    std::int64_t outUnits = 0;
    double outSum = 0.0; // the same where lengths have more decimals than units hold
    // Each row outside the limits adds the step from the previous row's length, so a run also
    // counts the gap since the last row inside. For lengths 0.0, 0.1 and 0.2 with rows 1 and 2
    // outside, the total is 1 + 1 = 2 units, or 0.2 mm. Row 0 adds nothing.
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
        // A run is measured from the row before its first row outside, or from row 0 when the run
        // starts there. In the example above, from is 0.0 and the length is 0.2.
        const double from = rows[*first > 0 ? *first - 1 : 0].length;
        const Stretch run{from, rows[i].length, lengthUnits.difference(rows[i].length, from)};
        // Strictly greater, so among runs of equal length the earliest is kept.
        if (!f.longestOut || run.length > f.longestOut->length) {
            f.longestOut = run;
        }
    }
    // outSum is used only when some length had too many decimals for units.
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

// A cell before it is written: a number, a word, or nothing.
struct Cell {
    std::optional<double> number;
    QString word;
};

// A row's cells in the order of kColumns.
std::vector<Cell> rowCells(const SpoolFigures& f, QString (*causeText)(WaveCause)) {
    std::vector<Cell> cells;
    cells.reserve(kColumnCount);
    for (const std::optional<double>& v : {
             std::optional<double>(f.spool),
             std::optional<double>(f.start),
             std::optional<double>(f.end),
             std::optional<double>(f.length),
             std::optional<double>(static_cast<double>(f.replies)),
             std::optional<double>(f.mean),
             f.sd,
             std::optional<double>(f.minimum),
             std::optional<double>(f.maximum),
             f.cp,
             f.cpk,
             std::optional<double>(f.outOfTolerance),
             f.sdWithin,
             f.pp,
             f.ppk,
             f.ppmExpected,
         }) {
        cells.push_back({v, {}});
    }
    for (std::size_t i = 0; i < kMaxWaves; ++i) {
        if (i < f.spectrum.waves.size()) {
            const Wave& w = f.spectrum.waves[i];
            cells.push_back({w.wavelength, {}});
            cells.push_back({w.amplitude, {}});
            cells.push_back({std::nullopt, causeText(w.cause)});
        } else {
            // A missing wave gets three empty cells, so the later wave columns stay lined up.
            cells.insert(cells.end(), 3, Cell{});
        }
    }
    return cells;
}

} // namespace

QStringList tableCells(const SpoolFigures& f) {
    QStringList cells;
    for (const Cell& c : rowCells(f, causeKey)) {
        // A cell without a number gives its word, which is empty for missing figures and missing
        // waves.
        cells.append(c.number ? shortestText(*c.number) : c.word);
    }
    return cells;
}

QStringList displayCells(const SpoolFigures& f) {
    QStringList cells;
    const std::vector<Cell> row = rowCells(f, causeName);
    for (std::size_t c = 0; c < kColumnCount; ++c) {
        // kColumns[c].figure picks the decimals for each number. Text columns only ever hold
        // words, so the figure is never used for them.
        cells.append(row[c].number ? displayText(*row[c].number, kColumns[c].figure) : row[c].word);
    }
    return cells;
}

QualityReport makeReport(QString source, const Tolerance& tolerance, int spoolsTaken,
                         std::vector<Spool> spools) {
    QualityReport report;
    report.source = std::move(source);
    report.tolerance = tolerance;
    // spoolsTaken is kept so gapText can name the spools that have no rows.
    report.spoolsTaken = spoolsTaken;
    report.spools = std::move(spools);
    for (const Spool& s : report.spools) {
        report.figures.push_back(figuresOf(s, tolerance));
    }
    return report;
}

} // namespace orv::report
