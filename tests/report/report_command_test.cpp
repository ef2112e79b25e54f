// "orvanta-audit report" run as a program: the table as CSV and in columns, the PDF
// read back with poppler's tools, the HTML's pictures decoded, and wrong calls.

#include "report/analysischarts.h"
#include "report/spoolchart.h"
#include "tests/report/fixtures.h"
#include "tests/support/process.h"
#include "tests/support/scratch.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using orv::test::ProgramRun;

// Runs the audit program built for these tests with args, passing input on its standard input when
// given; the result holds the exit code and the captured standard output and error that the tests
// below check.
ProgramRun audit(const QStringList& args, const QByteArray& input = {}) {
    return orv::test::runProgram(QStringLiteral(ORVANTA_AUDIT_EXE), args, input);
}

QString sample() {
    return QStringLiteral(ORVANTA_TEST_DATA "/sample_audit.txt");
}

// The fixture written to a fresh file.
QString threeSpoolsFile() {
    const QString path = orv::test::freshFolder() + QStringLiteral("three-spools.txt");
    QFile file(path);
    // EXPECT rather than ASSERT, as an ASSERT cannot return from a function that returns a value;
    // if the open fails, the failure is recorded and the path is still returned.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The QFile closes when it goes out of scope on return, so the bytes are written before the
    // program reads the path.
    file.write(orv::test::kThreeSpools);
    return path;
}

// Sets the nominal as a separate value and the tolerance in the --name=value form, so both option
// spellings are exercised; they give the fixture's limits of 1.375 and 2.125 mm.
const QStringList kFixtureTolerance = {QStringLiteral("--nominal"), QStringLiteral("1.75"),
                                       QStringLiteral("--tolerance=0.375")};

// The fixture's table rows as a person reads them, each as its non-empty cells.
QList<QStringList> fixtureCells() {
    QList<QStringList> rows;
    // SkipEmptyParts drops blank cells, so a row with blanks reads the same in CSV, columns, PDF
    // text or HTML. For example, spool 3's shown row of 12 cells keeps 9: 3, 6.0, 6.0, 0.0, 1,
    // 1.5000, 1.5000, 1.5000 and 0.0.
    for (const QString& line :
         QString::fromLatin1(orv::test::kThreeSpoolsShown).split(u'\n', Qt::SkipEmptyParts)) {
        rows.append(line.split(u',', Qt::SkipEmptyParts));
    }
    return rows;
}

