// orvanta: the extrusion line monitor's window.

#include "app/auditfolder.h"
#include "app/display.h"
#include "app/look.h"
#include "app/mainwindow.h"
#include "app/messages.h"
#include "app/reviewpane.h"
#include "app/windowoptions.h"
#include "base/guard.h"
#include "mqtt/publisher.h"
#include "review/reviewrun.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

QtMessageHandler defaultHandler = nullptr;

// While the application object starts, a display that cannot be opened is a
// clear message and an exit status, not an abort.
void startupMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "orvanta: cannot open the display: %s\n", qPrintable(text));
        std::fflush(stderr);
        std::_Exit(2);
    }
    if (defaultHandler) {
        defaultHandler(type, context, text);
    }
}

// With ORVANTA_EXIT_AFTER_PAINT=1 the program prints the time from its start to
// the first painted window and quits: the measure of start-up.
class FirstPaint final : public QObject {
public:
    FirstPaint(QWidget& window, std::chrono::steady_clock::time_point started)
        : window_(window), started_(started) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!done_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == &window_) {
            done_ = true;
            // After this paint pass has ended, so every control of the window is drawn.
            QTimer::singleShot(0, qApp, [this] {
                const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::steady_clock::now() - started_);
                std::printf("orvanta: first paint after %.1f ms\n",
                            static_cast<double>(elapsed.count()) / 1000.0);
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    QWidget& window_;
    std::chrono::steady_clock::time_point started_;
    bool done_ = false;
};

} // namespace

int main(int argc, char** argv) {
    const auto started = std::chrono::steady_clock::now();

    // The command line is read before anything else: a wrong call says why, and the
    // help needs no display.
    QStringList given;
    for (int i = 1; i < argc; ++i) {
        given.append(QString::fromLocal8Bit(argv[i]));
    }
    orv::WindowCommandLine commandLine;
    orv::WindowOptions options;
    try {
        options = commandLine.read(given);
    } catch (const orv::CommandLineError& wrong) {
        std::fputs(qPrintable(commandLine.report(wrong)), stderr);
        return orv::kWrongCallStatus;
    }
    if (options.help) {
        std::fputs(qPrintable(commandLine.help()), stdout);
        return 0;
    }
    std::optional<orv::review::ReviewRun> run;
    if (options.reviewFile) {
        try {
            run = orv::review::ReviewRun::readFile(*options.reviewFile);
        } catch (const orv::Error& e) {
            std::fprintf(stderr, "orvanta: %s\n", qPrintable(e.message()));
            return orv::kWrongCallStatus;
        }
    }

    const QString missing = orv::missingDisplay(orv::displayEnvironment());
    if (!missing.isEmpty() && !options.platformGiven) {
        std::fprintf(stderr, "%s\n", qPrintable(missing));
        return 2;
    }

    defaultHandler = qInstallMessageHandler(startupMessages);
    QApplication application(argc, argv);
    orv::setApplicationErrorSink(orv::showExceptionMessage);
    qInstallMessageHandler(defaultHandler);
    QApplication::setApplicationName(QStringLiteral("Orvanta"));
    orv::applyBlueLook(application);

    // Declared before the window, so it outlives it and says "offline" last.
    std::unique_ptr<orv::MqttPublisher> publisher;
    if (options.mqtt) {
        publisher = std::make_unique<orv::MqttPublisher>(*options.mqtt);
    }
    orv::MainWindow window({.debug = options.debug});
    if (run) {
        orv::startReview(window, std::move(*run), *options.band, *options.reviewFile);
    } else {
        if (options.band) {
            orv::showToleranceBand(window, *options.band);
        }
        window.setAuditFolder(orv::auditFolderFor(
            QCoreApplication::applicationDirPath(),
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), options.auditDir));
    }
    window.initialize();
    window.setPublisher(publisher.get());
    // A termination signal finishes a running log before the program ends.
    const std::unique_ptr<QObject> termination = orv::callGuarded(
        std::unique_ptr<QObject>(), [&window] { return window.finishLogOnTermination(); });

    FirstPaint firstPaint(window, started);
    if (qEnvironmentVariable("ORVANTA_EXIT_AFTER_PAINT") == u"1") {
        application.installEventFilter(&firstPaint);
    }
    window.show();
    return QApplication::exec();
}
