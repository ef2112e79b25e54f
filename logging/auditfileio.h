#pragma once
// The system calls of the audit file, one file per platform. Every call returns 0
// or the system's error code (errno on POSIX systems, GetLastError() on Windows),
// which base/systemerror.h turns into the system's text.

#include <QString>
#include <QtGlobal>
#include <cstdint>

namespace orv::auditio {

// An open file: a descriptor on POSIX systems, a HANDLE on Windows.
using Handle = std::intptr_t;
inline constexpr Handle kNoHandle = -1;

struct Created {
    Handle handle = kNoHandle;
    int error = 0;
    // Something of that name exists: it was neither opened nor changed.
    bool exists = false;
};

// Creates a new file for writing; never opens, truncates or follows what exists.
// Others may read the file while it is open.
[[nodiscard]] Created createNew(const QString& path);
// Writes all of `size` bytes at `offset`.
[[nodiscard]] int writeAt(Handle file, const char* data, qint64 size, qint64 offset);
// Cuts the file back (or extends it) to `size` bytes.
[[nodiscard]] int resize(Handle file, qint64 size);
// Forces the file's data to the disk. May run on another thread than the writes,
// beside them, without holding them up.
[[nodiscard]] int syncData(Handle file);
// Releases the handle, also when the call reports an error.
[[nodiscard]] int closeFile(Handle file);
// Keeps a new file's directory entry across a power cut where the system needs it;
// best effort.
void syncFolderOf(const QString& path);

} // namespace orv::auditio
