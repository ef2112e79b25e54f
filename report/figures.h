#pragma once
// A spool's quality figures against a nominal width and a tolerance, and the
// table that shows them: one row per spool, the same cells in every form of the
// report (CSV, terminal, PDF, HTML).

#include "report/spectrum.h"
#include "report/spools.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstddef>
#include <optional>
#include <vector>

namespace orv::report {

struct Tolerance {
    double nominal = 1.75;   // mm
    double tolerance = 0.05; // mm either side of the nominal width
    // The limits as the texts of the nominal width and the tolerance add up, so that a
    // width written on a limit (2.80 for 2.85 - 0.05) is on it.
    [[nodiscard]] double lower() const noexcept;
    [[nodiscard]] double upper() const noexcept;
    // Below the lower or above the upper limit; a width on a limit is within.
    [[nodiscard]] bool outside(double width) const noexcept {
        return width < lower() || width > upper();
    }
};

// The nominal width and the tolerance as a command line gives them, read as the
// program reads numbers: the nominal width above 0, the tolerance 0 or above.
// Throws ArgumentError saying what is wrong with the text.
[[nodiscard]] double nominalArgument(const QString& text);
[[nodiscard]] double toleranceArgument(const QString& text);

// Consecutive rows out of tolerance. A row stands for the length produced since
// the row before it, so the stretch runs from the length of the row before its
// first row (the spool's first length when it starts the spool) to the length of
// its last row.
struct Stretch {
    double from = 0.0;   // mm
    double to = 0.0;     // mm
    double length = 0.0; // to - from, mm
    bool operator==(const Stretch&) const = default;
};

struct SpoolFigures {
    int spool = 0;
    double start = 0.0; // first length, mm
    double end = 0.0;   // last length, mm
    // end - start. Lengths here are differences taken in the lengths' own decimals:
    // 3167.3 - 10.1 is 3157.2, not 3157.2000000000003.
    double length = 0.0;
    std::size_t replies = 0;
    double mean = 0.0;
    std::optional<double> sd; // sample standard deviation (n - 1); none below two rows
    double minimum = 0.0;
    double maximum = 0.0;
    // Short term: sdWithin is the mean moving range of consecutive widths over d2
    // (see capability.h); cp and cpk are taken on it and are none where it is none.
    std::optional<double> sdWithin;
    std::optional<double> cp;
    std::optional<double> cpk;
    // Overall: the same indices on sd, and the parts per million a normal
    // distribution of mean and sd puts outside the limits; none where sd is none or 0.
    std::optional<double> pp;
    std::optional<double> ppk;
    std::optional<double> ppmExpected;
    // Sum over the rows after the first of (length - length of the row before) where
    // the row's current width is out of tolerance.
    double outOfTolerance = 0.0;
    // The stretch with the most millimetres (the first of equals); none when no row
    // is out of tolerance.
    std::optional<Stretch> longestOut;
    // The current width's spectrum against length and its periodic components.
    Spectrum spectrum;
};

// `spool` has at least one row.
[[nodiscard]] SpoolFigures figuresOf(const Spool& spool, const Tolerance& tolerance);

// What a figure measures, which decides how a person reads it.
enum class Figure {
    Count,  // whole numbers
    Length, // mm of filament, wavelengths, to 0.1 mm
    Width,  // mm of width: means, deviations, amplitudes, to 4 decimals
    Index,  // capability indices, to 2 decimals
    Ppm,    // parts per million, to 2 decimals
    Text,   // a word, as it stands
};

// The decimals a person reads of a figure; the one place that says so.
[[nodiscard]] int displayDecimals(Figure figure) noexcept;
// `value` rounded to the figure's decimals ("3157.2", "1.7503", "1.33").
[[nodiscard]] QString displayText(double value, Figure figure);

// The table's columns: the CSV key, the heading a person reads and the figure.
struct Column {
    const char* key;
    const char* heading;
    Figure figure;
};
inline constexpr std::size_t kColumnCount = 25;
extern const std::array<Column, kColumnCount> kColumns;

// A person reads the table in two parts, each starting with the spool: its
// figures, then its periodic components. Indices into kColumns.
[[nodiscard]] const std::vector<std::vector<std::size_t>>& tableParts();

// "spool,start_mm,...,wave3_cause" as a list of keys.
[[nodiscard]] QStringList columnKeys();
[[nodiscard]] QStringList columnHeadings();
// The row's cells for a machine: numbers as the shortest text that reads back to
// the same double, an empty cell where a figure has no value.
[[nodiscard]] QStringList tableCells(const SpoolFigures& figures);
// The same cells for a person: numbers rounded to their figure's decimals, causes
// named in words.
[[nodiscard]] QStringList displayCells(const SpoolFigures& figures);
// The items of `list` at `indices`.
[[nodiscard]] QStringList partOf(const QStringList& list, const std::vector<std::size_t>& indices);

// A run's report: what was read, against what, and the spools that have rows.
struct QualityReport {
    QString source; // the file as the user named it
    Tolerance tolerance;
    int spoolsTaken = 0; // spools numbered, empty ones included
    std::vector<Spool> spools;
    std::vector<SpoolFigures> figures; // one per spool, in the same order
};

[[nodiscard]] QualityReport makeReport(QString source, const Tolerance& tolerance, int spoolsTaken,
                                       std::vector<Spool> spools);

} // namespace orv::report
