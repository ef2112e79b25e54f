/*
 * Sets up and reads the window's command line through the project's CommandLine wrapper and turns
 * the parsed values into a WindowOptions. The constructor registers the window's own switches and
 * options, declares Qt's value-taking options as foreign and has unknown options ignored. read()
 * parses, returns early on help, and checks each value with its own reader, rethrowing any
 * ArgumentError as the parser's wrongValue error for that option so the message names it. help()
 * joins a fixed usage text with the options' generated help.
 */
#include "app/windowoptions.h"

#include "base/errors.h"

#include <QFileInfo>

namespace orv {
namespace {

// Option names shared by the registration in the constructor and the lookups in read(), so the two
// always agree.
const QString kDebug = QStringLiteral("debug");
const QString kAuditDir = QStringLiteral("audit-dir");
const QString kMqtt = QStringLiteral("mqtt");
const QString kLine = QStringLiteral("line");
const QString kReview = QStringLiteral("review");
const QString kNominal = QStringLiteral("nominal");
const QString kTolerance = QStringLiteral("tolerance");
const QString kHelp = QStringLiteral("help");

// Qt's own options that take a value: the value is no switch of the window.
constexpr const char* kQtOptions[] = {
    "platform",        "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "session",
    "style",           "stylesheet",         "display"};

} // namespace

WindowCommandLine::WindowCommandLine() : line_(QStringLiteral("orvanta")) {
    line_.addWindowsSwitch(kDebug, QStringLiteral("also show the tabs of the Connect page (the "
                                                  "serial console)\nand the Log page"));
    line_.addOption(kAuditDir, QStringLiteral("DIR"),
                    QStringLiteral("write the audit files to DIR (made when the first log "
                                   "starts)"));
    line_.addOption(kMqtt, QStringLiteral("HOST[:PORT]"),
                    QStringLiteral("publish every status reply of a running log to the MQTT\n"
                                   "broker at HOST (port 1883 unless given); with --line"));
    line_.addOption(kLine, QStringLiteral("NAME"),
                    QStringLiteral("the line's name in the topics orvanta/NAME/status and\n"
                                   "orvanta/NAME/state: not empty, without \"+\", \"#\" and "
                                   "\"/\""));
    line_.addOption(kReview, QStringLiteral("FILE"),
                    QStringLiteral("open the audit file FILE read only, spool by spool,\n"
                                   "without the serial link"));
    line_.addOption(kNominal, QStringLiteral("N"),
                    QStringLiteral("shade the tolerance band N +- T mm behind the chart's\n"
                                   "lines (N 1.75 unless given; always shown in a review)"));
    line_.addOption(kTolerance, QStringLiteral("T"),
                    QStringLiteral("the tolerance T either side of N (0.05 unless given)"));
    line_.addSwitch({kHelp, QStringLiteral("h")}, QStringLiteral("show this text"));
    for (const char* name : kQtOptions) {
        line_.addForeignOption(QString::fromLatin1(name));
    }
    line_.ignoreUnknownOptions();
}

WindowOptions WindowCommandLine::read(const QStringList& arguments) {
    line_.parse(arguments);
    WindowOptions options;
    options.help = line_.isSet(kHelp);
    if (options.help) {
        return options;
    }
    options.debug = line_.isSet(kDebug);
    // Looked up by name though it is not one of the window's own options; it is among the foreign
    // Qt options registered in the constructor.
    options.platformGiven = line_.isSet(QStringLiteral("platform"));

    // The dereference of the line's value below relies on this check having passed whenever --mqtt
    // is set.
    line_.requireTogether(kMqtt, kLine);
    if (line_.isSet(kMqtt)) {
        MqttOptions mqtt;
        try {
            readBrokerAddress(*line_.value(kMqtt), mqtt);
        } catch (const ArgumentError& e) {
            throw line_.wrongValue(kMqtt, e.message());
        }
        mqtt.line = *line_.value(kLine);
        try {
            checkLineName(mqtt.line);
        } catch (const ArgumentError& e) {
            throw line_.wrongValue(kLine, e.message());
        }
        options.mqtt = mqtt;
    }

    if (const auto dir = line_.value(kAuditDir)) {
        // Made absolute now, against the working folder at start-up, so a later change of working
        // folder does not move the audit files.
        options.auditDir = QFileInfo(*dir).absoluteFilePath();
    }

    options.reviewFile = line_.value(kReview);
    // A band is built for any review or when either value is given; a value not given keeps the
    // report::Tolerance default, so --tolerance alone shades around the default nominal.
    if (options.reviewFile || line_.isSet(kNominal) || line_.isSet(kTolerance)) {
        report::Tolerance band;
        // Each tuple ties an option to the member it sets, through a pointer to member, and to the
        // function that parses and checks its text.
        for (const auto& [name, field, read] :
             {std::tuple{kNominal, &report::Tolerance::nominal, &report::nominalArgument},
              std::tuple{kTolerance, &report::Tolerance::tolerance, &report::toleranceArgument}}) {
            if (const auto text = line_.value(name)) {
                try {
                    band.*field = read(*text);
                } catch (const ArgumentError& e) {
                    throw line_.wrongValue(name, e.message());
                }
            }
        }
        options.band = band;
    }
    return options;
}

QString WindowCommandLine::help() const {
    return QStringLiteral(
               "Usage: orvanta [-debug] [--audit-dir DIR] [--mqtt HOST[:PORT] --line NAME]\n"
               "               [--nominal N] [--tolerance T]\n"
               "       orvanta --review FILE [--nominal N] [--tolerance T]\n"
               "The extrusion line monitor's window: it polls the line's controller over a\n"
               "serial port while a log runs, writes every reply to an audit file and shows\n"
               "the filament width and the line's speeds with a chart against the length.\n"
               "\n"
               "Options:\n") +
           line_.optionsHelp() +
           QStringLiteral("\nExit status: 0 when the window is closed; 2 for a wrong call or "
                          "when there is no\ndisplay.\n");
}

} // namespace orv
