/*
 * Replays an audit file through the program's own decoding and prints or draws the result for one
 * of four commands. runTool parses the call in two passes: a top parser that knows only --help,
 * then a parser built from the chosen command's option table. It checks the argument count, runs
 * the command's function and flushes the output. The csv and readings runners write CSV or reading
 * fields. The png and report runners may create an offscreen QApplication first, because drawing
 * needs one. Errors travel as exceptions up to runTool, where each of the three caught kinds is
 * written to `err` and gives kExitFailure.
 */
#include "commands.h"

#include "base/errors.h"
#include "telemetry/decode.h"
#include "telemetry/numbers.h"
#include "telemetry/readings.h"
#include "telemetry/replay.h"
#include "telemetry/series.h"

#include "app/readingcaptions.h"
#include "graph/chartpng.h"

#include "report/capability.h"
#include "report/documents.h"
#include "report/figures.h"
#include "report/spectrum.h"
#include "report/spools.h"
#include "report/tables.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

namespace orv::audit {
namespace {

// The name that starts every error message and usage line; drawingApplication's argv uses the same
// text.
const char* const kTool = "orvanta-audit";

// Writes the text as UTF-8 bytes with nothing added, not even a newline; the result of fwrite is
// not checked here, since runTool checks ferror on the output once the command has run.
void write(std::FILE* out, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), out);
}

// FILE, or standard input for "-".
std::unique_ptr<QFile> openInput(const QString& path) {
    auto file = std::make_unique<QFile>();
    // "-" wraps the process's standard input rather than naming a file, so a file literally called
    // "-" cannot be read this way.
    if (path == QLatin1String("-")) {
        if (!file->open(stdin, QIODevice::ReadOnly)) {
            throw RunError{
                QStringLiteral("cannot read standard input: %1").arg(file->errorString())};
        }
        return file;
    }
    // A folder is refused before any open is tried, so its message says what is wrong rather than
    // repeating whatever error the open would give.
    if (QFileInfo(path).isDir()) {
        throw RunError{QStringLiteral("cannot read %1: it is a folder").arg(path)};
    }
    file->setFileName(path);
    if (!file->open(QIODevice::ReadOnly)) {
        throw RunError{QStringLiteral("cannot open %1: %2").arg(path, file->errorString())};
    }
    return file;
}

// Both results of one replay, kept together on the heap so that runners can hand out references to
// the series and the readings.
struct Replayed {
    MeasurementSet series;
    MemoryReadings readings;
};

std::unique_ptr<Replayed> replayFile(const QString& path) {
    auto r = std::make_unique<Replayed>();
    const auto file = openInput(path);
    // Only an InOutError is turned into a RunError that names the path; any other exception leaves
    // this function unchanged for runTool to catch.
    try {
        (void)replayAudit(*file, r->series, r->readings);
    } catch (const InOutError& e) {
        throw RunError{QStringLiteral("cannot read %1: %2").arg(path, e.message())};
    }
    return r;
}

int runCsv(const Call& call, std::FILE* out) {
    const auto r = replayFile(call.args.at(0));
    const MeasurementSet& s = r->series;
    // The columns in the header's order; a column added here needs its name added to the header
    // below at the same place.
    const std::array<const MeasurementSeries*, 9> columns = {
        &s.length,         &s.currentWidth,   &s.averageWidth,  &s.minimumWidth, &s.maximumWidth,
        &s.minimumPercent, &s.maximumPercent, &s.extruderSpeed, &s.pullerSpeed,
    };
    write(out, QStringLiteral("length_mm,current_mm,average_mm,minimum_mm,maximum_mm,"
                              "minimum_pct,maximum_pct,extruder_rpm,puller_mm_s\n"));
    // The row count is that of the longest series. For example, if every series has 3 values
    // except pullerSpeed with 2, the third row ends in a comma followed directly by the newline.
    std::size_t rows = 0;
    for (const MeasurementSeries* c : columns) {
        rows = std::max(rows, c->count());
    }
    // One string is reused for every row, so each row needs no fresh allocation.
    QString row;
    for (std::size_t i = 0; i < rows; ++i) {
        row.clear();
        for (std::size_t col = 0; col < columns.size(); ++col) {
            // The separator is written even before an empty cell, so every row has exactly eight
            // commas and columns stay aligned with the header.
            if (col > 0) {
                row += u',';
            }
            if (i < columns[col]->count()) {
                row += shortestText(columns[col]->at(i));
            }
        }
        row += u'\n';
        write(out, row);
    }
    return kExitOk;
}