TEST(ReportCommand, PrintsTheTableAsCsvOrInColumns) {
    // From standard input, the options before and after FILE.
    ProgramRun run =
        audit(QStringList{QStringLiteral("report"), QStringLiteral("--csv"), QStringLiteral("-")} +
                  kFixtureTolerance,
              orv::test::kThreeSpools);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The CSV must match byte for byte, including figures printed at full precision such as
    // 0.18799999999999997 for cp.
    EXPECT_EQ(run.out.toStdString(),
              std::string(orv::test::kCsvHeader) + orv::test::kThreeSpoolsRows);

    // Without --csv the same figures come out in aligned columns, with FILE now given before the
    // options.
    run = audit(QStringList{QStringLiteral("report"), threeSpoolsFile()} + kFixtureTolerance);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 9); // the figures and the periodic components
    EXPECT_TRUE(lines[0].startsWith("spool  start_mm  end_mm  length_mm")) << lines[0].data();
    // Splitting on runs of spaces drops blank columns just as fixtureCells drops blank cells, so
    // the first data line must equal spool 1's shown row.
    EXPECT_EQ(QString::fromLatin1(lines[1]).split(u' ', Qt::SkipEmptyParts), fixtureCells()[0]);

    // The sample run with the default tolerance: the spool before the drop to 0 and
    // the one after it.
    run = audit({QStringLiteral("report"), sample(), QStringLiteral("--csv")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QList<QByteArray> rows = run.out.trimmed().split('\n');
    ASSERT_EQ(rows.size(), 3);
    // Only the leading cells are checked: the spool number and its start length, and for spool 2
    // its end length too.
    EXPECT_TRUE(rows[1].startsWith("1,10.1,")) << rows[1].data();
    EXPECT_TRUE(rows[2].startsWith("2,9.9,1489.1,")) << rows[2].data();
}

TEST(ReportCommand, WritesAPdfWithTheTableAndAChartPerSpool) {
    const QString pdf = orv::test::freshFolder() + QStringLiteral("report.pdf");
    const QString file = threeSpoolsFile();
    const ProgramRun run = audit(
        QStringList{QStringLiteral("report"), file, QStringLiteral("-o"), pdf} + kFixtureTolerance);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // With -o the report goes only to the file and nothing is printed.
    EXPECT_TRUE(run.out.isEmpty());

    // The tables and spool 1's chart on the first page; each spool's histogram and
    // spectrum where they fit after its chart: four pages.
    const ProgramRun info = orv::test::runProgram(QStringLiteral("pdfinfo"), {pdf});
    ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
    // MultilineOption lets ^ and $ match at each line of pdfinfo's output, so the page count must
    // stand alone on its own line.
    EXPECT_TRUE(QString::fromUtf8(info.out).contains(
        QRegularExpression(QStringLiteral("^Pages: +4$"), QRegularExpression::MultilineOption)))
        << info.out.toStdString();

    // -layout keeps each table row on one text line, and "-" sends the text to standard output, so
    // each row can be compared as its space-separated words.
    const ProgramRun text = orv::test::runProgram(
        QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_EQ(text.exitCode, 0) << text.err.toStdString();
    const QString page = QString::fromUtf8(text.out);
    QList<QStringList> lines;
    for (const QString& line : page.split(u'\n')) {
        lines.append(line.split(u' ', Qt::SkipEmptyParts));
    }
    for (const QStringList& cells : fixtureCells()) {
        // Each fixture row must equal the words of one whole line of the page, not merely appear
        // somewhere in the text.
        EXPECT_TRUE(lines.contains(cells)) << cells.join(u' ').toStdString();
    }
    for (const QString& expected : {
             QStringLiteral("File: ") + file,
             QStringLiteral(
                 "Nominal width 1.75 mm, tolerance ±0.375 mm: within 1.375 to 2.125 mm."),
             QStringLiteral("No reply with both a length and a current width in spool 2."),
             QStringLiteral("Spool 1: 0.0 to 20.5 mm, 3 replies"),
             QStringLiteral("Longest stretch out of tolerance: 20.5 mm, from 0.0 to 20.5 mm."),
             QStringLiteral("Spool 3: 6.0 to 6.0 mm, 1 reply"),
             QStringLiteral("Spool 4: 2.0 to 3.5 mm, 2 replies"),
             QStringLiteral("Filament width (mm)"),
             // Each spool's histogram and spectrum.
             QStringLiteral("Current width (mm)"),
             QStringLiteral("Replies in bins of 0.2 mm"),
             QStringLiteral("Wavelength (mm)"),
         }) {
        // These sentences only need to appear somewhere in the extracted text; line breaks inside
        // them would make the check fail.
        EXPECT_TRUE(page.contains(expected)) << expected.toStdString();
    }
}

TEST(ReportCommand, WritesOneHtmlFileWithTheChartsInIt) {
    // The upper-case extension must still be accepted as HTML.
    const QString html = orv::test::freshFolder() + QStringLiteral("report.HTML");
    const ProgramRun run =
        audit(QStringList{QStringLiteral("report"), threeSpoolsFile(), QStringLiteral("-o"), html} +
              kFixtureTolerance);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString page = QString::fromUtf8(orv::test::readFile(html));

    QList<QStringList> rows;
    // The row pattern needs <td> right after <tr>, so header rows are skipped. Without
    // DotMatchesEverything, "." does not match a newline, so a row must sit on one line of the
    // page to be found.
    static const QRegularExpression row(QStringLiteral("<tr>(<td>.*?</td>)</tr>"));
    static const QRegularExpression cell(QStringLiteral("<td>(.*?)</td>"));
    for (const auto& r : row.globalMatch(page)) {
        QStringList cells;
        for (const auto& c : cell.globalMatch(r.captured(1))) {
            // Empty cells are dropped, as in fixtureCells, so a periodic-component row with no
            // waves reduces to its spool number.
            if (!c.captured(1).isEmpty()) {
                cells.append(c.captured(1));
            }
        }
        rows.append(cells);
    }
    // The figures, then the periodic components: none in so short spools.
    EXPECT_EQ(rows, fixtureCells() + QList<QStringList>({{"1"}, {"3"}, {"4"}}));
    EXPECT_TRUE(page.contains(QStringLiteral("Longest stretch out of tolerance: 20.5 mm")));

    // Nothing is fetched from elsewhere: every picture is in the page.
    EXPECT_FALSE(page.contains(QStringLiteral("<script")));
    EXPECT_FALSE(page.contains(QStringLiteral("<link")));
    static const QRegularExpression image(QStringLiteral("<img [^>]*src=\"([^\"]*)\""));
    int pictures = 0;
    for (const auto& m : image.globalMatch(page)) {
        const QString src = m.captured(1);
        ASSERT_TRUE(src.startsWith(QLatin1String("data:image/png;base64,")));
        QImage picture;
        // Only the part after the first comma of the data URI is base64; it must decode as a PNG.
        ASSERT_TRUE(picture.loadFromData(
            QByteArray::fromBase64(src.sliced(src.indexOf(u',') + 1).toLatin1()), "PNG"));
        // Each spool's chart, then its histogram and its spectrum.
        EXPECT_EQ(picture.size(), pictures % 3 == 0 ? orv::report::kChartPictureSize
                                                    : orv::report::kAnalysisPictureSize);
        // More than two colours after converting to an 8-bit palette shows that something was
        // drawn, not just a blank or two-colour picture.
        EXPECT_GT(picture.convertToFormat(QImage::Format_Indexed8).colorCount(), 2);
        ++pictures;
    }
    // Three spools have rows and each gets three pictures; spool 2, which has no row, gets none.
    EXPECT_EQ(pictures, 9);
}

TEST(ReportCommand, AWrongCallOrAnUnreadableFileExitsWith2) {
    const QString tmp = orv::test::freshFolder();
    const QString s = sample();
    // Each call pairs its arguments with a fragment that its error message must contain.
    struct Call {
        QStringList args;
        const char* says;
    };
    const Call calls[] = {
        {{QStringLiteral("report")}, "\"report\" takes FILE"},
        {{QStringLiteral("report"), s, s}, "\"report\" takes FILE"},
        {{QStringLiteral("report"), s, QStringLiteral("--nominal")},
         "--nominal needs a value: --nominal N"},
        {{QStringLiteral("report"), s, QStringLiteral("--nominal"), QStringLiteral("1,75")},
         "nominal width must be a number of millimetres above 0, not \"1,75\""},
        {{QStringLiteral("report"), s, QStringLiteral("--nominal=0")}, "above 0"},
        {{QStringLiteral("report"), s, QStringLiteral("--tolerance"), QStringLiteral("-0.05")},
         "tolerance must be a number of millimetres 0 or above"},
        {{QStringLiteral("report"), s, QStringLiteral("--tolerance"), QStringLiteral("INF")},
         "not \"INF\""},
        {{QStringLiteral("report"), s, QStringLiteral("--nominal"), QStringLiteral("1.7"),
          QStringLiteral("--nominal"), QStringLiteral("1.8")},
         "--nominal is given twice"},
        {{QStringLiteral("report"), s, QStringLiteral("--csv"), QStringLiteral("-o"),
          tmp + QStringLiteral("r.pdf")},
         "cannot be given together"},
        {{QStringLiteral("report"), s, QStringLiteral("-o"), tmp + QStringLiteral("r.png")},
         "ending in .pdf or .html"},
        {{QStringLiteral("report"), s, QStringLiteral("--csv=yes")}, "--csv takes no value"},
        {{QStringLiteral("report"), s, QStringLiteral("--pdf")}, "unknown option --pdf"},
        {{QStringLiteral("report"), tmp + QStringLiteral("absent.txt")}, "absent.txt"},
        {{QStringLiteral("report"), tmp}, "it is a folder"},
        {{QStringLiteral("report"), s, QStringLiteral("-o"),
          tmp + QStringLiteral("no-such-folder/r.pdf")},
         "Cannot write the report"},
        {{QStringLiteral("report"), s, QStringLiteral("-o"),
          tmp + QStringLiteral("no-such-folder/r.html")},
         "Cannot write the report"},
    };
    for (const Call& c : calls) {
        const ProgramRun run = audit(c.args);
        const std::string call = c.args.join(u' ').toStdString();
        EXPECT_EQ(run.exitCode, 2) << call;
        EXPECT_TRUE(run.out.isEmpty()) << call;
        EXPECT_TRUE(run.err.startsWith("orvanta-audit: ")) << run.err.toStdString();
        // Each failure must exit with 2, print nothing on standard output, and give a message on
        // standard error that begins with the program name and names the problem.
        EXPECT_TRUE(run.err.contains(c.says)) << call << "\n" << run.err.toStdString();
    }
    // The call that combined --csv with -o r.pdf must have been rejected before any report file
    // was written.
    EXPECT_FALSE(QFile::exists(tmp + QStringLiteral("r.pdf")));
}

TEST(ReportCommand, HelpExplainsTheReport) {
    const ProgramRun run = audit({QStringLiteral("--help")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains("orvanta-audit report FILE [--nominal N] [--tolerance T] "
                                 "[--csv | -o OUT.pdf | -o OUT.html]"));
    // The help contains the whole CSV header, including its closing newline.
    EXPECT_TRUE(run.out.contains(orv::test::kCsvHeader));
    // Every column's formula.
    for (const char* formula :
         {"sd_within_mm = mean |x[i] - x[i-1]| over consecutive rows / 1.128",
          "cp = 2T / (6 sd_within_mm)", "pp = 2T / (6 sd_mm)",
          "ppm_expected = 10^6 (Phi((LSL - mean_mm) / sd_mm) + 1 - Phi((USL - mean_mm)",
          "A(f) = 2 sqrt(mean |X(f)|^2) / sum w", "at least 4 times the median amplitude",
          "screw within 5 % of 60 P / E", "winder within 5 % of 60 P / W"}) {
        EXPECT_TRUE(run.out.contains(formula)) << formula;
    }
}

} // namespace
