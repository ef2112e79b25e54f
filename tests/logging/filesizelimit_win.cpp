#include "filesizelimit.h"

#include "tests/support/hostprogram.h"

#include <QtGlobal>

namespace orv::test {
namespace {

// The process under wine as the Debian side knows it; the wrapper also has it
// ignore SIGXFSZ, so that a write beyond the limit fails instead of ending it.
QString unixPid() {
    return qEnvironmentVariable("ORVANTA_UNIX_PID");
}

} // namespace

FileSizeLimit::~FileSizeLimit() {
    lift();
}

std::string FileSizeLimit::set(qint64 bytes) {
    if (unixPid().isEmpty()) {
        return "ORVANTA_UNIX_PID is not set (the tests run through scripts/wine-run.sh)";
    }
    const ProgramRun before = runHostProgram(
        QStringLiteral("prlimit"),
        {QStringLiteral("--pid"), unixPid(), QStringLiteral("--fsize"), QStringLiteral("--raw"),
         QStringLiteral("--noheadings"), QStringLiteral("--output=SOFT")});
    if (before.exitCode != 0) {
        return "prlimit cannot read the limit: " + before.err.toStdString();
    }
    // Written now: once the limit is set, this process writes no script of that size.
    lift_ = std::make_unique<HostProgram>(
        QStringLiteral("prlimit"),
        QStringList{QStringLiteral("--pid"), unixPid(),
                    QStringLiteral("--fsize=%1:").arg(QString::fromUtf8(before.out.trimmed()))});
    const ProgramRun run =
        runHostProgram(QStringLiteral("prlimit"), {QStringLiteral("--pid"), unixPid(),
                                                   QStringLiteral("--fsize=%1:").arg(bytes)});
    if (run.exitCode != 0) {
        return "prlimit cannot set the limit: " + run.err.toStdString();
    }
    set_ = true;
    return {};
}

void FileSizeLimit::lift() {
    if (set_) {
        const ProgramRun run = lift_->run();
        EXPECT_EQ(run.exitCode, 0) << "prlimit cannot lift the limit: " << run.err.toStdString();
        lift_.reset();
        set_ = false;
    }
}

} // namespace orv::test
