#include "logging/auditfileio.h"

#include <QDir>

#include <windows.h>

namespace orv::auditio {
namespace {

HANDLE handleOf(Handle file) {
    return reinterpret_cast<HANDLE>(file);
}

// The event a thread waits on for its own writes, made once per thread.
class WriteEvent {
public:
    WriteEvent() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~WriteEvent() {
        if (event_ != nullptr) {
            CloseHandle(event_);
        }
    }
    WriteEvent(const WriteEvent&) = delete;
    WriteEvent& operator=(const WriteEvent&) = delete;
    [[nodiscard]] HANDLE get() const noexcept { return event_; }

private:
    HANDLE event_;
};

// One WriteFile never takes more than this.
constexpr qint64 kMostPerWrite = qint64{1} << 30;

} // namespace

// FILE_FLAG_OVERLAPPED: every write names its offset, and FlushFileBuffers on the
// thread that syncs runs beside the writes instead of queueing behind them, as it
// would on a handle for synchronous I/O.
Created createNew(const QString& path) {
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    const HANDLE file =
        CreateFileW(native.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return {kNoHandle, static_cast<int>(error),
                error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS};
    }
    return {reinterpret_cast<Handle>(file), 0, false};
}

int writeAt(Handle file, const char* data, qint64 size, qint64 offset) {
    thread_local WriteEvent event;
    if (event.get() == nullptr) {
        return static_cast<int>(GetLastError());
    }
    qint64 done = 0;
    while (done < size) {
        const auto chunk = static_cast<DWORD>(std::min(size - done, kMostPerWrite));
        const auto at = static_cast<quint64>(offset + done);
        OVERLAPPED position{};
        position.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
        position.OffsetHigh = static_cast<DWORD>(at >> 32);
        position.hEvent = event.get();
        DWORD written = 0;
        if (!WriteFile(handleOf(file), data + done, chunk, nullptr, &position) &&
            GetLastError() != ERROR_IO_PENDING) {
            return static_cast<int>(GetLastError());
        }
        if (!GetOverlappedResult(handleOf(file), &position, &written, TRUE)) {
            return static_cast<int>(GetLastError());
        }
        if (written == 0) {
            return ERROR_WRITE_FAULT;
        }
        done += written;
    }
    return 0;
}

int resize(Handle file, qint64 size) {
    LARGE_INTEGER end{};
    end.QuadPart = size;
    if (!SetFilePointerEx(handleOf(file), end, nullptr, FILE_BEGIN) ||
        !SetEndOfFile(handleOf(file))) {
        return static_cast<int>(GetLastError());
    }
    return 0;
}

int syncData(Handle file) {
    return FlushFileBuffers(handleOf(file)) ? 0 : static_cast<int>(GetLastError());
}

int closeFile(Handle file) {
    return CloseHandle(handleOf(file)) ? 0 : static_cast<int>(GetLastError());
}

// NTFS keeps its own directory entries across a power cut: nothing to force.
void syncFolderOf(const QString&) {}

} // namespace orv::auditio