int runReadings(const Call& call, std::FILE* out) {
    const auto r = replayFile(call.args.at(0));
    // One output line per entry of fieldTable, in that table's order.
    for (const FieldSpec& f : fieldTable()) {
        QString text = r->readings.text(f.reading);
        // Escaping CR and LF keeps each field on its own single output line, whatever the decoded
        // text holds.
        text.replace(u'\r', QLatin1String("\\r"));
        text.replace(u'\n', QLatin1String("\\n"));
        write(out, readingCaption(f.reading) + QLatin1String(": ") + text + u'\n');
    }
    return kExitOk;
}

// Accepts only whole numbers from 1 to 20000 inclusive; "0", "20001" and "12px" are all refused
// with the same message.
int sizeArgument(const QString& text, const char* what) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 1 || value > 20000) {
        throw CommandLineError{
            QStringLiteral("the %1 must be a whole number of pixels from 1 to 20000, not \"%2\"")
                .arg(QLatin1String(what), text)};
    }
    return value;
}

// An application object for drawing, which never needs a screen.
std::unique_ptr<QApplication> drawingApplication() {
    // A platform the caller set in the environment is kept; otherwise offscreen is chosen. It must
    // be set before the QApplication is constructed, because the platform is picked at
    // construction.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Qt's own notes about the session (no runtime folder and the like) are not the
    // tool's output.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg) {
            std::fprintf(stderr, "%s: %s\n", kTool, qPrintable(text));
        }
    });
    // Static, because QApplication keeps references to argc and argv, and the data they refer to
    // must stay valid for as long as the application object lives.
    static int argc = 1;
    static char name[] = "orvanta-audit";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QApplication>(argc, argv);
}

int runPng(const Call& call, std::FILE* /*out*/) {
    const QStringList& args = call.args;
    // runTool already allows 2 to 4 arguments; this refuses the single count in between, where a
    // width would be given without a height.
    if (args.size() == 3) {
        throw CommandLineError{QStringLiteral("\"png\" takes both WIDTH and HEIGHT, or neither")};
    }
    // With two arguments the chart is 904 by 419 pixels.
    const int width = args.size() == 4 ? sizeArgument(args[2], "width") : 904;
    const int height = args.size() == 4 ? sizeArgument(args[3], "height") : 419;
    // The file is replayed before the application is created, so an unreadable file fails without
    // starting Qt. `application` lives until the function returns, which is after the PNG has been
    // written.
    const auto r = replayFile(args.at(0));
    const auto application = drawingApplication();
    renderChartPng(r->series, args.at(1), width, height);
    return kExitOk;
}

// A width option's value, or `byDefault` when the option is not given.
double widthOption(const Call& call, const QString& option, double byDefault,
                   double (*read)(const QString& text)) {
    // An absent option leaves the default untouched, without calling `read`.
    if (!call.has(option)) {
        return byDefault;
    }
    try {
        // The converter's ArgumentError is rethrown as the error that call.line.wrongValue builds
        // for this option, so the message names the option as it was given.
        return read(call.value(option));
    } catch (const ArgumentError& e) {
        throw call.line.wrongValue(option, e.message());
    }
}

