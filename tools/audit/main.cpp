// orvanta-audit: audit files of Orvanta as spreadsheets and readings.

#include "commands.h"

#include "base/stdstreams.h"

#include <QStringList>

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        args.append(QString::fromLocal8Bit(argv[i]));
    }
    // The spreadsheet and the readings come out byte for byte as on every system.
    orv::useBinaryStandardStreams();
    return orv::audit::runTool(args, stdout, stderr);
}
