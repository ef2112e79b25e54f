#include "logging/auditfileio.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace orv::auditio {

Created createNew(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    for (;;) {
        // O_EXCL: never truncate or follow into an existing file (or a symlink planted there).
        const int fd =
            ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
        if (fd >= 0) {
            return {fd, 0, false};
        }
        if (errno != EINTR) {
            return {kNoHandle, errno, errno == EEXIST};
        }
    }
}

int writeAt(Handle file, const char* data, qint64 size, qint64 offset) {
    qint64 done = 0;
    while (done < size) {
        const ssize_t written = ::pwrite(static_cast<int>(file), data + done,
                                         static_cast<size_t>(size - done), offset + done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        done += written;
    }
    return 0;
}

int resize(Handle file, qint64 size) {
    return ::ftruncate(static_cast<int>(file), size) == 0 ? 0 : errno;
}

// fdatasync runs beside writes on the same descriptor; a slow disk holds only the
// thread that syncs.
int syncData(Handle file) {
    return ::fdatasync(static_cast<int>(file)) == 0 ? 0 : errno;
}

int closeFile(Handle file) {
    // Linux releases the descriptor even when close fails: never close it twice.
    if (::close(static_cast<int>(file)) != 0 && errno != EINTR) {
        return errno;
    }
    return 0;
}

// A folder that cannot be synced (some network file systems) does not stop the log.
void syncFolderOf(const QString& path) {
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        (void)::close(dir);
    }
}

} // namespace orv::auditio
