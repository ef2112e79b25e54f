#pragma once
// The system calls the Windows backend makes, one virtual each, so that tests can
// play a device with modem lines, line errors, breaks, events and failures. Every
// call returns 0 or the system's error code (GetLastError()); none relies on the
// caller reading GetLastError() afterwards. The overlapped calls return
// ERROR_IO_PENDING while they run on; finish() collects them.

#include <string>

#include <windows.h>

namespace orv {

class Win32Calls {
public:
    Win32Calls() = default;
    virtual ~Win32Calls() = default;
    Win32Calls(const Win32Calls&) = delete;
    Win32Calls& operator=(const Win32Calls&) = delete;

    // CreateFileW for reading and writing, shared with no one, for overlapped I/O.
    virtual DWORD openDevice(const std::wstring& path, HANDLE& device);
    virtual void closeDevice(HANDLE device);
    virtual DWORD getState(HANDLE device, DCB& dcb);
    virtual DWORD setState(HANDLE device, const DCB& dcb);
    // SetupComm.
    virtual DWORD setQueues(HANDLE device, DWORD inputSize, DWORD outputSize);
    // PurgeComm.
    virtual DWORD purge(HANDLE device, DWORD flags);
    virtual DWORD setTimeouts(HANDLE device, const COMMTIMEOUTS& timeouts);
    // SetCommMask.
    virtual DWORD setEventMask(HANDLE device, DWORD mask);
    // GetCommModemStatus: MS_* bits.
    virtual DWORD modemStatus(HANDLE device, DWORD& status);
    // EscapeCommFunction: SETDTR, SETRTS, ...
    virtual DWORD escape(HANDLE device, DWORD function);
    // ClearCommError: the CE_* flags raised since the call before, and the queues.
    virtual DWORD clearErrors(HANDLE device, DWORD& errors, COMSTAT& status);
    // Overlapped WaitCommEvent, ReadFile and WriteFile.
    virtual DWORD startEventWait(HANDLE device, DWORD& events, OVERLAPPED& overlapped);
    virtual DWORD startRead(HANDLE device, char* buffer, DWORD size, OVERLAPPED& overlapped);
    virtual DWORD startWrite(HANDLE device, const char* data, DWORD size, OVERLAPPED& overlapped);
    // GetOverlappedResult; with `wait` it waits until the operation has ended.
    virtual DWORD finish(HANDLE device, OVERLAPPED& overlapped, DWORD& transferred, bool wait);
    // CancelIoEx of one overlapped operation.
    virtual void cancel(HANDLE device, OVERLAPPED& overlapped);
};

} // namespace orv