int runReport(const Call& call, std::FILE* out) {
    // The defaults come from Tolerance's own initial values, so only the options actually given
    // replace them.
    report::Tolerance tolerance;
    tolerance.nominal =
        widthOption(call, QStringLiteral("nominal"), tolerance.nominal, report::nominalArgument);
    tolerance.tolerance = widthOption(call, QStringLiteral("tolerance"), tolerance.tolerance,
                                      report::toleranceArgument);
    call.line.refuseTogether(QStringLiteral("csv"), QStringLiteral("o"));
    const bool csv = call.has(QStringLiteral("csv"));
    const QString target = call.value(QStringLiteral("o"));
    // `target` is read whether or not -o was given; `toFile` alone decides whether it is used.
    const bool toFile = call.has(QStringLiteral("o"));
    // The suffix check ignores case: "R.PDF" gives a PDF and "r.HTML" gives HTML, while "r.htm" is
    // refused.
    const bool pdf = target.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
    if (toFile && !pdf && !target.endsWith(QLatin1String(".html"), Qt::CaseInsensitive)) {
        throw call.line.wrongValue(
            QStringLiteral("o"),
            QStringLiteral("a file ending in .pdf or .html, not \"%1\"").arg(target));
    }

    const QString path = call.args.at(0);
    const auto file = openInput(path);
    report::SpoolRun run;
    try {
        // Only InOutError from reading the spools becomes a RunError naming the path, the same as
        // for replayFile.
        run = report::readSpools(*file);
    } catch (const InOutError& e) {
        throw RunError{QStringLiteral("cannot read %1: %2").arg(path, e.message())};
    }
    // Standard input appears in the report under the name "standard input" rather than "-". The
    // spools are moved into the report, and `run` is not read again after this.
    const report::QualityReport quality =
        report::makeReport(path == QLatin1String("-") ? QStringLiteral("standard input") : path,
                           tolerance, run.taken, std::move(run.spools));
    // --csv writes CSV to `out`, -o writes a PDF or HTML file, and otherwise the aligned table
    // goes to `out`; the earlier refuseTogether call keeps --csv and -o apart.
    if (csv) {
        write(out, report::csvTable(quality));
    } else if (toFile) {
        // Only file output creates the QApplication, so the CSV and table paths run without Qt's
        // GUI.
        const auto application = drawingApplication();
        if (pdf) {
            report::writePdf(quality, target);
        } else {
            report::writeHtml(quality, target);
        }
    } else {
        write(out, report::alignedTable(quality));
    }
    return kExitOk;
}

// One usage line per command, in the command table's order, then the --help line.
QString usage() {
    QString text = QStringLiteral("Usage:\n");
    for (const Command& c : commands()) {
        text += QStringLiteral("  %1 %2 %3\n").arg(QLatin1String(kTool), c.name, c.arguments);
    }
    text += QStringLiteral("  %1 --help\n").arg(QLatin1String(kTool));
    return text;
}

QString help() {
    QString text =
        QStringLiteral(
            "%1: replays an Orvanta audit file through the program's own decoding, as a log\n"
            "that starts fresh, and prints or draws what the program would have shown.\n\n")
            .arg(QLatin1String(kTool));
    // The full help is the introduction, then the usage lines, then each command's synopsis and
    // help text, then the notes shared by all commands.
    text += usage();
    text += u'\n';
    for (const Command& c : commands()) {
        text += QStringLiteral("%1 %2\n%3\n\n").arg(c.name, c.arguments, c.help);
    }
    text += QStringLiteral(
        "FILE \"-\" reads standard input. The file's lines are Windows-1252 and may end in\n"
        "CR LF, LF or CR; each is handed on as one received line. Output is UTF-8.\n"
        "Exit status: 0 on success, 2 for a wrong call or a file that cannot be read.\n");
    return text;
}

