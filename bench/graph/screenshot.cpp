// graph_screenshot OUT.png: draws the chart after an hour of a simulated run, all
// eight lines shown, at the designed size.

#include "base/errors.h"
#include "graph/chartpng.h"
#include "simrun.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: graph_screenshot OUT.png\n");
        return 2;
    }
    orv::MeasurementSet set;
    orv::bench::SimulatedRun run(0.8);
    for (std::size_t i = 0; i < 60 * 60 * 3; ++i) {
        run.reply(set, i);
    }
    try {
        orv::renderChartPng(set, QString::fromLocal8Bit(argv[1]));
    } catch (const orv::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
