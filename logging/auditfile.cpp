#include "logging/auditfile.h"

#include "base/errors.h"
#include "base/systemerror.h"
#include "telemetry/cp1252.h"
#include "telemetry/loglines.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace orv {
namespace {

// A name taken this many times over gives up rather than search forever.
constexpr int kMaxSuffix = 9999;

bool holdsInvalidPathCharacter(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 32 || u == u'"' || u == u'<' || u == u'>' || u == u'|') {
            return true;
        }
    }
    return false;
}

// Keeps the new file's directory entry across a power cut; a folder that cannot
// be synced (some network file systems) does not stop the log.
void syncFolderOf(const QString& path) {
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const UniqueFd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) {
        (void)::fsync(dir.get());
    }
}

} // namespace

QDateTime localClock() {
    return QDateTime::currentDateTime();
}

QDateTime utcClock() {
    return QDateTime::currentDateTimeUtc();
}

QString auditFileName(const QDateTime& start) {
    return QStringLiteral("Audit_") + start.toString(QStringLiteral("yyyyMMddHHmmss")) +
           QStringLiteral(".txt");
}

QString joinPath(const QString& folder, const QString& name) {
    if (folder.isEmpty()) {
        return name;
    }
    if (name.isEmpty()) {
        return folder;
    }
    if (holdsInvalidPathCharacter(folder) || holdsInvalidPathCharacter(name)) {
        throw ArgumentError(QStringLiteral("Invalid characters in path"));
    }
    if (name.startsWith(u'/')) {
        return name;
    }
    if (folder.endsWith(u'/')) {
        return folder + name;
    }
    return folder + u'/' + name;
}

AuditFile::AuditFile(const QString& folder, const QDateTime& start) {
    const QString name = auditFileName(start);
    const QString stem = name.chopped(4); // without ".txt"
    path_ = joinPath(folder, name);       // rejects a bad folder before anything is created
    for (int suffix = 1;; ++suffix) {
        if (suffix > 1) {
            path_ =
                joinPath(folder, stem + u'_' + QString::number(suffix) + QStringLiteral(".txt"));
        }
        nativePath_ = QFile::encodeName(path_);
        // O_EXCL: never truncate or follow into an existing file (or a symlink planted there).
        const int fd = ::open(nativePath_.constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
        if (fd >= 0) {
            fd_.reset(fd);
            break;
        }
        const int error = errno;
        if (error == EINTR) {
            --suffix;
            continue;
        }
        if (error != EEXIST || suffix >= kMaxSuffix) {
            fail("Cannot create audit file", error);
        }
    }
    syncFolderOf(path_);
    startSyncing();
}

AuditFile::~AuditFile() {
    stopSyncing(); // the descriptor closes after the thread that syncs it has ended
}

void AuditFile::startSyncing() {
    syncer_ = std::thread([this] { syncLoop(); });
}

void AuditFile::stopSyncing() {
    {
        const std::lock_guard lock(syncMutex_);
        syncStop_ = true;
    }
    syncWake_.notify_all();
    if (syncer_.joinable()) {
        syncer_.join();
    }
}

// The descriptor stays open for as long as this thread runs: close() and the
// destructor stop it first.
void AuditFile::syncLoop() {
    std::unique_lock lock(syncMutex_);
    for (;;) {
        syncWake_.wait_for(lock, kSyncInterval, [this] { return syncStop_; });
        if (syncStop_) {
            return;
        }
        if (!unsynced_) {
            continue;
        }
        unsynced_ = false;
        lock.unlock();
        // fdatasync runs beside writes on the same descriptor; a slow disk holds only this thread.
        const int error = ::fdatasync(fd_.get()) == 0 ? 0 : errno;
        lock.lock();
        syncError_ = error;
        if (error != 0) {
            unsynced_ = true; // tried again a second later
        }
    }
}

int AuditFile::lastSyncError() const {
    const std::lock_guard lock(syncMutex_);
    return syncError_;
}

void AuditFile::fail(const char* what, int error) const {
    throw InOutError(
        QStringLiteral("%1 %2: %3").arg(QString::fromLatin1(what), path_, systemErrorText(error)));
}

int AuditFile::writeLines(const LogLines& view, qsizetype from, qsizetype to) {
    qsizetype total = 0;
    for (qsizetype i = from; i < to; ++i) {
        total += view.line(i).size() + 2;
    }
    QByteArray batch;
    batch.reserve(total);
    for (qsizetype i = from; i < to; ++i) {
        appendCp1252(view.line(i), batch);
        batch.append("\r\n", 2);
    }

    const char* data = batch.constData();
    qsizetype done = 0;
    while (done < batch.size()) {
        const ssize_t written = ::pwrite(fd_.get(), data + done,
                                         static_cast<size_t>(batch.size() - done), size_ + done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            // Leave no part of the lines behind: the view still holds all of them.
            tailDirty_ = ::ftruncate(fd_.get(), size_) != 0;
            return error;
        }
        done += written;
    }
    size_ += batch.size();
    if (tailDirty_) {
        // An earlier cut-back failed; these lines, which repeat those, cover them.
        tailDirty_ = ::ftruncate(fd_.get(), size_) != 0;
    }
    return 0;
}

void AuditFile::writeCompleteLines(const LogLines& view) {
    const qsizetype complete = view.lineCount() - (view.lastLineOpen() ? 1 : 0);
    if (complete <= linesWritten_) {
        return;
    }
    if (!fd_) {
        throw InOutError(QStringLiteral("File not open"));
    }
    if (const int error = writeLines(view, linesWritten_, complete); error != 0) {
        fail("Cannot write to audit file", error);
    }
    linesWritten_ = complete;
    {
        const std::lock_guard lock(syncMutex_);
        unsynced_ = true;
    }
}

void AuditFile::saveLog(LogLines& view) {
    const qsizetype n = view.lineCount();
    if (n == 0) {
        return;
    }
    if (!fd_) {
        throw InOutError(QStringLiteral("File not open"));
    }
    const qint64 before = size_;
    int error = writeLines(view, std::min(linesWritten_, n), n);
    if (error == 0 && ::fdatasync(fd_.get()) != 0) {
        error = errno;
        // The lines of this batch go again with the next one: none may stay behind.
        size_ = before;
        tailDirty_ = ::ftruncate(fd_.get(), size_) != 0;
    }
    if (error != 0) {
        fail("Cannot write to audit file", error);
    }
    linesWritten_ = 0;
    view.clear();
}

void AuditFile::close() {
    if (!fd_) {
        return;
    }
    stopSyncing();
    int error = 0;
    if (tailDirty_ && ::ftruncate(fd_.get(), size_) != 0) {
        error = errno;
    }
    // Closed here to see its error. Linux releases the descriptor even when close
    // fails: never close it twice.
    const int fd = fd_.release();
    if (::close(fd) != 0 && errno != EINTR && error == 0) {
        error = errno;
    }
    if (error != 0) {
        fail("Cannot close audit file", error);
    }
}

} // namespace orv