// The report's help: what it reads, every column's formula, and what it draws.
QString reportHelp() {
    using namespace report;
    // The decimals and constants are filled in from the report's own values, so the help states
    // the figures the report actually uses.
    QString text = QStringLiteral(
        "  Reports each spool's current filament width against the nominal width N\n"
        "  and the tolerance T in mm (1.75 and 0.05 when not given): LSL = N - T,\n"
        "  USL = N + T. A spool is what the series held just before the length dropped,\n"
        "  or at the end of the file; spools are numbered from 1 in file order. A\n"
        "  spool's rows are those \"csv\" would print at that moment that have both a\n"
        "  length and a current width (x below); a spool with none is left out and\n"
        "  keeps its number. Its speeds P (puller, mm/s), E (extruder, rpm) and W\n"
        "  (winder, rpm) are the medians over its replies that carried them.\n"
        "  Prints a table, one row per spool, in columns for a terminal in two parts\n"
        "  (the figures, then the periodic components); --csv prints it as CSV\n"
        "  instead, with the header\n  ");
    text += columnKeys().join(u',');
    text += QStringLiteral(
                "\n"
                "  and an empty cell where a spool has no such figure. CSV numbers are the\n"
                "  shortest text that reads back to the same double; lengths are added up in\n"
                "  their own decimals (3167.3 - 10.1 is 3157.2). The table in columns, the PDF\n"
                "  and the HTML round them as they are read: lengths (mm) to %1 decimal,\n"
                "  widths, SDs and amplitudes (mm) to %2 decimals, indices and ppm to %3.\n")
                .arg(displayDecimals(Figure::Length))
                .arg(displayDecimals(Figure::Width))
                .arg(displayDecimals(Figure::Index));
    text += QStringLiteral(
                "  sd_mm = sqrt(sum (x - mean_mm)^2 / (n - 1)), the sample SD.\n"
                "  sd_within_mm = mean |x[i] - x[i-1]| over consecutive rows / %1 (d2 for\n"
                "    subgroups of 2); empty with fewer than 2 rows or a mean moving range of 0.\n"
                "  cp = 2T / (6 sd_within_mm), cpk = min(USL - mean_mm, mean_mm - LSL) /\n"
                "    (3 sd_within_mm); empty where sd_within_mm is.\n"
                "  pp = 2T / (6 sd_mm), ppk = min(USL - mean_mm, mean_mm - LSL) / (3 sd_mm);\n"
                "    empty where sd_mm is empty or 0.\n"
                "  ppm_expected = 10^6 (Phi((LSL - mean_mm) / sd_mm) + 1 - Phi((USL - mean_mm)\n"
                "    / sd_mm)), Phi the standard normal distribution; empty where pp is.\n"
                "  out_of_tolerance_mm adds up, at each row after the first whose current\n"
                "    width lies outside LSL to USL, the length since the row before.\n")
                .arg(shortestText(kD2));
    text += QStringLiteral(
                "  Periodic faults: widths at a repeated length count once, as their mean,\n"
                "    and are resampled by linear interpolation onto an even grid at the\n"
                "    median step h between lengths. The spectrum is the mean power over three\n"
                "    halves of the grid (from its start, its quarter and its middle), each\n"
                "    less its least-squares line, times a Hann window w and with zeros after\n"
                "    it to at least 4 times its size, transformed: the amplitude at\n"
                "    wavelength 1/f is A(f) = 2 sqrt(mean |X(f)|^2) / sum w, half the\n"
                "    peak-to-peak of a sinusoid there. Searched: wavelengths from %1 h to %2\n"
                "    of the spool's length.\n"
                "  waveK_mm, waveK_amp_mm: the K-th strongest peak (at most %3) of amplitude\n"
                "    above 0 and at least %4 times the median amplitude of the search. Peaks\n"
                "    closer than %5 frequency bins (1 / a half's length) count once, and a\n"
                "    peak no higher than twice the bound of a stronger one's side lobes,\n"
                "    1 / (pi d (d^2 - 1)) of it d bins away, is that one's. Between bins, the\n"
                "    parabola through the logarithms of the peak and its neighbours.\n"
                "  waveK_cause: screw within %6 % of 60 P / E (the filament of one screw\n"
                "    turn), winder within %6 % of 60 P / W, the nearer where both; else empty.\n")
                .arg(shortestText(kShortestWaveSteps), shortestText(kLongestWaveShare),
                     QString::number(kMaxWaves), shortestText(kWaveFactor),
                     shortestText(kWaveMergeBins), shortestText(kCauseMatch * 100.0));
    text += QStringLiteral(
        "  -o OUT.pdf or -o OUT.html writes the report to read instead: the table, and\n"
        "  for each spool its longest stretch out of tolerance, a chart of its current,\n"
        "  minimum and maximum width with the tolerance band, the histogram of its\n"
        "  current width (bins whole units of the widths' last decimal, about\n"
        "  2 IQR / n^(1/3) wide) with the normal curve n bin phi((x - mean_mm) / sd_mm) /\n"
        "  sd_mm and the limits, and its spectrum against wavelength on a log axis with\n"
        "  the threshold and its components named. Needs no display.");
    return text;
}

} // namespace

