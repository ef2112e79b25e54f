/*
 * Host programs are run by writing a /bin/sh script into the spool folder named by
 * ORVANTA_HOST_SPOOL. The constructor writes the input file and the script, under a ".part" name,
 * into a temporary folder. run() only renames the script to ".job", then polls for a "status" file
 * and reads the exit code, output and error files from that folder. hostPath turns drive-letter
 * paths into Unix paths through wine's export, so the constructor does all the writing and run()
 * needs none.
 */
#include "tests/support/hostprogram.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include <chrono>
#include <thread>

#include <windows.h>

namespace orv::test {
namespace {

// wine's own call from a Windows path to the Unix one.
using UnixNameOf = char*(CDECL*)(const wchar_t*);

QString unixPathOf(const QString& path) {
    // The lookup is made once. It is null when kernel32 has no such export.
    static const auto call = reinterpret_cast<UnixNameOf>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (call == nullptr) {
        return path; // not under wine
    }
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    char* name = call(native.c_str());
    if (name == nullptr) {
        return path;
    }
    const QString unix = QString::fromLocal8Bit(name);
    // The name the call returns is released on the process heap once it has been copied into a
    // QString.
    HeapFree(GetProcessHeap(), 0, name);
    return unix;
}

// The Debian side runs what the test leaves in its spool folder (scripts/wine-run.sh).
bool startShell(const QString& script) {
    const QString spool = qEnvironmentVariable("ORVANTA_HOST_SPOOL");
    if (spool.isEmpty()) {
        ADD_FAILURE()
            << "ORVANTA_HOST_SPOOL is not set (the tests run through scripts/wine-run.sh)";
        return false;
    }
    // A UUID keeps each job apart. The script is written under ".part" and appears under ".job"
    // only once it is whole.
    const QString job = spool + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QFile file(job + QStringLiteral(".part"));
        if (!file.open(QIODevice::WriteOnly) || file.write(script.toUtf8()) < 0) {
            return false;
        }
    }
    return QFile::rename(job + QStringLiteral(".part"), job + QStringLiteral(".job"));
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QString hostPath(const QString& path) {
    // Matches paths such as "C:\x" or "C:/x". Anything else, including plain arguments, passes
    // through unchanged.
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[/\\\\]"));
    return drive.match(path).hasMatch() ? unixPathOf(path) : path;
}

struct HostProgram::Prepared {
    QString program;
    QTemporaryDir dir;
    QString job; // the spool's script, without ".part" or ".job"
    bool ready = false;
};

HostProgram::HostProgram(const QString& program, const QStringList& args, const QByteArray& input)
    : prepared_(new Prepared{program, {}, {}, false}) {
    const QTemporaryDir& dir = prepared_->dir;
    const QString spool = qEnvironmentVariable("ORVANTA_HOST_SPOOL");
    if (!dir.isValid() || spool.isEmpty()) {
        ADD_FAILURE() << "no folder for " << program.toStdString()
                      << " (the tests run through scripts/wine-run.sh)";
        return;
    }
    {
        QFile file(dir.filePath(QStringLiteral("in")));
        if (!file.open(QIODevice::WriteOnly) || file.write(input) != input.size()) {
            ADD_FAILURE() << "cannot write the input of " << program.toStdString();
            return;
        }
    }
    const QString host = hostPath(dir.path()) + u'/';
    QString command = shellQuoted(program);
    for (const QString& arg : args) {
        command += u' ' + shellQuoted(hostPath(arg));
    }
    // Each of the files in the folder, quoted whole.
    const auto file = [&](const char* name) { return shellQuoted(host + QLatin1String(name)); };
    // The exit code goes to status.part and is then renamed to status. That file therefore appears
    // only once the code is complete and the program's output files are closed.
    const QString script = QStringLiteral("cd / && (%1) <%2 >%3 2>%4; echo $? >%5 && mv %5 %6")
                               .arg(command, file("in"), file("out"), file("err"),
                                    file("status.part"), file("status"));
    prepared_->job = spool + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QFile job(prepared_->job + QStringLiteral(".part"));
    prepared_->ready = job.open(QIODevice::WriteOnly) && job.write(script.toUtf8()) >= 0;
    if (!prepared_->ready) {
        ADD_FAILURE() << "cannot write the script of " << program.toStdString();
    }
}

// A script that run() never renamed is removed, so it is never run.
HostProgram::~HostProgram() {
    if (prepared_->ready) {
        QFile::remove(prepared_->job + QStringLiteral(".part"));
    }
}

ProgramRun HostProgram::run() {
    const std::string name = prepared_->program.toStdString();
    // Renaming writes nothing: it works under a file size limit too.
    if (!prepared_->ready || !QFile::rename(prepared_->job + QStringLiteral(".part"),
                                            prepared_->job + QStringLiteral(".job"))) {
        ADD_FAILURE() << name << " did not start";
        return {};
    }
    // Clearing ready keeps the destructor from removing the renamed job and makes a second run()
    // fail.
    prepared_->ready = false;
    const QTemporaryDir& dir = prepared_->dir;
    const QString status = dir.filePath(QStringLiteral("status"));
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(status)) {
        // Polls every 10 ms and gives up after 120 s.
        if (clock.elapsed() > 120000) {
            ADD_FAILURE() << name << " did not finish";
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    bool ok = false;
    // A status that is missing or not a number gives -1.
    const int code = contents(status).trimmed().toInt(&ok);
    return {ok ? code : -1, contents(dir.filePath(QStringLiteral("out"))),
            contents(dir.filePath(QStringLiteral("err")))};
}

void startHostScript(const QString& script) {
    if (!startShell(script)) {
        ADD_FAILURE() << "cannot start /bin/sh";
    }
}

} // namespace orv::test
