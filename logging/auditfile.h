#pragma once
// The audit file of one log: every line received while the log ran, in order,
// encoded Windows-1252 with CR LF after each line.
//
// Durability: each batch goes to the kernel in one buffer and is then forced to
// the disk with fdatasync, so a batch that returned is on the medium and a write
// error that only shows at write-back (NFS, a full thin volume) still reaches the
// batch that caused it. A batch that fails is cut back to the length the file had
// before it, so a later batch that offers the same lines again never doubles them.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>

namespace orv {

class LogLines;

// The reading of the local clock a new audit file is named after.
using Clock = std::function<QDateTime()>;
[[nodiscard]] QDateTime localClock();

// "Audit_" + yyyymmddhhnnss + ".txt", every part from the one reading `start`.
[[nodiscard]] QString auditFileName(const QDateTime& start);

// Joins a folder and a file name. An empty folder gives the name, an empty name
// the folder; a name that starts with "/" is taken alone; otherwise "/" goes
// between the two unless the folder already ends in one. Throws ArgumentError
// "Invalid characters in path" when either holds a code point below 32, '"',
// '<', '>' or '|'.
[[nodiscard]] QString joinPath(const QString& folder, const QString& name);

class AuditFile {
public:
    // Creates a new, empty audit file in `folder` named after `start`. An existing
    // file of that name is left alone: the new one takes "_2", "_3", ... before
    // ".txt". Throws ArgumentError for a rejected path, InOutError when the file
    // cannot be created.
    AuditFile(const QString& folder, const QDateTime& start);
    // Closes a file still open without reporting errors (use close() for that).
    ~AuditFile();
    AuditFile(const AuditFile&) = delete;
    AuditFile& operator=(const AuditFile&) = delete;

    // Writes the first n lines of `view` (n counted once, at the start), each
    // followed by CR LF, forces them to the disk and then empties the view.
    // On failure the file is cut back to its length before the call, the view
    // keeps every line, and InOutError is raised. With an empty view nothing is
    // written. Throws InOutError "File not open" for lines after close().
    void saveLog(LogLines& view);

    // Closes the file and raises InOutError if that fails. The descriptor is
    // released even then (it cannot be closed twice), so a second call does nothing.
    void close();

    [[nodiscard]] bool isOpen() const noexcept { return fd_ >= 0; }
    [[nodiscard]] const QString& path() const noexcept { return path_; }
    // Bytes the file holds from completed batches.
    [[nodiscard]] qint64 size() const noexcept { return size_; }

private:
    [[noreturn]] void fail(const char* what, int error) const;

    QString path_;
    QByteArray nativePath_;
    int fd_ = -1;
    qint64 size_ = 0;
    bool tailDirty_ = false; // a cut-back failed: bytes past size_ may remain
};

} // namespace orv
