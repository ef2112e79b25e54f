/*
 * On this host HostProgram keeps the program, arguments and input and runs them through runProgram
 * only when run() is called. hostPath returns paths unchanged. startHostScript has /bin/sh start
 * the script in the background.
 */
#include "tests/support/hostprogram.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace orv::test {

struct HostProgram::Prepared {
    QString program;
    QStringList args;
    QByteArray input;
};

HostProgram::HostProgram(const QString& program, const QStringList& args, const QByteArray& input)
    : prepared_(new Prepared{program, args, input}) {}

HostProgram::~HostProgram() = default;

ProgramRun HostProgram::run() {
    return runProgram(prepared_->program, prepared_->args, prepared_->input);
}

// The shell started here ends at once, leaving the script to the system.
void startHostScript(const QString& script) {
    const std::string text = QStringLiteral("(%1) &").arg(script).toStdString();
    char sh[] = "/bin/sh";
    char dashC[] = "-c";
    std::vector<char*> argv{sh, dashC, const_cast<char*>(text.c_str()), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, sh, nullptr, nullptr, argv.data(), environ) != 0) {
        ADD_FAILURE() << "cannot start /bin/sh";
        return;
    }
    int status = 0;
    // Reaps the short-lived shell, retrying when a signal interrupts waitpid, while the
    // backgrounded script goes on running on its own.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

QString hostPath(const QString& path) {
    return path;
}

} // namespace orv::test
