// orvanta-audit: audit files of Orvanta as spreadsheets and readings.

#include "commands.h"

#include <QStringList>

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        args.append(QString::fromLocal8Bit(argv[i]));
    }
    return orv::audit::runTool(args, stdout, stderr);
}
