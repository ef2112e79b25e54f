#pragma once
// Programs of the Debian machine the tests run on (pdfinfo, mosquitto, prlimit),
// started from a test. The Windows tests run under wine: there a helper of the
// test's wrapper (scripts/wine-run.sh) runs the program through /bin/sh, which
// leaves its output and exit status in files.

#include "tests/support/process.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace orv::test {

// A run of `program` (found on the host's PATH) with `args`, made ready now and
// run to its end by run(): under wine its script and files are written here, for a
// test that may write no more files by the time it runs it (a file size limit).
// Arguments that are paths of this test (Windows paths under wine) are given as the
// host sees them.
class HostProgram {
public:
    HostProgram(const QString& program, const QStringList& args, const QByteArray& input = {});
    ~HostProgram();
    HostProgram(const HostProgram&) = delete;
    HostProgram& operator=(const HostProgram&) = delete;

    // Once only.
    [[nodiscard]] ProgramRun run();

private:
    struct Prepared;
    std::unique_ptr<Prepared> prepared_;
};

// Makes ready and runs `program` at once.
[[nodiscard]] inline ProgramRun runHostProgram(const QString& program, const QStringList& args,
                                               const QByteArray& input = {}) {
    return HostProgram(program, args, input).run();
}

// Starts `script` with /bin/sh in the background and does not wait for it.
void startHostScript(const QString& script);

// A path of this test as the host's programs see it (the Unix path under wine).
[[nodiscard]] QString hostPath(const QString& path);

// `text` quoted for /bin/sh.
[[nodiscard]] inline QString shellQuoted(const QString& text) {
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

} // namespace orv::test
