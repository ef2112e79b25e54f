#pragma once
// The audit file of one log: every line received while the log ran, in order,
// encoded Windows-1252 with CR LF after each line.
//
// Durability: while a log runs, every line of the log view is written as soon as
// it is complete (writeCompleteLines), so a killed program loses nothing it
// handled; a thread of the file's own forces what was written to the disk about
// once a second, so a power cut loses at most the last two seconds. A batch
// (saveLog) writes the rest of the view and forces it to the disk before it
// returns, so a write error that only shows at write-back (NFS, a full thin
// volume) still reaches the batch that caused it. A write that fails is cut back
// to the length the file had before it, so a later write that offers the same
// lines again never doubles them. The bytes are those batch writing alone gives.

#include "base/uniquefd.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace orv {

class LogLines;

// The reading of the local clock a new audit file is named after.
using Clock = std::function<QDateTime()>;
[[nodiscard]] QDateTime localClock();
// The clock in UTC: cheap to read after every reply (no look at the time zone).
[[nodiscard]] QDateTime utcClock();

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

    // How often the file's own thread forces written lines to the disk.
    static constexpr std::chrono::milliseconds kSyncInterval{1000};

    // Writes the lines of `view` that are complete (ended by a line break) and not
    // yet written, each followed by CR LF. The view keeps them; saveLog writes only
    // what is left. On failure the file is cut back to its length before the call,
    // nothing counts as written, and InOutError is raised.
    void writeCompleteLines(const LogLines& view);

    // Writes the lines of `view` not yet written (an unended last line too), each
    // followed by CR LF, forces the file to the disk and then empties the view.
    // On failure the file is cut back to its length before the call, the view
    // keeps every line, and InOutError is raised. With an empty view nothing is
    // written. Throws InOutError "File not open" for lines after close().
    void saveLog(LogLines& view);

    // Closes the file and raises InOutError if that fails. The descriptor is
    // released even then (it cannot be closed twice), so a second call does nothing.
    void close();

    [[nodiscard]] bool isOpen() const noexcept { return fd_.valid(); }
    [[nodiscard]] const QString& path() const noexcept { return path_; }
    // Bytes the file holds from completed writes.
    [[nodiscard]] qint64 size() const noexcept { return size_; }
    // Lines of the current view already in the file.
    [[nodiscard]] qsizetype linesWritten() const noexcept { return linesWritten_; }
    // The error of the last sync the file's thread ran, 0 when it succeeded.
    [[nodiscard]] int lastSyncError() const;

private:
    [[noreturn]] void fail(const char* what, int error) const;
    // Writes lines [from, to) of `view`; returns 0 or the errno of the failure,
    // after which the file is cut back.
    int writeLines(const LogLines& view, qsizetype from, qsizetype to);
    void startSyncing();
    void stopSyncing();
    void syncLoop();

    QString path_;
    QByteArray nativePath_;
    UniqueFd fd_;
    qint64 size_ = 0;
    qsizetype linesWritten_ = 0;
    bool tailDirty_ = false; // a cut-back failed: bytes past size_ may remain

    // Shared with the sync thread, under syncMutex_.
    mutable std::mutex syncMutex_;
    std::condition_variable syncWake_;
    bool syncStop_ = false;
    bool unsynced_ = false;
    int syncError_ = 0;
    std::thread syncer_;
};

} // namespace orv
