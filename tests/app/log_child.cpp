// The program the kill tests start and then kill: the real main window,
// offscreen, connected to a device and logging into a folder.
//
//     log_child AUDIT_FOLDER DEVICE [SECONDS]
//
// It connects to DEVICE (listed first in the port box, as ORVANTA_PORTS does),
// clicks Start Log and prints "# logging". Then for every line a handled reply
// brought to the log view it prints "<steady-clock ms> <line>", and "# written out"
// when the view was written out in a batch and emptied; each flushed at once. The
// moment is taken when the reply has been handled, before the audit file's writing
// runs; the line is printed once that writing has returned. It quits with status 3
// after SECONDS (default 120) in case nobody stops it.

#include "app/mainwindow.h"
#include "telemetry/loglines.h"
#include "telemetry/telemetry.h"

#include <QApplication>
#include <QByteArray>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

std::int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool click(const orv::MainWindow& window, const char* name) {
    auto* button = window.findChild<QPushButton*>(QString::fromLatin1(name));
    if (button == nullptr || !button->isEnabled()) {
        std::fprintf(stderr, "log_child: %s cannot be clicked\n", name);
        return false;
    }
    button->click();
    return true;
}

// Prints its text when it goes, also when the audit file's writing threw.
class Printout {
public:
    Printout() = default;
    Printout(const Printout&) = delete;
    Printout& operator=(const Printout&) = delete;
    ~Printout() {
        if (!text.isEmpty()) {
            std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
            std::fflush(stdout);
        }
    }
    QByteArray text;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: log_child AUDIT_FOLDER DEVICE [SECONDS]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qputenv("ORVANTA_PORTS", argv[2]);
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 120;
    QApplication application(argc, argv);

    orv::MainWindow window({});
    window.initialize();
    window.setAuditFolder(QString::fromLocal8Bit(argv[1]));
    window.setConnectWait(0);
    window.show();

    orv::Telemetry& telemetry = window.telemetry();
    const orv::LogLines& lines = window.logLines();
    qsizetype printed = 0; // lines of the view already printed
    telemetry.afterReply = [&lines, &printed, original = telemetry.afterReply](bool decoded) {
        const QByteArray stamp = QByteArray::number(steadyMs()) + ' ';
        const qsizetype complete = lines.lineCount() - (lines.lastLineOpen() ? 1 : 0);
        Printout out;
        for (qsizetype i = printed; i < complete; ++i) {
            out.text += stamp + lines.line(i).toUtf8() + '\n';
        }
        printed = complete;
        original(decoded);
        if (lines.lineCount() == 0) {
            printed = 0;
            out.text += "# written out\n";
        }
    };

    if (!click(window, "BtnOpen") || !click(window, "btnStart") || !window.isLogging()) {
        return 1;
    }
    std::printf("# logging\n");
    std::fflush(stdout);
    QTimer::singleShot(seconds * 1000, &application, [] { QCoreApplication::exit(3); });
    return QApplication::exec();
}