// Built once, on the first call, and reportHelp runs at that moment. Each entry gives the name,
// the argument synopsis, the help text, the minimum and maximum argument counts, the runner and
// the options. An option whose value name is empty becomes a switch.
const std::vector<Command>& commands() {
    static const std::vector<Command> list = {
        {QStringLiteral("csv"), QStringLiteral("FILE"),
         QStringLiteral(
             "  Prints the nine measurement series as CSV: the header\n"
             "  length_mm,current_mm,average_mm,minimum_mm,maximum_mm,minimum_pct,maximum_pct,"
             "extruder_rpm,puller_mm_s\n"
             "  then one row per index with that value of each series, an empty cell where\n"
             "  a series has fewer values. Numbers are the shortest text that reads back\n"
             "  to the same value."),
         1, 1, runCsv},
        {QStringLiteral("readings"), QStringLiteral("FILE"),
         QStringLiteral("  Prints the ten reading fields as they stand after the replay, one\n"
                        "  line each: the caption, \": \" and the text, with CR and LF in the\n"
                        "  text written as \\r and \\n."),
         1, 1, runReadings},
        {QStringLiteral("png"), QStringLiteral("FILE OUT.png [WIDTH HEIGHT]"),
         QStringLiteral(
             "  Draws the chart \"Filament Audit Trail\" as it stands at the end of the\n"
             "  replay into OUT.png, with all eight lines shown, WIDTH by HEIGHT pixels\n"
             "  (904 by 419 when not given). Needs no display."),
         2, 4, runPng},
        {QStringLiteral("report"),
         QStringLiteral("FILE [--nominal N] [--tolerance T] [--csv | -o OUT.pdf | -o OUT.html]"),
         reportHelp(),
         1,
         1,
         runReport,
         {{QStringLiteral("nominal"), QStringLiteral("N")},
          {QStringLiteral("tolerance"), QStringLiteral("T")},
          {QStringLiteral("csv"), {}},
          {QStringLiteral("o"), QStringLiteral("OUT")}}},
    };
    return list;
}

int runTool(const QStringList& args, std::FILE* out, std::FILE* err) {
    const QString tool = QLatin1String(kTool);
    // The top parser knows only --help and stops at the first argument, so the command's name and
    // everything after it, its options included, are passed on as `words`. For example, "report
    // --csv x" yields ["report", "--csv", "x"].
    CommandLine top(tool);
    top.addSwitch({QStringLiteral("help"), QStringLiteral("h")}, QStringLiteral("show the help"));
    top.stopAtFirstArgument();
    CommandLine line(tool);
    try {
        top.parse(args);
        if (top.isSet(QStringLiteral("help"))) {
            write(out, help());
            // Even the help reports a failure if its output cannot be flushed.
            return std::fflush(out) == 0 ? kExitOk : kExitFailure;
        }
        const QStringList words = top.arguments();
        if (words.isEmpty()) {
            throw CommandLineError{QStringLiteral("no command given")};
        }
        // The command is matched by its exact name, and the first entry in the table with that
        // name wins.
        const auto command = std::find_if(commands().begin(), commands().end(),
                                          [&](const Command& c) { return c.name == words[0]; });
        if (command == commands().end()) {
            throw CommandLineError{QStringLiteral("unknown command \"%1\"").arg(words[0])};
        }
        // The second parser learns only the chosen command's options, so an option that belongs to
        // another command is left to line.parse to reject.
        for (const Option& option : command->options) {
            if (option.valueName.isEmpty()) {
                line.addSwitch({option.name}, {});
            } else {
                line.addOption(option.name, option.valueName, {});
            }
        }
        line.parse(words.mid(1));
        const Call call{line.arguments(), line};
        // Both bounds are inclusive: csv needs exactly 1 argument, png from 2 to 4.
        if (call.args.size() < command->minArgs || call.args.size() > command->maxArgs) {
            throw CommandLineError{
                QStringLiteral("\"%1\" takes %2").arg(command->name, command->arguments)};
        }
        const int code = command->run(call, out);
        // Failed writes are found only here, after the command has run, because write itself
        // checks nothing; a failed flush or a stream error turns a successful run into
        // kExitFailure.
        if (std::fflush(out) != 0 || std::ferror(out)) {
            throw RunError{QStringLiteral("cannot write the output")};
        }
        return code;
    } catch (const CommandLineError& e) {
        write(err, top.report(e));
        return kExitFailure;
    } catch (const RunError& e) {
        write(err, QStringLiteral("%1: %2\n").arg(tool, e.message));
        return kExitFailure;
    } catch (const Error& e) {
        write(err, QStringLiteral("%1: %2\n").arg(tool, e.message()));
        return kExitFailure;
    }
}

} // namespace orv::audit
