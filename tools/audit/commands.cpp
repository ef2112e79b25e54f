#include "commands.h"

#include "base/errors.h"
#include "telemetry/decode.h"
#include "telemetry/numbers.h"
#include "telemetry/readings.h"
#include "telemetry/replay.h"
#include "telemetry/series.h"

#include "app/readingcaptions.h"
#include "graph/chartpng.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <array>
#include <cstdio>
#include <memory>

namespace orv::audit {
namespace {

const char* const kTool = "orvanta-audit";

void write(std::FILE* out, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), out);
}

// FILE, or standard input for "-".
std::unique_ptr<QFile> openInput(const QString& path) {
    auto file = std::make_unique<QFile>();
    if (path == QLatin1String("-")) {
        if (!file->open(stdin, QIODevice::ReadOnly)) {
            throw UsageError{
                QStringLiteral("cannot read standard input: %1").arg(file->errorString())};
        }
        return file;
    }
    if (QFileInfo(path).isDir()) {
        throw UsageError{QStringLiteral("cannot read %1: it is a folder").arg(path)};
    }
    file->setFileName(path);
    if (!file->open(QIODevice::ReadOnly)) {
        throw UsageError{QStringLiteral("cannot open %1: %2").arg(path, file->errorString())};
    }
    return file;
}

struct Replayed {
    MeasurementSet series;
    MemoryReadings readings;
};

std::unique_ptr<Replayed> replayFile(const QString& path) {
    auto r = std::make_unique<Replayed>();
    const auto file = openInput(path);
    try {
        (void)replayAudit(*file, r->series, r->readings);
    } catch (const InOutError& e) {
        throw UsageError{QStringLiteral("cannot read %1: %2").arg(path, e.message())};
    }
    return r;
}

int runCsv(const QStringList& args, std::FILE* out) {
    const auto r = replayFile(args.at(0));
    const MeasurementSet& s = r->series;
    const std::array<const MeasurementSeries*, 9> columns = {
        &s.length,         &s.currentWidth,   &s.averageWidth,  &s.minimumWidth, &s.maximumWidth,
        &s.minimumPercent, &s.maximumPercent, &s.extruderSpeed, &s.pullerSpeed,
    };
    write(out, QStringLiteral("length_mm,current_mm,average_mm,minimum_mm,maximum_mm,"
                              "minimum_pct,maximum_pct,extruder_rpm,puller_mm_s\n"));
    std::size_t rows = 0;
    for (const MeasurementSeries* c : columns) {
        rows = std::max(rows, c->count());
    }
    QString row;
    for (std::size_t i = 0; i < rows; ++i) {
        row.clear();
        for (std::size_t col = 0; col < columns.size(); ++col) {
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

int runReadings(const QStringList& args, std::FILE* out) {
    const auto r = replayFile(args.at(0));
    for (const FieldSpec& f : fieldTable()) {
        QString text = r->readings.text(f.reading);
        text.replace(u'\r', QLatin1String("\\r"));
        text.replace(u'\n', QLatin1String("\\n"));
        write(out, readingCaption(f.reading) + QLatin1String(": ") + text + u'\n');
    }
    return kExitOk;
}

int sizeArgument(const QString& text, const char* what) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 1 || value > 20000) {
        throw UsageError{QStringLiteral("the %1 must be a whole number of pixels from 1 to 20000, "
                                        "not \"%2\"")
                             .arg(QLatin1String(what), text)};
    }
    return value;
}

int runPng(const QStringList& args, std::FILE* /*out*/) {
    if (args.size() == 3) {
        throw UsageError{QStringLiteral("\"png\" takes both WIDTH and HEIGHT, or neither")};
    }
    const int width = args.size() == 4 ? sizeArgument(args[2], "width") : 904;
    const int height = args.size() == 4 ? sizeArgument(args[3], "height") : 419;
    const auto r = replayFile(args.at(0));
    // Drawing needs an application object but never a screen.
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
    static int argc = 1;
    static char name[] = "orvanta-audit";
    static char* argv[] = {name, nullptr};
    const QApplication application(argc, argv);
    renderChartPng(r->series, args.at(1), width, height);
    return kExitOk;
}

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

} // namespace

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
    };
    return list;
}

int runTool(const QStringList& args, std::FILE* out, std::FILE* err) {
    if (args.size() == 1 && (args[0] == QLatin1String("--help") || args[0] == u"-h")) {
        write(out, help());
        return std::fflush(out) == 0 ? kExitOk : kExitFailure;
    }
    try {
        if (args.isEmpty()) {
            throw UsageError{QStringLiteral("no command given")};
        }
        const Command* command = nullptr;
        for (const Command& c : commands()) {
            if (c.name == args[0]) {
                command = &c;
            }
        }
        if (command == nullptr) {
            throw UsageError{QStringLiteral("unknown command \"%1\"").arg(args[0])};
        }
        const QStringList rest = args.mid(1);
        if (rest.size() < command->minArgs || rest.size() > command->maxArgs) {
            throw UsageError{
                QStringLiteral("\"%1\" takes %2").arg(command->name, command->arguments)};
        }
        const int code = command->run(rest, out);
        if (std::fflush(out) != 0 || std::ferror(out)) {
            throw UsageError{QStringLiteral("cannot write the output")};
        }
        return code;
    } catch (const UsageError& e) {
        write(err, QStringLiteral("%1: %2\n%3Try \"%1 --help\".\n")
                       .arg(QLatin1String(kTool), e.message, usage()));
        return kExitFailure;
    } catch (const Error& e) {
        write(err, QStringLiteral("%1: %2\n").arg(QLatin1String(kTool), e.message()));
        return kExitFailure;
    }
}

} // namespace orv::audit
